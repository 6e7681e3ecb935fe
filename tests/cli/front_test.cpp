// The command-line front every transorvida command goes through: the shared options, the report
// of a wrong command line, the guard around the commands, and the working folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/front.h"
#include "tests/support/cli_runner.h"
#include "tests/support/system.h"
#include "tests/support/temp_folder.h"

namespace orvida::cli {
namespace {

using orvida::testing::CliOutcome;
using orvida::testing::kOnWindows;
using orvida::testing::RunTransorvida;
using orvida::testing::TempFolder;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace fs = std::filesystem;

// This is the document every command that reads one can open; tabla takes a table name instead
// (see ArgumentFor).
const std::string kGoodSchool = std::string(ORVIDA_TEST_DATA) + "/bad_input/good_school.xml";
// No drive C: a run that reaches for C:\KTEMP fails naming it.
const os::DriveCEnvironment kNoDriveC{"/no-existe-la-unidad-c", std::nullopt, std::nullopt};

// args is taken by value, so the caller's vector is left as it was.
std::vector<std::string> Line(const std::string& command, std::vector<std::string> args) {
  args.insert(args.begin(), command);
  return args;
}

// What each command reads besides its options: a document that exists, or a table name.
std::string ArgumentFor(const std::string& command) {
  return command == "tabla" ? "PROFT" : kGoodSchool;
}

TEST(Front, CarpetaTakesBothFormsInEveryCommandThatHasIt) {
  TempFolder temp;
  const std::string missing = (temp.path() / "falta").string();
  for (const std::string command : {"tabla", "exportar", "importar"}) {
    SCOPED_TRACE(command);
    // The folder passed does not exist, so each form fails. Both forms must fail identically, down
    // to the text on both streams.
    const CliOutcome spaced =
        RunTransorvida(Line(command, {"--carpeta", missing, ArgumentFor(command)}), kNoDriveC);
    const CliOutcome joined =
        RunTransorvida(Line(command, {"--carpeta=" + missing, ArgumentFor(command)}), kNoDriveC);
    // With no --carpeta the command falls back to C:\KTEMP, which kNoDriveC cannot provide.
    const CliOutcome defaulted = RunTransorvida(Line(command, {ArgumentFor(command)}), kNoDriveC);
    // The folder given is the one the command works in, and messages name it as given.
    EXPECT_EQ(spaced.exit_code, kExitError);
    EXPECT_THAT(spaced.err, StartsWith("error: "));
    EXPECT_THAT(spaced.err, HasSubstr(missing));
    EXPECT_EQ(joined.exit_code, spaced.exit_code);
    EXPECT_EQ(joined.out, spaced.out);
    EXPECT_EQ(joined.err, spaced.err);
    EXPECT_EQ(defaulted.exit_code, kExitError);
    // Windows has C:\KTEMP itself, which the machine running the tests does not have.
    const std::string looked_in = kOnWindows ? "" : " (se buscó en /no-existe-la-unidad-c/KTEMP)";
    // The hint comes from MissingWorkingFolderHint itself, so this checks where the hint is placed
    // rather than its wording.
    EXPECT_EQ(defaulted.err, "error: La carpeta de trabajo C:\\KTEMP no existe" + looked_in + ". " +
                                 MissingWorkingFolderHint(std::nullopt, kNoDriveC) + "\n");
    // Failing on a missing folder must not create it.
    EXPECT_FALSE(fs::exists(missing));
  }
}

TEST(Front, WrongCommandLinesGoToStderrWithTheCommandsHelpHint) {
  struct Case {
    std::vector<std::string> args;  // after the command word; "ARG" stands for its argument
    std::string error;              // the first line on stderr
  };
  // Entries 4 to 6 are placeholders that the loop fills per command, so this order must be kept.
  // An empty value after --carpeta counts as a missing folder, the same as --carpeta at the end.
  const std::vector<Case> with_carpeta = {
      {{"ARG", "--carpeta"}, "error: falta la carpeta después de --carpeta"},
      {{"--carpeta", "", "ARG"}, "error: falta la carpeta después de --carpeta"},
      {{"--carpeta=", "ARG"}, "error: falta la carpeta después de --carpeta="},
      {{"--bogus", "ARG"}, "error: opción desconocida: '--bogus'"},
      {{"ARG", "--detalle=si"}, ""},  // filled per command below
      {{"ARG", "ARG"}, ""},
      {{}, ""},
  };
  struct Command {
    std::string word;
    std::string usage;  // the first line of its help
    std::string flag;
    std::string extra;  // "sobra" message tail
    std::string missing;
  };
  const std::vector<Command> commands = {
      {"tabla", "Uso: transorvida tabla [--carpeta DIR] NOMBRE|ARCHIVO.DBF [--csv]", "--csv",
       "'tabla' lee una sola tabla; sobra 'PROFT'",
       "falta la tabla: transorvida tabla NOMBRE|ARCHIVO.DBF"},
      {"exportar", "Uso: transorvida exportar [--carpeta DIR] [--simular] [--sin-copia]",
       "--detalle", "'exportar' lee un solo documento; sobra '" + kGoodSchool + "'",
       "falta el documento: transorvida exportar DOCUMENTO.xml"},
      {"importar", "Uso: transorvida importar [--carpeta DIR] [--detalle] DOCUMENTO.xml",
       "--detalle", "'importar' lee un solo documento; sobra '" + kGoodSchool + "'",
       "falta el documento: transorvida importar DOCUMENTO.xml"},
      {"secciones", "Uso: transorvida secciones DOCUMENTO.xml", "", "",
       "falta el documento: transorvida secciones DOCUMENTO.xml"},
  };
  for (const Command& command : commands) {
    std::vector<Case> cases;
    // secciones takes no working folder and no flags, so --carpeta and --detalle are unknown
    // options to it, and a lone empty argument counts as no document.
    if (command.word == "secciones") {
      cases = {
          {{"--carpeta", "x", "ARG"}, "error: opción desconocida: '--carpeta'"},
          {{"--carpeta=x", "ARG"}, "error: opción desconocida: '--carpeta=x'"},
          {{"--detalle", "ARG"}, "error: opción desconocida: '--detalle'"},
          {{"ARG", "ARG"}, "error: 'secciones' lee un solo documento; sobra '" + kGoodSchool + "'"},
          {{}, "error: " + command.missing},
          {{""}, "error: " + command.missing}};
    } else {
      cases = with_carpeta;
      // The one flag each command accepts is refused when given as =si, and the message names both
      // the flag and the whole argument.
      cases[4] = {
          {"ARG", command.flag + "=si"},
          "error: la opción " + command.flag + " no lleva valor: '" + command.flag + "=si'"};
      cases[5].error = "error: " + command.extra;
      cases[6].error = "error: " + command.missing;
    }
    for (const Case& c : cases) {
      std::vector<std::string> args;
      for (const std::string& arg : c.args) {
        // ARG is swapped for the command's real argument, so each failure comes from the line's
        // shape and not from a missing file.
        args.push_back(arg == "ARG" ? ArgumentFor(command.word) : arg);
      }
      SCOPED_TRACE(command.word + " " + ::testing::PrintToString(args));
      const CliOutcome outcome = RunTransorvida(Line(command.word, args), kNoDriveC);
      EXPECT_EQ(outcome.exit_code, kExitUsage);
      EXPECT_THAT(outcome.out, IsEmpty());
      // A wrong line prints nothing on stdout. On stderr it prints, in this order, the error, the
      // first line of the command's help and a pointer to --help.
      EXPECT_THAT(outcome.err, StartsWith(c.error + "\n" + command.usage));
      EXPECT_THAT(outcome.err, ::testing::EndsWith("Use 'transorvida " + command.word +
                                                   " --help' para ver la ayuda.\n"));
    }
    const CliOutcome help = RunTransorvida(Line(command.word, {"--help"}));
    EXPECT_EQ(help.exit_code, kExitOk);
    EXPECT_THAT(help.out, StartsWith(command.usage));
    EXPECT_THAT(help.err, IsEmpty());
    EXPECT_EQ(RunTransorvida(Line(command.word, {"-h"})).out, help.out);
  }
}

TEST(Front, TheToolWithoutACommand) {
  const CliOutcome help = RunTransorvida({"--help"});
  EXPECT_EQ(help.exit_code, kExitOk);
  EXPECT_THAT(help.out, StartsWith("Uso: transorvida ORDEN [OPCIONES] ...\n"));
  EXPECT_THAT(help.err, IsEmpty());

  // Run with no arguments, the tool prints the same help, but to stderr and with the usage exit
  // code.
  const CliOutcome nothing = RunTransorvida({});
  EXPECT_EQ(nothing.exit_code, kExitUsage);
  EXPECT_THAT(nothing.out, IsEmpty());
  EXPECT_EQ(nothing.err, help.out);

  // A word close to a command name is still unknown; it is not matched as a prefix.
  const CliOutcome unknown = RunTransorvida({"exporta", kGoodSchool});
  EXPECT_EQ(unknown.exit_code, kExitUsage);
  EXPECT_THAT(unknown.out, IsEmpty());
  EXPECT_EQ(unknown.err,
            "error: orden desconocida: 'exporta'\n"
            "Uso: transorvida ORDEN [OPCIONES] ...\n"
            "Use 'transorvida --help' para ver la ayuda.\n");
}

TEST(Front, VersionIsTheProjectVersion) {
  const CliOutcome version = RunTransorvida({"--version"});
  EXPECT_EQ(version.exit_code, kExitOk);
  // The project version is joined into the expected text by string literal concatenation.
  EXPECT_EQ(version.out, "transorvida " ORVIDA_PROJECT_VERSION "\n");
  EXPECT_THAT(version.err, IsEmpty());
  // Only as the tool's own option: after a command word it is a wrong command line.
  EXPECT_EQ(RunTransorvida({"copias", "--version"}).exit_code, kExitUsage);
}

TEST(Front, AMissingDocumentReadsTheSameInEveryCommand) {
  TempFolder temp;
  const std::string missing = (temp.path() / "no-esta.xml").string();
  // A folder whose name ends in .xml must be reported as if no file existed there.
  fs::create_directory(temp.path() / "carpeta.xml");
  for (const std::string command : {"secciones", "exportar", "importar"}) {
    for (const std::string& path : {missing, (temp.path() / "carpeta.xml").string()}) {
      std::vector<std::vector<std::string>> lines = {{command, path}};
      // secciones has no --carpeta, so it is tried only with the plain line.
      if (command != "secciones") lines.push_back({command, "--carpeta", temp.str(), path});
      for (const std::vector<std::string>& line : lines) {
        SCOPED_TRACE(::testing::PrintToString(line));
        const CliOutcome outcome = RunTransorvida(line);
        EXPECT_EQ(outcome.exit_code, kExitError);
        EXPECT_EQ(outcome.err, "error: No existe archivo: " + path + "\n");
        EXPECT_THAT(outcome.out, IsEmpty());
      }
    }
  }
}

TEST(Front, TheGuardTurnsEveryFailureIntoOneErrorLine) {
  struct Case {
    // Captureless lambdas convert to this plain function pointer.
    void (*body)();
    std::string err;
  };
  // An Error is shown as its own message. Other standard exceptions get a fixed prefix before
  // their what() text, and a thrown value of any other type gets a generic line.
  const std::vector<Case> cases = {
      {[] { throw Error("La tabla C:\\KTEMP\\PROFT.DBF está abierta en otro programa"); },
       "error: La tabla C:\\KTEMP\\PROFT.DBF está abierta en otro programa\n"},
      {[] { throw std::bad_alloc(); }, "error: el proceso se detuvo: std::bad_alloc\n"},
      {[] { throw std::out_of_range("vector"); }, "error: el proceso se detuvo: vector\n"},
      {[] { throw 42; }, "error: el proceso se detuvo por un error desconocido\n"},
  };
  const CommandLineRules rules{.program = "prueba",
                               .help = "Uso: prueba [--carpeta DIR]\n\nMás.\n"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    std::ostringstream out;
    std::ostringstream err;
    // The body writes to out before throwing. That text must survive, so the guard turns the
    // exception into one stderr line without discarding what was already printed.
    const int code = RunCommandLine(rules, {}, out, err, [&](const ParsedLine&) {
      out << "antes\n";
      c.body();
    });
    EXPECT_EQ(code, kExitError);
    EXPECT_EQ(out.str(), "antes\n");
    EXPECT_EQ(err.str(), c.err);
  }

  // A body that finds its command line wrong says so as the parser would.
  std::ostringstream out;
  std::ostringstream err;
  // A UsageError from the body is reported like a parser error: the usage exit code, the first
  // line of help but not the rest, and the --help pointer.
  const int code = RunCommandLine(rules, {}, out, err, [](const ParsedLine&) {
    throw UsageError("'x' no es una semilla válida");
  });
  EXPECT_EQ(code, kExitUsage);
  EXPECT_EQ(err.str(),
            "error: 'x' no es una semilla válida\nUso: prueba [--carpeta DIR]\n"
            "Use 'prueba --help' para ver la ayuda.\n");
}

TEST(Front, OptionsWithValuesKeepTheLastAndFlagsCountOnce) {
  // The rules declare the --carpeta option, one flag and one option with a value, and no
  // positional argument.
  const CommandLineRules rules{.program = "prueba",
                               .help = "Uso: prueba\n",
                               .takes_carpeta = true,
                               .flags = {"--csv"},
                               .values = {{"--semilla", "la semilla"}}};
  const ParseOutcome parsed = ParseCommandLine(
      rules, {"--semilla=3", "--csv", "--carpeta", "a", "--semilla", "-", "--csv", "--carpeta=b"});
  ASSERT_EQ(parsed.kind, ParseOutcome::Kind::kRun) << parsed.error;
  EXPECT_EQ(parsed.line.carpeta, "b");
  EXPECT_EQ(parsed.line.Value("--semilla"), "-");
  EXPECT_EQ(parsed.line.flags, std::vector<std::string>{"--csv"});
  EXPECT_EQ(ParseCommandLine(rules, {"doc.xml"}).error,
            "'prueba' no lleva argumentos; sobra 'doc.xml'");
  EXPECT_EQ(ParseCommandLine(rules, {"--semilla"}).error, "falta la semilla después de --semilla");
  // --help wins over what follows it, not over a mistake before it.
  EXPECT_EQ(ParseCommandLine(rules, {"--help", "--bogus"}).kind, ParseOutcome::Kind::kHelp);
  EXPECT_EQ(ParseCommandLine(rules, {"--bogus", "--help"}).kind, ParseOutcome::Kind::kUsage);
}

TEST(Front, WorkingFolderFromTheOptionOrDriveC) {
  TempFolder drive_c;
  fs::create_directory(drive_c.path() / "ktemp");
  // Drive C is a temporary folder holding a lower-case ktemp.
  const os::DriveCEnvironment env{drive_c.str(), std::nullopt, std::nullopt};

  // Windows uses C:\KTEMP as it stands and has no drive C to choose.
  const formats::WorkingFolder mapped = ResolveWorkingFolder(std::nullopt, env);
  EXPECT_EQ(mapped.folder(),
            kOnWindows ? fs::path("C:\\KTEMP") : drive_c.path() / "ktemp");  // found ignoring case
  EXPECT_EQ(mapped.shown_folder(), std::string(formats::kWorkingFolderPath));

  // A folder given with --carpeta is used and shown as written, with no mapping.
  const formats::WorkingFolder given = ResolveWorkingFolder(std::string("/datos/tablas"), env);
  EXPECT_EQ(given.folder(), fs::path("/datos/tablas"));
  EXPECT_EQ(given.shown_folder(), "/datos/tablas");
  EXPECT_EQ(WorkingFolderShownName(std::nullopt), "C:\\KTEMP");

  // Without any way to find drive C the folder cannot be named; --carpeta needs none.
  if (kOnWindows) {
    EXPECT_EQ(ResolveWorkingFolder(std::nullopt, {}).folder(), fs::path("C:\\KTEMP"));
  } else {
    EXPECT_THROW(ResolveWorkingFolder(std::nullopt, {}), Error);
  }
  // A relative --carpeta stays relative and needs no drive C, even with an empty environment.
  EXPECT_EQ(ResolveWorkingFolder(std::string("x"), {}).folder(), fs::path("x"));
}

}  // namespace
}  // namespace orvida::cli
