#include <windows.h>

#include <cctype>
#include <string>
#include <string_view>

#include "platform/os/error.h"
#include "platform/os/text.h"

namespace orvida::os {
namespace {

struct NamedCodePage {
  std::string_view name;
  UINT code_page;
};

// Names of code pages that carry no number of their own, as iconv spells them.
constexpr NamedCodePage kNamedCodePages[] = {
    {"UTF-8", CP_UTF8},
    {"UTF8", CP_UTF8},
    {"US-ASCII", 20127},
    {"ASCII", 20127},
    {"MACINTOSH", 10000},
    {"MAC", 10000},
    {"MAC-CYRILLIC", 10007},
    {"MACCYRILLIC", 10007},
    {"MAC-CENTRALEUROPE", 10029},
    {"MACCENTRALEUROPE", 10029},
    {"KOI8-R", 20866},
    {"KOI8-U", 21866},
    {"LATIN1", 28591},
    {"SHIFT_JIS", 932},
    {"SJIS", 932},
    {"GBK", 936},
    {"GB2312", 936},
    {"BIG5", 950},
    {"EUC-KR", 51949},
    {"EUC-JP", 20932},
};

// The number that follows `prefix` in `name` (1 to 5 digits and nothing else), or 0.
UINT NumberAfter(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return 0;
  const std::string_view digits = name.substr(prefix.size());
  if (digits.empty() || digits.size() > 5) return 0;
  UINT number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + static_cast<UINT>(c - '0');
  }
  return number;
}

// The Windows code page of a conversion named as iconv names it ("CP850" is 850, "UTF-8" is
// CP_UTF8, "ISO-8859-15" is 28605), or 0 when the name says none.
UINT CodePageOfName(const std::string& charset) {
  std::string name;
  for (char c : charset) {
    name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  for (const NamedCodePage& named : kNamedCodePages) {
    if (name == named.name) return named.code_page;
  }
  for (std::string_view prefix : {"ISO-8859-", "ISO_8859-", "ISO8859-"}) {
    if (const UINT part = NumberAfter(name, prefix); part >= 1 && part <= 16) return 28590 + part;
  }
  for (std::string_view prefix : {"CP", "IBM", "WINDOWS-", "MS", ""}) {
    if (const UINT number = NumberAfter(name, prefix); number != 0) return number;
  }
  return 0;
}

// The code pages whose conversion refuses MB_ERR_INVALID_CHARS (they take no flags at all).
bool TakesNoFlags(UINT code_page) {
  return code_page == 42 || (code_page >= 50220 && code_page <= 50229) ||
         (code_page >= 57002 && code_page <= 57011) || code_page == 65000;
}

// `wide` appended to `out` as UTF-8.
void AppendUtf8(std::string& out, const wchar_t* wide, int count) {
  if (count <= 0) return;
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, count, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, wide, count, out.data() + at, size, nullptr, nullptr);
}

}  // namespace

struct CodePageDecoder::State {
  UINT code_page;
  DWORD flags;  // MB_ERR_INVALID_CHARS where the code page allows it
};

CodePageDecoder::CodePageDecoder(const std::string& charset) {
  const UINT code_page = CodePageOfName(charset);
  if (code_page == 0 || IsValidCodePage(code_page) == 0) {
    throw Error("No se puede convertir texto de la página de códigos " + charset +
                ": el sistema no ofrece esa conversión");
  }
  state_ = std::make_unique<State>(
      State{code_page, TakesNoFlags(code_page) ? 0u : static_cast<DWORD>(MB_ERR_INVALID_CHARS)});
}

CodePageDecoder::~CodePageDecoder() = default;

std::string CodePageDecoder::ToUtf8(std::string_view text) {
  std::string out;
  if (text.empty()) return out;
  const UINT code_page = state_->code_page;
  const DWORD flags = state_->flags;
  // A whole text converts in one call; only one with a byte that is no character of the code
  // page goes character by character below.
  std::wstring wide(text.size(), L'\0');
  int count = MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()),
                                  wide.data(), static_cast<int>(wide.size()));
  if (count > 0) {
    AppendUtf8(out, wide.data(), count);
    return out;
  }
  // One character is the shortest run of up to four bytes that converts; a byte that begins
  // none is shown as the replacement character, and the conversion goes on with the next byte.
  std::size_t at = 0;
  wchar_t buffer[8];
  while (at < text.size()) {
    int converted = 0;
    std::size_t length = 1;
    for (; length <= 4 && at + length <= text.size(); ++length) {
      converted = MultiByteToWideChar(code_page, flags, text.data() + at, static_cast<int>(length),
                                      buffer, 8);
      if (converted > 0) break;
    }
    if (converted > 0) {
      AppendUtf8(out, buffer, converted);
      at += length;
    } else {
      out += "\uFFFD";
      ++at;
    }
  }
  return out;
}

}  // namespace orvida::os
