#pragma once
// Menus as data: the shell builds a model of ids, texts and kinds and hands it
// to the backend, which only renders it. Choices come back as item ids.

#include <functional>
#include <string>
#include <vector>

namespace platform {

class App;

// Items whose action the backend carries out itself.
enum class PredefinedKind { separator, undo, redo, cut, copy, paste, select_all, quit };

struct MenuItem {
    enum class Kind { normal, predefined, submenu };

    Kind kind = Kind::normal;
    std::string id; // normal items only
    std::string text;
    bool enabled = true;
    PredefinedKind predefined = PredefinedKind::separator;
    std::vector<MenuItem> children; // submenus only

    bool is_separator() const {
        return kind == Kind::predefined && predefined == PredefinedKind::separator;
    }
    bool operator==(const MenuItem&) const = default;
};

struct Menu {
    std::vector<MenuItem> items;
    bool operator==(const Menu&) const = default;
};

struct MenuEvent {
    std::string id;
};

using MenuListener = std::function<void(App&, const MenuEvent&)>;

} // namespace platform
