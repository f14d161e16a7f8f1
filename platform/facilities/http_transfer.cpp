#include "platform/facilities/http_transfer.hpp"

#include "platform/access_gate.hpp"
#include "platform/facilities/http_redirect.hpp"

#include <cstdio>
#include <strings.h>

namespace platform {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

curl::SlistPtr make_list(const std::vector<std::string>& entries) {
    curl_slist* list = nullptr;
    for (const auto& entry : entries) {
        list = curl_slist_append(list, entry.c_str());
    }
    return curl::SlistPtr(list);
}

std::vector<std::string> header_lines(const HttpHeaders& headers) {
    std::vector<std::string> lines;
    bool content_type = false;
    bool expect = false;
    for (const auto& [name, value] : headers) {
        content_type = content_type || equals_ignoring_case(name, "content-type");
        expect = expect || equals_ignoring_case(name, "expect");
        // "Name:" would remove the header; "Name;" sends it empty.
        lines.push_back(value.empty() ? name + ";" : name + ": " + value);
    }
    // libcurl's own defaults are not what the page asked for: a form type on
    // every body and a 100-continue wait before large ones.
    if (!content_type) {
        lines.emplace_back("Content-Type:");
    }
    if (!expect) {
        lines.emplace_back("Expect:");
    }
    return lines;
}

} // namespace

// One request/response of the exchange, filled by libcurl's callbacks.
struct HttpTransfer::Hop {
    Hop(HttpTransfer& transfer, std::string url) : transfer(transfer), url(std::move(url)) {}

    HttpTransfer& transfer;
    std::string url;

    long status = 0;
    std::string reason;
    HttpHeaders headers;
    bool sets_cookie = false;
    std::string location;

    bool redirect = false;      // stopped at a redirect's head
    bool ended_at_head = false; // stopped at a final head that has no body
    std::shared_ptr<HttpBody> body;
    curl_off_t uploaded = 0;
    char errors[CURL_ERROR_SIZE] = "";

    curl::SlistPtr header_list;
    curl::SlistPtr resolve_list;
    curl::SlistPtr connect_to_list;
    // Last, so that it goes first: it points at the lists and the hop.
    curl::EasyPtr handle;

    void start_block(std::string_view status_line) {
        // "HTTP/1.1 200 OK", "HTTP/2 204"
        status = 0;
        reason.clear();
        headers.clear();
        sets_cookie = false;
        location.clear();
        auto space = status_line.find(' ');
        if (space == std::string_view::npos) {
            return;
        }
        auto rest = status_line.substr(space + 1);
        std::size_t digits = 0;
        while (digits < 3 && digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
            status = status * 10 + (rest[digits] - '0');
            ++digits;
        }
        reason = trim(rest.substr(digits));
    }

    // False stops the transfer.
    bool header_line(std::string_view line) {
        if (body || redirect || transfer.m_abandoned) {
            return true; // trailers, or what nobody reads
        }
        if (line.starts_with("HTTP/")) {
            start_block(trim(line));
            return true;
        }
        if (trim(line).empty()) {
            return end_block();
        }
        if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
            // An obsolete folded line continues the previous value.
            headers.back().second += ' ';
            headers.back().second += trim(line);
            return true;
        }
        auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            return true;
        }
        std::string name(trim(line.substr(0, colon)));
        std::string value(trim(line.substr(colon + 1)));
        if (equals_ignoring_case(name, "set-cookie")) {
            sets_cookie = true;
        } else if (equals_ignoring_case(name, "location")) {
            location = value;
        }
        headers.emplace_back(std::move(name), std::move(value));
        return true;
    }

    bool end_block() {
        if (status >= 100 && status < 200 && status != 101) {
            return true; // an interim response; the final one follows
        }
        // libcurl has taken this response's cookies into the jar by now. The
        // disk is the saver's: this thread drives every other transfer.
        if (sets_cookie) {
            transfer.m_jar.save_soon();
        }
        if (is_redirect(status) && !location.empty()) {
            redirect = true;
            return false;
        }
        body = transfer.m_hooks.on_head(HttpResponseHead{status, reason, url, headers});
        if (!body) {
            transfer.m_abandoned = true;
            return true;
        }
        // What follows a final 101 is another protocol, read by nobody:
        // libcurl would read it until the server closes.
        if (status == 101) {
            ended_at_head = true;
            return false;
        }
        return true;
    }

    void moved() { transfer.moved(); }

    std::size_t write(std::string_view piece) {
        if (transfer.m_abandoned) {
            return piece.size();
        }
        if (!body) {
            return 0;
        }
        switch (body->write(piece)) {
        case HttpBody::Write::taken:
            transfer.moved();
            return piece.size();
        case HttpBody::Write::full:
            transfer.m_paused = true;
            return CURL_WRITEFUNC_PAUSE;
        case HttpBody::Write::cancelled:
            transfer.m_abandoned = true;
            return piece.size();
        }
        return 0;
    }
};

namespace {

using Hop = HttpTransfer::Hop;

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    const std::size_t length = size * count;
    auto* hop = static_cast<Hop*>(user);
    try {
        hop->moved();
        return hop->header_line(std::string_view(data, length)) ? length : 0;
    } catch (...) {
        return 0;
    }
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    try {
        return static_cast<Hop*>(user)->write(std::string_view(data, size * count));
    } catch (...) {
        return 0;
    }
}

