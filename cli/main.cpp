// transorvida's program: the command line and the process's environment, handed to the tool.
#include <clocale>

#include "cli/commands.h"
#include "cli/front.h"
#include "platform/os/command_line.h"
#include "platform/os/console.h"

int main(int argc, char** argv) {
  // Dates and times in the user's locale; everything else stays in the C locale's rules.
  std::setlocale(LC_TIME, "");
  return orvida::cli::Run({orvida::os::CommandLineArguments(argc, argv),
                           orvida::os::StandardOutput(), orvida::os::StandardError(),
                           orvida::cli::ProcessEnvironment()});
}
