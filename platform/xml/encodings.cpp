#include "platform/xml/encodings.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/os/error.h"
#include "platform/os/text.h"

namespace orvida::xml {
namespace {

// libxml2's results of a conversion function: the bytes written, or these.
constexpr int kConversionFailed = -2;

// windows-1252 to UTF-8 for the parser. A byte the code page leaves undefined fails the
// conversion, as the system converters do, so a document holding one is refused.
int Windows1252ToUtf8(unsigned char* out, int* out_length, const unsigned char* in,
                      int* in_length) {
  if (in == nullptr) {
    *out_length = 0;
    *in_length = 0;
    return 0;
  }
  const unsigned char* const in_start = in;
  const unsigned char* const in_end = in + *in_length;
  unsigned char* const out_start = out;
  unsigned char* const out_end = out + *out_length;
  int result = 0;
  for (; in < in_end; ++in) {
    if (*in < 0x80) {
      if (out == out_end) break;
      *out++ = *in;
      continue;
    }
    const int code_point = os::Windows1252Character(*in);
    if (code_point < 0) {
      result = kConversionFailed;
      break;
    }
    // The code page lies within the Basic Multilingual Plane: two or three bytes of UTF-8.
    const bool two = code_point < 0x800;
    if (out_end - out < (two ? 2 : 3)) break;
    if (two) {
      *out++ = static_cast<unsigned char>(0xC0 | (code_point >> 6));
    } else {
      *out++ = static_cast<unsigned char>(0xE0 | (code_point >> 12));
      *out++ = static_cast<unsigned char>(0x80 | ((code_point >> 6) & 0x3F));
    }
    *out++ = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
  }
  *out_length = static_cast<int>(out - out_start);
  *in_length = static_cast<int>(in - in_start);
  return result == 0 ? *out_length : result;
}

// UTF-8 to windows-1252 for the serializer. At a character the code page lacks it stops and
// fails with what it converted so far counted, and the serializer writes that character as a
// character reference (&#NNN;) and goes on. A sequence cut at the end of the input is left for
// the next call.
int Utf8ToWindows1252(unsigned char* out, int* out_length, const unsigned char* in,
                      int* in_length) {
  if (in == nullptr) {
    *out_length = 0;
    *in_length = 0;
    return 0;
  }
  const unsigned char* const in_start = in;
  const unsigned char* const in_end = in + *in_length;
  unsigned char* const out_start = out;
  unsigned char* const out_end = out + *out_length;
  int result = 0;
  while (in < in_end && out < out_end) {
    if (*in < 0x80) {
      *out++ = *in++;
      continue;
    }
    const auto available = static_cast<std::size_t>(in_end - in);
    char32_t code_point = 0;
    const std::size_t length = os::DecodeUtf8(in, available, code_point);
    if (length == 0) {
      // Only the start of a sequence may be missing its end, when the input was cut there.
      const std::size_t announced = *in >= 0xF0 ? 4 : *in >= 0xE0 ? 3 : *in >= 0xC2 ? 2 : 0;
      if (announced > available) {
        bool continues = true;
        for (std::size_t i = 1; i < available; ++i) continues = continues && (in[i] & 0xC0) == 0x80;
        if (continues) break;
      }
      result = kConversionFailed;
      break;
    }
    const int byte = os::Windows1252Byte(code_point);
    if (byte < 0) {
      result = kConversionFailed;
      break;
    }
    *out++ = static_cast<unsigned char>(byte);
    in += length;
  }
  *out_length = static_cast<int>(out - out_start);
  *in_length = static_cast<int>(in - in_start);
  return result == 0 ? *out_length : result;
}

// Names of the accepted encodings that libxml2 without iconv does not know, and the name it
// knows them by.
struct EncodingAlias {
  const char* alias;
  const char* name;
};
constexpr EncodingAlias kAliases[] = {
    {"CP1252", "WINDOWS-1252"},
    {"LATIN1", "ISO-8859-1"},
};

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The encodings read on every system, by the names libxml2 itself resolves without iconv plus
// the aliases registered above.
bool IsReadableEncoding(std::string_view name) {
  const std::string upper = Upper(name);
  for (std::string_view known : {"UTF-8", "UTF8", "UTF-16", "UTF16", "UTF-16LE", "UTF-16BE",
                                 "US-ASCII", "ASCII", "ISO-LATIN-1", "WINDOWS-1252"}) {
    if (upper == known) return true;
  }
  for (const EncodingAlias& alias : kAliases) {
    if (upper == alias.alias) return true;
  }
  constexpr std::string_view kIso8859 = "ISO-8859-";
  if (upper.rfind(kIso8859, 0) == 0) {
    const std::string part = upper.substr(kIso8859.size());
    for (int n = 1; n <= 16; ++n) {
      if (n != 12 && part == std::to_string(n)) return true;
    }
  }
  return false;
}

// An encoding name as XML writes one: a letter, then letters, digits, '.', '_' and '-'.
bool IsEncodingName(std::string_view name) {
  if (name.empty() || std::isalpha(static_cast<unsigned char>(name[0])) == 0) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '-';
  });
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The encoding the XML declaration at the start of `text` names, or an empty view when there
// is no declaration or it names none.
std::string_view DeclaredEncoding(std::string_view text) {
  if (text.substr(0, 5) != "<?xml" || text.size() < 6 || !IsXmlSpace(text[5])) return {};
  const std::string_view declaration = text.substr(0, text.find("?>"));
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  at += 8;
  while (at < declaration.size() && IsXmlSpace(declaration[at])) ++at;
  if (at >= declaration.size() || declaration[at] != '=') return {};
  ++at;
  while (at < declaration.size() && IsXmlSpace(declaration[at])) ++at;
  if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return {};
  const char quote = declaration[at];
  const std::size_t end = declaration.find(quote, at + 1);
  if (end == std::string_view::npos) return {};
  return declaration.substr(at + 1, end - at - 1);
}

[[noreturn]] void Refuse(std::string_view encoding, const std::string& shown_path) {
  throw Error("El archivo " + shown_path + " usa la codificación " + std::string(encoding) +
              ", que este programa no sabe leer (lee UTF-8, UTF-16, ISO-8859-1 a ISO-8859-16, "
              "windows-1252 y US-ASCII)");
}

}  // namespace

