#include "platform/os/paths.h"

#include <algorithm>
#include <system_error>

namespace orvida::os {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNameIgnoreAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

}  // namespace

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::optional<std::filesystem::path> FindEntryIgnoreCase(const std::filesystem::path& folder,
                                                         std::string_view name) {
  if (name.empty()) return std::nullopt;
  // Listed rather than probed: a file system that ignores case would confirm `name` as asked,
  // and the entry must keep the spelling it has on disk.
  std::vector<std::filesystem::path> all = FindAllEntriesIgnoreCase(folder, name);
  if (all.empty()) return std::nullopt;
  for (const std::filesystem::path& entry : all) {
    if (Utf8Of(entry.filename()) == name) return entry;
  }
  return all.front();
}

std::vector<std::filesystem::path> FindAllEntriesIgnoreCase(const std::filesystem::path& folder,
                                                            std::string_view name) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return found;
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (SameNameIgnoreAsciiCase(Utf8Of(it->path().filename()), name)) {
      found.push_back(it->path());
    }
  }
  // Directory order is arbitrary; a fixed order makes the choice among case variants repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace orvida::os
