/*
 * Starts the program with CreateProcessW on a command line quoted for CommandLineToArgvW. Its
 * stdout and stderr go into two anonymous pipes, and the parent's ends of those pipes are not
 * inherited. ReadLine cuts lines out of buffered chunks of stdout. Wait reads stderr to its end,
 * then waits on the process handle and reads its exit code. Interrupt does nothing on this system,
 * as WhyNoInterrupt reports.
 */
#include <windows.h>

#include "tests/support/running_program.h"

#include "platform/os/utf16_win32.h"

namespace orvida::testing {
namespace {

// One argument quoted as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& arg) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

}  // namespace

struct RunningProgram::Process {
  HANDLE process = nullptr;
  HANDLE out = nullptr;
  HANDLE err = nullptr;
  std::string pending;  // read from stdout past the last line handed out
};

RunningProgram::RunningProgram(const std::filesystem::path& program,
                               const std::vector<std::string>& args)
    : process_(std::make_unique<Process>()) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_write = nullptr;
  HANDLE err_write = nullptr;
  if (!CreatePipe(&process_->out, &out_write, &inherit, 0) ||
      !CreatePipe(&process_->err, &err_write, &inherit, 0)) {
    return;
  }
  // Only the child's ends are inherited.
  SetHandleInformation(process_->out, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(process_->err, HANDLE_FLAG_INHERIT, 0);
  std::wstring command = Quoted(program.native());
  for (const std::string& arg : args) command += L" " + Quoted(os::win32::WideOfUtf8(arg));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // Stdin is not redirected: the child gets this process's own.
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION info{};
  // Inheriting handles is what hands the child the two write ends. If the start fails, process
  // stays null and Wait returns -1 after reading stderr.
  if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &info)) {
    process_->process = info.hProcess;
    CloseHandle(info.hThread);
  }
  // The parent's copies of the write ends must be closed, or ReadFile on either pipe would never
  // see its end after the child exits.
  CloseHandle(out_write);
  CloseHandle(err_write);
}

RunningProgram::~RunningProgram() {
  CloseOutput();
  if (process_->process != nullptr) Wait();
  if (process_->err != nullptr) CloseHandle(process_->err);
}

std::string RunningProgram::ReadLine() {
  for (;;) {
    // A line already in pending is handed out before anything more is read: pending "ab\r\ncd"
    // gives "ab" and keeps "cd".
    const std::size_t end = process_->pending.find('\n');
    if (end != std::string::npos) {
      std::string line = process_->pending.substr(0, end);
      process_->pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    char buffer[4096];
    DWORD count = 0;
    if (process_->out == nullptr ||
        !ReadFile(process_->out, buffer, sizeof buffer, &count, nullptr) || count == 0) {
      // On end of file, on a failed read or after CloseOutput, whatever is left is handed out
      // once, such as a last line without a newline; later calls return empty.
      std::string rest;
      rest.swap(process_->pending);
      return rest;
    }
    process_->pending.append(buffer, count);
  }
}

void RunningProgram::CloseOutput() {
  if (process_->out != nullptr) CloseHandle(process_->out);
  process_->out = nullptr;
}

void RunningProgram::Interrupt() {
  // Windows delivers Ctrl+C to every program of a console, the sender's included; see
  // WhyNoInterrupt.
}

std::pair<int, std::string> RunningProgram::Wait() {
  std::string err;
  char buffer[4096];
  DWORD count = 0;
  while (process_->err != nullptr &&
         ReadFile(process_->err, buffer, sizeof buffer, &count, nullptr) && count > 0) {
    err.append(buffer, count);
  }
  // A process that never started still gives the stderr read so far, with -1 as its status.
  if (process_->process == nullptr) return {-1, err};
  WaitForSingleObject(process_->process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process_->process, &code);
  CloseHandle(process_->process);
  process_->process = nullptr;
  return {static_cast<int>(code), err};
}

// Non-empty here, so by the header's contract Interrupt is not to be relied on on this system.
std::string WhyNoInterrupt() {
  return "Windows envía Ctrl+C a todos los programas de una consola, el que prueba incluido, y las "
         "pruebas corren sin consola";
}

}  // namespace orvida::testing
