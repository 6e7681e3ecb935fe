#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/os/console.h"
#include "platform/os/utf16_win32.h"

namespace orvida::os {
namespace {

// How many bytes at the end of `text` begin a UTF-8 sequence that is not complete yet.
std::size_t IncompleteTail(std::string_view text) {
  const std::size_t look = text.size() < 3 ? text.size() : 3;
  for (std::size_t back = 1; back <= look; ++back) {
    const auto c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: the lead is further back
    const std::size_t needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return needed > back ? back : 0;
  }
  return 0;
}

// A stream buffer over one standard handle: UTF-16 to a console, the bytes themselves to
// anything else.
class StandardBuffer : public std::streambuf {
 public:
  StandardBuffer(DWORD which, FILE* c_stream) : handle_(GetStdHandle(which)) {
    DWORD mode = 0;
    console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE &&
               GetConsoleMode(handle_, &mode) != 0;
    // Whatever else writes through the C runtime (a library's message) writes the same bytes.
    _setmode(_fileno(c_stream), _O_BINARY);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  ~StandardBuffer() override { sync(); }
  StandardBuffer(const StandardBuffer&) = delete;
  StandardBuffer& operator=(const StandardBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override {
    std::string_view text(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    // A console gets whole characters only: a sequence cut by the buffer waits for its rest.
    const std::size_t kept = console_ ? IncompleteTail(text) : 0;
    text.remove_suffix(kept);
    const bool written = console_ ? WriteToConsole(text) : WriteToFile(text);
    std::char_traits<char>::move(buffer_.data(), pptr() - kept, kept);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    pbump(static_cast<int>(kept));
    return written ? 0 : -1;
  }

 private:
  bool WriteToConsole(std::string_view text) {
    const std::wstring wide = win32::WideOfUtf8(text);
    std::size_t done = 0;
    while (done < wide.size()) {
      // Old consoles refuse very long writes; a few thousand characters at a time always pass.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
      DWORD written = 0;
      if (WriteConsoleW(handle_, wide.data() + done, chunk, &written, nullptr) == 0 ||
          written == 0) {
        return false;
      }
      done += written;
    }
    return true;
  }

  bool WriteToFile(std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
      DWORD written = 0;
      if (WriteFile(handle_, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                    nullptr) == 0) {
        return false;
      }
      done += written;
    }
    return true;
  }

  HANDLE handle_;
  bool console_ = false;
  std::array<char, 4096> buffer_{};
};

}  // namespace

std::ostream& StandardOutput() {
  static StandardBuffer buffer(STD_OUTPUT_HANDLE, stdout);
  static std::ostream stream(&buffer);
  return stream;
}

std::ostream& StandardError() {
  static StandardBuffer buffer(STD_ERROR_HANDLE, stderr);
  static std::ostream stream(&buffer);
  stream.setf(std::ios::unitbuf);
  return stream;
}

}  // namespace orvida::os
