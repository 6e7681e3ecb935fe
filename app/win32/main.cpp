// TransOrvidaAldrena.exe: the window between the school-administration system and the
// timetabling program. Started by hand it is an ordinary dialog; started by the timetabling
// program with an action word and its window's handle, it runs that action inside the host's
// window and leaves the result code in the host's Velmora.ini.

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/win32/MainForm.h"
#include "app/win32/help_viewer.h"
#include "platform/os/local_time.h"
#include "platform/os/paths.h"
#include "platform/os/stop_signals.h"
#include "platform/os/utf16_win32.h"
#include "shell/shell.h"
#include "shell/stop_requests.h"

namespace {

std::optional<std::string> Environment(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  if (value == nullptr) return std::nullopt;
  return orvida::os::win32::Utf8OfWide(value);
}

// The parameters by Windows' rules, in UTF-8, without the program's name.
std::vector<std::string> Parameters() {
  std::vector<std::string> parameters;
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return parameters;
  for (int i = 1; i < count; ++i) parameters.push_back(orvida::os::win32::Utf8OfWide(arguments[i]));
  LocalFree(arguments);
  return parameters;
}

std::filesystem::path ExecutableFolder() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(name.size() * 2);
  }
  return std::filesystem::path(name).parent_path();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  using namespace orvida;

  // The file dialog and the help viewer are COM clients on this, the only, thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  const os::DriveCEnvironment environment{Environment(L"TRANSORVIDA_DRIVE_C"),
                                          Environment(L"WINEPREFIX"), Environment(L"HOME")};
  // The tests read what help was asked for instead of opening the viewer.
  std::unique_ptr<app::HelpViewer> help;
  if (const wchar_t* log = _wgetenv(L"TRANSORVIDA_REGISTRO_AYUDA")) {
    help = std::make_unique<app::RecordingHelpViewer>(std::filesystem::path(log));
  } else {
    help = std::make_unique<app::HtmlHelpViewer>();
  }

  // A request to terminate (a session ending, the host giving up) must not leave half-rebuilt
  // tables: the run notices it at its next row and puts the backup back first.
  os::CatchStopRequests();
  const shell::Shell* stopping_shell = nullptr;
  const std::filesystem::path ini_file = shell::HostIniFile(ExecutableFolder());
  shell::StoppableRuns runs(os::SystemClock(), [&](const std::string& what) {
    shell::EndOnStop(stopping_shell, ini_file, what);
  });

  app::FormServices services;
  services.drive_c = os::DriveCFolder(environment);
  services.ini_file = ini_file;
  services.help = help.get();
  services.runs = &runs;

  app::TMForm form(instance, Parameters(), services);
  stopping_shell = &form.shell();
  // Between actions (and in their dialogs) nothing polls the request but this.
  form.on_timer = [&] {
    const os::StopRequest request = os::PendingStop();
    if (request == os::StopRequest::kNone) return;
    shell::EndOnStop(&form.shell(), ini_file,
                     "terminado (" + os::DescribeStop(request) + ") sin ninguna acción a medias.");
  };
  form.Show();
  // An automatic action that closed the window before it appeared has ended the program.
  if (form.shell().closed()) return 0;
  return form.Run();
}
