#include "platform/gtk/portal_shortcuts.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace platform::gtk {

namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";

// The trigger written as XDG shortcut triggers are: modifiers,
// then the key's keysym name ("LOGO+ALT+s").
std::string trigger_of(const Shortcut& shortcut) {
    std::string trigger;
    const std::pair<std::uint8_t, const char*> names[] = {{modifier_super, "LOGO+"},
                                                          {modifier_control, "CTRL+"},
                                                          {modifier_alt, "ALT+"},
                                                          {modifier_shift, "SHIFT+"}};
    for (const auto& [modifier, name] : names) {
        if (shortcut.modifiers & modifier) {
            trigger += name;
        }
    }
    trigger += g_ascii_tolower(shortcut.key);
    return trigger;
}

// A stable id, so that a desktop keeps what the user changed for it.
std::string id_of(const std::string& trigger) {
    std::string id = GCharPtr(g_ascii_strdown(trigger.c_str(), -1)).get();
    std::replace(id.begin(), id.end(), '+', '-');
    return id;
}

std::string describe_call_error(const GError* error) {
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
        return "there is no desktop portal on the session bus";
    }
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT)) {
        return "the desktop portal has no GlobalShortcuts interface";
    }
    GErrorPtr copy(g_error_copy(error));
    g_dbus_error_strip_remote_error(copy.get());
    return std::string("the desktop portal answered: ") + copy->message;
}

} // namespace

bool PortalShortcuts::wanted() {
    const char* wayland_display = g_getenv("WAYLAND_DISPLAY");
    return (wayland_display && *wayland_display) ||
           g_strcmp0(g_getenv("XDG_SESSION_TYPE"), "wayland") == 0;
}

PortalShortcuts::PortalShortcuts(App& app) : m_app(app) {}

PortalShortcuts::~PortalShortcuts() {
    if (m_start_source) {
        g_source_remove(m_start_source);
    }
    g_cancellable_cancel(m_cancellable.get());
    end_request();
    if (m_shortcut_subscription) {
        g_dbus_connection_signal_unsubscribe(m_bus.get(), m_shortcut_subscription);
    }
}

Result<void> PortalShortcuts::add(const Shortcut& shortcut, const std::string& description) {
    if (shortcut.key < 'A' || shortcut.key > 'Z') {
        return make_error(std::string("the key ") + shortcut.key + " cannot be a global shortcut");
    }
    for (const auto& binding : m_bindings) {
        if (binding.shortcut == shortcut) {
            return ok();
        }
    }
    if (!m_session.empty() || m_bus) {
        return make_error("the shortcuts were already sent to the desktop portal");
    }
    Binding binding{shortcut, {}, description, trigger_of(shortcut)};
    binding.id = id_of(binding.trigger);
    if (binding.description.empty()) {
        binding.description = binding.trigger;
    }
    m_bindings.push_back(std::move(binding));
    if (!m_start_source) {
        m_start_source = g_idle_add(
            [](gpointer self) -> gboolean {
                auto* portal = static_cast<PortalShortcuts*>(self);
                portal->m_start_source = 0;
                portal->start();
                return G_SOURCE_REMOVE;
            },
            this);
    }
    return ok();
}

void PortalShortcuts::start() {
    GError* raw_error = nullptr;
    m_bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!m_bus) {
        report("no session bus");
        return;
    }
    m_shortcut_subscription = g_dbus_connection_signal_subscribe(
        m_bus.get(), portal_name, shortcuts_interface, nullptr, portal_path, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);

    const std::string session_token = next_token();
    const std::string token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(session_token.c_str()));
    request("CreateSession", g_variant_new("(a{sv})", &options), token,
            &PortalShortcuts::on_session);
}

std::string PortalShortcuts::next_token() {
    return "tallyra_" + std::to_string(getpid()) + "_" + std::to_string(++m_tokens);
}

// The portal answers through a Request object whose path follows from our
// unique name and the token; watch it before calling, so that a quick answer
// is not lost.
void PortalShortcuts::request(const char* method, GVariant* parameters, const std::string& token,
                              Step step) {
    std::string sender = g_dbus_connection_get_unique_name(m_bus.get()) + 1;
    std::replace(sender.begin(), sender.end(), '.', '_');
    m_step = step;
    watch_request(std::string(portal_path) + "/request/" + sender + "/" + token);
    g_dbus_connection_call(m_bus.get(), portal_name, portal_path, shortcuts_interface, method,
                           parameters, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1,
                           m_cancellable.get(), on_call_done, this);
}

void PortalShortcuts::watch_request(const std::string& path) {
    if (m_request_subscription) {
        g_dbus_connection_signal_unsubscribe(m_bus.get(), m_request_subscription);
    }
    m_request_path = path;
    m_request_subscription = g_dbus_connection_signal_subscribe(
        m_bus.get(), portal_name, "org.freedesktop.portal.Request", "Response", path.c_str(),
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, this, nullptr);
}

