#pragma once
// Reads the JSON text of a command message. An integer too large for any
// 64-bit integer stays an integer: the JSON library would turn one of up to
// about 300 digits into a floating point number and refuse a longer one, but
// the page wrote a whole number, and readers report it as one that is out of
// range. Such a value is kept as its digits in a marked binary value, a kind
// that JSON text never yields, so every reader refuses it by its type.
//
// A "\uXXXX" escape of a UTF-16 half without its partner (JSON.stringify
// writes one for a text that holds it) reads as U+FFFD, and the rest of the
// message is read as it stands.

#include <cstddef>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The parsed value, or a discarded value when the text is not valid JSON or
// nests arrays and objects deeper than max_depth (then *too_deep is set).
nlohmann::json parse_json_text(std::string_view text,
                               std::size_t max_depth = std::numeric_limits<std::size_t>::max(),
                               bool* too_deep = nullptr);

// The digits (with a leading "-" for a negative one) of an integer out of
// the 64-bit range, or nothing for any other value.
std::optional<std::string> out_of_range_integer(const nlohmann::json& value);

} // namespace platform
