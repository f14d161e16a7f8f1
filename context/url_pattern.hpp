#pragma once
// URL patterns in the constructor-string form of the WHATWG URL Pattern
// standard ("https://*.example.org/**", "http://localhost:*/**"), matched by
// its rules: "*" is any run of characters within one part; a part the text
// does not give is unlimited, except that a port left out after a host means
// the scheme's default port.
//
// Only literal text and "*" are supported. Named groups, regular expressions,
// groups, modifiers, escapes and text that the standard would percent-encode
// or map (IPv6 and non-ASCII hosts, dot segments) fail to compile rather
// than match something the author did not mean.

#include "context/url_parts.hpp"
#include "platform/shell.hpp"

#include <array>
#include <string>
#include <string_view>

namespace context {

class UrlPattern {
public:
    static platform::Result<UrlPattern> compile(std::string_view text);

    bool matches(std::string_view url) const;
    bool matches(const UrlParts& url) const;

    const std::string& text() const { return m_text; }
    // The compiled pattern of one part: literal text with "*" wildcards.
    const std::string& part(UrlPart part) const { return m_parts[static_cast<std::size_t>(part)]; }

private:
    UrlPattern() = default;

    std::string m_text;
    std::array<std::string, url_part_count> m_parts;
};

} // namespace context
