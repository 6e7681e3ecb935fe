/*
 * Implements the other holder and the limited child with fork and pipes. HeldElsewhere forks a
 * child that runs take and reports 'y' or 'n' on an answers pipe. It then answers each '?' read
 * from a commands pipe with 'y' until any other byte or end of file arrives, when it drops what it
 * holds and exits; Release closes both pipes and reaps the child. RunInChild forks a child that
 * applies the limits, runs the body and sends one encoded report down a pipe, which the parent
 * reads to end of file before waiting for the child and decoding it. HandOver and
 * LiftFileSizeLimit act on this process itself.
 */
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "tests/support/other_process.h"
#include "tests/support/system.h"

namespace orvida::testing {

// The child process: the pipes it is told and answers through.
struct HeldElsewhere::Holder {
  // Stays -1 until a fork succeeds; the two descriptors are the parent's ends, closed by Release.
  pid_t pid = -1;
  int commands = -1;  // this process writes, the child reads
  int answers = -1;   // the child writes, this process reads
};

namespace {

// The user and group a child without root runs as.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Retries on EINTR and carries on after partial writes; any other zero or negative result gives
// false. With SIGPIPE ignored, a reader that has gone shows up here as an error.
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
  // Zero stands for both end of file and a read error, and callers treat it as neither 'y' nor
  // '?'.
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
  // Each field is prefixed by its byte length, so fields may contain colons or be empty:
  // Encode('r', {"ab", ""}) is r2:ab0:.
  for (const std::string& field : fields) bytes += std::to_string(field.size()) + ":" + field;
  return bytes;
}

Report DecodeFields(const std::string& bytes) {
  Report report;
  // Starts after the kind byte. Tracing r2:ab0:, the colon at 2 gives size 2 and field ab with at
  // moving to 5; the colon at 6 gives size 0 and an empty field with at moving to 7, the end.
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
  // Groups are dropped and the group id set before the user id, because once setuid gives up root
  // the other two calls are no longer allowed. Without root the request is skipped and the child
  // keeps this process's user.
  if (limits.without_root && ::geteuid() == 0 &&
      (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)) {
    return std::string("no se puede pasar al usuario nobody: ") + std::strerror(errno);
  }
  if (limits.file_size_limit) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(*limits.file_size_limit);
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
  // Both pipes exist before the fork so each side inherits them and closes the ends it does not
  // use. The parent must close its copy of the answers write end, or its reads would never see end
  // of file from a dead child.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(commands[1]);
    ::close(answers[0]);
    std::shared_ptr<void> holder;
    // Any exception from take counts as a refusal: the child sends 'n' and exits.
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
    // _exit skips destructors, so this reset is what runs the holder's own release before the
    // child ends.
    holder.reset();
    ::_exit(0);
  }
  ::close(commands[0]);
  ::close(answers[1]);
  if (pid < 0) {
    ::close(commands[1]);
    ::close(answers[0]);
    return;
  }
  holder_ = std::make_unique<Holder>(Holder{pid, commands[1], answers[0]});
  // Blocks until the child has either taken hold or refused, so the constructor returns only once
  // the outcome is known; a child that dies first gives end of file and held_ false.
  held_ = ReadByte(holder_->answers) == 'y';
}

HeldElsewhere::~HeldElsewhere() { Release(); }

bool HeldElsewhere::StillHeld() {
  if (!holder_ || !held_) return false;
  return WriteAll(holder_->commands, "?") && ReadByte(holder_->answers) == 'y';
}

bool HeldElsewhere::Release() {
  if (!holder_) return false;
  // 'x' is simply a byte other than '?', which ends the child's loop. Even if the write fails,
  // closing the commands pipe gives the child end of file, which ends it too.
  WriteAll(holder_->commands, "x");
  ::close(holder_->commands);
  ::close(holder_->answers);
  int status = 0;
  // waitpid is retried when a signal interrupts it. A second Release, such as the destructor's
  // after an explicit one, finds holder_ empty and returns false.
  while (::waitpid(holder_->pid, &status, 0) < 0 && errno == EINTR) {
  }
  holder_.reset();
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
    // After a setup failure the body never runs.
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
  // The whole report is read before waiting, so a report larger than the pipe's buffer cannot
  // leave the child blocked in its write while the parent waits.
  const std::string bytes = ReadAll(pipe_fds[0]);
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const Report fields = DecodeFields(bytes);
  // The kind byte decides where the first decoded field goes, or, for 'r', that the whole field
  // list is the report.
  if (!bytes.empty() && bytes[0] == 's' && !fields.empty()) {
    result.setup_failure = fields[0];
  } else if (!bytes.empty() && bytes[0] == 'f' && !fields.empty()) {
    result.failure = fields[0];
  } else if (!bytes.empty() && bytes[0] == 'r') {
    result.report = fields;
  }
  // A child killed by a signal or exiting non-zero appends to any failure already decoded; a clean
  // exit with nothing sent is also a failure.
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
  // Raises only the soft limit, up to the hard one, which needs no privilege; failures are
  // ignored.
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

void HandOver(const std::filesystem::path& folder) {
  // Without privilege nothing is changed and nothing is checked.
  if (!IsPrivileged()) return;
  bool handed = GiveToNobody(folder);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // handed is on the right so that every entry is still given over after one fails; the error
    // names only the top folder.
    handed = GiveToNobody(entry.path()) && handed;
  }
  if (!handed) throw std::runtime_error("no se puede dar " + folder.string() + " a nobody");
}

}  // namespace orvida::testing
