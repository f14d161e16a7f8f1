#include "context/url_pattern.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

namespace context {

namespace {

constexpr std::size_t index_of(UrlPart part) {
    return static_cast<std::size_t>(part);
}

platform::Error pattern_error(std::string_view text, std::string_view reason) {
    return platform::make_error("invalid URL pattern \"" + std::string(text) +
                                "\": " + std::string(reason));
}

void lower_ascii(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "*" is a wildcard in every part: a glob with "*" as its only special
// character. Greedy with one backtrack point, so linear in practice.
bool glob_matches(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_t = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_t = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++star_t;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// --- splitting the constructor string into parts ---------------------------
//
// This follows the standard's constructor string parser state by state. With
// the supported syntax every character is one token, and "*" is the only
// token that is not a plain character.

enum class State {
    init,
    protocol,
    authority,
    username,
    password,
    hostname,
    port,
    pathname,
    search,
    hash,
    done,
};

std::optional<UrlPart> part_of(State state) {
    switch (state) {
    case State::protocol:
        return UrlPart::protocol;
    case State::username:
        return UrlPart::username;
    case State::password:
        return UrlPart::password;
    case State::hostname:
        return UrlPart::hostname;
    case State::port:
        return UrlPart::port;
    case State::pathname:
        return UrlPart::pathname;
    case State::search:
        return UrlPart::search;
    case State::hash:
        return UrlPart::hash;
    case State::init:
    case State::authority:
    case State::done:
        break;
    }
    return std::nullopt;
}

bool protocol_is_special(std::string_view protocol_glob) {
    constexpr std::string_view special[] = {"ftp", "file", "http", "https", "ws", "wss"};
    return std::any_of(std::begin(special), std::end(special), [&](std::string_view scheme) {
        return glob_matches(protocol_glob, scheme);
    });
}

using SplitParts = std::array<std::optional<std::string>, url_part_count>;

class ConstructorStringParser {
public:
    explicit ConstructorStringParser(std::string_view input) : m_input(input) {}

    platform::Result<SplitParts> parse();

private:
    bool is_char(std::size_t index, char value) const {
        return index < m_input.size() && m_input[index] == value;
    }
    bool is_search_prefix() const {
        // After "*" a "?" would make the wildcard optional: not a separator.
        return is_char(m_index, '?') && !(m_index > 0 && m_input[m_index - 1] == '*');
    }
    void rewind_and_set_state(State state) {
        m_index = m_component_start;
        m_increment = 0;
        m_state = state;
    }
    void change_state(State next, std::size_t skip);
    std::string component() const {
        return std::string(m_input.substr(m_component_start, m_index - m_component_start));
    }
    bool has(UrlPart part) const { return m_result[index_of(part)].has_value(); }
    void set(UrlPart part, std::string value) { m_result[index_of(part)] = std::move(value); }

    std::string_view m_input;
    SplitParts m_result;
    std::size_t m_component_start = 0;
    std::size_t m_index = 0;
    std::size_t m_increment = 1;
    int m_ipv6_depth = 0;
    bool m_special = false;
    State m_state = State::init;
};

void ConstructorStringParser::change_state(State next, std::size_t skip) {
    if (auto part = part_of(m_state)) {
        set(*part, component());
    }
    if (m_state != State::init && next != State::done) {
        const bool before_host = m_state == State::protocol || m_state == State::authority ||
                                 m_state == State::username || m_state == State::password;
        const bool before_path =
            before_host || m_state == State::hostname || m_state == State::port;
        const bool before_search = before_path || m_state == State::pathname;
        if (before_host && !has(UrlPart::hostname) &&
            (next == State::port || next == State::pathname || next == State::search ||
             next == State::hash)) {
            set(UrlPart::hostname, "");
        }
        if (before_path && !has(UrlPart::pathname) &&
            (next == State::search || next == State::hash)) {
            set(UrlPart::pathname, m_special ? "/" : "");
        }
        if (before_search && !has(UrlPart::search) && next == State::hash) {
            set(UrlPart::search, "");
        }
    }
    m_state = next;
    m_index += skip;
    m_component_start = m_index;
    m_increment = 0;
}

platform::Result<SplitParts> ConstructorStringParser::parse() {
    while (m_index <= m_input.size()) {
        m_increment = 1;
        if (m_index == m_input.size()) {
            if (m_state == State::init) {
                // A relative pattern needs a base URL, and the rules give none.
                return pattern_error(m_input, "not an absolute URL pattern");
            }
            if (m_state == State::authority) {
                // No "@" up to the end: the authority is all host and port.
                rewind_and_set_state(State::hostname);
                m_index += m_increment;
                continue;
            }
            change_state(State::done, 0);
            break;
        }
        switch (m_state) {
        case State::init:
            if (is_char(m_index, ':')) {
                rewind_and_set_state(State::protocol);
            }
            break;
        case State::protocol:
            if (is_char(m_index, ':')) {
                std::string protocol = component();
                lower_ascii(protocol);
                m_special = protocol_is_special(protocol);
                State next = State::pathname;
                std::size_t skip = 1;
                if (is_char(m_index + 1, '/') && is_char(m_index + 2, '/')) {
                    next = State::authority;
                    skip = 3;
                } else if (m_special) {
                    next = State::authority;
                }
                change_state(next, skip);
            }
            break;
        case State::authority:
            if (is_char(m_index, '@')) {
                rewind_and_set_state(State::username);
            } else if (is_char(m_index, '/') || is_search_prefix() || is_char(m_index, '#')) {
                rewind_and_set_state(State::hostname);
            }
            break;
        case State::username:
            if (is_char(m_index, ':')) {
                change_state(State::password, 1);
            } else if (is_char(m_index, '@')) {
                change_state(State::hostname, 1);
            }
            break;
        case State::password:
            if (is_char(m_index, '@')) {
                change_state(State::hostname, 1);
            }
            break;
        case State::hostname:
            if (is_char(m_index, '[')) {
                ++m_ipv6_depth;
            } else if (is_char(m_index, ']')) {
                --m_ipv6_depth;
            } else if (is_char(m_index, ':') && m_ipv6_depth == 0) {
                change_state(State::port, 1);
            } else if (is_char(m_index, '/')) {
                change_state(State::pathname, 0);
            } else if (is_search_prefix()) {
                change_state(State::search, 1);
            } else if (is_char(m_index, '#')) {
                change_state(State::hash, 1);
            }
            break;
        case State::port:
            if (is_char(m_index, '/')) {
                change_state(State::pathname, 0);
            } else if (is_search_prefix()) {
                change_state(State::search, 1);
            } else if (is_char(m_index, '#')) {
                change_state(State::hash, 1);
            }
            break;
        case State::pathname:
            if (is_search_prefix()) {
                change_state(State::search, 1);
            } else if (is_char(m_index, '#')) {
                change_state(State::hash, 1);
            }
            break;
        case State::search:
            if (is_char(m_index, '#')) {
                change_state(State::hash, 1);
            }
            break;
        case State::hash:
        case State::done:
            break;
        }
        m_index += m_increment;
    }
    // A host without a port means the default port; "https://host:*" is any.
    if (has(UrlPart::hostname) && !has(UrlPart::port)) {
        set(UrlPart::port, "");
    }
    return m_result;
}

// --- checking and canonicalising one part -----------------------------------

// Characters each part may hold besides letters, digits and "*": those that
// the URL standard leaves as they are and the pattern syntax gives no meaning.
std::string_view extra_characters(UrlPart part) {
    switch (part) {
    case UrlPart::protocol:
        return ".-";
    case UrlPart::username:
    case UrlPart::password:
        return "-._~!$&',;=%";
    case UrlPart::hostname:
        return "-._";
    case UrlPart::port:
        return "";
    case UrlPart::pathname:
        return "-._~!$&',;=@/%";
    case UrlPart::search:
        return "-._~!$&,;=@/%";
    case UrlPart::hash:
        return "-._~!$&',;=@/%#";
    }
    return "";
}

bool is_dot_segment(std::string_view segment) {
    std::string lower(segment);
    lower_ascii(lower);
    return lower == "." || lower == ".." || lower == "%2e" || lower == ".%2e" || lower == "%2e." ||
           lower == "%2e%2e";
}

platform::Result<std::string> canonical_part(std::string_view text, UrlPart part,
                                             std::string_view value) {
    if (value == "*") {
        return std::string("*");
    }
    const std::string_view extra = extra_characters(part);
    for (char c : value) {
        if (c != '*' && !is_ascii_alnum(c) && extra.find(c) == std::string_view::npos) {
            return pattern_error(text, std::string("unsupported character '") + c + "'");
        }
    }
    std::string result(value);
    if (part == UrlPart::protocol || part == UrlPart::hostname) {
        lower_ascii(result);
    }
    if (part == UrlPart::protocol && !result.empty() && result[0] != '*' &&
        !(result[0] >= 'a' && result[0] <= 'z')) {
        return pattern_error(text, "a scheme begins with a letter");
    }
    if (part == UrlPart::port) {
        // Every run of digits is a port number written the URL's way.
        std::string canonical;
        for (std::size_t i = 0; i < result.size();) {
            if (result[i] == '*') {
                canonical += result[i++];
                continue;
            }
            std::size_t end = result.find('*', i);
            end = end == std::string::npos ? result.size() : end;
            unsigned number = 0;
            const auto [ptr, error] =
                std::from_chars(result.data() + i, result.data() + end, number);
            if (error != std::errc() || ptr != result.data() + end || number > 65535) {
                return pattern_error(text, "port out of range");
            }
            canonical += std::to_string(number);
            i = end;
        }
        result = std::move(canonical);
    }
    if (part == UrlPart::pathname) {
        // The URL standard resolves "." and ".." in a path, which literal
        // pattern text cannot follow.
        std::size_t start = 0;
        while (start <= result.size()) {
            std::size_t end = result.find('/', start);
            end = end == std::string::npos ? result.size() : end;
            if (is_dot_segment(std::string_view(result).substr(start, end - start))) {
                return pattern_error(text, "dot segment in path");
            }
            start = end + 1;
        }
    }
    return result;
}

// Syntax of the standard that this matcher does not implement.
platform::Result<void> check_supported_syntax(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c <= ' ' || c >= 0x7f) {
            return pattern_error(text, "only visible ASCII characters are supported");
        }
        if (c == '(' || c == ')' || c == '{' || c == '}' || c == '\\' || c == '+') {
            return pattern_error(text, "groups, expressions, modifiers and escapes are "
                                       "not supported");
        }
        if (c == ':' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '_' ||
                next == '$') {
                return pattern_error(text, "named groups are not supported");
            }
        }
    }
    return platform::ok();
}

std::optional<std::string_view> default_port_of(std::string_view protocol) {
    if (protocol == "http" || protocol == "ws") {
        return "80";
    }
    if (protocol == "https" || protocol == "wss") {
        return "443";
    }
    if (protocol == "ftp") {
        return "21";
    }
    return std::nullopt;
}

} // namespace

