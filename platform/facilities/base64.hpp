#pragma once
// Standard base64 (RFC 4648, with padding): how bytes travel inside the
// command protocol's JSON.

#include "platform/result.hpp"

#include <string>
#include <string_view>

namespace platform::base64 {

std::string encode(std::string_view bytes);
// Strict: only the standard alphabet, padding to a multiple of four and no
// white space. A lenient decoder would hand a request body garbled bytes
// instead of failing.
Result<std::string> decode(std::string_view text);

} // namespace platform::base64
