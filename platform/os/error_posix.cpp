#include "platform/os/error_native.h"

namespace orvida::os::native {

// The C library's error numbers are what DescribeSystemError compares with std::errc already.
std::error_code Normalized(const std::error_code& error) { return error; }

}  // namespace orvida::os::native
