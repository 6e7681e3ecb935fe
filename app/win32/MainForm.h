#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/win32/help_viewer.h"
#include "shell/action_runs.h"
#include "shell/screen.h"
#include "shell/shell.h"

namespace orvida::app {

// What the window takes from outside; wWinMain fills it from the process. A null help viewer
// gets HtmlHelpViewer.
struct FormServices {
  std::filesystem::path drive_c;   // the folder that stands for drive C:
  std::filesystem::path ini_file;  // where the result code goes (see shell::HostIniFile)
  HelpViewer* help = nullptr;
  shell::ActionRuns* runs = nullptr;
};

// The main window drawn with the Win32 API: exportar on the left, importar on the right, help
// and exit along the bottom. What it does is the shell's; the window draws it, hands it its
// events and is its screen. A hidden window titled with the application title owns it and the
// message boxes, so that the task bar shows the application's title.
class TMForm : public shell::Screen {
 public:
  // `parameters`: the command-line parameters (UTF-8), without the program's name. Creates the
  // windows and runs FormCreate.
  TMForm(HINSTANCE instance, std::vector<std::string> parameters, FormServices services);
  ~TMForm() override;
  TMForm(const TMForm&) = delete;
  TMForm& operator=(const TMForm&) = delete;

  // The controls, under the names the host's documentation uses.
  HWND MForm = nullptr;
  HWND Draw3D1 = nullptr;
  HWND Draw3D2 = nullptr;
  HWND BExportar = nullptr;
  HWND BClose = nullptr;
  HWND Draw3D3 = nullptr;
  HWND BImportar = nullptr;
  HWND Button1 = nullptr;

  // Runs FormShow (the automatic action) and then shows the window, unless the action closed
  // it already.
  void Show();
  // The event loop until the window has closed; returns the process's exit code.
  int Run();

  // Called every tenth of a second from the event loop, also inside modal dialogs and boxes.
  std::function<void()> on_timer;

  const shell::Shell& shell() const { return shell_; }
  HWND owner() const { return owner_; }

  // shell::Screen.
  std::optional<std::string> ChooseFile(const shell::OpenDialog& dialog) override;
  void ShowMessage(const std::string& text, const std::string& details) override;
  void ShowError(const std::string& text) override;
  void SetWaitCursor(bool on) override;
  void CloseWindow() override;
  bool EmbedInto(std::uint32_t host_window) override;
  void ShowHelpContents(const std::filesystem::path& help_file) override;
  void ShowHelpTopic(const std::filesystem::path& help_file, int context) override;

 private:
  static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleFormMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void BuildControls();
  void PaintPanel(HWND panel, HDC dc) const;
  void ShowBox(const std::string& text, const std::string& details, bool error);
  // Keeps the window centred in the host's client area; notices the host's window going away.
  void FollowHost();
  void HostWindowDestroyed();
  bool IsOwnWindow(HWND window) const;
  // Gives the focus back to `control`, one of the window's own, after a modal dialog or box.
  void RestoreFocus(HWND control);

  HINSTANCE instance_;
  HelpViewer* help_;
  std::unique_ptr<HelpViewer> own_help_;
  HWND owner_ = nullptr;
  HWND host_ = nullptr;
  RECT host_client_{};
  HFONT window_font_ = nullptr;
  HFONT heading_font_ = nullptr;
  HFONT version_font_ = nullptr;
  HICON ok_glyph_ = nullptr;
  HICON close_glyph_ = nullptr;
  bool wait_cursor_ = false;
  bool destroying_ = false;
  bool ended_ = false;
  shell::Shell shell_;
};

}  // namespace orvida::app
