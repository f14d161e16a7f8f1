#include "context/glob_pattern.hpp"

#include <algorithm>
#include <cstddef>

namespace context {

namespace {

platform::Error glob_error(std::string_view text, std::string_view reason) {
    return platform::make_error("invalid glob pattern \"" + std::string(text) +
                                "\": " + std::string(reason));
}

} // namespace

platform::Result<GlobPattern> GlobPattern::compile(std::string_view text) {
    GlobPattern pattern;
    pattern.m_text = std::string(text);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        Token token;
        if (c == '*') {
            token.kind = Token::Kind::any_run;
        } else if (c == '?') {
            token.kind = Token::Kind::any_one;
        } else if (c == '[') {
            token.kind = Token::Kind::set;
            std::size_t j = i + 1;
            if (j < text.size() && text[j] == '!') {
                token.negated = true;
                ++j;
            }
            // A "]" right after the opening bracket is a member, not the end.
            const std::size_t first = j;
            while (j < text.size() && (text[j] != ']' || j == first)) {
                const auto low = static_cast<unsigned char>(text[j]);
                if (j + 2 < text.size() && text[j + 1] == '-' && text[j + 2] != ']') {
                    const auto high = static_cast<unsigned char>(text[j + 2]);
                    if (high < low) {
                        return glob_error(text, "reversed range in class");
                    }
                    token.ranges.push_back({low, high});
                    j += 3;
                } else {
                    token.ranges.push_back({low, low});
                    ++j;
                }
            }
            if (j >= text.size()) {
                return glob_error(text, "unclosed class");
            }
            i = j;
        } else {
            token.kind = Token::Kind::literal;
            token.literal = c;
        }
        pattern.m_tokens.push_back(std::move(token));
    }
    return pattern;
}

bool GlobPattern::matches_one(const Token& token, unsigned char c) const {
    switch (token.kind) {
    case Token::Kind::literal:
        return token.literal == c;
    case Token::Kind::any_one:
        return true;
    case Token::Kind::set: {
        const bool member = std::any_of(token.ranges.begin(), token.ranges.end(),
                                        [c](Range r) { return r.first <= c && c <= r.last; });
        return member != token.negated;
    }
    case Token::Kind::any_run:
        break;
    }
    return false;
}

bool GlobPattern::matches(std::string_view label) const {
    // Greedy match with one backtrack point: the last "*" seen takes one more
    // character whenever the tokens after it fail. Linear enough for labels.
    std::size_t t = 0;
    std::size_t s = 0;
    std::size_t star = m_tokens.size();
    std::size_t star_s = 0;
    while (s < label.size()) {
        if (t < m_tokens.size() && m_tokens[t].kind == Token::Kind::any_run) {
            star = t++;
            star_s = s;
        } else if (t < m_tokens.size() &&
                   matches_one(m_tokens[t], static_cast<unsigned char>(label[s]))) {
            ++t;
            ++s;
        } else if (star != m_tokens.size()) {
            t = star + 1;
            s = ++star_s;
        } else {
            return false;
        }
    }
    while (t < m_tokens.size() && m_tokens[t].kind == Token::Kind::any_run) {
        ++t;
    }
    return t == m_tokens.size();
}

} // namespace context
