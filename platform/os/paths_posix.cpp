#include <system_error>

#include "platform/os/error.h"
#include "platform/os/paths.h"

// Drive C of a Windows program run on this system: a folder of the Wine prefix, into which
// Windows paths are mapped.
namespace orvida::os {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool EntryExists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found &&
         !ec;
}

}  // namespace

bool MapsWindowsPaths() { return true; }

std::filesystem::path DriveCFolder(const DriveCEnvironment& env) {
  if (env.transorvida_drive_c && !env.transorvida_drive_c->empty()) {
    return PathFromUtf8(*env.transorvida_drive_c);
  }
  if (env.wineprefix && !env.wineprefix->empty()) {
    return PathFromUtf8(*env.wineprefix) / "drive_c";
  }
  if (env.home && !env.home->empty()) {
    return PathFromUtf8(*env.home) / ".wine" / "drive_c";
  }
  throw Error(
      "No se sabe qué carpeta hace de unidad C: (HOME no está definida); indíquela con "
      "TRANSORVIDA_DRIVE_C");
}

std::filesystem::path MapWindowsPath(std::string_view windows_path,
                                     const std::filesystem::path& drive_c) {
  // A path that is already this system's own absolute path needs no mapping.
  if (!windows_path.empty() && windows_path.front() == '/') {
    return PathFromUtf8(windows_path);
  }
  std::string_view rest = windows_path;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    char drive = static_cast<char>(rest[0] & ~0x20);
    if (drive != 'C') {
      throw Error(std::string("La unidad ") + drive + ": no está disponible en este equipo");
    }
    rest.remove_prefix(2);
  } else if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
    throw Error("La ruta de red " + std::string(windows_path) +
                " no está disponible en este equipo");
  }

  // Every component is looked up among the entries that exist, as Windows matches names
  // regardless of case; a component that does not exist (a file about to be created) keeps
  // the caller's spelling, and so does everything below it.
  std::filesystem::path result = drive_c;
  bool resolving = true;
  int depth = 0;
  size_t pos = 0;
  while (pos <= rest.size()) {
    size_t end = pos;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view component = rest.substr(pos, end - pos);
    pos = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // Never climbs above the folder that stands for the drive's root.
      if (depth > 0) {
        result = result.parent_path();
        --depth;
        resolving = EntryExists(result);
      }
      continue;
    }
    ++depth;
    if (resolving) {
      if (auto found = FindEntryIgnoreCase(result, component)) {
        result = *found;
        continue;
      }
      resolving = false;
    }
    result /= PathFromUtf8(component);
  }
  return result;
}

}  // namespace orvida::os
