#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvida::os {

// A path from UTF-8 text, and the UTF-8 text of a path. Every std::string this program holds is
// UTF-8, while std::filesystem::path built from a std::string takes the bytes in the system's
// narrow encoding (the ANSI code page on Windows) and .string() converts back lossily: every
// conversion between text and paths goes through these two, so that "C:\Users\José" survives.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8Of(const std::filesystem::path& path);

// Whether Windows paths are mapped into a folder that stands for drive C (DriveCFolder) on this
// system; false on Windows, where they are used as they stand.
bool MapsWindowsPaths();

// The folder that stands for drive C: on this machine. Library code never reads the
// environment itself: app/ and cli/ pass the values in.
//   TRANSORVIDA_DRIVE_C if set and not empty; otherwise the Wine prefix's drive_c
//   ($WINEPREFIX, default $HOME/.wine). On Windows, drive C itself ("C:\"), whatever `env` says.
struct DriveCEnvironment {
  std::optional<std::string> transorvida_drive_c;
  std::optional<std::string> wineprefix;
  std::optional<std::string> home;
};
std::filesystem::path DriveCFolder(const DriveCEnvironment& env);

// Maps a Windows path ("C:\KTEMP\SOLUC.DBF", "c:\ktemp\sauce", "\VLMRM8\ALDRENA.chm" — a path
// without a drive is on drive C) into `drive_c`. Each component is looked up case-insensitively
// among the entries that exist, as Windows would; components that do not exist keep their
// spelling. On Windows the path is used as it stands.
std::filesystem::path MapWindowsPath(std::string_view windows_path,
                                     const std::filesystem::path& drive_c);

// The entry of `folder` whose name equals `name` ignoring ASCII case, if there is one
// (the exact spelling wins when several exist).
std::optional<std::filesystem::path> FindEntryIgnoreCase(const std::filesystem::path& folder,
                                                         std::string_view name);

// Every entry of `folder` whose name equals `name` ignoring ASCII case (all case variants).
std::vector<std::filesystem::path> FindAllEntriesIgnoreCase(const std::filesystem::path& folder,
                                                            std::string_view name);

}  // namespace orvida::os
