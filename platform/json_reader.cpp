#include "platform/json_reader.hpp"

#include "platform/json_text.hpp"

#include <charconv>
#include <limits>

namespace platform::json_reader {

namespace {

std::string format_float(double number) {
    // Shortest text that reads back the same, with a point for whole numbers.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (text.find_first_of(".eEn") == std::string::npos) {
        text += ".0";
    }
    return text;
}

} // namespace

std::string describe(const nlohmann::json& value) {
    using value_t = nlohmann::json::value_t;
    if (auto digits = out_of_range_integer(value)) {
        return "integer `" + *digits + "`";
    }
    switch (value.type()) {
    case value_t::null:
        return "null";
    case value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case value_t::number_float:
        return "floating point `" + format_float(value.get<double>()) + "`";
    case value_t::string:
        return "string " + nlohmann::json(value.get<std::string>()).dump();
    case value_t::array:
        return "sequence";
    case value_t::object:
        return "map";
    default:
        return "unexpected value";
    }
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
    return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

std::string invalid_value(const nlohmann::json& value, std::string_view expected) {
    return "invalid value: " + describe(value) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view field) {
    return "missing field `" + std::string(field) + "`";
}

Result<bool> read_bool(const nlohmann::json& value) {
    if (!value.is_boolean()) {
        return make_error(invalid_type(value, "a boolean"));
    }
    return value.get<bool>();
}

Result<std::string> read_string(const nlohmann::json& value) {
    if (!value.is_string()) {
        return make_error(invalid_type(value, "a string"));
    }
    return value.get<std::string>();
}

Result<std::int64_t> read_i64(const nlohmann::json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(number);
        }
        return make_error(invalid_value(value, "i64"));
    }
    if (out_of_range_integer(value)) {
        return make_error(invalid_value(value, "i64"));
    }
    return make_error(invalid_type(value, "i64"));
}

} // namespace platform::json_reader
