#pragma once
// Semantic versions (semver.org 2.0.0): MAJOR.MINOR.PATCH[-pre][+build].

#include "platform/shell.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace context {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;
    bool operator==(const SemanticVersion&) const = default;
};

platform::Result<SemanticVersion> parse_semantic_version(std::string_view text);

} // namespace context
