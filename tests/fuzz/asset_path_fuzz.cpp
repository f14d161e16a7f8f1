// Feeds arbitrary bytes to the app:// handler as the raw request path.

#include "context/asset_path.hpp"
#include "context/embedded_assets.hpp"

#include <cstddef>
#include <cstdint>
#include <glib.h>
#include <string>
#include <string_view>

namespace {

// GLib refuses NUL bytes as UTF-8, but a request may carry them (%00).
bool is_utf8(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (!g_utf8_validate(text.data() + start, static_cast<gssize>(end - start), nullptr)) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const context::EmbeddedAssets assets;
    const std::string_view raw(reinterpret_cast<const char*>(data), size);

    // Whatever arrives, the name searched for is valid UTF-8 and never empty.
    const std::string path = context::asset_request_path(raw);
    if (path.empty() || !is_utf8(path)) {
        __builtin_trap();
    }

    // The page is the last fallback, so every request is answered with a
    // stored file in full.
    const auto served = assets.serve(raw);
    if (!served || served->bytes.empty()) {
        __builtin_trap();
    }
    return 0;
}
