#pragma once
// Parses a command message from the page. The page is not trusted: a message
// may be any text of any size, so nesting is bounded while parsing. Walking
// a JSON value (copying, printing, comparing) recurses once per level, and a
// few hundred thousand levels would overflow the stack.

#include "platform/result.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace platform {

// Far beyond what any command of the page needs (a handful of levels).
inline constexpr std::size_t max_message_depth = 128;

// Fails with "not valid JSON" or "nested deeper than 128 levels".
Result<nlohmann::json> parse_message(std::string_view text,
                                     std::size_t max_depth = max_message_depth);

} // namespace platform
