/*
 * Converts the bytes of one field inside a record to and from text, integers, doubles and
 * booleans, for each field type and each of the three flavors. The readers cut the field out of
 * the record by its offset and length and decode it. The writers overwrite those same bytes in
 * place, so the record string must already have the full record length. The Store functions hand
 * values to one another: text for a numeric field is parsed and stored as a float, a whole
 * non-negative float in an N or F field goes through StoreInteger, and a number for a C field is
 * stored as its text. The flavor decides the byte order, and for dBase 7 it adds the sortable
 * encodings of binary integers and doubles.
 */
#include "platform/dbase/field_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/dbase/decimal.h"
#include "platform/os/error.h"
#include "platform/os/text.h"

namespace orvida::dbase::internal {
namespace {

constexpr std::int64_t kMillisPerDay = 86'400'000;
// The Julian day number of 1970-01-01, which the 'T' type counts from; subtracting it gives days
// since the Unix epoch.
constexpr std::int64_t kUnixEpochJulianDay = 2'440'588;
// Days from 0001-01-01 to 1970-01-01 in the proleptic Gregorian calendar.
constexpr std::int64_t kDaysFromYearOneToUnixEpoch = 719'162;

// The record must cover offset plus length; otherwise the view comes out shorter than the field.
std::string_view Raw(const FieldLayout& field, std::string_view record) {
  return record.substr(field.offset, static_cast<std::size_t>(field.info.length));
}

// Removes only spaces, not NULs; an all-blank field gives an empty view, so "  12 " becomes "12".
std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Drops trailing spaces and NULs but keeps leading ones, so text fields padded either way compare
// alike.
std::string_view TrimTrailing(std::string_view text) {
  const std::size_t last = text.find_last_not_of(std::string_view(" \0", 2));
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// An empty view counts as all zero.
bool AllZero(std::string_view bytes) {
  for (char c : bytes) {
    if (c != '\0') return false;
  }
  return true;
}

// Most significant byte first: bytes 01 02 give 0x0102. Callers pass at most 8 bytes, so nothing
// is shifted out.
std::uint64_t BigEndian(std::string_view bytes) {
  std::uint64_t value = 0;
  for (char c : bytes) value = value << 8 | static_cast<std::uint8_t>(c);
  return value;
}

// Walks from the last byte down: bytes 01 02 give 0x0201.
std::uint64_t LittleEndian(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;)
    value = value << 8 | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

// Writes the low `size` bytes of `value`, most significant at `at`; the record must have room for
// them.
void PutBigEndian(std::string& record, std::size_t at, std::uint64_t value, int size) {
  for (int i = size - 1; i >= 0; --i, value >>= 8) record[at + i] = static_cast<char>(value & 0xFF);
}

void PutLittleEndian(std::string& record, std::size_t at, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i, value >>= 8) record[at + i] = static_cast<char>(value & 0xFF);
}

// memcpy reinterprets the bits without breaking aliasing rules.
double BitsToDouble(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::uint64_t DoubleToBits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

bool IsVisualFox(Flavor flavor) { return flavor == Flavor::kVisualFox; }

// Binary values; nullopt for the all-zero bytes that dBase 7 uses for "no value".
std::optional<std::int32_t> BinaryInteger(Flavor flavor, std::string_view raw) {
  // dBase 7 stores the integer big-endian with its sign bit flipped, so byte order sorts like the
  // value: 0 is 80 00 00 00 and -1 is 7F FF FF FF. All-zero bytes would decode as the int32
  // minimum, so they are read as no value instead.
  if (flavor == Flavor::kLevel7) {
    if (AllZero(raw)) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(BigEndian(raw)) ^ 0x80000000u);
  }
  // Other flavors store plain little-endian two's complement, where all-zero bytes simply read as
  // 0.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(LittleEndian(raw)));
}

std::optional<double> BinaryDouble(Flavor flavor, char type, std::string_view raw) {
  // Currency is an 8-byte little-endian integer of ten-thousandths in any flavor: 12345 reads as
  // 1.2345.
  if (type == 'Y') return static_cast<double>(static_cast<std::int64_t>(LittleEndian(raw))) / 1e4;
  if (flavor == Flavor::kLevel7) {
    if (AllZero(raw)) return std::nullopt;
    // Example: 1.0 has the bits 3FF0…, stored as BFF0…; the sign bit is set, so clearing it gives
    // back 3FF0…. A stored value without the sign bit is a negative, and inverting all its bits
    // restores it.
    std::uint64_t bits = BigEndian(raw);
    // Sortable form: positives have the sign bit set, negatives have every bit inverted.
    bits = (bits & 0x8000000000000000ull) != 0 ? bits & 0x7FFFFFFFFFFFFFFFull : ~bits;
    return BitsToDouble(bits);
  }
  return BitsToDouble(LittleEndian(raw));
}

// 'I' and '+' are both 4-byte integers read the same way.
bool IsBinaryInteger(char type) { return type == 'I' || type == '+'; }
// 'B' is a double only in Visual FoxPro; in the other flavors it is a binary memo.
bool IsBinaryDouble(Flavor flavor, char type) {
  return type == 'O' || type == 'Y' || (type == 'B' && IsVisualFox(flavor));
}
bool IsNumericText(char type) { return type == 'N' || type == 'F'; }

// to_chars with no format gives the shortest text that reads back to the same double, such as
// "0.1"; 32 characters hold any double.
std::string ShortestText(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Expects 0 to 99: 7 gives "07".
std::string TwoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

// AAAA-MM-DD of a day counted from 1970-01-01.
std::string CivilDate(std::int64_t days) {
  // Shifts the count so that years start in March, which puts the leap day last. The work then
  // runs in 400-year eras of 146097 days. Trace for day 0: days 719468, era 4, doe 135080, yoe
  // 369, doy 306, mp 10, which gives day 1, month 1 and year 369 + 1600 + 1 = 1970.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const auto day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, hence the added year.
  const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  std::string text = std::to_string(year);
  // Years below 1000 are padded to four digits: 5 gives "0005".
  if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
  return text + "-" + TwoDigits(month) + "-" + TwoDigits(day);
}

std::string DateTime(std::int64_t days_since_epoch, std::int64_t millis_of_day) {
  // Milliseconds are truncated to whole seconds. Callers keep `millis_of_day` below one day, so
  // the hours stay below 24.
  const std::int64_t seconds = millis_of_day / 1000;
  return CivilDate(days_since_epoch) + " " + TwoDigits(static_cast<int>(seconds / 3600)) + ":" +
         TwoDigits(static_cast<int>(seconds / 60 % 60)) + ":" +
         TwoDigits(static_cast<int>(seconds % 60));
}

std::string TimestampText(Flavor flavor, char type, std::string_view raw) {
  // All-zero bytes are an empty timestamp for both 'T' and '@'.
  if (AllZero(raw)) return "";
  if (type == 'T') {
    // 'T' holds two little-endian 4-byte numbers: the Julian day, then the milliseconds since
    // midnight. For example, day 2440589 with 3600000 ms comes out one day after the epoch at
    // 01:00:00.
    const auto julian_day = static_cast<std::int64_t>(LittleEndian(raw.substr(0, 4)));
    const auto millis = static_cast<std::int64_t>(LittleEndian(raw.substr(4, 4)));
    // A millisecond count of a full day or more is treated as empty rather than shown with an hour
    // of 24 or more.
    if (millis >= kMillisPerDay) return "";
    return DateTime(julian_day - kUnixEpochJulianDay, millis);
  }
  // dBase 7: a big-endian double counting milliseconds, 0001-01-01 00:00 being day 1.
  (void)flavor;
  const double millis = BitsToDouble(BigEndian(raw));
  // Rejects NaN, negatives and anything past 1e17, so the conversion to int64 stays in range.
  if (!std::isfinite(millis) || millis < 0 || millis > 1e17) return "";
  const auto total = static_cast<std::int64_t>(millis);
  const std::int64_t day = total / kMillisPerDay;
  // Day 1 is the first day of year one, so one is subtracted before moving to the Unix epoch:
  // 719163 whole days of milliseconds give day 0.
  return DateTime(day - 1 - kDaysFromYearOneToUnixEpoch, total % kMillisPerDay);
}

Error NotNumeric(const FieldLayout& field, const std::string& shown_name) {
  return Error("El campo " + field.info.name + " de la tabla " + shown_name +
               " no es numérico (tipo " + std::string(1, field.info.type) + ")");
}

Error NotWritable(const FieldLayout& field, const std::string& shown_name) {
  return Error("No se puede escribir el campo " + field.info.name + " (tipo " +
               std::string(1, field.info.type) + ") de la tabla " + shown_name);
}

ConversionError NotAFloat(std::string_view ansi_text) {
  return ConversionError("'" + os::AnsiToUtf8(ansi_text) +
                         "' no es un valor de coma flotante válido");
}

ConversionError NotAnInteger(std::string_view ansi_text) {
  return ConversionError("'" + os::AnsiToUtf8(ansi_text) + "' no es un valor entero válido");
}

std::int32_t RoundedInteger(double value) {
  // A rounded value outside int32, or NaN, fails the negated range test below and throws: 2.5
  // gives 3 and -2.5 gives -3.
  const double rounded = std::round(value);  // halves away from zero
  if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
        rounded <= std::numeric_limits<std::int32_t>::max())) {
    throw NotAnInteger(ShortestText(value));
  }
  return static_cast<std::int32_t>(rounded);
}

double ParseFloat(std::string_view ansi_text) {
  // Blank text reads as 0. The text must first parse as a Decimal, whose own text is what
  // from_chars reads, so " 1.50 " reads as 1.5.
  const std::string_view trimmed = TrimBlanks(ansi_text);
  if (trimmed.empty()) return 0.0;
  const std::optional<Decimal> decimal = ParseDecimal(trimmed);
  if (!decimal) throw NotAFloat(trimmed);
  const std::string text = decimal->ToText();
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number beyond the range of a double is refused rather than read as 0 (from_chars leaves
  // the value untouched); one too small for it, with no whole part, is 0.
  if (result.ec == std::errc::result_out_of_range && !decimal->integer.empty()) {
    throw NotAFloat(trimmed);
  }
  return value;
}

Error DoesNotFit(const FieldLayout& field, const std::string& text, const std::string& shown_name) {
  return Error("El valor " + text + " no cabe en el campo " + field.info.name + " (" +
               std::string(1, field.info.type) + " " + std::to_string(field.info.length) + "." +
               std::to_string(field.info.decimals) + ") de la tabla " + shown_name);
}

// Written in place, right-aligned: filling a table stores many numbers, none of which needs a
// string of its own.
void PutNumberText(const FieldLayout& field, std::string& record, std::string_view text,
                   const std::string& shown_name) {
  // "-0.0000" is how a tiny negative value rounds; it is zero.
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string_view::npos) {
    // A '-' followed only by zeros, points and signs is dropped; "-0.01" keeps its sign because of
    // the '1'.
    text.remove_prefix(1);
  }
  const auto length = static_cast<std::size_t>(field.info.length);
  // Too long text is an error, never cut. Shorter text is right-aligned with blanks: "12.5" in a
  // field of length 6 becomes "  12.5". The text must not be empty.
  if (text.size() > length) throw DoesNotFit(field, std::string(text), shown_name);
  char* at = record.data() + field.offset;
  std::fill_n(at, length - text.size(), ' ');
  std::memcpy(at + (length - text.size()), text.data(), text.size());
}

}  // namespace

