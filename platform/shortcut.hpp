#pragma once
// System-wide key chords. A shortcut is its modifier set and its key.

#include <cstdint>
#include <functional>

namespace platform {

class App;

enum Modifier : std::uint8_t {
    modifier_none = 0,
    modifier_super = 1 << 0, // the logo key
    modifier_alt = 1 << 1,
    modifier_control = 1 << 2,
    modifier_shift = 1 << 3,
};

struct Shortcut {
    std::uint8_t modifiers = modifier_none;
    char key = 0; // an upper-case letter A-Z
    bool operator==(const Shortcut&) const = default;
};

enum class ShortcutState { pressed, released };

using ShortcutHandler = std::function<void(App&, const Shortcut&, ShortcutState)>;

} // namespace platform
