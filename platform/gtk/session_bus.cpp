#include "platform/gtk/session_bus.hpp"

#include "platform/gtk/signals.hpp"

#include <cstdio>

namespace platform::gtk {

namespace {

void on_closed(GDBusConnection*, gboolean, GError* error, gpointer) {
    std::fprintf(stderr,
                 "the session bus went away (%s); running on without the tray icon, the "
                 "desktop portal's shortcuts and the single-instance check\n",
                 error ? error->message : "closed");
    std::fflush(stderr);
}

} // namespace

void outlive_session_bus() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) {
        return;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    connect(bus, signals::connection_closed, on_closed, nullptr);
    // The reference is never given back: a shared connection that nobody
    // holds would be made anew, exiting on close again.
}

} // namespace platform::gtk
