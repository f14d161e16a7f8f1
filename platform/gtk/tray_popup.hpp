#pragma once
// The tray menu as a GTK popup, for hosts that ask the item to show its menu
// itself instead of reading the dbusmenu.

#include "platform/shell.hpp"

#include <memory>

namespace platform::gtk {

// Shows the menu at the screen point (x, y); releasing the handle destroys it.
std::shared_ptr<void> pop_up_tray_menu(App& app, const Menu& menu, int x, int y);

} // namespace platform::gtk
