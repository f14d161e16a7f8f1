// Arbitrary text as a URL against the HTTP facility's six scope patterns: the
// parser and the matcher must neither crash nor read out of bounds, and a URL
// admitted by a pattern must carry that pattern's scheme. The same text also
// goes through the pattern compiler, whose splitting walks indices by hand.

#include "context/url_pattern.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

const std::vector<context::UrlPattern>& scope_patterns() {
    static const std::vector<context::UrlPattern> patterns = [] {
        std::vector<context::UrlPattern> compiled;
        for (const char* text :
             {"https://tallyra.se/**", "https://*.tallyra.se/**", "http://localhost:*/**",
              "http://127.0.0.1:*/**", "http://tallyra.test/**", "https://tallyra.test/**"}) {
            auto pattern = context::UrlPattern::compile(text);
            if (!pattern) {
                std::abort();
            }
            compiled.push_back(std::move(pattern).value());
        }
        return compiled;
    }();
    return patterns;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const auto parts = context::parse_url(url);
    for (const auto& pattern : scope_patterns()) {
        const bool admitted = pattern.matches(url);
        if (admitted && (!parts || (*parts)[context::UrlPart::protocol] !=
                                       pattern.part(context::UrlPart::protocol))) {
            std::abort();
        }
    }
    if (auto pattern = context::UrlPattern::compile(url); pattern && parts) {
        (void)pattern->matches(*parts);
    }
    return 0;
}
