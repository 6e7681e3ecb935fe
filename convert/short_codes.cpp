#include "convert/short_codes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "platform/os/error.h"

namespace orvida::convert {
namespace {

// For every byte, the smallest byte the platform's comparison takes for the same letter. The
// comparison works byte by byte, so two texts are equal ignoring case exactly when their bytes
// map to the same representatives.
const std::array<unsigned char, 256>& Representatives() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> rep{};
    for (int b = 0; b < 256; ++b) {
      rep[b] = static_cast<unsigned char>(b);
      const char cb = static_cast<char>(b);
      for (int a = 0; a < b; ++a) {
        const char ca = static_cast<char>(a);
        if (os::SameTextIgnoreCase(std::string_view(&ca, 1), std::string_view(&cb, 1))) {
          rep[b] = rep[a];
          break;
        }
      }
    }
    return rep;
  }();
  return table;
}

std::string FoldKey(std::string_view code) {
  const auto& rep = Representatives();
  std::string key(code);
  for (char& c : key) c = static_cast<char>(rep[static_cast<unsigned char>(c)]);
  return key;
}

}  // namespace

int CodeRegistry::Find(std::string_view code) const {
  auto it = first_by_key_.find(FoldKey(code));
  if (it == first_by_key_.end()) return -1;
  // The key only narrows the search; the platform's comparison decides.
  return os::SameTextIgnoreCase(entries_[it->second], code) ? it->second : -1;
}

void CodeRegistry::Add(std::string_view code) {
  first_by_key_.emplace(FoldKey(code), static_cast<int>(entries_.size()));
  entries_.emplace_back(code);
}

int CodeRegistry::FirstNotKnownTaken(const std::string& folded_head, int counter) {
  std::unordered_map<int, int>& taken = known_taken_[folded_head];
  int free = counter;
  for (auto it = taken.find(free); it != taken.end(); it = taken.find(free)) free = it->second;
  // Every counter on the way now leads straight to the end of its run of taken codes.
  while (counter != free) {
    int& after = taken[counter];
    counter = std::exchange(after, free);
  }
  return free;
}

void CodeRegistry::KnowTaken(const std::string& folded_head, int counter) {
  known_taken_[folded_head][counter] = counter + 1;
}

std::optional<AnsiString> CodeRegistry::AddFirstFree(std::string_view first,
                                                     std::string_view candidate, std::size_t size,
                                                     std::size_t base_length) {
  AnsiString code(first);
  if (Contains(code)) {
    // Every code tried below is the candidate's first `base_length` characters, or fewer,
    // followed by the counter 1, 2, 3 ...
    int next = 1;
    // Larger counters would leave no room for the base in `size` characters.
    int last_counter = 0;
    for (std::size_t i = 0; i < size; ++i) last_counter = last_counter * 10 + 9;
    bool found = false;
    // The counters are taken in order, as one walk would take them, but the codes found taken
    // are remembered by their head, so no later walk tests them again: neither a candidate of
    // the same base nor one that shares a shorter head ("G" followed by three digits serves
    // every base starting with G).
    int digits = 1;
    int last_with_digits = 9;
    while (!found && next <= last_counter) {
      while (next > last_with_digits) {
        ++digits;
        last_with_digits = last_with_digits * 10 + 9;
      }
      const AnsiString head =
          Head(candidate, std::min(base_length, size - static_cast<std::size_t>(digits)));
      const std::string folded_head = FoldKey(head);
      const int counter = FirstNotKnownTaken(folded_head, next);
      if (counter > last_with_digits) {
        next = last_with_digits + 1;  // the head changes with the number of digits
        continue;
      }
      code = head + std::to_string(counter);
      found = !Contains(code);
      KnowTaken(folded_head, counter);  // taken before, or by this call
      next = counter + 1;
    }
    if (!found) return std::nullopt;
  }
  Add(code);
  return code;
}

AnsiString MakeShortCode(CodeRegistry& registry, std::string_view candidate, int base_length) {
  std::optional<AnsiString> code =
      // A head that ends in a blank is stored without it, so it collides with the shorter code.
      registry.AddFirstFree(StoredText(candidate, kShortCodeSize), candidate,
                            std::size_t{kShortCodeSize}, static_cast<std::size_t>(base_length));
  if (!code) {
    throw Error("No quedan códigos cortos libres para '" + os::AnsiToUtf8(candidate) + "'");
  }
  return *std::move(code);
}

AnsiString MakeLongCode(CodeRegistry& registry, std::string_view name) {
  // A code that ends in blanks is kept without them, so it collides with the shorter one.
  std::optional<AnsiString> code =
      registry.AddFirstFree(StoredText(name, kLongCodeSize), name, kLongCodeSize, kLongCodeSize);
  if (!code) {
    throw Error("No quedan códigos largos libres para '" + os::AnsiToUtf8(name) + "'");
  }
  return *std::move(code);
}

}  // namespace orvida::convert
