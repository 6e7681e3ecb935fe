#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orvida::os {

// Table text and registry entries: 8-bit text in Windows-1252, one byte per character.
using AnsiString = std::string;

// UTF-8 to Windows-1252. A character the code page lacks, and every byte sequence that is not
// valid UTF-8, becomes '?' (one '?' per skipped sequence).
AnsiString Utf8ToAnsi(std::string_view utf8);
// The same, and `replaced` tells whether any '?' of the result stands for something else (a
// character the code page lacks or an invalid sequence), so that a caller can say what was lost.
AnsiString Utf8ToAnsi(std::string_view utf8, bool& replaced);

// Windows-1252 to UTF-8. The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) map to the C1 control characters of the same value, so no byte is ever lost.
std::string AnsiToUtf8(std::string_view ansi);

// The Windows-1252 code page as it is defined, for converters that work a character at a time
// (the XML component's encoding handler). The character of `byte`, or -1 for the five bytes the
// code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
int Windows1252Character(unsigned char byte);
// The byte of `code_point`, or -1 where the code page has no such character (the C1 controls
// of the undefined bytes included).
int Windows1252Byte(char32_t code_point);

// One character of UTF-8 in its shortest form at `seq` (`available` > 0 bytes): its length,
// with `code_point` set, or 0 when the bytes are not valid UTF-8 or stop short of the whole
// sequence (overlong forms, surrogates and code points past U+10FFFF are not valid).
std::size_t DecodeUtf8(const unsigned char* seq, std::size_t available, char32_t& code_point);

// Text in some other code page to UTF-8, for showing a table that declares one. Holds what the
// system's conversion needs, so that a whole table costs one opening; not to be shared between
// threads.
class CodePageDecoder {
 public:
  // `charset` as iconv names it ("CP850", "CP866", "UTF-8", "ISO-8859-15", "MACINTOSH"), on
  // every system. Throws Error naming it when the system offers no conversion from it.
  explicit CodePageDecoder(const std::string& charset);
  ~CodePageDecoder();
  CodePageDecoder(const CodePageDecoder&) = delete;
  CodePageDecoder& operator=(const CodePageDecoder&) = delete;

  // A byte, or a sequence, that is no character of the code page becomes U+FFFD.
  std::string ToUtf8(std::string_view text);

 private:
  struct State;  // the system's conversion, kept out of this header
  std::unique_ptr<State> state_;
};

// The one case-insensitive comparison of codes: both texts are decoded from Windows-1252 and
// compared with simple Unicode case folding. 'MATE' equals 'Mate' and 'Ñ' equals 'ñ';
// 'A' does not equal 'Á'.
bool SameTextIgnoreCase(std::string_view a, std::string_view b);

// The platform's integer conversion of data text (Windows-1252): an optional '-' and decimal
// digits, nothing else (no blanks, no '+', no hexadecimal), within the 32-bit range. Throws
// ConversionError("'<text>' no es un valor entero válido") with the text converted to UTF-8.
std::int32_t StrToInt(std::string_view ansi_text);

// The conversion of the host's window handle: "$" followed by `hex_digits` read as a
// hexadecimal number that fits in 32 bits (one or more of 0-9, A-F, a-f). Throws
// ConversionError("'$<hex_digits>' no es un valor entero válido") otherwise.
std::uint32_t HexStrToInt(std::string_view hex_digits);

}  // namespace orvida::os
