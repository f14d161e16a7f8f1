#include "context/semantic_version.hpp"

#include <charconv>
#include <vector>

namespace context {

namespace {

using platform::make_error;

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

bool is_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool is_identifier(std::string_view text) {
    return !text.empty() &&
           text.find_first_not_of(
               "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") ==
               std::string_view::npos;
}

platform::Result<std::uint64_t> read_number(std::string_view text, std::string_view what) {
    if (!is_digits(text)) {
        return make_error("unexpected character in " + std::string(what) + " version number");
    }
    if (text.size() > 1 && text.front() == '0') {
        return make_error("invalid leading zero in " + std::string(what) + " version number");
    }
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return make_error("value of " + std::string(what) + " version number exceeds u64::MAX");
    }
    return value;
}

platform::Result<std::string> read_identifiers(std::string_view text, std::string_view what,
                                               bool numeric_rules) {
    for (auto part : split(text, '.')) {
        if (!is_identifier(part)) {
            return make_error("empty or invalid identifier segment in " + std::string(what));
        }
        if (numeric_rules && is_digits(part) && part.size() > 1 && part.front() == '0') {
            return make_error("invalid leading zero in " + std::string(what) + " identifier");
        }
    }
    return std::string(text);
}

} // namespace

platform::Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    if (text.empty()) {
        return make_error("empty string, expected a semver version");
    }
    SemanticVersion version;
    auto plus = text.find('+');
    if (plus != std::string_view::npos) {
        auto build = read_identifiers(text.substr(plus + 1), "build metadata", false);
        if (!build) {
            return build.error();
        }
        version.build = *build;
        text = text.substr(0, plus);
    }
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        auto pre = read_identifiers(text.substr(dash + 1), "pre-release", true);
        if (!pre) {
            return pre.error();
        }
        version.pre_release = *pre;
        text = text.substr(0, dash);
    }
    auto numbers = split(text, '.');
    if (numbers.size() != 3) {
        return make_error("expected MAJOR.MINOR.PATCH, found \"" + std::string(text) + "\"");
    }
    constexpr std::string_view names[] = {"major", "minor", "patch"};
    std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        auto number = read_number(numbers[i], names[i]);
        if (!number) {
            return number.error();
        }
        *fields[i] = *number;
    }
    return version;
}

} // namespace context
