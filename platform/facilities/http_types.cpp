#include "platform/facilities/http_types.hpp"

#include "platform/args.hpp"
#include "platform/facilities/base64.hpp"

#include <algorithm>

namespace platform {

namespace {

using json_reader::invalid_type;
using json_reader::invalid_value;
using json_reader::missing_field;

bool is_token(std::string_view text) {
    constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               extra.find(c) != std::string_view::npos;
    });
}

bool is_header_value(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

Result<HttpHeaders> read_headers(const nlohmann::json& value) {
    HttpHeaders headers;
    if (value.is_null()) {
        return headers;
    }
    if (!value.is_array()) {
        return make_error(invalid_type(value, "a sequence"));
    }
    for (const auto& pair : value) {
        if (!pair.is_array()) {
            return make_error(invalid_type(pair, "a tuple of size 2"));
        }
        if (pair.size() != 2) {
            return make_error(json_reader::invalid_length(pair.size(), "a tuple of size 2"));
        }
        auto name = json_reader::read_string(pair[0]);
        auto text = json_reader::read_string(pair[1]);
        if (!name || !text) {
            return (!name ? name : text).error();
        }
        if (!is_token(*name)) {
            return make_error(invalid_value(pair[0], "a header name"));
        }
        if (!is_header_value(*text)) {
            return make_error(invalid_value(pair[1], "a header value"));
        }
        headers.emplace_back(std::move(name).value(), std::move(text).value());
    }
    return headers;
}

Result<HttpRequest> read_config(const nlohmann::json& value) {
    if (!value.is_object()) {
        return make_error(invalid_type(value, "struct ClientConfig"));
    }
    HttpRequest request;
    for (const char* field : {"method", "url"}) {
        auto found = value.find(field);
        if (found == value.end()) {
            return make_error(missing_field(field));
        }
        auto text = json_reader::read_string(*found);
        if (!text) {
            return text.error();
        }
        (std::string_view(field) == "method" ? request.method : request.url) = *text;
    }
    if (!is_token(request.method)) {
        return make_error(invalid_value(value["method"], "an HTTP method"));
    }
    if (auto found = value.find("headers"); found != value.end()) {
        auto headers = read_headers(*found);
        if (!headers) {
            return headers.error();
        }
        request.headers = std::move(headers).value();
    }
    if (auto found = value.find("data"); found != value.end() && !found->is_null()) {
        auto text = json_reader::read_string(*found);
        if (!text) {
            return text.error();
        }
        auto bytes = base64::decode(*text);
        if (!bytes) {
            return bytes.error();
        }
        request.body = std::move(bytes).value();
    }
    return request;
}

// A head's bytes as a browser's fetch hands them to its page: each byte one
// character (a ByteString), so any head the server sent fits into JSON and
// into the page's Headers, whatever its encoding.
std::string byte_string(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (unsigned char byte : bytes) {
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            text += static_cast<char>(0xc0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3f));
        }
    }
    return text;
}

} // namespace

bool has_no_body(long status) {
    return status == 101 || status == 103 || status == 204 || status == 205 || status == 304;
}

Result<HttpRequest> read_client_config(const Invocation& invocation) {
    return read_arg(invocation, "clientConfig", read_config);
}

nlohmann::json head_to_json(const HttpResponseHead& head, std::uint64_t body_rid) {
    auto headers = nlohmann::json::array();
    for (const auto& [name, value] : head.headers) {
        headers.push_back(nlohmann::json::array({byte_string(name), byte_string(value)}));
    }
    return {{"status", head.status},
            {"statusText", byte_string(head.status_text)},
            {"url", head.url},
            {"headers", std::move(headers)},
            {"rid", body_rid}};
}

} // namespace platform
