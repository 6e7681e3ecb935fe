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

bool EntryExists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found &&
         !ec;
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
  std::filesystem::path exact = folder / PathFromUtf8(name);
  if (EntryExists(exact)) return exact;
  std::vector<std::filesystem::path> all = FindAllEntriesIgnoreCase(folder, name);
  if (all.empty()) return std::nullopt;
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