// A request body on its way out is progress too.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) noexcept {
    auto* hop = static_cast<Hop*>(user);
    if (uploaded != hop->uploaded) {
        hop->uploaded = uploaded;
        hop->moved();
    }
    return 0;
}

void configure(Hop& hop, const HttpRequest& request, const TransferSettings& settings,
               CURLSH* share) {
    CURL* handle = hop.handle.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SHARE, share);
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, ""); // the engine on, the jar already loaded
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, hop.errors);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings.connect_timeout.count()));
    // A connection that died silently (a lost network, a sleeping laptop's
    // peer) is found by the probes even while its body waits for the page.
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, settings.keepalive_idle);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, settings.keepalive_interval);
    // Through a proxy from the environment, the proxy's own answer to CONNECT
    // would otherwise reach the header callback as the first response.
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &hop);
    if (!settings.ca_file.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, settings.ca_file.c_str());
    }
    hop.resolve_list = make_list(settings.resolve);
    hop.connect_to_list = make_list(settings.connect_to);
    hop.header_list = make_list(header_lines(request.headers));
    curl_easy_setopt(handle, CURLOPT_RESOLVE, hop.resolve_list.get());
    curl_easy_setopt(handle, CURLOPT_CONNECT_TO, hop.connect_to_list.get());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, hop.header_list.get());

    const auto& method = request.method;
    if (method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (request.body || method == "POST" || method == "PUT") {
        // POST and PUT without a body still say Content-Length: 0.
        static const char empty[] = "";
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body ? request.body->data() : empty);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body ? request.body->size() : 0));
        if (method != "POST") {
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    } else if (method == "GET") {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

} // namespace

HttpTransfer::HttpTransfer(HttpRequest request, const TransferSettings& settings, CookieJar& jar,
                           CurlLoop& loop, TransferHooks hooks)
    : m_request(std::move(request)), m_settings(settings), m_jar(jar), m_loop(loop),
      m_hooks(std::move(hooks)) {}

HttpTransfer::~HttpTransfer() {
    if (m_hop) {
        m_loop.remove(m_hop->handle.get());
    }
}

void HttpTransfer::start() {
    if (!m_over && !m_hop) {
        start_hop();
    }
}

void HttpTransfer::start_hop() {
    // A handle of its own for each hop: a reused one would carry the last
    // hop's state into the next (the share keeps TLS sessions and cookies).
    auto hop = std::make_unique<Hop>(*this, m_request.url);
    hop->handle.reset(curl_easy_init());
    if (!hop->handle) {
        end(make_error(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
        return;
    }
    configure(*hop, m_request, m_settings, m_jar.share());
    m_paused = false;
    moved();
    if (!m_loop.add(hop->handle.get(), *this)) {
        end(make_error(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
        return;
    }
    m_hop = std::move(hop);
}

void HttpTransfer::resume() {
    if (m_over || !m_paused || !m_hop) {
        return;
    }
    m_paused = false;
    moved();
    // May hand the held piece to the body at once, and pause again.
    curl_easy_pause(m_hop->handle.get(), CURLPAUSE_CONT);
}

void HttpTransfer::stop() {
    if (m_over) {
        return;
    }
    if (m_hop) {
        m_loop.remove(m_hop->handle.get());
    }
    end(make_error(std::string(request_cancelled)));
}

std::optional<CurlLoop::Clock::time_point> HttpTransfer::deadline() const {
    if (m_over) {
        return std::nullopt;
    }
    if (m_abandoned) {
        return CurlLoop::Clock::time_point::min();
    }
    if (m_paused) {
        return std::nullopt;
    }
    return m_last_progress + m_settings.idle_timeout;
}

void HttpTransfer::expired() {
    if (m_over) {
        return;
    }
    if (m_abandoned) {
        end(make_error(std::string(request_cancelled)));
        return;
    }
    end(make_error("No data received for " + std::to_string(m_settings.idle_timeout.count()) +
                   " milliseconds"));
}

void HttpTransfer::finished(CURLcode code) {
    if (m_over) {
        return;
    }
    // Out of the loop already; it goes once the next hop is made.
    auto hop = std::move(m_hop);
    if (m_abandoned) {
        end(make_error(std::string(request_cancelled)));
        return;
    }
    if (hop->ended_at_head) {
        end(ok());
        return;
    }
    if (!hop->redirect) {
        end(code == CURLE_OK ? ok()
                             : make_error(hop->errors[0] ? hop->errors : curl_easy_strerror(code)));
        return;
    }
    if (m_redirects >= m_settings.max_redirects) {
        end(make_error(curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS)));
        return;
    }
    ++m_redirects;
    auto next = resolve_location(m_request.url, hop->location);
    if (!next) {
        end(next.error());
        return;
    }
    if (!m_hooks.url_allowed(*next)) {
        end(make_error(url_refusal(*next)));
        return;
    }
    redirect_request(m_request, hop->status, std::move(next).value());
    start_hop();
}

void HttpTransfer::end(Result<void> outcome) {
    m_over = true;
    m_hop.reset();
    // The hooks hold the exchange; they go with the end, and the last one
    // lives until it has returned.
    auto on_end = std::move(m_hooks.on_end);
    m_hooks = {};
    if (on_end) {
        on_end(std::move(outcome));
    }
}

} // namespace platform
