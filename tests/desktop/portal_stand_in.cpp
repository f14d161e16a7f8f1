// A stand-in for the desktop portal's global shortcuts on the session bus.
//   desktop_portal_stand_in MODE SECONDS
// MODE bind: binds what it is asked and lists it in the answer; bind-none:
// answers success but lists nothing bound; bind-first: lists only the first
// shortcut asked for; refuse: the user refuses the binding; bare: a portal
// without the GlobalShortcuts interface. It owns the portal's
// name for SECONDS and writes "ready" once it has it, "CreateSession" for each
// session, and "bound ID<tab>TRIGGER<tab>DESCRIPTION" for each shortcut it is
// asked to bind. Lines on standard input "activate ID" and "deactivate ID"
// send Activated and Deactivated for the last session.
#include "platform/glib_ptr.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gio/gio.h>
#include <string>

namespace {

using platform::GCharPtr;
using platform::GLibPtr;
using platform::GVariantIterPtr;
using platform::GVariantPtr;

constexpr const char* portal_xml = R"xml(<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

constexpr const char* portal_path = "/org/freedesktop/portal/desktop";

struct Portal {
    std::string mode;
    GDBusConnection* connection = nullptr;
    std::string session;
};

std::string escaped_sender(const char* sender) {
    std::string escaped = sender + 1;
    for (auto& c : escaped) {
        if (c == '.') {
            c = '_';
        }
    }
    return escaped;
}

std::string option(GVariant* options, const char* key) {
    const char* value = nullptr;
    return g_variant_lookup(options, key, "&s", &value) ? value : "";
}

void answer(Portal& portal, GDBusMethodInvocation* invocation, const std::string& request,
            guint32 response, GVariant* results) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    g_dbus_connection_emit_signal(portal.connection,
                                  g_dbus_method_invocation_get_sender(invocation), request.c_str(),
                                  "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", response, results), nullptr);
}

void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& portal = *static_cast<Portal*>(data);
    const std::string caller = escaped_sender(sender);
    GVariantDict results;
    g_variant_dict_init(&results, nullptr);
    if (std::strcmp(method, "CreateSession") == 0) {
        const GVariantPtr options(g_variant_get_child_value(parameters, 0));
        portal.session = std::string(portal_path) + "/session/" + caller + "/" +
                         option(options.get(), "session_handle_token");
        const std::string request = std::string(portal_path) + "/request/" + caller + "/" +
                                    option(options.get(), "handle_token");
        std::printf("CreateSession\n");
        g_variant_dict_insert(&results, "session_handle", "s", portal.session.c_str());
        answer(portal, invocation, request, 0, g_variant_dict_end(&results));
    } else {
        const gchar* session = nullptr;
        GVariantIter* raw_shortcuts = nullptr;
        GVariant* raw_options = nullptr;
        g_variant_get(parameters, "(&oa(sa{sv})&s@a{sv})", &session, &raw_shortcuts, nullptr,
                      &raw_options);
        const GVariantIterPtr shortcuts(raw_shortcuts);
        const GVariantPtr options(raw_options);
        const gchar* id = nullptr;
        GVariant* raw_properties = nullptr;
        GVariantBuilder bound;
        g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa{sv})"));
        std::size_t asked = 0;
        while (g_variant_iter_next(shortcuts.get(), "(&s@a{sv})", &id, &raw_properties)) {
            const GVariantPtr properties(raw_properties);
            const std::string trigger = option(properties.get(), "preferred_trigger");
            std::printf("bound %s\t%s\t%s\n", id, trigger.c_str(),
                        option(properties.get(), "description").c_str());
            if (portal.mode == "bind" || (portal.mode == "bind-first" && asked == 0)) {
                GVariantDict listed;
                g_variant_dict_init(&listed, nullptr);
                g_variant_dict_insert(&listed, "description", "s",
                                      option(properties.get(), "description").c_str());
                g_variant_dict_insert(&listed, "trigger_description", "s", trigger.c_str());
                g_variant_builder_add(&bound, "(s@a{sv})", id, g_variant_dict_end(&listed));
            }
            ++asked;
        }
        const std::string request = std::string(portal_path) + "/request/" + caller + "/" +
                                    option(options.get(), "handle_token");
        g_variant_dict_insert_value(&results, "shortcuts", g_variant_builder_end(&bound));
        answer(portal, invocation, request, portal.mode == "refuse" ? 1 : 0,
               g_variant_dict_end(&results));
    }
    std::fflush(stdout);
}

GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GError**, gpointer) {
    return g_variant_new_uint32(1);
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer data) {
    auto& portal = *static_cast<Portal*>(data);
    gchar* raw_line = nullptr;
    const GIOStatus status = g_io_channel_read_line(channel, &raw_line, nullptr, nullptr, nullptr);
    const GCharPtr owned_line(raw_line);
    if (status != G_IO_STATUS_NORMAL) {
        return G_SOURCE_REMOVE;
    }
    const gchar* line = g_strstrip(owned_line.get());
    const char* signal = nullptr;
    const char* id = nullptr;
    if (g_str_has_prefix(line, "activate ")) {
        signal = "Activated";
        id = line + std::strlen("activate ");
    } else if (g_str_has_prefix(line, "deactivate ")) {
        signal = "Deactivated";
        id = line + std::strlen("deactivate ");
    }
    if (signal && !portal.session.empty()) {
        g_dbus_connection_emit_signal(
            portal.connection, nullptr, portal_path, "org.freedesktop.portal.GlobalShortcuts",
            signal,
            g_variant_new("(ost@a{sv})", portal.session.c_str(), id,
                          static_cast<guint64>(g_get_monotonic_time() / 1000),
                          g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
            nullptr);
        g_dbus_connection_flush_sync(portal.connection, nullptr, nullptr);
    }
    return G_SOURCE_CONTINUE;
}

void on_bus(GDBusConnection* connection, const gchar*, gpointer data) {
    auto& portal = *static_cast<Portal*>(data);
    portal.connection = connection;
    if (portal.mode == "bare") {
        return; // the name alone: every call meets an unknown interface
    }
    static const GDBusInterfaceVTable vtable{on_call, on_property, nullptr, {}};
    // The registration holds the interface's description.
    const GLibPtr<GDBusNodeInfo, g_dbus_node_info_unref> info(
        g_dbus_node_info_new_for_xml(portal_xml, nullptr));
    g_dbus_connection_register_object(connection, portal_path, info->interfaces[0], &vtable, data,
                                      nullptr, nullptr);
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
    std::printf("ready\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s bind|bind-none|bind-first|refuse|bare SECONDS\n", argv[0]);
        return 2;
    }
    Portal portal{argv[1]};
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.portal.Desktop",
                   G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name, nullptr, &portal, nullptr);
    // The watch holds the channel.
    const GLibPtr<GIOChannel, g_io_channel_unref> input(g_io_channel_unix_new(0));
    g_io_add_watch(input.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, &portal);
    const GLibPtr<GMainLoop, g_main_loop_unref> loop(g_main_loop_new(nullptr, FALSE));
    g_timeout_add_seconds(
        static_cast<guint>(std::atoi(argv[2])),
        [](gpointer running) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(running));
            return G_SOURCE_REMOVE;
        },
        loop.get());
    g_main_loop_run(loop.get());
    return 0;
}
