/*
 * Implements the test doubles a TMForm is built with: prompts that answer file dialogs from a
 * queue and log every dialog and box, recorders for help requests and embedding, and runs that log
 * each call before either delegating to the real ActionRuns or only reporting canned notices.
 * Every logged entry also notes whether the wait cursor was up at that moment, so tests can check
 * when the form shows it. FormHarness creates the temporary KTEMP and program folders and hands
 * pointers to its four doubles to each form it makes, so the harness must outlive those forms.
 */
#include "tests/app/qt/form_harness.h"

#include <QGuiApplication>
#include <QWidget>
#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/os/error.h"

namespace orvida::app::testing {

// Only the application-wide override cursor counts; with none set the pointer is null and the
// answer is false.
bool WaitCursorShown() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor && cursor->shape() == Qt::WaitCursor;
}

std::optional<QString> ScriptedPrompts::ChooseFile(const shell::OpenDialog& dialog, QWidget*) {
  title = QString::fromStdString(dialog.title);
  filter = QString::fromStdString(dialog.filter);
  default_suffix = QString::fromStdString(dialog.default_suffix);
  file_name = QString::fromStdString(dialog.file_name);
  initial_dir = dialog.initial_dir;
  // The dialog is logged before it is answered, so while_shown sees it on screen; its text is the
  // file name the dialog opened on.
  shown.push_back({QStringLiteral("dialog"), file_name, WaitCursorShown(), QString()});
  if (while_shown) while_shown(shown.back());
  // With the script exhausted, an "unexpected dialog" entry follows the "dialog" entry; Boxes
  // lists it, so any test comparing Boxes fails on a dialog it did not plan for.
  if (answers.empty()) {
    shown.push_back({QStringLiteral("unexpected dialog"), QString(), WaitCursorShown(), QString()});
    return std::nullopt;
  }
  // The text taken out of the optional, not the optional itself: GCC 12 reports a copy of an
  // optional<QString> as possibly uninitialised.
  const bool chosen = answers.front().has_value();
  const QString answer = answers.front().value_or(QString());
  answers.pop_front();
  // A scripted Cancel is popped like a file name, so the next dialog takes the following answer.
  if (!chosen) return std::nullopt;
  return answer;
}

void ScriptedPrompts::ShowMessage(const QString& text, const QString& details, QWidget*) {
  shown.push_back({QStringLiteral("message"), text, WaitCursorShown(), details});
  if (while_shown) while_shown(shown.back());
}

void ScriptedPrompts::ShowError(const QString& text, QWidget*) {
  shown.push_back({QStringLiteral("error"), text, WaitCursorShown(), QString()});
  if (while_shown) while_shown(shown.back());
}

QStringList ScriptedPrompts::Boxes() const {
  QStringList boxes;
  for (const Shown& box : shown) {
    // Plain "dialog" entries are left out: a dialog followed by the message "Proceso finalizado"
    // gives {"Proceso finalizado"}.
    if (box.kind == QLatin1String("message")) boxes << box.text;
    if (box.kind == QLatin1String("error")) boxes << QStringLiteral("error: ") + box.text;
    if (box.kind == QLatin1String("unexpected dialog")) boxes << box.kind;
  }
  return boxes;
}

int ScriptedPrompts::Dialogs() const {
  int count = 0;
  // The comparison adds 1 for each dialog entry and 0 for anything else.
  for (const Shown& box : shown) count += box.kind == QLatin1String("dialog");
  return count;
}

void RecordingHelp::ShowContents(const std::filesystem::path& help_file) {
  // Context 0 marks a contents request, as in Request's default.
  requests.push_back({help_file, 0});
}

void RecordingHelp::ShowTopic(const std::filesystem::path& help_file, int context) {
  requests.push_back({help_file, context});
}

bool RecordingEmbedder::Embed(QWidget&, std::uint32_t host_window) {
  hosts.push_back(host_window);
  // Only the host window is recorded; the answer is false for every host.
  return false;
}

os::Clock RecordingRuns::FixedClock() {
  // Every call returns the same instant, so anything the runs stamp with the time is the same from
  // run to run.
  return [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1789000000)); };
}

void RecordingRuns::Record(Call call) {
  // The name is copied before the move empties call; the throw comes after the push, so a failing
  // call still shows in Names.
  call.wait_cursor = WaitCursorShown();
  const std::string name = call.name;
  calls.push_back(std::move(call));
  if (fail_in == name) throw Error(fail_message);
}

formats::ExchangeDocument RecordingRuns::LoadDocument(const std::filesystem::path& file,
                                                      const std::string& shown_path) {
  Record({"LoadDocument", file, shown_path, {}, false});
  if (real_) return shell::ActionRuns::LoadDocument(file, shown_path);
  return formats::ExchangeDocument::FromXml(xml::Document(), shown_path, {});
}

void RecordingRuns::ReportNotices(formats::NoticeSink& sink) const {
  for (const formats::Notice& notice : notices_to_report) sink.Report(notice);
}

void RecordingRuns::Convert(const formats::ExchangeDocument& document,
                            const formats::WorkingFolder& folder, formats::NoticeSink& notices) {
  // Convert gets a document already loaded, so the log keeps its shown path and leaves the file
  // empty.
  Record({"Convert", {}, document.shown_path(), folder.folder(), false});
  if (real_) {
    shell::ActionRuns::Convert(document, folder, notices);
  } else {
    ReportNotices(notices);
  }
}

void RecordingRuns::ImportTimetable(const std::filesystem::path& file,
                                    const std::string& shown_path,
                                    const formats::WorkingFolder& folder,
                                    formats::NoticeSink& notices) {
  Record({"ImportTimetable", file, shown_path, folder.folder(), false});
  if (real_) {
    shell::ActionRuns::ImportTimetable(file, shown_path, folder, notices);
  } else {
    ReportNotices(notices);
  }
}

std::vector<std::string> RecordingRuns::Names() const {
  std::vector<std::string> names;
  for (const Call& call : calls) names.push_back(call.name);
  return names;
}

// create_directories also makes drive_c as KTEMP's parent; both folders sit inside temp_, which
// QTemporaryDir removes with the harness.
FormHarness::FormHarness(bool real_runs) : runs(real_runs) {
  std::filesystem::create_directories(ktemp());
  std::filesystem::create_directories(program_folder());
}

std::filesystem::path FormHarness::root() const {
  return std::filesystem::path(temp_.path().toStdString());
}

std::unique_ptr<TMForm> FormHarness::Make(const QStringList& parameters) {
  FormServices services;
  services.drive_c = drive_c();
  services.ini_file = HostIniFile(program_folder());
  services.prompts = &prompts;
  services.help = &help;
  services.embedder = &embedder;
  services.runs = &runs;
  // The services point at this harness's members, so the form must not outlive the harness.
  return std::make_unique<TMForm>(parameters, services);
}

QString FormHarness::WriteFile(const std::string& name, const std::string& bytes) const {
  const std::filesystem::path file = root() / name;
  std::filesystem::create_directories(file.parent_path());
  // The temporary stream is flushed and closed at the end of the statement; a write failure goes
  // unreported.
  std::ofstream(file, std::ios::binary) << bytes;
  return QString::fromStdString(file.string());
}

}  // namespace orvida::app::testing
