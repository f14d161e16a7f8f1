#include "context/url_pattern.hpp"

#include <array>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using context::UrlPart;
using context::UrlPattern;

using Parts = std::array<std::string, context::url_part_count>;

Parts parts_of(const UrlPattern& pattern) {
    Parts parts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        parts[i] = pattern.part(static_cast<UrlPart>(i));
    }
    return parts;
}

UrlPattern compiled(const std::string& text) {
    auto pattern = UrlPattern::compile(text);
    if (!pattern) {
        throw std::runtime_error(pattern.error().message);
    }
    return std::move(pattern).value();
}

struct SplitCase {
    const char* pattern;
    Parts parts; // protocol, username, password, hostname, port, pathname, search, hash
};

// How the constructor string fills the parts: parts after the last one given
// are unlimited, a host without a port means the default port, and search or
// hash without a path pins the path to "/".
TEST(UrlPatternCompile, SplitsTheConstructorStringIntoParts) {
    const SplitCase cases[] = {
        {"https://tallyra.se/**", {"https", "*", "*", "tallyra.se", "", "/**", "*", "*"}},
        {"https://*.tallyra.se/**", {"https", "*", "*", "*.tallyra.se", "", "/**", "*", "*"}},
        {"http://localhost:*/**", {"http", "*", "*", "localhost", "*", "/**", "*", "*"}},
        {"https://tallyra.se", {"https", "*", "*", "tallyra.se", "", "*", "*", "*"}},
        {"https://tallyra.se#top", {"https", "*", "*", "tallyra.se", "", "/", "", "top"}},
        {"https://tallyra.se?page=*", {"https", "*", "*", "tallyra.se", "", "/", "page=*", "*"}},
        {"https://tallyra.se/a?b#c", {"https", "*", "*", "tallyra.se", "", "/a", "b", "c"}},
        {"HTTPS://TallyRa.SE:443/Api", {"https", "*", "*", "tallyra.se", "", "/Api", "*", "*"}},
        {"http://tallyra.test:08080/**",
         {"http", "*", "*", "tallyra.test", "8080", "/**", "*", "*"}},
        {"https://bob:*@tallyra.se/**", {"https", "bob", "*", "tallyra.se", "", "/**", "*", "*"}},
        {"https://bob@tallyra.se/**", {"https", "bob", "*", "tallyra.se", "", "/**", "*", "*"}},
        // A special scheme needs no slashes before its authority.
        {"https:*.tallyra.se/**", {"https", "*", "*", "*.tallyra.se", "", "/**", "*", "*"}},
        {"*://tallyra.se/**", {"*", "*", "*", "tallyra.se", "", "/**", "*", "*"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pattern);
        EXPECT_EQ(parts_of(compiled(row.pattern)), row.parts);
    }
}

TEST(UrlPatternCompile, RejectsWhatItCannotMatchFaithfully) {
    const char* cases[] = {
        "",
        "tallyra.se/**",                // relative: no base URL to resolve against
        "/**",                          //
        "://tallyra.se/**",             // empty scheme
        "1https://tallyra.se/**",       // a scheme begins with a letter
        "https://tallyra.se/:id",       // named group
        "https:tallyra.se/**",          // ":tallyra" is a named group, so no scheme either
        "https://tallyra.se:http/**",   // named group where the port would be
        "https://tallyra.se/(.*)",      // regular expression
        "https://{www.}?tallyra.se/**", // group and modifier
        "https://tallyra.se/**?",       // "?" after "*" makes it optional
        "https://tallyra.se/a+",        // modifier
        "https://tallyra.se/\\*",       // escape
        "https://tallyra.se:99999/**",  // port out of range
        "https://tallyra.se:8a/**",     //
        "https://tällyra.se/**",        // needs IDNA mapping
        "https://tallyra.se/a b",       // needs percent-encoding
        "https://[::1]/**",             // IPv6 host
        "https://tal@ly@ra.se/**",      // "@" in the host
        "https://tallyra.se/a/../b",    // the URL's path would be resolved
        "https://tallyra.se/%2E/b",     //
    };
    for (const char* text : cases) {
        EXPECT_FALSE(UrlPattern::compile(text)) << text;
    }
}

struct MatchCase {
    const char* url;
    int first_match; // 1-6: the first of the six scope patterns that admits it; 0: none
};

// The six patterns of the HTTP facility's scope, with the product's domains.
TEST(UrlPatternMatch, ServiceScopePatterns) {
    const std::vector<UrlPattern> patterns = {
        compiled("https://tallyra.se/**"),  compiled("https://*.tallyra.se/**"),
        compiled("http://localhost:*/**"),  compiled("http://127.0.0.1:*/**"),
        compiled("http://tallyra.test/**"), compiled("https://tallyra.test/**"),
    };
    const MatchCase cases[] = {
        {"https://tallyra.se/", 1},
        {"https://tallyra.se", 1},
        {"https://tallyra.se/api/time-logs?from=2024-05-06&to=2024-05-12", 1},
        {"https://tallyra.se/api#frag", 1},
        {"https://tallyra.se/a?b=c#d", 1},
        {"https://TALLYRA.SE/Api", 1},
        {"https://tallyra.se:443/", 1},
        {"https://tallyra.se:0443/", 1},
        {"https://user:secret@tallyra.se/", 1},
        {"https://app.tallyra.se/x", 2},
        {"https://a.b.tallyra.se/", 2},
        {"https://App.Tallyra.SE/", 2},
        {"http://localhost/", 3},
        {"http://localhost:5173/src/main.ts", 3},
        {"http://LOCALHOST:8080/?x=1", 3},
        {"http://127.0.0.1:3000/api/projects?x=1", 4},
        {"http://127.0.0.1/", 4},
        {"http://127.1:65535/", 4},
        {"http://tallyra.test/api", 5},
        {"http://tallyra.test:80/api", 5},
        {"https://tallyra.test/api", 6},
        // Refused.
        {"http://tallyra.se/api", 0},
        {"https://tallyra.se:8443/", 0},
        {"https://app.tallyra.se:8443/", 0},
        {"https://tallyra.se./", 0},
        {"https://app.tallyra.se./", 0},
        {"https://tallyra.se.evil.com/", 0},
        {"https://eviltallyra.se/", 0},
        {"https://evil-tallyra.se/", 0},
        {"https://tallyra.se@evil.com/", 0},
        {"https://tallyra.se:443@evil.com/", 0},
        {"https://evil.com\\@tallyra.se/", 0},
        {"https://evil.com/tallyra.se/", 0},
        {"https://evil.com/?https://tallyra.se/", 0},
        {"https://xn--tllyra-cua.se/", 0},
        {"https://localhost:5173/", 0},
        {"http://localhost.evil.com/", 0},
        {"http://127.0.0.2:8080/", 0},
        {"http://[::1]:5173/", 0},
        {"http://tallyra.test:8080/", 0},
        {"http://app.tallyra.test/", 0},
        {"ftp://tallyra.se/", 0},
        {"tallyra.se/api", 0},
        {"//tallyra.se/api", 0},
        {"https://tallyra.se:99999/", 0},
        {"https://tallyra.se/a b", 0},
        {"", 0},
    };
    for (const auto& row : cases) {
        int first = 0;
        for (std::size_t i = 0; i < patterns.size() && first == 0; ++i) {
            if (patterns[i].matches(row.url)) {
                first = static_cast<int>(i) + 1;
            }
        }
        EXPECT_EQ(first, row.first_match) << row.url;
    }
}

struct PatternCase {
    const char* pattern;
    const char* url;
    bool matches;
};

TEST(UrlPatternMatch, EachPartByItsOwnPattern) {
    const PatternCase cases[] = {
        {"https://tallyra.se", "https://tallyra.se/any/path?q=1#h", true},
        {"https://tallyra.se/api", "https://tallyra.se/api", true},
        {"https://tallyra.se/api", "https://tallyra.se/api?x=1#y", true},
        {"https://tallyra.se/api", "https://tallyra.se/api/x", false},
        {"https://tallyra.se/api/*", "https://tallyra.se/api/x/y", true},
        {"https://tallyra.se/api/*", "https://tallyra.se/apix", false},
        {"https://tallyra.se#top", "https://tallyra.se/#top", true},
        {"https://tallyra.se#top", "https://tallyra.se/?q#top", false},
        {"https://tallyra.se#top", "https://tallyra.se/x#top", false},
        {"https://tallyra.se?page=*", "https://tallyra.se/?page=2", true},
        {"https://tallyra.se?page=*", "https://tallyra.se/?size=2", false},
        {"https://tallyra.se/a?b", "https://tallyra.se/a?B", false},
        {"https://bob:*@tallyra.se/**", "https://bob:pw@tallyra.se/", true},
        {"https://bob:*@tallyra.se/**", "https://bob@tallyra.se/", true},
        {"https://bob:*@tallyra.se/**", "https://alice:pw@tallyra.se/", false},
        {"https://bob:*@tallyra.se/**", "https://tallyra.se/", false},
        {"*://tallyra.se/**", "http://tallyra.se/", true},
        {"*://tallyra.se/**", "https://tallyra.se/", true},
        {"*://tallyra.se/**", "http://tallyra.se:8080/", false},
        {"https://tallyra.se:8443/**", "https://tallyra.se:8443/", true},
        {"https://tallyra.se:8443/**", "https://tallyra.se/", false},
        {"https://*/**", "https://anything.example/", true},
        {"https://*/**", "https://anything.example:8443/", false},
        {"https://*:*/**", "https://anything.example:8443/", true},
        {"https://*.tallyra.se/**", "https://tallyra.se/", false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(compiled(row.pattern).matches(row.url), row.matches)
            << row.pattern << " against " << row.url;
    }
}

TEST(UrlParts, ReadsTheUrlAsItWillBeFetched) {
    auto parts = context::parse_url("HTTPS://User:Pw@App.Tallyra.SE:443/A/../b?x=1#F");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->values,
              (Parts{"https", "User", "Pw", "app.tallyra.se", "", "/b", "x=1", "F"}));

    parts = context::parse_url("http://0x7f.1:8080");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->values, (Parts{"http", "", "", "127.0.0.1", "8080", "/", "", ""}));
}

TEST(UrlParts, RefusesTextThatIsNotOneUrl) {
    using namespace std::string_literals;
    const std::string cases[] = {
        ""s,
        "tallyra.se"s,
        "foo://tallyra.se/"s,
        " https://tallyra.se/"s,
        "https://tall\tyra.se/"s,
        "https://tallyra.se\0.evil.com/"s, // a NUL would cut the URL short
        "https://tallyra.se/\0"s,
        "https://evil.com\\@tallyra.se/"s, // host evil.com to the URL standard, tallyra.se to curl
        "https://a@b@tallyra.se/"s,
    };
    for (const auto& url : cases) {
        EXPECT_FALSE(context::parse_url(url)) << url;
    }
}

} // namespace
