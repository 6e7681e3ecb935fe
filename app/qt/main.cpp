// TransOrvidaAldrena: the window between the school-administration system and the timetabling
// program. Started by hand it is an ordinary dialog; started by the timetabling program with an
// action word and its window's handle, it runs that action inside the host's window and leaves
// the result code in the host's Velmora.ini.

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/qt/MainForm.h"
#include "app/qt/help_viewer.h"
#include "app/qt/host_embedder.h"
#include "app/qt/prompts.h"
#include "app/qt/spanish_qt.h"
#include "platform/os/ini_file.h"
#include "platform/os/local_time.h"
#include "platform/os/paths.h"
#include "platform/os/stop_signals.h"
#include "shell/stop_requests.h"

namespace {

std::optional<std::string> Environment(const char* name) {
  if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
  return qEnvironmentVariable(name).toStdString();
}

// How often the event loop looks for a stop request (SIGTERM) that came while it waited.
constexpr int kStopPollMilliseconds = 100;

}  // namespace

int main(int argc, char* argv[]) {
  using namespace orvida;

  // The host's window is an X11 window (also when the host runs under Wine), and only an X11
  // window can be placed inside it: a Wayland session must not get the Wayland plugin here.
  if (argc == 3 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  QApplication application(argc, argv);
  // Qt takes the whole locale from the environment; numbers in tables and files stay in the C
  // notation, while dates and times in documents follow the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  std::setlocale(LC_TIME, "");
  QApplication::setApplicationName(QString::fromLatin1(app::kApplicationTitle));
  // The window speaks Spanish whatever the desktop's language: so do Qt's own dialogs.
  const app::SpanishQt spanish;

  const os::DriveCEnvironment environment{Environment("TRANSORVIDA_DRIVE_C"),
                                          Environment("WINEPREFIX"), Environment("HOME")};
  std::unique_ptr<app::HostEmbedder> embedder = app::CreateHostEmbedder();
  app::QtPrompts prompts(embedder.get());
  app::XchmHelpViewer help;
  // A request to terminate (a session ending, the host giving up) must not leave half-rebuilt
  // tables: the run notices it at its next row and puts the backup back first.
  os::CatchStopRequests();
  const shell::Shell* stopping_shell = nullptr;
  const std::filesystem::path ini_file = app::HostIniFile(std::filesystem::path(
      QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString()));
  shell::StoppableRuns runs(os::SystemClock(), [&](const std::string& what) {
    shell::EndOnStop(stopping_shell, ini_file, what);
  });

  app::FormServices services;
  services.drive_c = os::DriveCFolder(environment);
  services.ini_file = ini_file;
  services.prompts = &prompts;
  services.help = &help;
  services.embedder = embedder.get();
  services.runs = &runs;

  app::TMForm form(QCoreApplication::arguments().mid(1), services);
  stopping_shell = &form.shell();
  // Between actions (and in their dialogs) nothing polls the request but this.
  QTimer stop_poll;
  QObject::connect(&stop_poll, &QTimer::timeout, [&] {
    const os::StopRequest request = os::PendingStop();
    if (request == os::StopRequest::kNone) return;
    shell::EndOnStop(&form.shell(), ini_file,
                     "terminado (" + os::DescribeStop(request) + ") sin ninguna acción a medias.");
  });
  stop_poll.start(kStopPollMilliseconds);
  // A window inside the host's window is not a top-level window to Qt: its close does not end
  // the event loop by itself.
  QObject::connect(
      &form, &app::TMForm::Closed, &application, [] { QCoreApplication::exit(0); },
      Qt::QueuedConnection);
  form.show();
  // An automatic action that closed the window before it appeared has ended the program.
  if (form.closed()) return 0;
  return application.exec();
}
