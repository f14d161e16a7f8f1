#pragma once
// The shell's argument reader: looks a key up in the invocation's argument
// object and converts it, failing with
//   invalid args `key` for command `cmd`: <reason>

#include "platform/invocation.hpp"
#include "platform/json_reader.hpp"

#include <optional>
#include <string>

namespace platform {

std::string invalid_args(const Invocation& invocation, std::string_view key,
                         std::string_view reason);

// A reader is a callable json -> Result<T>.
template <class Reader>
auto read_arg(const Invocation& invocation, std::string_view key, Reader reader)
    -> decltype(reader(nlohmann::json{})) {
    const auto& args = invocation.args();
    auto found = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || found == args.end()) {
        return make_error(invalid_args(invocation, key,
                                       "command " + invocation.cmd() + " missing required key " +
                                           std::string(key)));
    }
    auto result = reader(*found);
    if (!result) {
        return make_error(invalid_args(invocation, key, result.error().message));
    }
    return result;
}

// Optional arguments: absent and null both read as nothing.
template <class Reader>
auto read_optional_arg(const Invocation& invocation, std::string_view key, Reader reader)
    -> Result<std::optional<typename decltype(reader(nlohmann::json{}))::value_type>> {
    using T = typename decltype(reader(nlohmann::json{}))::value_type;
    const auto& args = invocation.args();
    if (!args.is_object()) {
        return std::optional<T>{};
    }
    auto found = args.find(key);
    if (found == args.end() || found->is_null()) {
        return std::optional<T>{};
    }
    auto result = reader(*found);
    if (!result) {
        return make_error(invalid_args(invocation, key, result.error().message));
    }
    return std::optional<T>{std::move(result).value()};
}

} // namespace platform
