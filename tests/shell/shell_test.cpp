// The window's behaviour on a scripted screen: the host protocol, the frames of both actions,
// the result code in Velmora.ini, help and the close. Every call the shell makes to the screen
// and to the runs goes into one log, so that each test sees the order of what happened.

#include "shell/shell.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/error.h"
#include "tests/support/system.h"
#include "tests/support/temp_folder.h"

namespace orvida::shell {
namespace {

using orvida::testing::EntryNames;
using orvida::testing::kOnWindows;
using orvida::testing::ReadBytes;
using orvida::testing::TempFolder;
using orvida::testing::WriteBytes;
using Log = std::vector<std::string>;

const std::string kIniMinusOne = "[Transformadores]\r\nTransformado=-1\r\n";
const std::string kIniZero = "[Transformadores]\r\nTransformado=0\r\n";
const std::string kIniOne = "[Transformadores]\r\nTransformado=1\r\n";

// Answers the file dialog from a script and logs every call as a window would see it. Its
// close asks the shell, as a window's close handler does.
class ScriptedScreen : public Screen {
 public:
  explicit ScriptedScreen(Log& log) : log_(log) {}

  Shell* shell = nullptr;
  // The next answers of the file dialog: a file name, or nothing for Cancel. A dialog without
  // a scripted answer is logged as unexpected and cancelled.
  std::deque<std::optional<std::string>> answers;
  // Runs while a dialog or box is on screen, after it is logged.
  std::function<void(const std::string&)> while_shown;
  OpenDialog last_dialog;
  std::string last_details;
  bool wait_cursor = false;
  std::vector<std::uint32_t> hosts;
  bool help_fails = false;

  std::optional<std::string> ChooseFile(const OpenDialog& dialog) override {
    last_dialog = dialog;
    Shown("dialog " + dialog.file_name);
    if (answers.empty()) {
      log_.push_back("unexpected dialog");
      return std::nullopt;
    }
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowMessage(const std::string& text, const std::string& details) override {
    last_details = details;
    Shown("message " + text);
  }
  void ShowError(const std::string& text) override { Shown("error " + text); }
  void SetWaitCursor(bool on) override {
    wait_cursor = on;
    log_.push_back(on ? "wait" : "normal");
  }
  void CloseWindow() override { log_.push_back(shell->FormClose() ? "closed" : "close refused"); }
  bool EmbedInto(std::uint32_t host_window) override {
    hosts.push_back(host_window);
    log_.push_back("embed");
    return true;
  }
  void ShowHelpContents(const std::filesystem::path& help_file) override {
    log_.push_back("help contents " + help_file.string());
    if (help_fails) throw Error("No se encuentra el archivo de ayuda " + help_file.string());
  }
  void ShowHelpTopic(const std::filesystem::path& help_file, int context) override {
    log_.push_back("help topic " + std::to_string(context) + " " + help_file.string());
    if (help_fails) throw Error("No se encuentra el archivo de ayuda " + help_file.string());
  }

 private:
  void Shown(const std::string& entry) {
    // A box under the wait cursor would say so: the frames must restore it first.
    log_.push_back(wait_cursor ? entry + " (wait)" : entry);
    if (while_shown) while_shown(entry);
  }
  Log& log_;
};

// Stand-ins for the runs: they log their calls (with the cursor they saw), report
// `notices_to_report`, and one of them can fail.
class LoggingRuns : public ActionRuns {
 public:
  LoggingRuns(Log& log, const ScriptedScreen& screen)
      : ActionRuns(os::SystemClock()), log_(log), screen_(screen) {}

  std::string fail_in;
  std::string fail_message;
  bool fail_with_unknown = false;
  std::vector<formats::Notice> notices_to_report;

