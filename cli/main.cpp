// transorvida's program: the command line and the process's environment, handed to the tool.
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/front.h"

int main(int argc, char** argv) {
  // Dates and times in the user's locale; everything else stays in the C locale's rules.
  std::setlocale(LC_TIME, "");
  return orvida::cli::Run({std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                           orvida::cli::ProcessEnvironment()});
}
