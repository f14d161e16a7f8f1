#pragma once
// The tray icon as our own StatusNotifierItem on the session bus, its menu
// served by dbusmenu. Notification areas (the StatusNotifierWatcher and its
// hosts) find it by its bus name.

#include "platform/backend.hpp"

#include <functional>
#include <memory>

namespace platform::gtk {

// Shows the menu at the screen point (x, y) for hosts that ask the item to
// show it itself; the popup closes when the handle is released.
using MenuPopup = std::function<std::shared_ptr<void>(App&, const Menu&, int x, int y)>;

// Never fails: without a session bus the program still runs, and the tray
// says so once on standard error and only keeps its state.
Result<std::unique_ptr<TrayBackend>> create_sni_tray(App& app, const TraySettings& settings,
                                                     MenuPopup popup);

} // namespace platform::gtk
