/*
 * Two help viewers behind one Send call: HtmlHelpViewer opens the help file in the system's HTML
 * Help viewer after checking that the file exists, throwing an Error with a Spanish message on
 * either failure, while RecordingHelpViewer only appends each request to a log file.
 */
#include "app/win32/help_viewer.h"

#include <htmlhelp.h>

#include <cstdio>
#include <string>
#include <system_error>

#include "platform/os/error.h"
#include "platform/os/utf16_win32.h"

namespace orvida::app {

void HtmlHelpViewer::Send(HWND owner, const std::filesystem::path& help_file, UINT command,
                          DWORD_PTR data) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(help_file, error)) {
    throw Error("No se encuentra el archivo de ayuda " +
                os::win32::Utf8OfWide(help_file.wstring()) + "; no se puede mostrar la ayuda.");
  }
  if (HtmlHelpW(owner, help_file.c_str(), command, data) == nullptr) {
    throw Error("El visor de ayuda no pudo abrir " + os::win32::Utf8OfWide(help_file.wstring()) +
                ".");
  }
}

void RecordingHelpViewer::Send(HWND, const std::filesystem::path& help_file, UINT command,
                               DWORD_PTR data) {
  // Opened in append mode for each request and closed after it, so every request adds to the file.
  FILE* log = _wfopen(log_.c_str(), L"ab");
  if (log == nullptr) {
    throw Error("No se pudo escribir el registro de ayuda " +
                os::win32::Utf8OfWide(log_.wstring()) + ".");
  }
  // One line per request: the command and data in decimal, then the path in UTF-8.
  const std::string line = std::to_string(command) + " " + std::to_string(data) + " " +
                           os::win32::Utf8OfWide(help_file.wstring()) + "\n";
  std::fwrite(line.data(), 1, line.size(), log);
  std::fclose(log);
}

}  // namespace orvida::app
