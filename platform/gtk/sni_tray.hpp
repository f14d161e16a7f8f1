#pragma once
// The tray icon as our own StatusNotifierItem on the session bus, its menu
// served by dbusmenu. Notification areas (the StatusNotifierWatcher and its
// hosts) find it by its bus name.

#include "platform/backend.hpp"

namespace platform::gtk {

// Never fails: without a session bus the program still runs, and the tray
// says so once on standard error and only keeps its state.
Result<std::unique_ptr<TrayBackend>> create_sni_tray(App& app, const TraySettings& settings);

} // namespace platform::gtk