void PortalShortcuts::end_request() {
    if (m_request_subscription) {
        g_dbus_connection_signal_unsubscribe(m_bus.get(), m_request_subscription);
        m_request_subscription = 0;
    }
    m_step = nullptr;
}

void PortalShortcuts::on_call_done(GObject* source, GAsyncResult* result, gpointer self) {
    GError* raw_error = nullptr;
    const GVariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
    const GErrorPtr error(raw_error);
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return; // the object is gone
    }
    auto* portal = static_cast<PortalShortcuts*>(self);
    if (!reply) {
        portal->end_request();
        portal->report(describe_call_error(error.get()));
        return;
    }
    const gchar* handle = nullptr;
    g_variant_get(reply.get(), "(&o)", &handle);
    // Portals older than the token option make up their own path.
    if (portal->m_step && portal->m_request_path != handle) {
        portal->watch_request(handle);
    }
}

void PortalShortcuts::on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar*, GVariant* parameters, gpointer self) {
    auto* portal = static_cast<PortalShortcuts*>(self);
    if (!portal->m_step || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
        return;
    }
    guint32 response = 0;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    const GVariantPtr owned_results(results);
    const Step step = portal->m_step;
    portal->end_request();
    (portal->*step)(response, owned_results.get());
}

void PortalShortcuts::on_session(guint32 response, GVariant* results) {
    if (response != 0) {
        report("the desktop portal refused a session for them");
        return;
    }
    // The portal interface types the handle as a string; some portals send a path.
    const GVariantPtr handle(g_variant_lookup_value(results, "session_handle", nullptr));
    if (handle && (g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_STRING) ||
                   g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_OBJECT_PATH))) {
        m_session = g_variant_get_string(handle.get(), nullptr);
    }
    if (m_session.empty() || !g_variant_is_object_path(m_session.c_str())) {
        report("the desktop portal gave no session");
        return;
    }

    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& binding : m_bindings) {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&properties, "{sv}", "description",
                              g_variant_new_string(binding.description.c_str()));
        g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                              g_variant_new_string(binding.trigger.c_str()));
        g_variant_builder_add(&shortcuts, "(sa{sv})", binding.id.c_str(), &properties);
    }
    const std::string token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    request("BindShortcuts",
            g_variant_new("(oa(sa{sv})sa{sv})", m_session.c_str(), &shortcuts, "", &options), token,
            &PortalShortcuts::on_bound);
}

void PortalShortcuts::on_bound(guint32 response, GVariant* results) {
    if (response == 1) {
        report("the binding was refused");
        return;
    }
    if (response != 0) {
        report("the desktop portal did not bind them");
        return;
    }
    // Success is only the end of the dialogue: what was bound is the list in
    // the answer, which a portal may leave short of what was asked, or empty.
    std::vector<std::string> bound;
    if (const GVariantPtr listed{
            g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"))}) {
        GVariantIter iter;
        g_variant_iter_init(&iter, listed.get());
        const gchar* id = nullptr;
        while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, nullptr)) {
            bound.emplace_back(id);
        }
    }
    std::string missing;
    for (const auto& binding : m_bindings) {
        if (std::find(bound.begin(), bound.end(), binding.id) == bound.end()) {
            missing += (missing.empty() ? "" : ", ") + binding.trigger;
        }
    }
    if (!missing.empty()) {
        report("the desktop portal did not bind " + missing);
        return;
    }
    g_debug("%zu global shortcuts bound through the desktop portal", m_bindings.size());
}

void PortalShortcuts::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* signal, GVariant* parameters, gpointer self) {
    static_cast<PortalShortcuts*>(self)->on_shortcut(signal, parameters);
}

// Activated and Deactivated are the press and the release; a press counts
// once until its release, as with the X11 grabs.
void PortalShortcuts::on_shortcut(const char* signal, GVariant* parameters) {
    const bool press = std::strcmp(signal, "Activated") == 0;
    if ((!press && std::strcmp(signal, "Deactivated") != 0) ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
        return;
    }
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
    if (m_session.empty() || m_session != session) {
        return;
    }
    for (auto& binding : m_bindings) {
        if (binding.id != id || binding.pressed == press) {
            continue;
        }
        binding.pressed = press;
        m_app.dispatch_shortcut(binding.shortcut,
                                press ? ShortcutState::pressed : ShortcutState::released);
        return;
    }
}

void PortalShortcuts::report(const std::string& reason) {
    if (m_reported) {
        return;
    }
    m_reported = true;
    std::fprintf(stderr, "global shortcuts could not be registered: %s\n", reason.c_str());
    std::fflush(stderr);
}

} // namespace platform::gtk
