#pragma once
// One HTTP exchange on the curl loop: the request, then every redirect, which
// is followed here rather than by libcurl so that each hop's URL is judged
// before it is connected to.

#include "platform/facilities/cookie_jar.hpp"
#include "platform/facilities/curl_loop.hpp"
#include "platform/facilities/http_body.hpp"
#include "platform/facilities/http_types.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct TransferSettings {
    std::string ca_file;                 // empty: the system's trust store
    std::vector<std::string> resolve;    // CURLOPT_RESOLVE entries
    std::vector<std::string> connect_to; // CURLOPT_CONNECT_TO entries
    int max_redirects = 10;
    // Name lookup, TCP and TLS handshakes of one hop together.
    std::chrono::milliseconds connect_timeout{30000};
    // Nothing sent or received for this long fails the exchange; a body
    // that waits for its reader does not count as stalled.
    std::chrono::milliseconds idle_timeout{60000};
    // TCP keepalive probes on an idle connection: after this many seconds,
    // then every `keepalive_interval` seconds.
    long keepalive_idle = 30;
    long keepalive_interval = 10;
};

struct TransferHooks {
    // Judges a redirect's target before any connection to it.
    std::function<bool(std::string_view url)> url_allowed;
    // The final response's head has arrived; answers where its body goes, or
    // nothing to stop the exchange as cancelled.
    std::function<std::shared_ptr<HttpBody>(HttpResponseHead)> on_head;
    // The exchange is over, once: a failure before `on_head` ran is the
    // request's failure, one after it the body's. Failures carry libcurl's
    // text, the scope refusal of a redirect, the stall text, or
    // `request_cancelled` after stop().
    std::function<void(Result<void>)> on_end;
};

// Every call but the constructor belongs to the loop's thread.
class HttpTransfer final : public CurlLoop::Client {
public:
    HttpTransfer(HttpRequest request, const TransferSettings& settings, CookieJar& jar,
                 CurlLoop& loop, TransferHooks hooks);
    ~HttpTransfer() override;
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    void start();
    // The body's reader made room for more.
    void resume();
    // Ends the exchange now as cancelled; nothing once it is over.
    void stop();

    void finished(CURLcode code) override;
    std::optional<CurlLoop::Clock::time_point> deadline() const override;
    void expired() override;

    // One request and its response; libcurl's callbacks fill it.
    struct Hop;

private:
    friend struct Hop;

    void start_hop();
    void end(Result<void> outcome);
    void moved() { m_last_progress = CurlLoop::Clock::now(); }

    HttpRequest m_request;
    const TransferSettings& m_settings;
    CookieJar& m_jar;
    CurlLoop& m_loop;
    TransferHooks m_hooks;
    std::unique_ptr<Hop> m_hop;
    int m_redirects = 0;
    bool m_over = false;
    bool m_paused = false; // the body waits for its reader
    // Given up on from within libcurl's callbacks, which may not take the
    // handle out: what still arrives is dropped until the loop does, at once
    // (see deadline()), and closes the connection. Aborting the callback
    // instead would leave an HTTP/2 connection for the next request.
    bool m_abandoned = false;
    CurlLoop::Clock::time_point m_last_progress;
};

} // namespace platform
