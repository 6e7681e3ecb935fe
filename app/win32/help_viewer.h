#pragma once

#include <windows.h>

#include <filesystem>

namespace orvida::app {

// The help system: a compiled help file (.chm) and the HTML Help protocol's commands.
class HelpViewer {
 public:
  virtual ~HelpViewer() = default;
  // Sends `command` with `data` for `help_file` (HH_DISPLAY_TOC with 0, HH_HELP_CONTEXT with the
  // context number). Throws orvida::Error with a Spanish message when it cannot be shown.
  virtual void Send(HWND owner, const std::filesystem::path& help_file, UINT command,
                    DWORD_PTR data) = 0;
};

// The system's HTML Help viewer, through HtmlHelpW.
class HtmlHelpViewer : public HelpViewer {
 public:
  void Send(HWND owner, const std::filesystem::path& help_file, UINT command,
            DWORD_PTR data) override;
};

// Writes each command as one line "<command> <data> <file>" (UTF-8) to `log` instead of opening
// a viewer: the window's tests read what help was asked for.
class RecordingHelpViewer : public HelpViewer {
 public:
  explicit RecordingHelpViewer(std::filesystem::path log) : log_(std::move(log)) {}
  void Send(HWND owner, const std::filesystem::path& help_file, UINT command,
            DWORD_PTR data) override;

 private:
  std::filesystem::path log_;
};

}  // namespace orvida::app
