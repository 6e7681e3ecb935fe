/*
 * Starts the program with fork and execv, its stdout and stderr sent into two pipes whose read
 * ends the parent keeps. Stdout is wrapped in a FILE for ReadLine. Stderr stays a raw descriptor,
 * which Wait reads to its end before it reaps the child with waitpid.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/running_program.h"

namespace orvida::testing {

struct RunningProgram::Process {
  pid_t pid = -1;
  std::FILE* out = nullptr;
  int err = -1;
};

RunningProgram::RunningProgram(const std::filesystem::path& program,
                               const std::vector<std::string>& args)
    : process_(std::make_unique<Process>()) {
  int out[2];
  int err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return;
  process_->pid = ::fork();
  // Only the child sees 0 here. If execv fails, the child leaves through _exit, so Wait reports
  // 127 and none of the parent's atexit handlers run in the copy.
  if (process_->pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    std::vector<char*> argv;
    std::string path = program.string();
    argv.push_back(path.data());
    std::vector<std::string> copies = args;
    // execv takes non-const char*, so the arguments are copied into strings whose data() this
    // child can hand out.
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  process_->out = ::fdopen(out[0], "r");
  process_->err = err[0];
}

RunningProgram::~RunningProgram() {
  // Closing stdout first makes a child still writing there fail with a broken pipe, instead of
  // blocking while Wait reads stderr.
  CloseOutput();
  if (process_->pid > 0) Wait();
  if (process_->err >= 0) ::close(process_->err);
}

std::string RunningProgram::ReadLine() {
  std::string line;
  if (process_->out == nullptr) return line;
  for (int c = std::fgetc(process_->out); c != EOF && c != '\n'; c = std::fgetc(process_->out)) {
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void RunningProgram::CloseOutput() {
  if (process_->out != nullptr) std::fclose(process_->out);
  process_->out = nullptr;
}

void RunningProgram::Interrupt() { ::kill(process_->pid, SIGINT); }

std::pair<int, std::string> RunningProgram::Wait() {
  std::string err;
  char buffer[4096];
  for (ssize_t n; (n = ::read(process_->err, buffer, sizeof buffer)) > 0;) {
    err.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  ::waitpid(process_->pid, &status, 0);
  // Reset so that the destructor does not wait a second time for a child already reaped.
  process_->pid = -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

std::string WhyNoInterrupt() { return {}; }

}  // namespace orvida::testing
