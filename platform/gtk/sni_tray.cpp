#include "platform/gtk/sni_tray.hpp"

#include "platform/glib_ptr.hpp"
#include "platform/gtk/dbusmenu_server.hpp"
#include "platform/gtk/sni_format.hpp"
#include "platform/gtk/sni_interface.hpp"

#include <cstdio>
#include <gio/gio.h>
#include <unistd.h>

namespace platform::gtk {

namespace {

constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* menu_path = "/MenuBar";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";

// The reason is written once per process, however many trays fail.
void report_unavailable(const std::string& reason) {
    static bool reported = false;
    if (!reported) {
        reported = true;
        std::fprintf(stderr, "tray icon unavailable: %s\n", reason.c_str());
        std::fflush(stderr);
    }
}

std::string take_message(GError* error) {
    GErrorPtr owned(error);
    return owned ? owned->message : "unknown error";
}

GVariant* no_pixmaps() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

class SniTray : public TrayBackend {
public:
    SniTray(App& app, const TraySettings& settings, MenuPopup popup)
        : m_app(app), m_id(settings.id), m_pixmap(argb32_from_rgba(settings.icon)),
          m_icon_width(settings.icon.width), m_icon_height(settings.icon.height),
          m_tooltip(valid_utf8(settings.tooltip)), m_menu(settings.menu),
          m_menu_on_left_click(settings.menu_on_left_click), m_pop_up(std::move(popup)),
          m_menu_server(app) {
        m_menu_server.set_menu(m_menu);
    }

    ~SniTray() override { unexport(); }

    SniTray(const SniTray&) = delete;
    SniTray& operator=(const SniTray&) = delete;

    Result<void> export_on(GDBusConnection* connection);

    Result<void> set_menu(const Menu& menu) override {
        if (menu == m_menu) {
            return ok(); // hosts hear nothing of a sync that changes nothing
        }
        // The popup shows the same menu as the hosts, so both change together.
        m_menu = menu;
        m_menu_server.set_menu(m_menu);
        return ok();
    }

    Result<void> set_tooltip(const std::string& text) override {
        auto tooltip = valid_utf8(text);
        if (tooltip != m_tooltip) {
            m_tooltip = std::move(tooltip);
            emit_signal("NewToolTip", nullptr);
        }
        return ok();
    }

    Result<void> set_title(const std::string& text) override {
        auto title = valid_utf8(text);
        if (title != m_title) {
            m_title = std::move(title);
            emit_signal("NewTitle", nullptr);
            emit_signal("XAyatanaNewLabel", g_variant_new("(ss)", m_title.c_str(), ""));
        }
        return ok();
    }

private:
    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* name, GError** error, gpointer self);
    static void on_watcher_appeared(GDBusConnection* connection, const gchar*, const gchar* owner,
                                    gpointer self);

    GVariant* property(std::string_view name) const;
    GVariant* icon_pixmaps() const;
    void emit_signal(const char* name, GVariant* parameters);
    void click(TrayIconEvent::Button button);
    void pop_up_menu(int x, int y);
    void unexport();

    App& m_app;
    std::string m_id;
    std::vector<std::uint8_t> m_pixmap;
    std::uint32_t m_icon_width;
    std::uint32_t m_icon_height;
    std::string m_tooltip;
    std::string m_title;
    Menu m_menu;
    bool m_menu_on_left_click;
    MenuPopup m_pop_up;