platform::Result<UrlPattern> UrlPattern::compile(std::string_view text) {
    if (auto supported = check_supported_syntax(text); !supported) {
        return supported.error();
    }
    auto split = ConstructorStringParser(text).parse();
    if (!split) {
        return split.error();
    }
    UrlPattern pattern;
    pattern.m_text = std::string(text);
    for (std::size_t i = 0; i < url_part_count; ++i) {
        const auto part = static_cast<UrlPart>(i);
        // A part the text leaves out is unlimited.
        const std::string value = split->at(i).value_or("*");
        auto canonical = canonical_part(text, part, value);
        if (!canonical) {
            return canonical.error();
        }
        pattern.m_parts[i] = std::move(canonical).value();
    }
    if (pattern.m_parts[index_of(UrlPart::protocol)].empty()) {
        return pattern_error(text, "empty protocol");
    }
    // Written out, the default port is the URL's empty one.
    if (default_port_of(pattern.part(UrlPart::protocol)) == pattern.part(UrlPart::port)) {
        pattern.m_parts[index_of(UrlPart::port)].clear();
    }
    return pattern;
}

bool UrlPattern::matches(std::string_view url) const {
    const auto parts = parse_url(url);
    return parts && matches(*parts);
}

bool UrlPattern::matches(const UrlParts& url) const {
    for (std::size_t i = 0; i < url_part_count; ++i) {
        if (!glob_matches(m_parts[i], url.values[i])) {
            return false;
        }
    }
    return true;
}

} // namespace context
