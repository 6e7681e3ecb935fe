#include <windows.h>

#include "platform/os/terminal.h"

namespace orvida::os {

bool IsTerminal(StandardStream stream) {
  HANDLE handle =
      ::GetStdHandle(stream == StandardStream::kError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  // A character device may also be a serial port or NUL; only a console has a mode.
  DWORD mode = 0;
  return ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace orvida::os