    GObjectPtr<GDBusConnection> m_connection;
    guint m_registration = 0;
    guint m_watch = 0;
    std::string m_bus_name;
    bool m_owns_name = false;
    DbusmenuServer m_menu_server;
    std::shared_ptr<void> m_popup;
};

Result<void> SniTray::export_on(GDBusConnection* connection) {
    m_connection.reset(G_DBUS_CONNECTION(g_object_ref(connection)));
    static const GDBusInterfaceVTable vtable{on_method_call, on_get_property, nullptr, {}};
    GError* error = nullptr;
    m_registration = g_dbus_connection_register_object(
        connection, item_path, sni_item_interface_info(), &vtable, this, nullptr, &error);
    if (m_registration == 0) {
        unexport();
        return make_error("cannot export " + std::string(item_path) + ": " + take_message(error));
    }
    // Before the name is owned: a host that sees the name reads the menu at once.
    if (auto exported = m_menu_server.export_on(connection, menu_path); !exported) {
        unexport();
        return exported;
    }

    static int trays_in_process = 0;
    m_bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
                 std::to_string(++trays_in_process);
    constexpr guint32 do_not_queue = 4;
    const GVariantPtr reply(g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", m_bus_name.c_str(), do_not_queue),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error));
    if (!reply) {
        unexport();
        return make_error("cannot own the bus name " + m_bus_name + ": " + take_message(error));
    }
    guint32 answer = 0;
    g_variant_get(reply.get(), "(u)", &answer);
    constexpr guint32 primary_owner = 1;
    if (answer != primary_owner) {
        unexport();
        return make_error("the bus name " + m_bus_name + " belongs to another program");
    }

    m_owns_name = true;
    // Called for the watcher present now and for every one that appears later
    // (a panel restarted after us).
    m_watch =
        g_bus_watch_name_on_connection(connection, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       on_watcher_appeared, nullptr, this, nullptr);
    return ok();
}

void SniTray::unexport() {
    if (m_watch) {
        g_bus_unwatch_name(m_watch);
        m_watch = 0;
    }
    if (m_owns_name) {
        g_dbus_connection_call(m_connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "ReleaseName",
                               g_variant_new("(s)", m_bus_name.c_str()), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        m_owns_name = false;
    }
    m_menu_server.unexport();
    if (m_registration) {
        g_dbus_connection_unregister_object(m_connection.get(), m_registration);
        m_registration = 0;
    }
    m_connection.reset();
}

void SniTray::emit_signal(const char* name, GVariant* parameters) {
    if (!m_registration) {
        // Dropped as the call would have consumed it.
        GVariantPtr unsent(parameters ? g_variant_ref_sink(parameters) : nullptr);
        return;
    }
    g_dbus_connection_emit_signal(m_connection.get(), nullptr, item_path, item_interface, name,
                                  parameters, nullptr);
}

GVariant* SniTray::icon_pixmaps() const {
    if (m_pixmap.empty()) {
        return no_pixmaps();
    }
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    g_variant_builder_add(
        &builder, "(ii@ay)", static_cast<gint32>(m_icon_width), static_cast<gint32>(m_icon_height),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, m_pixmap.data(), m_pixmap.size(), 1));
    return g_variant_builder_end(&builder);
}

GVariant* SniTray::property(std::string_view name) const {
    if (name == "Category") {
        return g_variant_new_string("ApplicationStatus");
    }
    if (name == "Id") {
        return g_variant_new_string(valid_utf8(m_id).c_str());
    }
    if (name == "Title") {
        // Hosts list the item by its title; until the page sends one, the
        // product's name says what the icon is.
        return g_variant_new_string(
            m_title.empty() ? valid_utf8(m_app.context().product_name()).c_str() : m_title.c_str());
    }
    if (name == "Status") {
        return g_variant_new_string("Active");
    }
    if (name == "WindowId") {
        return g_variant_new_int32(0);
    }
    if (name == "IconPixmap") {
        return icon_pixmaps();
    }
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
        return no_pixmaps();
    }
    if (name == "ToolTip") {
        return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), m_tooltip.c_str(), "");
    }
    if (name == "ItemIsMenu") {
        return g_variant_new_boolean(m_menu_on_left_click);
    }
    if (name == "Menu") {
        return g_variant_new_object_path(menu_path);
    }
    if (name == "XAyatanaLabel") {
        return g_variant_new_string(m_title.c_str());
    }
    // IconName, IconThemePath, the overlay and attention names, the label guide.
    return g_variant_new_string("");
}

void SniTray::click(TrayIconEvent::Button button) {
    TrayIconEvent event;
    event.kind = TrayIconEvent::Kind::click;
    event.button = button;
    event.state = TrayIconEvent::ButtonState::up;
    m_app.dispatch_tray_icon_event(m_id, event);
}

void SniTray::pop_up_menu(int x, int y) {
    m_popup.reset(); // one popup at a time
    if (m_pop_up) {
        m_popup = m_pop_up(m_app, m_menu, x, y);
    }
}

void SniTray::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self) {
    auto& tray = *static_cast<SniTray*>(self);
    const std::string_view name = method;
    // Answer first: what the click starts must not keep the host waiting.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (name == "Activate") {
        tray.click(TrayIconEvent::Button::left);
    } else if (name == "SecondaryActivate") {
        tray.click(TrayIconEvent::Button::middle);
    } else if (name == "ContextMenu") {
        gint32 x = 0;
        gint32 y = 0;
        g_variant_get(parameters, "(ii)", &x, &y);
        tray.click(TrayIconEvent::Button::right);
        tray.pop_up_menu(x, y);
    }
    // Scroll has no meaning for this icon.
}

GVariant* SniTray::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* name, GError**, gpointer self) {
    return static_cast<SniTray*>(self)->property(name);
}

void SniTray::on_watcher_appeared(GDBusConnection* connection, const gchar*, const gchar* owner,
                                  gpointer self) {
    const auto& tray = *static_cast<SniTray*>(self);
    g_dbus_connection_call(
        connection, owner, watcher_path, watcher_name, "RegisterStatusNotifierItem",
        g_variant_new("(s)", tray.m_bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            const GVariantPtr reply(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
            if (reply) {
                return;
            }
            // The icon stays exported; a later watcher may still take it.
            std::fprintf(stderr, "tray icon not registered with the notification area: %s\n",
                         take_message(error).c_str());
        },
        nullptr);
}

} // namespace

Result<std::unique_ptr<TrayBackend>> create_sni_tray(App& app, const TraySettings& settings,
                                                     MenuPopup popup) {
    auto tray = std::make_unique<SniTray>(app, settings, std::move(popup));
    GError* error = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
        report_unavailable("no session bus (" + take_message(error) + ")");
    } else if (auto exported = tray->export_on(bus.get()); !exported) {
        report_unavailable(exported.error().message);
    }
    return std::unique_ptr<TrayBackend>(std::move(tray));
}

} // namespace platform::gtk
