/*
 * Holds the command-line front. ParseCommandLine reads the arguments against a command's
 * CommandLineRules into a ParsedLine, a help request or a usage error. RunCommandLine then prints
 * the help, reports the usage error with exit 2, or checks a file argument and runs the body
 * inside RunGuarded. RunGuarded turns failures into "error: ..." with exit 1 and stops into their
 * own status. It rethrows UsageError, which RunCommandLine catches to report like a parse error.
 * ResolveWorkingFolder chooses between --carpeta and C:\KTEMP mapped into the folder that stands
 * for drive C.
 */
#include "cli/front.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "platform/os/command_line.h"
#include "platform/os/stop_signals.h"

namespace orvida::cli {
namespace {

// The one --carpeta option shared by every command that sets takes_carpeta. FindValueOption hands
// out its address.
const ValueOption kCarpeta{kCarpetaOption, "la carpeta"};

// How hints name the command: its word ("exportar"), or the program when it has none.
std::string CommandName(const CommandLineRules& rules) {
  // "transorvida exportar" gives "exportar". A program with no space is named whole.
  const std::size_t space = rules.program.rfind(' ');
  return std::string(space == std::string_view::npos ? rules.program
                                                     : rules.program.substr(space + 1));
}

// A lone "-" is not an option and is read as the positional argument.
bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// --carpeta is recognised only when the rules take it. The pointer refers into `rules`, so it is
// valid while the rules live.
const ValueOption* FindValueOption(const CommandLineRules& rules, std::string_view name) {
  if (rules.takes_carpeta && name == kCarpeta.name) return &kCarpeta;
  for (const ValueOption& option : rules.values) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

bool IsFlag(const CommandLineRules& rules, std::string_view name) {
  return std::find(rules.flags.begin(), rules.flags.end(), name) != rules.flags.end();
}

ParseOutcome Usage(std::string message) {
  ParseOutcome outcome;
  outcome.kind = ParseOutcome::Kind::kUsage;
  outcome.error = std::move(message);
  return outcome;
}

// A repeated option keeps its last value: "--semilla 1 --semilla 2" leaves 2. Each option keeps
// the place of its first appearance in `values`.
void SetValue(ParsedLine& line, std::string_view name, std::string value) {
  if (name == kCarpetaOption) {
    line.carpeta = std::move(value);
    return;
  }
  for (auto& [option, given] : line.values) {
    if (option == name) {
      given = std::move(value);
      return;
    }
  }
  line.values.emplace_back(std::string(name), std::move(value));
}

}  // namespace

bool ParsedLine::Has(std::string_view flag) const {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// --carpeta is answered from its own field. An option never given, or unknown, gives nullopt.
std::optional<std::string> ParsedLine::Value(std::string_view option) const {
  if (option == kCarpetaOption) return carpeta;
  for (const auto& [name, value] : values) {
    if (name == option) return value;
  }
  return std::nullopt;
}

// Reads left to right and returns at the first mistake. An argument that is not an option fills
// the single positional. A --help after a mistake is therefore never seen.
ParseOutcome ParseCommandLine(const CommandLineRules& rules, const std::vector<std::string>& args) {
  ParseOutcome outcome;
  ParsedLine& line = outcome.line;
  const auto missing_positional = [&rules] {
    return Usage("falta " + std::string(rules.positional->what) + ": " +
                 std::string(rules.program) + " " + std::string(rules.positional->placeholder));
  };
  bool have_positional = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      outcome.kind = ParseOutcome::Kind::kHelp;
      return outcome;
    }
    if (IsOption(arg)) {
      // Splits at the first '='. "--carpeta=D" names --carpeta with value D, and the value may
      // itself contain '='.
      const std::size_t equals = arg.find('=');
      const std::string_view name = std::string_view(arg).substr(0, equals);
      if (const ValueOption* option = FindValueOption(rules, name)) {
        std::string value;
        if (equals != std::string::npos) {
          value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        }
        // An empty value names nothing, as if it were missing.
        if (value.empty()) {
          return Usage("falta " + std::string(option->what) + " después de " + arg);
        }
        SetValue(line, option->name, std::move(value));
      } else if (IsFlag(rules, name)) {
        if (equals != std::string::npos) {
          return Usage("la opción " + std::string(name) + " no lleva valor: '" + arg + "'");
        }
        // A flag given twice is stored once, so ParsedLine::flags never holds a duplicate.
        if (!line.Has(name)) line.flags.emplace_back(name);
      } else {
        return Usage("opción desconocida: '" + arg + "'");
      }
      continue;
    }
    // A command without a positional rejects any bare word, naming it.
    if (!rules.positional) {
      return Usage("'" + CommandName(rules) + "' no lleva argumentos; sobra '" + arg + "'");
    }
    const Positional& positional = *rules.positional;
    if (have_positional) {
      return Usage("'" + CommandName(rules) + "' lee " + std::string(positional.only_one) +
                   "; sobra '" + arg + "'");
    }
    if (arg.empty()) return missing_positional();  // an empty name names nothing
    line.positional = arg;
    have_positional = true;
  }
  // Only once every argument is read can a required positional be known to be missing.
  if (rules.positional && !have_positional && !rules.positional->optional) {
    return missing_positional();
  }
  return outcome;
}

// The usage is the help up to and including the newline that ends its first paragraph. For
// kTablaHelp that is the single "Uso: ..." line. A help with no blank line is printed whole.
int ReportUsage(std::ostream& err, const CommandLineRules& rules, std::string_view message) {
  const std::size_t paragraph_end = rules.help.find("\n\n");
  const std::string_view usage = paragraph_end == std::string_view::npos
                                     ? rules.help
                                     : rules.help.substr(0, paragraph_end + 1);
  err << "error: " << message << '\n'
      << usage << "Use '" << rules.program << " --help' para ver la ayuda.\n";
  return kExitUsage;
}

// UsageError is a kind of Error, so its clause must come before the Error clause, or it would be
// reported as exit 1 instead of reaching RunCommandLine.
int RunGuarded(std::ostream& out, std::ostream& err, const std::function<void()>& body) {
  std::string message;
  try {
    body();
    return kExitOk;
  } catch (const UsageError&) {
    throw;
  } catch (const os::Interrupted& stop) {
    // Stopped by the user: not a failure of the work, and the exit status says which stop.
    out.flush();
    err << "interrumpido: " << stop.what() << '\n';
    return os::StopExitCode(stop.request());
  } catch (const Error& error) {
    message = error.what();
  } catch (const std::exception& error) {
    // Not one of ours (memory exhausted ...): the run stops all the same, and says why.
    message = std::string("el proceso se detuvo: ") + error.what();
  } catch (...) {
    message = "el proceso se detuvo por un error desconocido";
  }
  // What the command printed before it failed comes first, as the user would read it.
  out.flush();
  err << "error: " << message << '\n';
  return kExitError;
}

int RunCommandLine(const CommandLineRules& rules, const std::vector<std::string>& args,
                   std::ostream& out, std::ostream& err,
                   const std::function<void(const ParsedLine&)>& body) {
  const ParseOutcome parsed = ParseCommandLine(rules, args);
  switch (parsed.kind) {
    case ParseOutcome::Kind::kHelp:
      out << rules.help;
      return kExitOk;
    case ParseOutcome::Kind::kUsage:
      return ReportUsage(err, rules, parsed.error);
    case ParseOutcome::Kind::kRun:
      break;
  }
  try {
    return RunGuarded(out, err, [&] {
      // The error_code overload does not throw. A path that cannot be inspected counts as missing.
      if (rules.positional && rules.positional->is_file) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(os::PathFromUtf8(parsed.line.positional), ec)) {
          // This is thrown inside the guard, so a missing file is an action failure (exit 1), not
          // a usage error (exit 2).
          throw Error("No existe archivo: " + parsed.line.positional);
        }
      }
      body(parsed.line);
    });
  } catch (const UsageError& error) {
    out.flush();
    return ReportUsage(err, rules, error.what());
  }
}

