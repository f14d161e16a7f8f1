#pragma once
// The default window icon: 16 x 16 RGBA in constant data, also the tray's.

#include "platform/shell.hpp"

namespace context {

inline constexpr unsigned window_icon_size = 16;

platform::Icon default_window_icon();

} // namespace context
