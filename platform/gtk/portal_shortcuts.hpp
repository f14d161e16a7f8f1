#pragma once
// Global shortcuts on Wayland sessions, where a program cannot grab keys: the
// desktop portal's GlobalShortcuts interface binds them for the program and
// reports each press and release.

#include "platform/glib_ptr.hpp"
#include "platform/shell.hpp"

#include <gio/gio.h>
#include <string>
#include <vector>

namespace platform::gtk {

class PortalShortcuts {
public:
    explicit PortalShortcuts(App& app);
    ~PortalShortcuts();
    PortalShortcuts(const PortalShortcuts&) = delete;
    PortalShortcuts& operator=(const PortalShortcuts&) = delete;

    // True on a Wayland session: there the portal binds the chords, and X11
    // grabs (through XWayland) would fire only while our window has focus.
    static bool wanted();

    // Adds a shortcut to the set. A portal session binds its shortcuts once,
    // so the whole set goes in one request from the main loop after the
    // caller returns; a failure there is said in one line on standard error.
    Result<void> add(const Shortcut& shortcut, const std::string& description);

private:
    struct Binding {
        Shortcut shortcut;
        std::string id;
        std::string description;
        std::string trigger;
        bool pressed = false;
    };
    using Step = void (PortalShortcuts::*)(guint32 response, GVariant* results);

    void start();
    void request(const char* method, GVariant* parameters, const std::string& token, Step step);
    void watch_request(const std::string& path);
    void end_request();
    void on_session(guint32 response, GVariant* results);
    void on_bound(guint32 response, GVariant* results);
    void on_shortcut(const char* signal, GVariant* parameters);
    void report(const std::string& reason);
    std::string next_token();

    static void on_call_done(GObject* source, GAsyncResult* result, gpointer self);
    static void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar*, GVariant* parameters, gpointer self);
    static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* signal, GVariant* parameters, gpointer self);

    App& m_app;
    std::vector<Binding> m_bindings;
    guint m_start_source = 0;
    GObjectPtr<GCancellable> m_cancellable{g_cancellable_new()};
    GObjectPtr<GDBusConnection> m_bus;
    guint m_shortcut_subscription = 0;
    guint m_request_subscription = 0;
    std::string m_request_path;
    Step m_step = nullptr;
    std::string m_session;
    unsigned m_tokens = 0;
    bool m_reported = false;
};

} // namespace platform::gtk
