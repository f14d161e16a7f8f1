#pragma once
// The shell judges every facility command ("plugin:<facility>|<command>") and
// the HTTP facility every URL through this gate, before anything runs.

#include "platform/result.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Scope values are JSON objects such as {"url": "https://example.org/**"}.
struct CommandScope {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

struct CommandCaller {
    std::string_view window_label;
    // True when the calling web view shows the application's own page (the
    // app:// origin, or the development URL in a development build).
    bool own_content = false;
};

class AccessGate {
public:
    virtual ~AccessGate() = default;

    // The scope of the matching grant (nullptr when it has none), or the
    // refusal "Command <key> not allowed by ACL".
    virtual Result<const CommandScope*> judge_command(std::string_view key,
                                                      const CommandCaller& caller) const = 0;

    // True when `url` matches an allow entry of `scope` and no deny entry.
    virtual bool url_in_scope(const CommandScope& scope, std::string_view url) const = 0;
};

// The text with which `fetch` refuses a URL outside its scope, before any
// connection is made.
inline std::string url_refusal(std::string_view url) {
    return "url not allowed on the configured scope: " + std::string(url);
}

} // namespace platform
