#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/working_tables.h"
#include "shell/action_runs.h"
#include "shell/screen.h"

namespace orvida::shell {

// The application title: the task bar's and the caption of every message box.
inline constexpr const char* kApplicationTitle = "TransOrvidaAldrena";
// The help file, on drive C wherever that lies on this machine.
inline constexpr const char* kHelpFile = "\\VLMRM8\\ALDRENA.chm";
// The help topic of the window and of every control in it.
inline constexpr int kHelpContext = 3;
// Where the file dialog opens while no file was chosen.
inline constexpr const char* kDocumentFolder = "c:\\ktemp\\sauce";

// The host's configuration file in `folder` (the executable's folder): an existing file named
// Velmora.ini in any letter case, as Windows would find it; otherwise <folder>/Velmora.ini.
std::filesystem::path HostIniFile(const std::filesystem::path& folder);

// Only the letters A to Z are lowered: the host's action word is compared as the host wrote it.
std::string AsciiLower(std::string_view text);

// What the shell takes from outside. Null runs get the real ones with the system clock.
struct ShellServices {
  std::filesystem::path drive_c;   // the folder that stands for drive C:
  std::filesystem::path ini_file;  // where the result code goes (see HostIniFile)
  ActionRuns* runs = nullptr;
};

// The main window's behaviour, whatever draws it: the host protocol, the frames of both
// actions, help and the close. Started with exactly two parameters (action word, host window
// handle in hexadecimal) it runs the host protocol: the action starts by itself, the window
// closes when it ends, and the result code is left in the host's Velmora.ini. The window calls
// the handlers below from its events; the shell answers through `screen`.
class Shell {
 public:
  // `parameters`: the command-line parameters (UTF-8), without the program's name.
  Shell(std::vector<std::string> parameters, ShellServices services, Screen& screen);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  ~Shell();

  // The settings of the file dialog of both actions.
  OpenDialog OpenDialogXML;

  // Once the window exists: reads the host's handle and embeds the window into it.
  void FormCreate();
  // When the window is first shown, before it appears: the automatic action. Later calls do
  // nothing.
  void FormShow();
  // Whenever the window is about to close: writes the result code in embedded mode. Returns
  // false, after the error box, when the file cannot be written: the window must then stay.
  bool FormClose();
  void BExportarClick();
  void BImportarClick();
  void Button1Click();
  // F1: the topic `context` of the help file.
  void ShowHelpTopic(int context = kHelpContext);
  // The host's window was destroyed while the window sat inside it (the host ended): writes the
  // result code as FormClose does and marks the window closed. Nothing more is shown.
  void HostWindowDestroyed();

  // The window tables' binding: the working folder C:\KTEMP on this machine.
  formats::WorkingFolder WorkingTables() const;

  int result_code() const { return result_code_; }
  bool host_protocol() const { return host_protocol_; }
  const std::string& document_path() const { return document_path_; }
  const std::filesystem::path& help_file() const { return help_file_; }
  // Whether the window has been closed (also when an automatic action closed it before it
  // ever appeared, or the host's window went away).
  bool closed() const { return closed_; }
  bool host_gone() const { return host_gone_; }

 private:
  // Runs an action's frame: `action` returns true when the action ran to its end, with its
  // notices in the list it is given; "Proceso finalizado" then offers them. Errors are shown
  // in the error box and leave the window open with the result code unchanged.
  template <typename Action>
  void RunFrame(Action action);
  // Steps 1 and 2 of both frames: the file dialog and the existence test. Returns the
  // document's path, or nothing after "No existe archivo".
  std::optional<std::filesystem::path> ChooseDocument();
  std::filesystem::path MapPath(std::string_view windows_path) const;
  void WriteResultCode() const;

  std::vector<std::string> parameters_;
  std::filesystem::path drive_c_;
  std::filesystem::path ini_file_;
  Screen& screen_;
  ActionRuns* runs_;
  std::unique_ptr<ActionRuns> own_runs_;

  std::filesystem::path help_file_;
  std::string document_path_;
  int result_code_ = 0;
  // Started by the host with its two parameters: the result code goes to Velmora.ini on close.
  bool host_protocol_ = false;
  bool show_handled_ = false;
  bool closed_ = false;
  bool host_gone_ = false;
};

}  // namespace orvida::shell
