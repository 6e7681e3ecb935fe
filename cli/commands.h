#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "cli/front.h"
#include "platform/os/paths.h"

namespace orvida::cli {

// What a run needs from outside: its arguments, where to write, and the environment values the
// path mapping uses. Tests run the tool in-process through it.
struct Invocation {
  std::vector<std::string> args;
  std::ostream& out;
  std::ostream& err;
  os::DriveCEnvironment env;
};

// The program's version, from the build's project version ("0.1.0"): what `transorvida --version`
// prints after the program's name, and the version of the package.
std::string_view ProgramVersion();

// transorvida's own help: the commands, the general options and the working folder.
std::string_view TransorvidaHelp();

// transorvida itself, as main() runs it: `call.args` is the whole command line after the
// program's name, the command word first. No arguments print the help on err (exit 2);
// "--help" prints it on out.
int Run(const Invocation& call);

// The exchange document the reading commands take, which must exist before they run.
inline constexpr Positional kExchangeDocument{.placeholder = "DOCUMENTO.xml",
                                              .what = "el documento",
                                              .only_one = "un solo documento",
                                              .is_file = true};

// A command as the front sees it: its word, what its command line accepts, and its body, which
// runs once the line passed the checks and reports failures by throwing.
struct Command {
  std::string_view word;
  CommandLineRules line;
  void (*body)(const ParsedLine& line, const Invocation& call);
  // A command that changes files never stops half way: a closed output does not end it (the
  // failed write is reported at the end, exit 1) and Ctrl+C or a request to terminate reaches
  // its body as os::Interrupted at a point where it can put things back. The others keep the
  // system's defaults and may end at once.
  bool changes_files = false;
};

const Command& SeccionesCommand();
const Command& TablaCommand();
const Command& ExportarCommand();
const Command& ImportarCommand();
const Command& CopiasCommand();
const Command& RestaurarCommand();

// Every command, in the order the help lists them.
const std::vector<const Command*>& AllCommands();

}  // namespace orvida::cli
