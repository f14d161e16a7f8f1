#include "platform/facilities/http_redirect.hpp"

#include "platform/facilities/curl_handles.hpp"

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace platform {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

curl::UrlPtr parse_url(std::string_view url) {
    curl::UrlPtr parsed(curl_url());
    if (!parsed ||
        curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
        return nullptr;
    }
    return parsed;
}

std::optional<std::string> get_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK) {
        return std::nullopt;
    }
    curl::TextPtr owned(text);
    return std::string(text);
}

std::string origin_of(const std::string& url) {
    auto parsed = parse_url(url);
    if (!parsed) {
        return {};
    }
    auto scheme = get_part(parsed.get(), CURLUPART_SCHEME);
    auto host = get_part(parsed.get(), CURLUPART_HOST);
    auto port = get_part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    std::string origin = scheme.value_or("") + "://" + host.value_or("") + ":" + port.value_or("");
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return origin;
}

void remove_headers(HttpHeaders& headers, std::initializer_list<std::string_view> names) {
    std::erase_if(headers, [&](const auto& header) {
        return std::any_of(names.begin(), names.end(), [&](std::string_view name) {
            return equals_ignoring_case(header.first, name);
        });
    });
}

} // namespace

Result<std::string> resolve_location(const std::string& base, const std::string& location) {
    auto url = parse_url(base);
    if (!url) {
        return make_error("invalid URL: " + base);
    }
    if (auto code = curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0);
        code != CURLUE_OK) {
        return make_error(std::string(curl_url_strerror(code)) + ": " + location);
    }
    auto resolved = get_part(url.get(), CURLUPART_URL);
    if (!resolved) {
        return make_error("invalid redirect URL: " + location);
    }
    return std::move(*resolved);
}

// The request for the next hop, as a browser's fetch makes it.
void redirect_request(HttpRequest& request, long status, std::string next_url) {
    if (((status == 301 || status == 302) && request.method == "POST") ||
        (status == 303 && request.method != "GET" && request.method != "HEAD")) {
        request.method = "GET";
        request.body.reset();
        remove_headers(request.headers, {"content-encoding", "content-language", "content-location",
                                         "content-type", "content-length"});
    }
    // A bearer token is for the origin it was given to.
    if (origin_of(request.url) != origin_of(next_url)) {
        remove_headers(request.headers, {"authorization"});
    }
    request.url = std::move(next_url);
}

std::optional<std::string> normalize_url(std::string_view url) {
    auto parsed = parse_url(url);
    if (!parsed) {
        return std::nullopt;
    }
    return get_part(parsed.get(), CURLUPART_URL);
}

} // namespace platform
