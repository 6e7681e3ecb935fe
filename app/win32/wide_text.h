#pragma once

#include <string>
#include <string_view>

namespace orvida::app {

// The window speaks UTF-8 with the shell and UTF-16 with Windows.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

}  // namespace orvida::app
