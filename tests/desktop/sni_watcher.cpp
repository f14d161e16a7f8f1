// A stand-in for the notification area's StatusNotifierWatcher: owns its bus
// name for SECONDS and writes one line "registered SERVICE" for every item
// that registers.
//   desktop_sni_watcher SECONDS
#include "platform/glib_ptr.hpp"

#include <cstdio>
#include <cstdlib>
#include <gio/gio.h>

namespace {

constexpr const char* watcher_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  </interface>
</node>)xml";

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    std::printf("registered %s\n", service);
    std::fflush(stdout);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void on_bus(GDBusConnection* connection, const gchar*, gpointer info) {
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection, "/StatusNotifierWatcher",
                                      static_cast<GDBusNodeInfo*>(info)->interfaces[0], &vtable,
                                      nullptr, nullptr, nullptr);
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
    std::printf("watching\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SECONDS\n", argv[0]);
        return 2;
    }
    const platform::GLibPtr<GDBusNodeInfo, g_dbus_node_info_unref> info(
        g_dbus_node_info_new_for_xml(watcher_xml, nullptr));
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                   on_bus, on_name, nullptr, info.get(), nullptr);
    const platform::GLibPtr<GMainLoop, g_main_loop_unref> loop(g_main_loop_new(nullptr, FALSE));
    g_timeout_add_seconds(
        static_cast<guint>(std::atoi(argv[1])),
        [](gpointer running) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(running));
            return G_SOURCE_REMOVE;
        },
        loop.get());
    g_main_loop_run(loop.get());
    return 0;
}
