#include "context/window_icon.hpp"

#include <cstdint>

namespace context {

namespace {

constexpr std::uint8_t pixels[window_icon_size * window_icon_size * 4] = {
#include "context/window_icon_pixels.inc"
};

static_assert(sizeof pixels == 1024, "16 x 16 pixels of 4 bytes");

} // namespace

platform::Icon default_window_icon() {
    return platform::Icon{std::span<const std::uint8_t>(pixels), window_icon_size,
                          window_icon_size};
}

} // namespace context
