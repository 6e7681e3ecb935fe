#pragma once

#include <system_error>

// What error.cpp asks of the system, one implementation per system (error_<system>.cpp).
// Not for use outside platform/os.
namespace orvida::os::native {

// The same error in the form DescribeSystemError knows: on Windows, an error of the standard
// library's system category (std::filesystem's, a Windows error number) becomes a WindowsError;
// elsewhere it is returned as it is.
std::error_code Normalized(const std::error_code& error);

}  // namespace orvida::os::native