void RegisterEncodings() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    // xmlNewCharEncodingHandler registers the handler it makes; as a registered handler it is
    // found before iconv, so every system converts this encoding alike.
    xmlNewCharEncodingHandler("WINDOWS-1252", Windows1252ToUtf8, Utf8ToWindows1252);
    for (const EncodingAlias& alias : kAliases) xmlAddEncodingAlias(alias.name, alias.alias);
  });
}

void CheckDocumentEncoding(std::string_view head, const std::string& shown_path) {
  const auto starts = [head](std::string_view bytes) {
    return head.substr(0, bytes.size()) == bytes;
  };
  using namespace std::string_view_literals;
  // Four-byte units and EBCDIC are what libxml2 recognises from the first bytes besides the
  // encodings read here.
  for (std::string_view ucs4 :
       {"\0\0\0<"sv, "<\0\0\0"sv, "\0\0<\0"sv, "\0<\0\0"sv, "\0\0\xFE\xFF"sv}) {
    if (starts(ucs4)) Refuse("UCS-4", shown_path);
  }
  if (starts("\x4C\x6F\xA7\x94"sv)) Refuse("EBCDIC", shown_path);

  // The declaration in UTF-16 is read from the low bytes of its units.
  std::string text;
  const bool little = starts("\xFF\xFE"sv) || starts("<\0?\0"sv);
  const bool big = starts("\xFE\xFF"sv) || starts("\0<\0?"sv);
  if (little || big) {
    const std::size_t skip = starts("\xFF\xFE"sv) || starts("\xFE\xFF"sv) ? 2 : 0;
    for (std::size_t i = skip; i + 1 < head.size(); i += 2) {
      const char low = little ? head[i] : head[i + 1];
      const char high = little ? head[i + 1] : head[i];
      if (high != '\0') break;
      text.push_back(low);
    }
  } else {
    text = starts("\xEF\xBB\xBF"sv) ? head.substr(3) : head;
  }
  const std::string_view encoding = DeclaredEncoding(text);
  // A malformed name is the parser's to report, with its line and column.
  if (encoding.empty() || !IsEncodingName(encoding)) return;
  if (!IsReadableEncoding(encoding)) Refuse(encoding, shown_path);
}

}  // namespace orvida::xml
