#pragma once
// Glob patterns for window and web-view labels: "*" (any run), "?" (any one
// character) and bracket classes ("[a-z]", "[!0-9]"). Labels are plain text,
// so "*" also runs across "/".

#include "platform/shell.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace context {

class GlobPattern {
public:
    // Fails on an unclosed class or a reversed range, so a broken pattern
    // stops the start instead of silently matching nothing.
    static platform::Result<GlobPattern> compile(std::string_view text);

    bool matches(std::string_view label) const;
    const std::string& text() const { return m_text; }

private:
    GlobPattern() = default;

    struct Range {
        unsigned char first;
        unsigned char last;
    };
    struct Token {
        enum class Kind { literal, any_one, any_run, set } kind;
        unsigned char literal = 0;
        bool negated = false;
        std::vector<Range> ranges;
    };

    bool matches_one(const Token& token, unsigned char c) const;

    std::string m_text;
    std::vector<Token> m_tokens;
};

} // namespace context
