#pragma once
// The parts of a URL that a URL pattern compares, read by libcurl.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace context {

enum class UrlPart : std::size_t {
    protocol,
    username,
    password,
    hostname,
    port,
    pathname,
    search,
    hash,
};

inline constexpr std::size_t url_part_count = 8;

// The parts of a URL as the pattern compares them: scheme and host in lower
// case, the port empty when it is the scheme's default, search and hash
// without their "?" and "#".
struct UrlParts {
    std::array<std::string, url_part_count> values;

    const std::string& operator[](UrlPart part) const {
        return values[static_cast<std::size_t>(part)];
    }
    std::string& operator[](UrlPart part) { return values[static_cast<std::size_t>(part)]; }
};

// Reads an absolute URL with libcurl's parser, the one the HTTP facility
// connects with, so a URL is judged exactly as it will be fetched. Nothing
// when the text is not a URL curl would fetch.
std::optional<UrlParts> parse_url(std::string_view url);

} // namespace context
