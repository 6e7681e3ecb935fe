#include "platform/os/text.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/os/error.h"

namespace orvida::os {
namespace {

// Code points of the bytes 0x80-0x9F; the five bytes the code page leaves undefined map to the
// C1 control of the same value. Every other byte is its own code point (ASCII and Latin-1).
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr bool IsUndefinedByte(unsigned char byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

constexpr char32_t AnsiCodePoint(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : char32_t{byte};
}

struct HighCharacter {
  char32_t code_point;
  unsigned char byte;
};

// The 27 characters of 0x80-0x9F beyond Latin-1, sorted by code point for the way back.
constexpr std::array<HighCharacter, 27> MakeHighCharacters() {
  std::array<HighCharacter, 27> table{};
  std::size_t n = 0;
  for (int b = 0x80; b <= 0x9F; ++b) {
    if (!IsUndefinedByte(static_cast<unsigned char>(b))) {
      table[n++] = {kHighControls[b - 0x80], static_cast<unsigned char>(b)};
    }
  }
  std::sort(table.begin(), table.end(), [](const HighCharacter& x, const HighCharacter& y) {
    return x.code_point < y.code_point;
  });
  return table;
}

constexpr std::array<HighCharacter, 27> kHighCharacters = MakeHighCharacters();

bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    // Nothing in the code page lies beyond the Basic Multilingual Plane.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The bytes that make up the sequence starting at `seq`: the lead byte and as many of the
// continuation bytes its value announces as follow it. Never fewer than one, and a byte that
// is not a continuation is left for the next character rather than swallowed. This is what one
// '?' stands for, valid or not.
std::size_t SequenceLength(const unsigned char* seq, std::size_t available) {
  const unsigned char lead = seq[0];
  const std::size_t announced = lead >= 0xF0 && lead <= 0xF7   ? 4
                                : lead >= 0xE0 && lead <= 0xEF ? 3
                                : lead >= 0xC0 && lead <= 0xDF ? 2
                                                               : 1;
  std::size_t length = 1;
  while (length < announced && length < available && (seq[length] & 0xC0) == 0x80) ++length;
  return length;
}

}  // namespace

std::size_t DecodeUtf8(const unsigned char* seq, std::size_t available, char32_t& code_point) {
  const unsigned char lead = seq[0];
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  // The shortest form only (RFC 3629): the second byte's range rules out overlong forms,
  // surrogates and code points past U+10FFFF.
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (available < length) return 0;
  if (seq[1] < low || seq[1] > high) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((seq[i] & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (seq[i] & 0x3F);
  }
  return length;
}

int Windows1252Character(unsigned char byte) {
  return IsUndefinedByte(byte) ? -1 : static_cast<int>(AnsiCodePoint(byte));
}

int Windows1252Byte(char32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) {
    return static_cast<int>(code_point);
  }
  const auto* found = std::lower_bound(
      kHighCharacters.begin(), kHighCharacters.end(), code_point,
      [](const HighCharacter& entry, char32_t cp) { return entry.code_point < cp; });
  return found != kHighCharacters.end() && found->code_point == code_point ? found->byte : -1;
}

namespace {

// Simple Unicode case folding of the code point of each byte (the code page's letters fold
// one to one, so the folded texts keep the byte count).
constexpr std::array<char32_t, 256> MakeFoldTable() {
  std::array<char32_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    char32_t cp = AnsiCodePoint(static_cast<unsigned char>(b));
    if ((cp >= U'A' && cp <= U'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) {
      cp += 0x20;
    } else if (cp == 0x0160 || cp == 0x0152 || cp == 0x017D) {  // Š Œ Ž
      cp += 1;
    } else if (cp == 0x0178) {  // Ÿ
      cp = 0xFF;
    } else if (cp == 0xB5) {  // µ folds to Greek small mu
      cp = 0x03BC;
    }
    table[b] = cp;
  }
  return table;
}

constexpr std::array<char32_t, 256> kFold = MakeFoldTable();

[[noreturn]] void ThrowNotAnInteger(std::string_view shown_utf8) {
  throw ConversionError("'" + std::string(shown_utf8) + "' no es un valor entero válido");
}

}  // namespace

AnsiString Utf8ToAnsi(std::string_view utf8) {
  bool replaced = false;
  return Utf8ToAnsi(utf8, replaced);
}

AnsiString Utf8ToAnsi(std::string_view utf8, bool& replaced) {
  replaced = false;
  if (IsAscii(utf8)) return AnsiString(utf8);
  // UTF-8 never takes fewer bytes than Windows-1252, and a '?' stands for at least one byte.
  AnsiString out(utf8.size(), '\0');
  char* dest = out.data();
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  std::size_t left = utf8.size();
  while (left > 0) {
    if (*in < 0x80) {
      *dest++ = static_cast<char>(*in);
      ++in;
      --left;
      continue;
    }
    char32_t code_point = 0;
    std::size_t length = DecodeUtf8(in, left, code_point);
    int byte = -1;
    if (length > 0 && code_point >= 0xE0000 && code_point <= 0xE007F) {
      // Tag characters only label the text around them and show nothing: they are dropped,
      // not replaced.
      in += length;
      left -= length;
      continue;
    }
    if (length > 0) {
      byte = Windows1252Byte(code_point);
      // U+0081, U+008D, U+008F, U+0090 and U+009D go back to the bytes they came from, so that
      // text read from a table survives a trip through UTF-8.
      if (byte < 0 && code_point < 0x100 &&
          IsUndefinedByte(static_cast<unsigned char>(code_point))) {
        byte = static_cast<int>(code_point);
      }
    } else {
      length = SequenceLength(in, left);
    }
    if (byte < 0) {
      replaced = true;
      byte = '?';
    }
    *dest++ = static_cast<char>(byte);
    in += length;
    left -= length;
  }
  out.resize(static_cast<std::size_t>(dest - out.data()));
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
  if (IsAscii(ansi)) return std::string(ansi);
  std::string out;
  out.reserve(ansi.size() * 2);
  for (unsigned char c : ansi) AppendUtf8(out, AnsiCodePoint(c));
  return out;
}

bool SameTextIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto ca = static_cast<unsigned char>(a[i]);
    auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb && kFold[ca] != kFold[cb]) return false;
  }
  return true;
}

std::int32_t StrToInt(std::string_view ansi_text) {
  std::string_view digits = ansi_text;
  bool negative = !digits.empty() && digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  if (digits.empty()) ThrowNotAnInteger(AnsiToUtf8(ansi_text));
  // Accumulated as a magnitude so that -2147483648 fits without overflowing on the way.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t magnitude = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') ThrowNotAnInteger(AnsiToUtf8(ansi_text));
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) ThrowNotAnInteger(AnsiToUtf8(ansi_text));
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::uint32_t HexStrToInt(std::string_view hex_digits) {
  auto fail = [&]() { ThrowNotAnInteger("$" + std::string(hex_digits)); };
  if (hex_digits.empty()) fail();
  std::uint64_t value = 0;
  for (char c : hex_digits) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) fail();
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFULL) fail();
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace orvida::os
