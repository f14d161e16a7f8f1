#pragma once
// Redirects as a browser's fetch follows them, and URLs as libcurl reads them.

#include "platform/facilities/http_types.hpp"
#include "platform/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The URL as libcurl will use it, or nothing when libcurl cannot read it.
std::optional<std::string> normalize_url(std::string_view url);

// `location` (absolute or relative) read against `base`.
Result<std::string> resolve_location(const std::string& base, const std::string& location);

// Turns `request` into the request for the next hop: 301/302 after a POST and
// 303 after anything but GET and HEAD become a GET without body; the
// Authorization header stays behind when the origin changes.
void redirect_request(HttpRequest& request, long status, std::string next_url);

} // namespace platform
