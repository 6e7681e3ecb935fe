#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvida::testing {

// One of our programs started as a child, its stdout a pipe read line by line and its stderr
// kept for the end: the real program stopped from outside.
class RunningProgram {
 public:
  RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& args);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // The next line of its stdout, without the newline (nor a carriage return); empty at its end.
  std::string ReadLine();
  // Closes this end of its stdout, as `| head -1` does.
  void CloseOutput();
  // Asks it to stop as Ctrl+C in its terminal would (where WhyNoInterrupt() is empty).
  void Interrupt();
  // Waits for its end: its exit status (-1 when a signal killed it) and its stderr.
  std::pair<int, std::string> Wait();

 private:
  struct Process;  // as the system starts and watches it
  std::unique_ptr<Process> process_;
};

// Why a test cannot send Ctrl+C to a program it started on this system; empty where it can.
std::string WhyNoInterrupt();

}  // namespace orvida::testing
