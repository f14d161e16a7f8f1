#include "platform/gtk/session_bus.hpp"

#include "platform/gtk/signals.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

namespace platform::gtk {

namespace {

GDBusConnection* held_bus = nullptr;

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
    held_bus = bus;
}

void flush_session_bus() {
    if (!held_bus || g_dbus_connection_is_closed(held_bus)) {
        return;
    }
    // A bus daemon that reads nothing must not keep the program from ending.
    // The process ends right after, so neither the cancellable nor the
    // thread that cancels it needs to be let go of.
    GCancellable* give_up = g_cancellable_new();
    std::thread([give_up] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        g_cancellable_cancel(give_up);
    }).detach();
    g_dbus_connection_flush_sync(held_bus, give_up, nullptr);
}

} // namespace platform::gtk
