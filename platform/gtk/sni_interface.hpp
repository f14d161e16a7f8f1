#pragma once
// The D-Bus interface of a StatusNotifierItem.

#include <gio/gio.h>

namespace platform::gtk {

// Parsed once; lives as long as the process.
GDBusInterfaceInfo* sni_item_interface_info();

} // namespace platform::gtk
