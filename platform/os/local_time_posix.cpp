#include <iconv.h>
#include <langinfo.h>

#include <clocale>

#include "platform/os/error.h"
#include "platform/os/local_time_native.h"

namespace orvida::os::native {

std::tm LocalTm(std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) {
    throw Error("No se puede convertir la fecha y hora a la hora local");
  }
  return tm;
}

TimeLocale CurrentTimeLocale() {
  const char* name = std::setlocale(LC_TIME, nullptr);
  return TimeLocale{name ? name : "", nl_langinfo(D_FMT), nl_langinfo(T_FMT)};
}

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

}  // namespace orvida::os::native
