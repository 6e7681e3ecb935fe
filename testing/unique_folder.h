#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace orvida::testing {

// A new folder `<prefix><random letters>` under the system's temporary folder, made by this call
// alone (create_directory fails on a name that exists, so concurrent programs never share one).
inline std::filesystem::path MakeUniqueFolder(const std::string& prefix) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  const std::filesystem::path parent = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 10; ++i) name += kLetters[pick(random)];
    std::error_code ec;
    if (std::filesystem::create_directory(parent / name, ec)) return parent / name;
    if (ec) break;
  }
  throw std::runtime_error("cannot make a folder under " + parent.string());
}

}  // namespace orvida::testing
