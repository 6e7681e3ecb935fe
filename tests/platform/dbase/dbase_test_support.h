/*
 * Helpers for the dBase tests. U32 and U16 read little-endian numbers at a byte offset inside a
 * file's bytes, and Hex turns bytes into spaced hex pairs so that expected byte strings can be
 * written and compared as text. The temp-folder and file-byte helpers are brought into this
 * namespace for the tests to use.
 */
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/dbase_bytes.h"
#include "tests/support/temp_folder.h"

namespace orvida::dbase::testing {

using orvida::testing::ReadBytes;
using orvida::testing::TempFolder;
using orvida::testing::WriteBytes;

// Little-endian: bytes 01 02 00 00 at offset o give 0x0201, that is 513. Bytes o to o+3 must lie
// inside b.
inline std::uint32_t U32(const std::string& b, std::size_t o) {
  // The top byte is widened to uint32 before the shift by 24, so a byte of 0x80 or more does not
  // shift into the sign bit of an int.
  return static_cast<std::uint8_t>(b[o]) | static_cast<std::uint8_t>(b[o + 1]) << 8 |
         static_cast<std::uint8_t>(b[o + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[o + 3])) << 24;
}

// Bytes 00 04 give 0x0400, that is 1024; both bytes must lie inside b.
inline std::uint16_t U16(const std::string& b, std::size_t o) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[o]) |
                                    static_cast<std::uint8_t>(b[o + 1]) << 8);
}

// Each byte becomes two upper-case digits, high nibble first, with a single space between bytes:
// "\x3E\x01" gives "3E 01", and an empty string gives "".
inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

}  // namespace orvida::dbase::testing
