#pragma once
// The D-Bus interfaces of a StatusNotifierItem and of its menu.

#include <gio/gio.h>

namespace platform::gtk {

// Parsed once; lives as long as the process.
GDBusInterfaceInfo* sni_item_interface_info();
GDBusInterfaceInfo* dbusmenu_interface_info();

} // namespace platform::gtk
