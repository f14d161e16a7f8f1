#pragma once
// Renders a menu model as a dbusmenu item tree, the menu that tray hosts read
// over D-Bus. Choosing a plain item reports its id to the application.

#include "platform/shell.hpp"

#include <libdbusmenu-glib/menuitem.h>
#include <string>
#include <string_view>

namespace platform::gtk {

// A new root item (the caller owns the reference) whose children are the
// menu's items.
DbusmenuMenuitem* build_dbusmenu_root(App& app, const Menu& menu);

// D-Bus strings must be UTF-8; a broken sequence becomes U+FFFD rather than
// failing the whole message.
std::string valid_utf8(std::string_view text);

} // namespace platform::gtk
