#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orvida::shell {

// The settings of the file-open dialog both actions show, and the name it returned last.
struct OpenDialog {
  std::string title;                  // caption of the dialog
  std::string filter;                 // shown and matched: "*.xml"
  std::string default_suffix;         // added to a typed name without extension: "xml"
  std::filesystem::path initial_dir;  // where it opens while no file was chosen
  std::string file_name;              // the file it returned last (UTF-8); it reopens there
};

// What the window's behaviour needs from the screen: the one seam between the shell and a
// toolkit. Every window (Qt, Win32) implements it; tests script it.
class Screen {
 public:
  virtual ~Screen() = default;

  // The modal file-open dialog with `dialog`'s settings. Returns the chosen file's name (UTF-8),
  // or nothing when the user cancels. The chosen file need not exist.
  virtual std::optional<std::string> ChooseFile(const OpenDialog& dialog) = 0;
  // A modal message box titled with the application title, with one button "Aceptar".
  // Non-empty `details` are offered behind the box's disclosure button.
  virtual void ShowMessage(const std::string& text, const std::string& details) = 0;
  // The modal error box: the same, with the error icon and no details.
  virtual void ShowError(const std::string& text) = 0;
  // The wait cursor over the whole application (on) or the normal cursor again (off).
  virtual void SetWaitCursor(bool on) = 0;
  // Closes the window as its close button would: the window's close handler asks
  // Shell::FormClose whether it may go.
  virtual void CloseWindow() = 0;
  // Makes the window a borderless child of the host's window `host_window`, inside its client
  // area. Returns false, the window staying an ordinary dialog, when the handle names no window
  // this platform can embed into.
  virtual bool EmbedInto(std::uint32_t host_window) = 0;
  // The help viewer: the table of contents of `help_file`, or the topic with context number
  // `context`. Throw orvida::Error with a Spanish message when the file or the viewer is missing.
  virtual void ShowHelpContents(const std::filesystem::path& help_file) = 0;
  virtual void ShowHelpTopic(const std::filesystem::path& help_file, int context) = 0;
};

}  // namespace orvida::shell
