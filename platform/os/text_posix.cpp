#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "platform/os/error.h"
#include "platform/os/text.h"

namespace orvida::os {

struct CodePageDecoder::State {
  iconv_t descriptor;
};

CodePageDecoder::CodePageDecoder(const std::string& charset) {
  iconv_t descriptor = iconv_open("UTF-8", charset.c_str());
  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open reports a failure as (iconv_t)-1.
  if (descriptor == reinterpret_cast<iconv_t>(-1)) {
    throw Error("No se puede convertir texto de la página de códigos " + charset +
                ": el sistema no ofrece esa conversión");
  }
  state_ = std::make_unique<State>(State{descriptor});
}

CodePageDecoder::~CodePageDecoder() { iconv_close(state_->descriptor); }

std::string CodePageDecoder::ToUtf8(std::string_view text) {
  const iconv_t cd = state_->descriptor;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  std::string buffer(text.size() * 4 + 16, '\0');
  char* in_ptr = const_cast<char*>(text.data());
  size_t in_left = text.size();
  while (in_left > 0) {
    char* out_ptr = buffer.data();
    size_t out_left = buffer.size();
    const bool done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<size_t>(-1);
    const int error = errno;
    out.append(buffer.data(), buffer.size() - out_left);
    if (done) break;
    if (error == E2BIG) continue;
    if (error != EILSEQ && error != EINVAL) {
      throw Error(std::string("No se puede convertir texto a UTF-8: ") + std::strerror(error));
    }
    // One byte that is no character (or begins an unfinished one) is shown as the replacement
    // character, and the conversion goes on with the next byte.
    out += "\uFFFD";
    ++in_ptr;
    --in_left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

}  // namespace orvida::os
