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

// One request/response of the exchange, filled by libcurl's callbacks.
struct Hop {
    Hop(CookieJar& jar, const std::atomic<bool>& abort, const TransferHooks& hooks, std::string url)
        : jar(jar), abort(abort), hooks(hooks), url(std::move(url)) {}

    CookieJar& jar;
    const std::atomic<bool>& abort;
    const TransferHooks& hooks;
    std::string url;

    long status = 0;
    std::string reason;
    HttpHeaders headers;
    bool sets_cookie = false;
    std::string location;

    bool redirect = false; // stopped at a redirect's head
    std::shared_ptr<HttpBody> body;
    char errors[CURL_ERROR_SIZE] = "";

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
        if (body || redirect) {
            return true; // trailers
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
        // libcurl has taken this response's cookies into the jar by now.
        if (sets_cookie) {
            if (auto saved = jar.save(); !saved) {
                std::fprintf(stderr, "Could not save the cookies: %s\n",
                             saved.error().message.c_str());
            }
        }
        if (is_redirect(status) && !location.empty()) {
            redirect = true;
            return false;
        }
        body = hooks.on_head(HttpResponseHead{status, reason, url, headers});
        return body != nullptr;
    }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    const std::size_t length = size * count;
    try {
        return static_cast<Hop*>(user)->header_line(std::string_view(data, length)) ? length : 0;
    } catch (...) {
        return 0;
    }
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    const std::size_t length = size * count;
    auto* hop = static_cast<Hop*>(user);
    try {
        return hop->body && hop->body->write(std::string_view(data, length)) ? length : 0;
    } catch (...) {
        return 0;
    }
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    return static_cast<Hop*>(user)->abort.load() ? 1 : 0;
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

struct HopLists {
    curl::SlistPtr headers;
    curl::SlistPtr resolve;
    curl::SlistPtr connect_to;
};

void configure(CURL* handle, Hop& hop, const HttpRequest& request, const TransferSettings& settings,
               HopLists& lists) {
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SHARE, hop.jar.share());
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, ""); // the engine on, the jar already loaded
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, hop.errors);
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
    lists.resolve = make_list(settings.resolve);
    lists.connect_to = make_list(settings.connect_to);
    lists.headers = make_list(header_lines(request.headers));
    curl_easy_setopt(handle, CURLOPT_RESOLVE, lists.resolve.get());
    curl_easy_setopt(handle, CURLOPT_CONNECT_TO, lists.connect_to.get());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, lists.headers.get());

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

Result<void> run_transfer(HttpRequest request, const TransferSettings& settings, CookieJar& jar,
                          const std::atomic<bool>& abort, const TransferHooks& hooks) {
    curl::ensure_global_init();
    for (int redirects = 0;; ++redirects) {
        if (abort.load()) {
            return make_error(std::string(request_cancelled));
        }
        Hop hop(jar, abort, hooks, request.url);
        HopLists lists;
        // A handle of its own for each hop, made last so that it goes first:
        // it points at the hop and the lists. (A reused handle would carry
        // the last hop's state into the next; the share keeps TLS sessions.)
        curl::EasyPtr handle(curl_easy_init());
        if (!handle) {
            return make_error(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
        }
        configure(handle.get(), hop, request, settings, lists);
        const CURLcode code = curl_easy_perform(handle.get());
        if (abort.load()) {
            return make_error(std::string(request_cancelled));
        }
        if (!hop.redirect) {
            if (code == CURLE_OK) {
                return ok();
            }
            return make_error(hop.errors[0] ? hop.errors : curl_easy_strerror(code));
        }
        if (redirects >= settings.max_redirects) {
            return make_error(curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS));
        }
        auto next = resolve_location(request.url, hop.location);
        if (!next) {
            return next.error();
        }
        if (!hooks.url_allowed(*next)) {
            return make_error(url_refusal(*next));
        }
        redirect_request(request, hop.status, std::move(next).value());
    }
}

} // namespace platform
