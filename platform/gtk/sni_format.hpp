#pragma once
// What the StatusNotifierItem and dbusmenu protocols carry, made from the
// shell's own models. Kept free of GLib so that it can be tested alone.

#include "platform/window.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gtk {

// An item pixmap is ARGB32 in network byte order: the bytes A, R, G, B for
// each pixel. An icon whose pixels do not fill its size gives no pixmap.
inline std::vector<std::uint8_t> argb32_from_rgba(const Icon& icon) {
    const std::size_t pixels = std::size_t{icon.width} * icon.height;
    if (pixels == 0 || icon.rgba.size() < pixels * 4) {
        return {};
    }
    std::vector<std::uint8_t> argb(pixels * 4);
    for (std::size_t i = 0; i < pixels * 4; i += 4) {
        argb[i] = icon.rgba[i + 3];
        argb[i + 1] = icon.rgba[i];
        argb[i + 2] = icon.rgba[i + 1];
        argb[i + 3] = icon.rgba[i + 2];
    }
    return argb;
}

// Menu hosts read a single "_" as the mark of an access key and drop it;
// our texts have no access keys, so every underscore is doubled to stay.
inline std::string dbusmenu_label(std::string_view text) {
    std::string label;
    label.reserve(text.size());
    for (char c : text) {
        label += c;
        if (c == '_') {
            label += '_';
        }
    }
    return label;
}

} // namespace platform::gtk