// With --carpeta, or where Windows paths are not mapped, the hint only says to create or choose
// the folder. Otherwise it names the source of drive C: a non-empty TRANSORVIDA_DRIVE_C, else a
// non-empty WINEPREFIX, else ~/.wine, in the order the manual lists them.
std::string MissingWorkingFolderHint(const std::optional<std::string>& carpeta,
                                     const os::DriveCEnvironment& env) {
  // On Windows C:\KTEMP is the folder itself: there is no drive C to choose.
  if ((carpeta && !carpeta->empty()) || !os::MapsWindowsPaths()) {
    return "Créela o indique otra con --carpeta DIR.";
  }
  std::string drive_c;
  if (env.transorvida_drive_c && !env.transorvida_drive_c->empty()) {
    drive_c =
        "La unidad C: es la carpeta de TRANSORVIDA_DRIVE_C (" + *env.transorvida_drive_c + ")";
  } else if (env.wineprefix && !env.wineprefix->empty()) {
    drive_c = "La unidad C: es la del prefijo de Wine de WINEPREFIX (" + *env.wineprefix + ")";
  } else {
    drive_c = "La unidad C: es la del prefijo de Wine por omisión (~/.wine)";
  }
  return drive_c +
         ". Cree la carpeta, indique otra con --carpeta DIR, o diga qué carpeta hace de unidad "
         "C: con TRANSORVIDA_DRIVE_C=CARPETA o con WINEPREFIX=PREFIJO (el prefijo de Wine donde "
         "está instalado Velmora).";
}

formats::WorkingFolder ResolveWorkingFolder(const std::optional<std::string>& carpeta,
                                            const os::DriveCEnvironment& env) {
  // An empty carpeta counts as absent here, as in WorkingFolderShownName, whatever the caller
  // passes.
  std::filesystem::path path =
      carpeta && !carpeta->empty()
          ? os::PathFromUtf8(*carpeta)
          : os::MapWindowsPath(formats::kWorkingFolderPath, os::DriveCFolder(env));
  return formats::WorkingFolder(std::move(path), WorkingFolderShownName(carpeta),
                                MissingWorkingFolderHint(carpeta, env));
}

std::string WorkingFolderShownName(const std::optional<std::string>& carpeta) {
  return carpeta && !carpeta->empty() ? *carpeta : std::string(formats::kWorkingFolderPath);
}

// Brace-initialised in DriveCEnvironment's member order, so these three calls must stay in that
// order.
os::DriveCEnvironment ProcessEnvironment() {
  return {os::EnvironmentVariable("TRANSORVIDA_DRIVE_C"), os::EnvironmentVariable("WINEPREFIX"),
          os::EnvironmentVariable("HOME")};
}

}  // namespace orvida::cli
