#pragma once
// What the page's `fetch` describes and what `fetch_send` answers.

#include "platform/invocation.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string url;
    HttpHeaders headers; // in the page's order
    std::optional<std::string> body;
};

struct HttpResponseHead {
    long status = 0;
    std::string status_text;
    std::string url; // after every redirect
    HttpHeaders headers;
};

inline constexpr std::string_view request_cancelled = "Request cancelled";

// Statuses whose responses carry no body, whatever the server sends.
bool has_no_body(long status);

// Reads `clientConfig` {method, url, headers: [[name, value]], data: base64 | null}
// with the shell's argument errors. Methods and header names must be HTTP
// tokens and header values free of line breaks: anything else would let a
// value write further header lines.
Result<HttpRequest> read_client_config(const Invocation& invocation);

// {status, statusText, url, headers, rid}; the texts of the head carry its
// bytes one character each.
nlohmann::json head_to_json(const HttpResponseHead& head, std::uint64_t body_rid);

} // namespace platform
