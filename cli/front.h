#pragma once

// The command-line front shared by transorvida's commands and the tools: one parser for the
// options, one report of a wrong command line, one guard that turns failures into
// "error: <mensaje>", and one resolution of the working folder.

#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/working_tables.h"
#include "platform/os/error.h"
#include "platform/os/paths.h"

namespace orvida::cli {

// Exit codes: 0 done, 1 the action failed ("error: <message>" on err), 2 wrong command line;
// a command stopped by Ctrl+C or a request to terminate ends with 130 or 143.
inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

inline constexpr std::string_view kCarpetaOption = "--carpeta";

// An option that takes a value, as "--semilla N" or "--semilla=N".
struct ValueOption {
  std::string_view name;  // "--semilla"
  std::string_view what;  // "la semilla": "falta la semilla después de --semilla"
};

// The one argument a command reads besides its options.
struct Positional {
  std::string_view placeholder;  // "DOCUMENTO.xml"
  std::string_view what;         // "el documento": "falta el documento: ..."
  std::string_view only_one;     // "un solo documento": "'exportar' lee un solo documento; ..."
  bool is_file = false;          // a file that must exist before the command runs
  bool optional = false;         // the command runs without it too (ParsedLine::positional empty)
};

// Everything a command accepts. The front parses and checks its command line from this alone.
struct CommandLineRules {
  std::string_view program = {};  // "transorvida exportar": what the user types, for the hints
  std::string_view help = {};     // --help prints it; its first paragraph is the usage
  bool takes_carpeta = false;
  std::vector<std::string_view> flags = {};  // "--simular", "--detalle"
  std::vector<ValueOption> values = {};      // options with a value besides --carpeta
  std::optional<Positional> positional = {};
};

// A command line that passed the checks.
struct ParsedLine {
  std::optional<std::string> carpeta;                       // --carpeta DIR, never empty when given
  std::vector<std::string> flags;                           // the flags given, each once
  std::vector<std::pair<std::string, std::string>> values;  // the last value of each option
  std::string positional;                                   // empty when the rules has none

  bool Has(std::string_view flag) const;
  std::optional<std::string> Value(std::string_view option) const;
};

// What parsing a command line came to.
struct ParseOutcome {
  enum class Kind { kRun, kHelp, kUsage };
  Kind kind = Kind::kRun;
  std::string error;  // kUsage: what is wrong, in one Spanish sentence
  ParsedLine line;    // kRun
};

// Reads `args` (what follows the command word) against `rules`. --help or -h anywhere before a
// mistake asks for the help.
ParseOutcome ParseCommandLine(const CommandLineRules& rules, const std::vector<std::string>& args);

// A wrong command line found after parsing (a value out of range ...): the front reports it as
// it reports a parse failure, with exit 2.
class UsageError : public Error {
 public:
  using Error::Error;
};

// Writes "error: <message>", the usage (the help's first paragraph) and the pointer to
// "<program> --help" on `err`, and returns kExitUsage.
int ReportUsage(std::ostream& err, const CommandLineRules& rules, std::string_view message);

// Runs `body` and returns kExitOk; any exception it lets out becomes "error: <message>" on `err`
// (after what `out` holds so far) and kExitError, except os::Interrupted, which becomes
// "interrumpido: <message>" and the stop's exit status (130, 143). A UsageError is left to the
// caller.
int RunGuarded(std::ostream& out, std::ostream& err, const std::function<void()>& body);

// The whole front for one command: parses `args`, prints the help on `out` for --help, reports a
// wrong command line, checks that a file argument exists ("No existe archivo: <ruta>"), and
// runs `body` guarded.
int RunCommandLine(const CommandLineRules& rules, const std::vector<std::string>& args,
                   std::ostream& out, std::ostream& err,
                   const std::function<void(const ParsedLine&)>& body);

// The working folder: `carpeta` as given and shown as given, or else C:\KTEMP mapped into the
// folder that stands for drive C and shown as C:\KTEMP. A missing folder's message ends with
// MissingWorkingFolderHint.
formats::WorkingFolder ResolveWorkingFolder(const std::optional<std::string>& carpeta,
                                            const os::DriveCEnvironment& env);
// What the message of a missing working folder adds: where drive C was taken from and how to
// create or choose the folder (--carpeta, and where Windows paths are mapped
// TRANSORVIDA_DRIVE_C and the Wine prefix).
std::string MissingWorkingFolderHint(const std::optional<std::string>& carpeta,
                                     const os::DriveCEnvironment& env);
// How messages name that folder; it needs no drive C, for runs that only mention the folder.
std::string WorkingFolderShownName(const std::optional<std::string>& carpeta);

// The drive C mapping's values from this process's environment.
os::DriveCEnvironment ProcessEnvironment();

}  // namespace orvida::cli