  formats::ExchangeDocument LoadDocument(const std::filesystem::path& file,
                                         const std::string& shown_path) override {
    Record("LoadDocument " + file.string());
    return formats::ExchangeDocument::FromXml(xml::Document(), shown_path, {});
  }
  void Convert(const formats::ExchangeDocument& document, const formats::WorkingFolder& folder,
               formats::NoticeSink& notices) override {
    Record("Convert " + document.shown_path() + " " + folder.folder().string());
    for (const formats::Notice& notice : notices_to_report) notices.Report(notice);
  }
  void ImportTimetable(const std::filesystem::path& file, const std::string& shown_path,
                       const formats::WorkingFolder& folder,
                       formats::NoticeSink& notices) override {
    Record("ImportTimetable " + file.string() + " " + shown_path + " " + folder.folder().string());
    for (const formats::Notice& notice : notices_to_report) notices.Report(notice);
  }

 private:
  void Record(const std::string& call) {
    log_.push_back(screen_.wait_cursor ? call + " (wait)" : call);
    if (call.rfind(fail_in + " ", 0) != 0 || fail_in.empty()) return;
    if (fail_with_unknown) throw 42;
    throw Error(fail_message);
  }
  Log& log_;
  const ScriptedScreen& screen_;
};

// A shell with drive C and the executable's folder in a temporary folder:
//   <tmp>/drive_c/KTEMP   the working folder
//   <tmp>/programa        the executable's folder, where Velmora.ini goes
class ShellTest : public ::testing::Test {
 protected:
  ShellTest() {
    std::filesystem::create_directories(ktemp());
    std::filesystem::create_directories(program_folder());
  }

  // Creates the shell as the window does: FormCreate once the window exists.
  Shell& Start(std::vector<std::string> parameters) {
    shell_ = std::make_unique<Shell>(std::move(parameters),
                                     ShellServices{drive_c(), HostIniFile(program_folder()), &runs},
                                     screen);
    screen.shell = shell_.get();
    shell_->FormCreate();
    return *shell_;
  }

  std::filesystem::path drive_c() const { return temp_.path() / "drive_c"; }
  std::filesystem::path ktemp() const { return drive_c() / "KTEMP"; }
  // Where the actions work: C:\KTEMP in drive C, or on Windows C:\KTEMP itself.
  std::filesystem::path working_folder() const {
    return kOnWindows ? std::filesystem::path("C:\\KTEMP") : ktemp();
  }
  std::filesystem::path program_folder() const { return temp_.path() / "programa"; }
  std::filesystem::path ini_file() const { return program_folder() / "Velmora.ini"; }
  std::string Document(const std::string& name = "centro.xml") const {
    const std::filesystem::path file = temp_.path() / name;
    WriteBytes(file, "<SERVICIO/>");
    return file.string();
  }

