#include "shell/shell.h"

#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

#include "formats/notices.h"
#include "platform/os/ini_file.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

namespace orvida::shell {
namespace {

// The wait cursor while an action works; the normal cursor comes back when the action ends,
// also when it stops on an error.
class WaitCursor {
 public:
  explicit WaitCursor(Screen& screen) : screen_(screen) { screen_.SetWaitCursor(true); }
  ~WaitCursor() { screen_.SetWaitCursor(false); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  Screen& screen_;
};

// The dialog's answer is UTF-8 on every platform, whatever the narrow encoding of paths is.
std::filesystem::path PathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The details of "Proceso finalizado": the notices as the batch tool counts them, then each
// one under its kind; nothing when the run had none, so that the box has no disclosure button.
std::string NoticeDetails(const formats::NoticeList& notices) {
  if (notices.notices().empty()) return std::string();
  std::string details = formats::FormatNoticeReport(notices, formats::NoticeDetail::kGroupedByKind);
  if (!details.empty() && details.back() == '\n') details.pop_back();
  return details;
}

}  // namespace

std::filesystem::path HostIniFile(const std::filesystem::path& folder) {
  if (auto existing = os::FindEntryIgnoreCase(folder, "Velmora.ini")) return *existing;
  return folder / "Velmora.ini";
}

std::string AsciiLower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return lowered;
}

Shell::Shell(std::vector<std::string> parameters, ShellServices services, Screen& screen)
    : parameters_(std::move(parameters)),
      drive_c_(std::move(services.drive_c)),
      ini_file_(std::move(services.ini_file)),
      screen_(screen),
      runs_(services.runs) {
  if (!runs_) runs_ = (own_runs_ = std::make_unique<ActionRuns>(os::SystemClock())).get();
  help_file_ = MapPath(kHelpFile);
  OpenDialogXML.title = "Archivo XML";
  OpenDialogXML.filter = "*.xml";
  OpenDialogXML.default_suffix = "xml";
  OpenDialogXML.initial_dir = MapPath(kDocumentFolder);
}

Shell::~Shell() = default;

std::filesystem::path Shell::MapPath(std::string_view windows_path) const {
  return os::MapWindowsPath(windows_path, drive_c_);
}

formats::WorkingFolder Shell::WorkingTables() const {
  // The window takes no options: the folder is made, or drive C chosen before it starts.
  return formats::WorkingFolder(
      MapPath(formats::kWorkingFolderPath), std::string(formats::kWorkingFolderPath),
      "Cree la carpeta, o inicie " + std::string(kApplicationTitle) +
          " con TRANSORVIDA_DRIVE_C=CARPETA (la carpeta que hace de unidad C:) o con "
          "WINEPREFIX=PREFIJO (el prefijo de Wine donde está instalado Velmora).");
}

void Shell::FormCreate() {
  result_code_ = 0;
  if (parameters_.size() != 2) return;
  std::uint32_t host_window = 0;
  try {
    host_window = os::HexStrToInt(parameters_[1]);
  } catch (const std::exception& error) {
    // Not a handle: an ordinary window; the action word still runs (see FormShow).
    screen_.ShowError(error.what());
    return;
  }
  // A handle that names no window we can embed into (a host under Wine passes a Windows
  // handle to the Linux build) still means the host is waiting for the result code: the window
  // is then an ordinary dialog, and the protocol holds.
  screen_.EmbedInto(host_window);
  host_protocol_ = true;
}

void Shell::FormShow() {
  if (show_handled_) return;
  show_handled_ = true;
  // The test is on the parameter count, not on embedded mode: a handle that was no number
  // still runs the action, as by hand.
  if (parameters_.size() != 2) return;
  const std::string word = AsciiLower(parameters_[0]);
  if (word == "importar") BImportarClick();
  if (word == "exportar") BExportarClick();
}

void Shell::WriteResultCode() const {
  os::WriteIniString(ini_file_, "Transformadores", "Transformado", std::to_string(result_code_));
}

bool Shell::FormClose() {
  // After the host's window went away the code has been written already.
  if (host_protocol_ && !host_gone_) {
    try {
      WriteResultCode();
    } catch (const std::exception& error) {
      // The host would read a stale code: the window stays open until the file can be written.
      screen_.ShowError(error.what());
      return false;
    }
  }
  closed_ = true;
  return true;
}

void Shell::HostWindowDestroyed() {
  if (closed_ || host_gone_) return;
  host_gone_ = true;
  closed_ = true;
  if (!host_protocol_) return;
  try {
    WriteResultCode();
  } catch (const std::exception& error) {
    // No window is left to show it in.
    std::fprintf(stderr, "%s: %s\n", kApplicationTitle, error.what());
  }
}

std::optional<std::filesystem::path> Shell::ChooseDocument() {
  std::optional<std::string> chosen = screen_.ChooseFile(OpenDialogXML);
  // The host went away while the dialog was open: the action ends here, without a word.
  if (host_gone_) return std::nullopt;
  if (chosen) {
    OpenDialogXML.file_name = *chosen;
    document_path_ = *chosen;
  }
  const std::filesystem::path file = PathFromUtf8(document_path_);
  std::error_code error;
  if (!document_path_.empty() && std::filesystem::is_regular_file(file, error)) return file;
  screen_.ShowMessage("No existe archivo", std::string());
  if (host_protocol_) {
    result_code_ = -1;
    screen_.CloseWindow();
  }
  return std::nullopt;
}

template <typename Action>
void Shell::RunFrame(Action action) {
  formats::NoticeList notices;
  try {
    if (!action(notices)) return;
  } catch (const std::exception& error) {
    screen_.ShowError(error.what());
    return;
  } catch (...) {
    screen_.ShowError("La acción se detuvo por un error desconocido.");
    return;
  }
  result_code_ = 1;
  screen_.ShowMessage("Proceso finalizado", NoticeDetails(notices));
  if (host_protocol_ && !host_gone_) screen_.CloseWindow();
}

void Shell::BExportarClick() {
  RunFrame([this](formats::NoticeList& notices) {
    const std::optional<std::filesystem::path> file = ChooseDocument();
    if (!file) return false;
    const formats::ExchangeDocument document = runs_->LoadDocument(*file, document_path_);
    WaitCursor wait(screen_);
    runs_->Convert(document, WorkingTables(), notices);
    return true;
  });
}

void Shell::BImportarClick() {
  RunFrame([this](formats::NoticeList& notices) {
    const std::optional<std::filesystem::path> file = ChooseDocument();
    if (!file) return false;
    WaitCursor wait(screen_);
    runs_->ImportTimetable(*file, document_path_, WorkingTables(), notices);
    return true;
  });
}

void Shell::Button1Click() {
  // Looked for again: the help may have been installed since the window started.
  help_file_ = MapPath(kHelpFile);
  try {
    screen_.ShowHelpContents(help_file_);
  } catch (const std::exception& error) {
    screen_.ShowError(error.what());
  }
}

void Shell::ShowHelpTopic(int context) {
  try {
    screen_.ShowHelpTopic(help_file_, context);
  } catch (const std::exception& error) {
    screen_.ShowError(error.what());
  }
}

}  // namespace orvida::shell
