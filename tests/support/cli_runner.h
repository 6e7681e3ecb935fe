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
  outcome.exit_code = cli::Run(cli::Invocation{std::move(args), out, err, std::move(env)});
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

}  // namespace orvida::testing
