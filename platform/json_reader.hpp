#pragma once
// Reads typed values out of JSON with reasons worded the same way everywhere:
// "invalid type: string \"x\", expected a boolean".

#include "platform/result.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace platform::json_reader {

// "string \"x\"", "integer `5`", "floating point `5.5`", "boolean `true`", "null",
// "map", "sequence".
std::string describe(const nlohmann::json& value);

std::string invalid_type(const nlohmann::json& value, std::string_view expected);
std::string invalid_value(const nlohmann::json& value, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view field);

Result<bool> read_bool(const nlohmann::json& value);
Result<std::string> read_string(const nlohmann::json& value);
// Only whole numbers written without fraction or exponent, within i64.
Result<std::int64_t> read_i64(const nlohmann::json& value);

} // namespace platform::json_reader