  TempFolder temp_;
  Log log;
  ScriptedScreen screen{log};
  LoggingRuns runs{log, screen};
  std::unique_ptr<Shell> shell_;
};

TEST_F(ShellTest, ExportarLoadsBeforeTheWaitCursorAndImportarSetsItFirst) {
  const std::string document = Document();
  Shell& shell = Start({});
  screen.answers = {document, std::nullopt};
  shell.BExportarClick();
  shell.BImportarClick();
  EXPECT_EQ(log, (Log{"dialog ", "LoadDocument " + document, "wait",
                      "Convert " + document + " " + working_folder().string() + " (wait)", "normal",
                      "message Proceso finalizado",
                      // The second dialog reopens on the file, and Cancel keeps it.
                      "dialog " + document, "wait",
                      "ImportTimetable " + document + " " + document + " " +
                          working_folder().string() + " (wait)",
                      "normal", "message Proceso finalizado"}));
  EXPECT_EQ(shell.result_code(), 1);
  EXPECT_EQ(shell.document_path(), document);
  EXPECT_FALSE(shell.closed());
  // By hand nothing is written on close.
  EXPECT_TRUE(shell.FormClose());
  EXPECT_FALSE(std::filesystem::exists(ini_file()));
}

TEST_F(ShellTest, DialogHasTheSettingsOfOpenDialogXML) {
  // c:\ktemp\sauce is found in whatever letter case it has on disk; Windows takes the path as
  // it stands.
  std::filesystem::create_directories(ktemp() / "Sauce");
  Shell& shell = Start({});
  screen.answers = {std::nullopt};
  shell.BImportarClick();
  EXPECT_EQ(screen.last_dialog.title, "Archivo XML");
  EXPECT_EQ(screen.last_dialog.filter, "*.xml");
  EXPECT_EQ(screen.last_dialog.default_suffix, "xml");
  EXPECT_EQ(screen.last_dialog.initial_dir,
            kOnWindows ? std::filesystem::path("c:\\ktemp\\sauce") : ktemp() / "Sauce");
  EXPECT_EQ(screen.last_dialog.file_name, "");
}

// Cancelled before any file was chosen, a typed name that does not exist, a folder: "No existe
// archivo" and no run. By hand the code stays and the window stays; embedded, −1 and the close.
TEST_F(ShellTest, NoFileMeansNoExisteArchivo) {
  std::filesystem::create_directories(temp_.path() / "una_carpeta.xml");
  const std::vector<std::optional<std::string>> answers = {
      std::nullopt, (temp_.path() / "no_existe.xml").string(),
      (temp_.path() / "una_carpeta.xml").string()};
  for (const std::optional<std::string>& answer : answers) {
    for (bool exportar : {true, false}) {
      for (bool embedded : {false, true}) {
        SCOPED_TRACE(answer.value_or("<cancel>") + (exportar ? " exportar" : " importar") +
                     (embedded ? " embedded" : " by hand"));
        std::filesystem::remove(ini_file());
        log.clear();
        Shell& shell = Start(embedded ? std::vector<std::string>{"ayuda", "1A2B"}
                                      : std::vector<std::string>{});
        log.clear();
        screen.answers = {answer};
        exportar ? shell.BExportarClick() : shell.BImportarClick();
        if (embedded) {
          EXPECT_EQ(log, (Log{"dialog ", "message No existe archivo", "closed"}));
          EXPECT_EQ(shell.result_code(), -1);
          EXPECT_EQ(ReadBytes(ini_file()), kIniMinusOne);
        } else {
          EXPECT_EQ(log, (Log{"dialog ", "message No existe archivo"}));
          EXPECT_EQ(shell.result_code(), 0);
          EXPECT_FALSE(shell.closed());
        }
      }
    }
  }
}

// The error box with the run's message, the normal cursor before it, the code unchanged, the
// new path kept, and no close, also embedded; closing then writes the unchanged code.
TEST_F(ShellTest, ErrorInsideAnActionIsShownAndChangesNothingElse) {
  struct Case {
    bool exportar;
    std::string failing_call;
    bool unknown;
    std::vector<std::string> before_error;
  };
  const std::vector<Case> cases = {
      {true, "LoadDocument", false, {"LoadDocument"}},
      {true, "Convert", false, {"LoadDocument", "wait", "Convert", "normal"}},
      {false, "ImportTimetable", false, {"wait", "ImportTimetable", "normal"}},
      {false, "ImportTimetable", true, {"wait", "ImportTimetable", "normal"}},
  };
  const std::string first = Document("primero.xml");
  const std::string second = Document("segundo.xml");
  for (const Case& c : cases) {
    for (bool embedded : {false, true}) {
      SCOPED_TRACE(c.failing_call + (c.unknown ? " unknown" : "") + (embedded ? " embedded" : ""));
      std::filesystem::remove(ini_file());
      runs.fail_in.clear();
      Shell& shell =
          Start(embedded ? std::vector<std::string>{"ayuda", "1A2B"} : std::vector<std::string>{});
      if (!embedded) {
        screen.answers = {first};
        c.exportar ? shell.BExportarClick() : shell.BImportarClick();
        ASSERT_EQ(shell.result_code(), 1);
      }
      log.clear();
      runs.fail_in = c.failing_call;
      runs.fail_message = "Error de prueba en C:\\KTEMP\\ASIGT.DBF, campo CASIG";
      runs.fail_with_unknown = c.unknown;
      screen.answers = {second};
      c.exportar ? shell.BExportarClick() : shell.BImportarClick();

      ASSERT_EQ(log.size(), c.before_error.size() + 2) << ::testing::PrintToString(log);
      for (std::size_t i = 0; i < c.before_error.size(); ++i) {
        EXPECT_EQ(log[i + 1].substr(0, c.before_error[i].size()), c.before_error[i]);
      }
      EXPECT_EQ(log.back(), c.unknown
                                ? "error La acción se detuvo por un error desconocido."
                                : "error Error de prueba en C:\\KTEMP\\ASIGT.DBF, campo CASIG");
      EXPECT_FALSE(screen.wait_cursor);
      EXPECT_EQ(shell.result_code(), embedded ? 0 : 1);
      EXPECT_EQ(shell.document_path(), second);
      EXPECT_FALSE(shell.closed());
      EXPECT_TRUE(shell.FormClose());
      if (embedded) {
        EXPECT_EQ(ReadBytes(ini_file()), kIniZero);
      }
    }
  }
}

// Only two parameters start the protocol; no action starts otherwise and nothing is written.
TEST_F(ShellTest, OtherParameterCountsGiveAnOrdinaryWindow) {
  for (const std::vector<std::string>& parameters :
       {std::vector<std::string>{}, {"exportar"}, {"exportar", "1A2B", "x"}}) {
    SCOPED_TRACE(parameters.size());
    log.clear();
    Shell& shell = Start(parameters);
    shell.FormShow();
    EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
    EXPECT_FALSE(shell.host_protocol());
    EXPECT_TRUE(shell.FormClose());
    EXPECT_FALSE(std::filesystem::exists(ini_file()));
  }
}

// "exportar"/"importar" in any ASCII capitals start the action once, on the first show; a
// blank, or a capital outside ASCII that Unicode would fold to 'i', leaves the window waiting.
TEST_F(ShellTest, ActionWordIsLoweredInAsciiOnly) {
  const std::string document = Document();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"EXPORTAR", "Convert"}, {"exportar", "Convert"}, {"ImPoRtAr", "ImportTimetable"},
      {"exportar ", ""},       {" importar", ""},       {"\xC4\xB0MPORTAR", ""},
      {"ayuda", ""},
  };
  for (const auto& [word, run] : cases) {
    SCOPED_TRACE(word);
    log.clear();
    screen.hosts.clear();
    screen.answers = {document};
    Shell& shell = Start({word, "1A2b"});
    EXPECT_TRUE(shell.host_protocol());
    EXPECT_EQ(screen.hosts, std::vector<std::uint32_t>{0x1A2B});
    shell.FormShow();
    shell.FormShow();
    int runs_made = 0;
    for (const std::string& entry : log) runs_made += entry.rfind(run + " ", 0) == 0;
    if (run.empty()) {
      EXPECT_EQ(log, Log{"embed"});
      EXPECT_FALSE(shell.closed());
    } else {
      EXPECT_EQ(runs_made, 1);
      EXPECT_EQ(log.back(), "closed");
      EXPECT_EQ(ReadBytes(ini_file()), kIniOne);
    }
  }
}

TEST_F(ShellTest, HandleThatIsNotHexadecimalLeavesAnOrdinaryWindowThatStillRunsTheAction) {
  Shell& shell = Start({"exportar", "0x1A"});
  EXPECT_EQ(log, Log{"error '$0x1A' no es un valor entero válido"});
  EXPECT_FALSE(shell.host_protocol());
  screen.answers = {std::nullopt};
  shell.FormShow();
  EXPECT_EQ(log.back(), "message No existe archivo");
  // ... but as by hand: no −1, no close, nothing written.
  EXPECT_EQ(shell.result_code(), 0);
  EXPECT_FALSE(shell.closed());
  EXPECT_TRUE(shell.FormClose());
  EXPECT_FALSE(std::filesystem::exists(ini_file()));
}

TEST_F(ShellTest, ProcesoFinalizadoOffersTheNoticesGroupedByKind) {
  runs.notices_to_report = {
      {"tramo no encontrado", "SOLUC", 2, "L1", "no hay tramo a las 8:00."},
      {"registro omitido", "EMPLEADOS", 1, "7", "se omite."},
      {"tramo no encontrado", "SOLUC", 5, "", "no hay tramo a las 9:00."},
  };
  Shell& shell = Start({});
  screen.answers = {Document()};
  shell.BImportarClick();
  EXPECT_EQ(log.back(), "message Proceso finalizado");
  EXPECT_EQ(screen.last_details,
            "Avisos: 3\n"
            "  tramo no encontrado: 2\n"
            "  registro omitido: 1\n"
            "\n"
            "tramo no encontrado:\n"
            "  SOLUC, registro 2 (L1): no hay tramo a las 8:00.\n"
            "  SOLUC, registro 5: no hay tramo a las 9:00.\n"
            "\n"
            "registro omitido:\n"
            "  EMPLEADOS, registro 1 (7): se omite.");

  // Without notices the box has no details.
  runs.notices_to_report.clear();
  screen.answers = {std::nullopt};
  shell.BExportarClick();
  EXPECT_EQ(log.back(), "message Proceso finalizado");
  EXPECT_EQ(screen.last_details, "");
}

// Every other byte of an existing file is kept: comments, other sections, CRLF, the missing
// final newline; the file is found in any letter case.
TEST_F(ShellTest, OnlyTheResultKeyChangesInAnExistingIni) {
  const std::string before =
      "; Configuraci\xF3n de Velmora\r\n"
      "[General]\r\n"
      "Ruta = C:\\VLMRM8\\Datos\r\n"
      "\r\n"
      "[transformadores]\r\n"
      "TRANSFORMADO = 1 \r\n"
      "Otro=abc\r\n"
      "[Final]\r\n"
      "x=y";
  WriteBytes(program_folder() / "VELMORA.INI", before);
  EXPECT_EQ(HostIniFile(program_folder()), program_folder() / "VELMORA.INI");
  Shell& shell = Start({"exportar", "1A2B"});
  screen.answers = {std::nullopt};
  shell.FormShow();
  EXPECT_TRUE(shell.closed());
  std::string expected = before;
  const std::string old_line = "TRANSFORMADO = 1 \r\n";
  expected.replace(expected.find(old_line), old_line.size(), "TRANSFORMADO = -1\r\n");
  EXPECT_EQ(ReadBytes(program_folder() / "VELMORA.INI"), expected);
  // The file keeps its name, and no Velmora.ini appears beside it.
  EXPECT_EQ(EntryNames(program_folder()), std::vector<std::string>{"VELMORA.INI"});
}

TEST_F(ShellTest, UnwritableIniKeepsTheWindowOpen) {
  WriteBytes(ini_file(), kIniOne);
  std::filesystem::permissions(ini_file(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  Shell& shell = Start({"ayuda", "1A2B"});
  log.clear();
  EXPECT_FALSE(shell.FormClose());
  EXPECT_EQ(log, Log{"error Unable to write to " + ini_file().string()});
  EXPECT_FALSE(shell.closed());
  EXPECT_EQ(ReadBytes(ini_file()), kIniOne);

  // Once the file can be written, the close goes through.
  std::filesystem::permissions(ini_file(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  EXPECT_TRUE(shell.FormClose());
  EXPECT_TRUE(shell.closed());
  EXPECT_EQ(ReadBytes(ini_file()), kIniZero);
}

// The host's window goes away: while the file dialog is open (the action ends without a word,
// 0), while "Proceso finalizado" is shown (1, no close after it), or while the window waits (0
// at once, and a later close writes nothing more).
TEST_F(ShellTest, HostGoneWritesTheCodeOnceAndEndsTheAction) {
  const std::string document = Document();
  struct Case {
    std::string word;
    std::string gone_under;  // the log entry on screen when the host goes; "" right after show
    Log log;
    std::string ini;
  };
  const std::vector<Case> cases = {
      {"exportar", "dialog ", {"dialog "}, kIniZero},
      {"importar",
       "message Proceso finalizado",
       {"dialog ", "wait", "ImportTimetable", "normal", "message Proceso finalizado"},
       kIniOne},
      {"ayuda", "", {}, kIniZero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    std::filesystem::remove(ini_file());
    Shell& shell = Start({c.word, "1A2B"});
    log.clear();
    screen.answers = {document};
    screen.while_shown = [&](const std::string& entry) {
      if (entry == c.gone_under) shell.HostWindowDestroyed();
    };
    shell.FormShow();
    if (c.gone_under.empty()) shell.HostWindowDestroyed();
    screen.while_shown = nullptr;
    ASSERT_EQ(log.size(), c.log.size()) << ::testing::PrintToString(log);
    for (std::size_t i = 0; i < log.size(); ++i)
      EXPECT_EQ(log[i].substr(0, c.log[i].size()), c.log[i]);
    EXPECT_TRUE(shell.host_gone());
    EXPECT_TRUE(shell.closed());
    EXPECT_EQ(ReadBytes(ini_file()), c.ini);

    std::filesystem::remove(ini_file());
    EXPECT_TRUE(shell.FormClose());
    shell.HostWindowDestroyed();
    EXPECT_FALSE(std::filesystem::exists(ini_file()));
  }
}

// Button1 opens the contents of the help file, looked for again on each click; F1 the topic
// with context 3. A viewer's failure is the error box; help changes nothing else.
TEST_F(ShellTest, HelpOpensTheContentsAndTheTopicOfTheHelpFile) {
  Shell& shell = Start({});
  if (kOnWindows) {
    // On Windows the path stands as it is, on the current drive, for the viewer to open.
    const std::string help_file = "\\VLMRM8\\ALDRENA.chm";
    EXPECT_EQ(shell.help_file(), std::filesystem::path(help_file));
    shell.Button1Click();
    shell.ShowHelpTopic();
    screen.help_fails = true;
    shell.ShowHelpTopic();
    EXPECT_EQ(log, (Log{"help contents " + help_file, "help topic 3 " + help_file,
                        "help topic 3 " + help_file,
                        "error No se encuentra el archivo de ayuda " + help_file}));
    return;
  }
  EXPECT_EQ(shell.help_file(), drive_c() / "VLMRM8" / "ALDRENA.chm");
  // Put in place after the window started, in another letter case.
  std::filesystem::create_directories(drive_c() / "vlmrm8");
  WriteBytes(drive_c() / "vlmrm8" / "Aldrena.CHM", "ITSF");
  const std::string help_file = (drive_c() / "vlmrm8" / "Aldrena.CHM").string();
  shell.Button1Click();
  shell.ShowHelpTopic();
  screen.help_fails = true;
  shell.ShowHelpTopic();
  EXPECT_EQ(log, (Log{"help contents " + help_file, "help topic 3 " + help_file,
                      "help topic 3 " + help_file,
                      "error No se encuentra el archivo de ayuda " + help_file}));
  EXPECT_EQ(shell.result_code(), 0);
  EXPECT_EQ(shell.document_path(), "");
  EXPECT_FALSE(shell.closed());
  EXPECT_TRUE(std::filesystem::is_empty(ktemp()));
}

}  // namespace
}  // namespace orvida::shell