std::string FieldText(Flavor flavor, const FieldLayout& field, std::string_view record) {
  const std::string_view raw = Raw(field, record);
  const char type = field.info.type;
  // Character and numeric types are handled before the switch, as they are the most common.
  if (IsCharacter(type)) return std::string(TrimTrailing(raw));
  if (IsNumericText(type)) {
    const std::string_view trimmed = TrimBlanks(raw);
    if (trimmed.empty()) return "";
    const std::optional<Decimal> value = ParseDecimal(trimmed);
    // Numeric text that does not parse is returned trimmed rather than raising an error.
    return value ? value->ToText() : std::string(trimmed);
  }
  switch (type) {
    case 'L':
      // Only the first byte counts; a blank, '?' or any other byte reads as "".
      switch (raw[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
          return "T";
        case 'F':
        case 'f':
        case 'N':
        case 'n':
          return "F";
        default:
          return "";
      }
    case 'D': {
      const std::string_view trimmed = TrimBlanks(raw);
      // Blanks or eight zeros are an empty date. Eight digits are split as year, month and day;
      // any other text is returned as it is, unchecked.
      if (trimmed.empty() || trimmed == "00000000") return "";
      if (trimmed.size() == 8 && trimmed.find_first_not_of("0123456789") == std::string::npos) {
        return std::string(trimmed.substr(0, 4)) + "-" + std::string(trimmed.substr(4, 2)) + "-" +
               std::string(trimmed.substr(6, 2));
      }
      return std::string(trimmed);
    }
    case '@':
    case 'T':
      return TimestampText(flavor, type, raw);
    case 'M':
    case 'G':
    case 'P':
    case 'W':
    case 'Q':
      return "";  // the text lives in a memo file, which the engine does not read
    default:
      break;
  }
  if (IsBinaryInteger(type)) {
    const auto value = BinaryInteger(flavor, raw);
    return value ? std::to_string(*value) : "";
  }
  if (IsBinaryDouble(flavor, type)) {
    const auto value = BinaryDouble(flavor, type, raw);
    return value ? ShortestText(*value) : "";
  }
  if (type == 'B') return "";  // dBase 5/7 binary memo
  // Any type not matched above is returned with its blanks trimmed.
  return std::string(TrimBlanks(raw));
}

bool FieldHoldsMemo(Flavor flavor, const FieldLayout& field, std::string_view record) {
  const char type = field.info.type;
  const bool memo = type == 'M' || type == 'G' || type == 'P' || type == 'W' || type == 'Q' ||
                    (type == 'B' && !IsVisualFox(flavor));
  if (!memo) return false;
  const std::string_view raw = Raw(field, record);
  // Visual FoxPro keeps the block number as a 4-byte integer, the others as decimal digits.
  if (IsVisualFox(flavor) && raw.size() == 4) return !AllZero(raw);
  // Blanks, NULs and zeros alone mean no block: "0000000000" gives false and "0000000001" gives
  // true.
  return TrimBlanks(TrimTrailing(raw)).find_first_not_of('0') != std::string_view::npos;
}

std::int32_t FieldInteger(Flavor flavor, const FieldLayout& field, std::string_view record,
                          const std::string& shown_name) {
  const std::string_view raw = Raw(field, record);
  const char type = field.info.type;
  if (IsCharacter(type)) {
    const std::string_view trimmed = TrimBlanks(TrimTrailing(raw));
    // Blanks and NULs are removed at both ends first; StrToInt decides what happens on text that
    // is not a number.
    return trimmed.empty() ? 0 : os::StrToInt(trimmed);
  }
  if (IsNumericText(type)) {
    const std::string_view trimmed = TrimBlanks(raw);
    if (trimmed.empty()) return 0;
    const std::optional<Decimal> value = ParseDecimal(trimmed);
    if (!value) throw NotAnInteger(trimmed);
    try {
      // A rounded value beyond int32 makes StrToInt fail; the error is raised again, quoting the
      // field's own text.
      return os::StrToInt(RoundToInteger(*value).ToText());
    } catch (const ConversionError&) {
      throw NotAnInteger(trimmed);
    }
  }
  // A dBase 7 field with no value reads as 0.
  if (IsBinaryInteger(type)) return BinaryInteger(flavor, raw).value_or(0);
  if (IsBinaryDouble(flavor, type)) {
    const auto value = BinaryDouble(flavor, type, raw);
    return value ? RoundedInteger(*value) : 0;
  }
  throw NotNumeric(field, shown_name);
}

double FieldFloat(Flavor flavor, const FieldLayout& field, std::string_view record,
                  const std::string& shown_name) {
  const std::string_view raw = Raw(field, record);
  const char type = field.info.type;
  // Trailing blanks and NULs are dropped, so "7  " reads as 7 and "abc" throws.
  if (IsCharacter(type)) return ParseFloat(TrimTrailing(raw));
  if (IsNumericText(type)) return ParseFloat(raw);
  if (IsBinaryInteger(type)) return BinaryInteger(flavor, raw).value_or(0);
  if (IsBinaryDouble(flavor, type)) return BinaryDouble(flavor, type, raw).value_or(0.0);
  throw NotNumeric(field, shown_name);
}

void ClearField(Flavor flavor, const FieldLayout& field, std::string& record) {
  const char type = field.info.type;
  // Type '0' is zero-filled along with the binary and timestamp types; L, D and memo fields get
  // blanks.
  const bool binary = IsBinaryInteger(type) || IsBinaryDouble(flavor, type) || type == '@' ||
                      type == 'T' || type == '0';
  std::fill_n(record.data() + field.offset, field.info.length, binary ? '\0' : ' ');
}

void StoreText(Flavor flavor, const FieldLayout& field, std::string& record, std::string_view value,
               const std::string& shown_name) {
  const char type = field.info.type;
  const auto length = static_cast<std::size_t>(field.info.length);
  if (IsCharacter(type)) {
    PutCharacters(field, record, value);
    return;
  }
  // Text for N, F and binary double fields goes through ParseFloat, so the same number rules hold
  // for each of them; blank text empties the field.
  if (IsNumericText(type) || IsBinaryDouble(flavor, type)) {
    if (TrimBlanks(value).empty()) {
      ClearField(flavor, field, record);
      return;
    }
    StoreFloat(flavor, field, record, ParseFloat(value), shown_name);
    return;
  }
  if (IsBinaryInteger(type)) {
    const std::string_view trimmed = TrimBlanks(value);
    if (trimmed.empty()) {
      ClearField(flavor, field, record);
      return;
    }
    // Integer fields take whatever StrToInt accepts of the trimmed text.
    StoreInteger(flavor, field, record, os::StrToInt(trimmed), shown_name);
    return;
  }
  // Only a single letter is accepted, so "true" throws; blank text stores the undecided ' '.
  if (type == 'L') {
    const std::string_view trimmed = TrimBlanks(value);
    if (trimmed.empty()) {
      record[field.offset] = ' ';
    } else if (trimmed.size() == 1 &&
               std::string_view("TtYy").find(trimmed[0]) != std::string_view::npos) {
      record[field.offset] = 'T';
    } else if (trimmed.size() == 1 &&
               std::string_view("FfNn").find(trimmed[0]) != std::string_view::npos) {
      record[field.offset] = 'F';
    } else {
      throw Error("'" + os::AnsiToUtf8(value) + "' no es un valor lógico válido para el campo " +
                  field.info.name + " de la tabla " + shown_name);
    }
    return;
  }
  // Takes YYYY-MM-DD or eight digits, with no check of the month or day values; blank text stores
  // eight blanks. A 'D' field of another length is refused.
  if (type == 'D' && length == 8) {
    const std::string_view trimmed = TrimBlanks(value);
    std::string digits;
    if (trimmed.size() == 10 && trimmed[4] == '-' && trimmed[7] == '-') {
      digits = std::string(trimmed.substr(0, 4)) + std::string(trimmed.substr(5, 2)) +
               std::string(trimmed.substr(8, 2));
    } else {
      digits = std::string(trimmed);
    }
    if (!digits.empty() &&
        (digits.size() != 8 || digits.find_first_not_of("0123456789") != std::string::npos)) {
      throw Error("'" + os::AnsiToUtf8(value) +
                  "' no es una fecha AAAA-MM-DD válida para el campo " + field.info.name +
                  " de la tabla " + shown_name);
    }
    record.replace(field.offset, 8, digits.empty() ? std::string(8, ' ') : digits);
    return;
  }
  // Memo, timestamp and other types cannot be written.
  throw NotWritable(field, shown_name);
}

void StoreInteger(Flavor flavor, const FieldLayout& field, std::string& record, std::int32_t value,
                  const std::string& shown_name) {
  const char type = field.info.type;
  if (IsNumericText(type)) {
    // Decimals come from one byte of the descriptor: the digits of an int32, a point and at
    // most 255 zeros fit.
    char text[16 + 256];
    // An int32 needs at most 11 characters. Decimals add a point and zeros, so 7 with 2 decimals
    // becomes "7.00" before it is right-aligned.
    char* end = std::to_chars(text, text + 16, value).ptr;
    if (field.info.decimals > 0) {
      *end++ = '.';
      end = std::fill_n(end, std::min(field.info.decimals, 255), '0');
    }
    PutNumberText(field, record, std::string_view(text, static_cast<std::size_t>(end - text)),
                  shown_name);
  } else if (IsCharacter(type)) {
    char text[16];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    PutCharacters(field, record, std::string_view(text, static_cast<std::size_t>(end - text)));
  } else if (IsBinaryInteger(type)) {
    const auto bits = static_cast<std::uint32_t>(value);
    if (flavor == Flavor::kLevel7) {
      // The same sign-flipped big-endian form that BinaryInteger decodes.
      PutBigEndian(record, field.offset, bits ^ 0x80000000u, 4);
    } else {
      PutLittleEndian(record, field.offset, bits, 4);
    }
  } else if (IsBinaryDouble(flavor, type)) {
    // An int32 converts to a double exactly.
    StoreFloat(flavor, field, record, value, shown_name);
  } else {
    throw NotWritable(field, shown_name);
  }
}

void StoreFloat(Flavor flavor, const FieldLayout& field, std::string& record, double value,
                const std::string& shown_name) {
  // NaN and infinities are refused for every field type, even one that would refuse the value
  // later.
  if (!std::isfinite(value)) {
    throw Error("El campo " + field.info.name + " de la tabla " + shown_name +
                " no admite un valor infinito o indefinido");
  }
  const char type = field.info.type;
  if (IsNumericText(type)) {
    // A whole number (hours, counts) is written as the integer it is, which is what the fixed
    // notation gives and several times faster; negative numbers, -0 among them, keep the
    // general path.
    if (value == std::trunc(value) && std::fabs(value) < 2e9 && !std::signbit(value)) {
      // Example: 42.0 is stored as the integer 42, with zeros added for the field's decimals. The
      // 2e9 bound keeps the cast within int32.
      StoreInteger(flavor, field, record, static_cast<std::int32_t>(value), shown_name);
      return;
    }
    char text[400];
    // Fixed notation with the field's decimals: 3.14159 with 2 decimals gives "3.14". A result
    // that would not fit the buffer fails and is reported as not fitting.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                      field.info.decimals);
    if (result.ec != std::errc()) throw DoesNotFit(field, ShortestText(value), shown_name);
    PutNumberText(field, record,
                  std::string_view(text, static_cast<std::size_t>(result.ptr - text)), shown_name);
  } else if (IsCharacter(type)) {
    // The shortest text is stored as text, and StoreText cuts it to the field.
    StoreText(flavor, field, record, ShortestText(value), shown_name);
  } else if (IsBinaryInteger(type)) {
    StoreInteger(flavor, field, record, RoundedInteger(value), shown_name);
  } else if (type == 'Y') {
    // Scaled to ten-thousandths and rounded: 1.23456 gives 12346. The bound keeps the value within
    // int64.
    const double scaled = std::round(value * 1e4);
    if (!(std::fabs(scaled) < 9.2e18)) throw NotWritable(field, shown_name);
    PutLittleEndian(record, field.offset,
                    static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled)), 8);
  } else if (IsBinaryDouble(flavor, type)) {
    // -0.0 compares equal to 0.0, so zero is always stored with the bits of +0.
    std::uint64_t bits = DoubleToBits(value == 0.0 ? 0.0 : value);
    if (flavor == Flavor::kLevel7) {
      // The reverse of the decoding: a positive value gets its sign bit set and a negative one has
      // every bit inverted, so 1.0 is stored as BFF0….
      bits = (bits & 0x8000000000000000ull) != 0 ? ~bits : bits | 0x8000000000000000ull;
      PutBigEndian(record, field.offset, bits, 8);
    } else {
      PutLittleEndian(record, field.offset, bits, 8);
    }
  } else {
    throw NotWritable(field, shown_name);
  }
}

void StoreLogical(Flavor flavor, const FieldLayout& field, std::string& record, bool value,
                  const std::string& shown_name) {
  if (field.info.type == 'L') {
    record[field.offset] = value ? 'T' : 'F';
  } else if (IsCharacter(field.info.type)) {
    // A text field takes "T" or "F" as text; every other type but 'L' is refused.
    StoreText(flavor, field, record, value ? "T" : "F", shown_name);
  } else {
    throw NotWritable(field, shown_name);
  }
}

}  // namespace orvida::dbase::internal
