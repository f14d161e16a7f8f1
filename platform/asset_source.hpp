#pragma once
// Where the shell gets the page's own files from: the app:// scheme handler
// asks for every request path and answers 404 when nothing is found.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct ServedAsset {
    std::string mime_type; // "text/html", "text/javascript", "text/css", ...
    std::string bytes;     // decoded content
};

class AssetSource {
public:
    virtual ~AssetSource() = default;
    // `request_path` is the raw (still percent-encoded) path of the request URI.
    virtual std::optional<ServedAsset> serve(std::string_view request_path) const = 0;
};

} // namespace platform
