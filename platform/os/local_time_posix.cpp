#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <string_view>

#include "platform/os/error.h"
#include "platform/os/local_time.h"
#include "platform/os/local_time_native.h"

namespace orvida::os::native {
namespace {

constexpr const char* kPlainFormat = "%d/%m/%Y %H:%M:%S";

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80             ? 1
               : (c & 0xE0) == 0xC0 ? 2
               : (c & 0xF0) == 0xE0 ? 3
               : (c & 0xF8) == 0xF0 ? 4
                                    : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// Text strftime wrote in the locale's character set, in UTF-8 (as it is when no conversion
// is possible).
std::string LocaleTextToUtf8(const std::string& text) {
  iconv_t cd = iconv_open("UTF-8", nl_langinfo(CODESET));
  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open reports a failure as (iconv_t)-1.
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  std::string out(text.size() * 4 + 16, '\0');
  char* in_ptr = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return text;
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace

std::tm LocalTm(std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) {
    throw Error("No se puede convertir la fecha y hora a la hora local");
  }
  return tm;
}

std::string ShortDateLongTimeText(const std::tm& local) {
  const char* name = std::setlocale(LC_TIME, nullptr);
  const std::string format =
      DateTimeFormat(name ? name : "", nl_langinfo(D_FMT), nl_langinfo(T_FMT));
  char buffer[256];
  size_t length = std::strftime(buffer, sizeof buffer, format.c_str(), &local);
  if (length == 0) length = std::strftime(buffer, sizeof buffer, kPlainFormat, &local);
  const std::string text(buffer, length);
  // Month and day-period names come in the locale's own character set; the result ends up in a
  // UTF-8 document, so text in another character set is converted.
  return IsValidUtf8(text) ? text : LocaleTextToUtf8(text);
}

}  // namespace orvida::os::native
