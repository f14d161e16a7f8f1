#pragma once
// The "http" facility: the page's requests to the service, made natively with
// libcurl so that they are judged by the access rules' URL scope and share one
// cookie jar that outlives the run.
//
//   fetch {clientConfig}      judges the URL, keeps the request, answers its rid
//   fetch_send {rid}          answers the response head once it arrived
//   fetch_read_body {rid}     answers the next piece of the body {data, done}
//   fetch_cancel {rid}        stops a request (and its body)
//   fetch_cancel_body {rid}   stops a body
//
// Every transfer runs on one curl loop thread, so that no number of stalled
// servers or unread bodies holds up another request; answers go out through
// the main loop.

#include "platform/facilities/cookie_jar.hpp"
#include "platform/facilities/curl_loop.hpp"
#include "platform/facilities/http_transfer.hpp"
#include "platform/facility.hpp"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Backend;

struct HttpOptions {
    std::string ca_file;                 // empty: the system's trust store
    std::vector<std::string> resolve;    // CURLOPT_RESOLVE entries, "host:port:address"
    std::vector<std::string> connect_to; // CURLOPT_CONNECT_TO entries, "host:port:host:port"
    // Empty: ".cookies" in the application's local data folder.
    std::optional<std::filesystem::path> cookie_file;
    // See TransferSettings.
    std::chrono::milliseconds connect_timeout = TransferSettings{}.connect_timeout;
    std::chrono::milliseconds idle_timeout = TransferSettings{}.idle_timeout;
};

class HttpFacility final : public Facility {
public:
    explicit HttpFacility(HttpOptions options = {});
    // Stops every transfer; requests still open are answered with a failure.
    ~HttpFacility() override;

    std::string_view name() const override { return "http"; }
    void attach(App& app) override;
    bool handle(std::string_view command, Invocation& invocation) override;
    // Cancels every request and body of that page.
    void page_gone(std::string_view label) override;
    // Writes the cookies that are not saved yet.
    void before_exit() override;

    // Requests and bodies that the page can still act on.
    std::size_t open_resources() const;

private:
    struct Exchange;
    struct Resources;

    void fetch(Invocation& invocation);
    void send(Invocation& invocation);
    void read_body(Invocation& invocation);
    void cancel(Invocation& invocation);
    void cancel_body(Invocation& invocation);
    TransferHooks hooks_for(const std::shared_ptr<Exchange>& exchange);
    std::shared_ptr<HttpBody> make_body(const Exchange& exchange, HttpBody::Kind kind,
                                        std::uint64_t body_rid);
    // Runs `action` on the exchange's transfer, on the loop's thread, if it still runs.
    void on_transfer(std::uint64_t rid, void (HttpTransfer::*action)());
    bool in_scope(const CommandScope* scope, std::string_view url) const;
    void post_answer(std::shared_ptr<Invocation> invocation, Result<nlohmann::json> result);

    HttpOptions m_options;
    TransferSettings m_settings;
    App* m_app = nullptr;
    Backend* m_backend = nullptr;
    std::unique_ptr<CookieJar> m_jar;
    std::shared_ptr<Resources> m_resources;
    std::unique_ptr<CurlLoop> m_loop;
    // The transfers under way by request id; the loop's thread alone touches it.
    std::map<std::uint64_t, std::shared_ptr<HttpTransfer>> m_running;
};

} // namespace platform
