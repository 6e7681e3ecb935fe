#include "platform/os/paths.h"

// On Windows the program's Windows paths name real files: they are used as they stand, and the
// file system itself matches names regardless of case.
namespace orvida::os {

bool MapsWindowsPaths() { return false; }

std::filesystem::path DriveCFolder(const DriveCEnvironment& /*env*/) {
  return std::filesystem::path(L"C:\\");
}

std::filesystem::path MapWindowsPath(std::string_view windows_path,
                                     const std::filesystem::path& /*drive_c*/) {
  return PathFromUtf8(windows_path);
}

}  // namespace orvida::os
