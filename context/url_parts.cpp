#include "context/url_parts.hpp"

#include <charconv>
#include <curl/curl.h>
#include <memory>

namespace context {

namespace {

struct CurlUrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// A part the URL does not have (no user, no query, ...) reads as empty; a
// part without an `absent` code is one every URL has.
std::optional<std::string> get_part(CURLU* handle, CURLUPart part,
                                    std::optional<CURLUcode> absent = std::nullopt) {
    char* raw = nullptr;
    const CURLUcode code = curl_url_get(handle, part, &raw, 0);
    std::unique_ptr<char, CurlTextDeleter> text(raw);
    if (code == absent) {
        return std::string();
    }
    if (code != CURLUE_OK || !text) {
        return std::nullopt;
    }
    return std::string(text.get());
}

// The default ports of the URL standard's special schemes; curl knows more
// defaults (ldap, smtp, ...) that the standard leaves as given.
std::optional<unsigned> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "ftp") {
        return 21;
    }
    return std::nullopt;
}

void lower_ascii(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

} // namespace

std::optional<UrlParts> parse_url(std::string_view url) {
    // curl reads a C string: a NUL would cut the URL short of what was asked.
    if (url.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    CurlUrl handle(curl_url());
    if (!handle) {
        return std::nullopt;
    }
    // No flags: a URL without a scheme, with a scheme curl does not fetch, or
    // with spaces is not a URL here.
    const std::string text(url);
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }

    auto scheme = get_part(handle.get(), CURLUPART_SCHEME, CURLUE_NO_SCHEME);
    auto user = get_part(handle.get(), CURLUPART_USER, CURLUE_NO_USER);
    auto password = get_part(handle.get(), CURLUPART_PASSWORD, CURLUE_NO_PASSWORD);
    auto host = get_part(handle.get(), CURLUPART_HOST, CURLUE_NO_HOST);
    auto port = get_part(handle.get(), CURLUPART_PORT, CURLUE_NO_PORT);
    auto path = get_part(handle.get(), CURLUPART_PATH);
    auto query = get_part(handle.get(), CURLUPART_QUERY, CURLUE_NO_QUERY);
    auto fragment = get_part(handle.get(), CURLUPART_FRAGMENT, CURLUE_NO_FRAGMENT);
    if (!scheme || !user || !password || !host || !port || !path || !query || !fragment ||
        scheme->empty() || host->empty()) {
        return std::nullopt;
    }
    // The URL standard ends the authority at a backslash ("https://a.example\@b.example/"
    // has the host a.example); curl reads it as user name and connects to b.example.
    // Such a URL has no single reading, so it is no URL here.
    if (user->find('\\') != std::string::npos || password->find('\\') != std::string::npos) {
        return std::nullopt;
    }

    UrlParts parts;
    lower_ascii(*scheme);
    lower_ascii(*host);
    if (!port->empty()) {
        unsigned number = 0;
        const char* end = port->data() + port->size();
        if (std::from_chars(port->data(), end, number).ptr != end) {
            return std::nullopt;
        }
        *port = default_port(*scheme) == number ? std::string() : std::to_string(number);
    }
    parts[UrlPart::protocol] = std::move(*scheme);
    parts[UrlPart::username] = std::move(*user);
    parts[UrlPart::password] = std::move(*password);
    parts[UrlPart::hostname] = std::move(*host);
    parts[UrlPart::port] = std::move(*port);
    parts[UrlPart::pathname] = std::move(*path);
    parts[UrlPart::search] = std::move(*query);
    parts[UrlPart::hash] = std::move(*fragment);
    return parts;
}

} // namespace context
