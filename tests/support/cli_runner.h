#pragma once

// Runs the batch tool in-process, as its main() would, and keeps what it printed.

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"

namespace orvida::testing {

// What one run of `transorvida` left: its exit code and everything it wrote.
struct CliOutcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// `transorvida <args...>`: the first argument is the command word ("exportar" ...). `env` is
// what the drive C mapping reads instead of the environment.
inline CliOutcome RunTransorvida(std::vector<std::string> args, os::DriveCEnvironment env = {}) {
  std::ostringstream out;
  std::ostringstream err;
  CliOutcome outcome;
  if (args.empty()) return outcome;
  const std::string command = args.front();
  cli::Invocation call{std::vector<std::string>(args.begin() + 1, args.end()), out, err,
                       std::move(env)};
  if (command == "secciones") {
    outcome.exit_code = cli::RunSecciones(call);
  } else if (command == "tabla") {
    outcome.exit_code = cli::RunTabla(call);
  } else if (command == "exportar") {
    outcome.exit_code = cli::RunExportar(call);
  } else if (command == "importar") {
    outcome.exit_code = cli::RunImportar(call);
  }
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

}  // namespace orvida::testing
