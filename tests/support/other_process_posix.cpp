#include "tests/support/other_process.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace orvida::testing {
namespace {

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// One byte from `fd`, or 0 at its end.
char ReadByte(int fd) {
  char byte = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
}

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// The report travels as "<kind><size>:<field>..." where kind is 'r' (a report), 's' (a setup
// failure) or 'f' (a failure of the body).
std::string Encode(char kind, const Report& fields) {
  std::string bytes(1, kind);
  for (const std::string& field : fields) bytes += std::to_string(field.size()) + ":" + field;
  return bytes;
}

Report DecodeFields(const std::string& bytes) {
  Report report;
  std::size_t at = 1;
  while (at < bytes.size()) {
    const std::size_t colon = bytes.find(':', at);
    if (colon == std::string::npos) break;
    const std::size_t size = std::stoul(bytes.substr(at, colon - at));
    report.push_back(bytes.substr(colon + 1, size));
    at = colon + 1 + size;
  }
  return report;
}

std::string SetUpChild(const ChildLimits& limits) {
  ::signal(SIGXFSZ, SIG_IGN);
  if (limits.without_root && ::geteuid() == 0 &&
      (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)) {
    return std::string("no se puede pasar al usuario nobody: ") + std::strerror(errno);
  }
  if (limits.file_size_limit) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = *limits.file_size_limit;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      return std::string("setrlimit: ") + std::strerror(errno);
    }
  }
  return {};
}

}  // namespace

HeldElsewhere::HeldElsewhere(const std::function<std::shared_ptr<void>()>& take) {
  // A child that died must fail the question asked of it, not end this process.
  ::signal(SIGPIPE, SIG_IGN);
  int commands[2];
  int answers[2];
  if (::pipe(commands) != 0) return;
  if (::pipe(answers) != 0) {
    ::close(commands[0]);
    ::close(commands[1]);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(commands[1]);
    ::close(answers[0]);
    std::shared_ptr<void> holder;
    try {
      holder = take();
    } catch (...) {
    }
    if (!holder) {
      WriteAll(answers[1], "n");
      ::_exit(0);
    }
    WriteAll(answers[1], "y");
    // Answers every question while it holds; the word to let go, or this process's end, ends it.
    while (ReadByte(commands[0]) == '?') WriteAll(answers[1], "y");
    holder.reset();
    ::_exit(0);
  }
  ::close(commands[0]);
  ::close(answers[1]);
  if (pid_ < 0) {
    ::close(commands[1]);
    ::close(answers[0]);
    return;
  }
  commands_ = commands[1];
  answers_ = answers[0];
  held_ = ReadByte(answers_) == 'y';
}

HeldElsewhere::~HeldElsewhere() { Release(); }

bool HeldElsewhere::StillHeld() {
  if (pid_ <= 0 || !held_) return false;
  return WriteAll(commands_, "?") && ReadByte(answers_) == 'y';
}

bool HeldElsewhere::Release() {
  if (pid_ <= 0) return false;
  WriteAll(commands_, "x");
  ::close(commands_);
  ::close(answers_);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ChildResult RunInChild(const ChildLimits& limits, const std::function<Report()>& body) {
  ChildResult result;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    result.setup_failure = "pipe";
    return result;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    std::string message;
    if (const std::string setup = SetUpChild(limits); !setup.empty()) {
      message = Encode('s', {setup});
    } else {
      try {
        message = Encode('r', body());
      } catch (const std::exception& error) {
        message = Encode('f', {std::string("excepción: ") + error.what()});
      }
    }
    WriteAll(pipe_fds[1], message);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  if (pid < 0) {
    ::close(pipe_fds[0]);
    result.setup_failure = "fork";
    return result;
  }
  const std::string bytes = ReadAll(pipe_fds[0]);
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const Report fields = DecodeFields(bytes);
  if (!bytes.empty() && bytes[0] == 's' && !fields.empty()) {
    result.setup_failure = fields[0];
  } else if (!bytes.empty() && bytes[0] == 'f' && !fields.empty()) {
    result.failure = fields[0];
  } else if (!bytes.empty() && bytes[0] == 'r') {
    result.report = fields;
  }
  if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    result.failure += "el proceso hijo terminó mal (estado " + std::to_string(status) + ")";
  } else if (bytes.empty()) {
    result.failure = "el proceso hijo no envió nada";
  }
  return result;
}

void LiftFileSizeLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace orvida::testing
