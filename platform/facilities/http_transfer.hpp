#pragma once
// One HTTP exchange on libcurl, run on the calling (worker) thread: the
// request, then every redirect, which is followed here rather than by
// libcurl so that each hop's URL is judged before it is connected to.

#include "platform/facilities/cookie_jar.hpp"
#include "platform/facilities/http_body.hpp"
#include "platform/facilities/http_types.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct TransferSettings {
    std::string ca_file;                 // empty: the system's trust store
    std::vector<std::string> resolve;    // CURLOPT_RESOLVE entries
    std::vector<std::string> connect_to; // CURLOPT_CONNECT_TO entries
    int max_redirects = 10;
};

struct TransferHooks {
    // Judges a redirect's target before any connection to it.
    std::function<bool(std::string_view url)> url_allowed;
    // The final response's head has arrived; answers where its body goes.
    std::function<std::shared_ptr<HttpBody>(HttpResponseHead)> on_head;
};

// The outcome of the whole exchange: a failure before `on_head` ran is the
// request's failure, one after it the body's. Failures carry libcurl's text,
// the scope refusal of a redirect, or `request_cancelled` once `abort` is set.
Result<void> run_transfer(HttpRequest request, const TransferSettings& settings, CookieJar& jar,
                          const std::atomic<bool>& abort, const TransferHooks& hooks);

} // namespace platform
