#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/os/text.h"

namespace orvida::convert {

using os::AnsiString;

// The codes handed out so far for one kind of entity within one conversion run. Entries keep
// the order and letter case in which they were added; membership ignores letter case through
// the one case-insensitive comparison of the platform ('MATE' and 'Mate' are the same code).
class CodeRegistry {
 public:
  // The index of the first entry equal to `code` ignoring case, or -1.
  int Find(std::string_view code) const;
  bool Contains(std::string_view code) const { return Find(code) >= 0; }
  // Adds `code` (even when an equal one is there: the registry never refuses an entry).
  void Add(std::string_view code);
  // Adds and returns `first` when it is free; otherwise the first free code made of the first
  // min(base_length, size - digits) characters of `candidate` followed by 1, 2, 3 ... in
  // decimal. Nothing, and nothing added, when the counter runs out (no such code is free).
  std::optional<AnsiString> AddFirstFree(std::string_view first, std::string_view candidate,
                                         std::size_t size, std::size_t base_length);

  const std::vector<AnsiString>& entries() const { return entries_; }
  int size() const { return static_cast<int>(entries_.size()); }

 private:
  // The first counter from `counter` on not known to make a taken code with `folded_head`.
  int FirstNotKnownTaken(const std::string& folded_head, int counter);
  void KnowTaken(const std::string& folded_head, int counter);

  std::vector<AnsiString> entries_;
  // For each head (case-folded), the counters known to make a taken code with it, each pointing
  // past itself (to the first counter that may be free, once a search has been through them).
  // Codes are never removed, so a search for a free code skips them: a base with many
  // collisions, or many bases sharing a shorter head, stay cheap.
  std::unordered_map<std::string, std::unordered_map<int, int>> known_taken_;
  // Case-folded entry -> index of its first entry, so that a membership test does not scan
  // every code handed out so far.
  std::unordered_map<std::string, int> first_by_key_;
};

// The longest short code the working tables can hold.
inline constexpr int kShortCodeSize = 4;

// The short code for `candidate`, added to `registry`: its first four characters when they are
// free; otherwise the first free code made of the first min(base_length, 4 - digits) characters
// of the candidate followed by 1, 2, 3 ... in decimal. Every code is at most four characters, so
// the tables keep the codes unique. Throws Error when the counter runs out (no code is free).
AnsiString MakeShortCode(CodeRegistry& registry, std::string_view candidate, int base_length);

// The longest long code (ASIGNOMT.CODLARGO) the working tables can hold.
inline constexpr std::size_t kLongCodeSize = 8;

// The long code for the subject `name`, added to `registry`: its first eight characters when no
// entry holds them (compared as the table keeps them, without trailing blanks); otherwise the
// first free code made of the first 8 - digits characters of the name followed by 1, 2, 3 ...
// Throws Error when the counter runs out.
AnsiString MakeLongCode(CodeRegistry& registry, std::string_view name);

// The first `count` characters of `text` (all of it when shorter).
inline AnsiString Head(std::string_view text, std::size_t count) {
  return AnsiString(text.substr(0, count));
}

// What a text field of `size` characters gives back for `text`: its first `size` characters
// without the trailing blanks the field pads them with.
inline AnsiString StoredText(std::string_view text, std::size_t size) {
  const std::string_view head = text.substr(0, size);
  const std::size_t last = head.find_last_not_of(' ');
  return AnsiString(last == std::string_view::npos ? std::string_view() : head.substr(0, last + 1));
}

}  // namespace orvida::convert
