#pragma once

#include "platform/shell.hpp"

namespace tallyra {

inline constexpr std::uint8_t shortcut_modifiers =
    platform::modifier_super | platform::modifier_alt;

inline constexpr platform::Shortcut START_SHORTCUT{shortcut_modifiers, 'S'};
inline constexpr platform::Shortcut PAUSE_SHORTCUT{shortcut_modifiers, 'P'};
inline constexpr platform::Shortcut STOP_SHORTCUT{shortcut_modifiers, 'X'};

} // namespace tallyra
