#pragma once
// The tray's menu on the session bus as com.canonical.dbusmenu: hosts read
// the layout and send the user's clicks; a new model sends them one signal,
// or none when nothing they show has changed.

#include "platform/glib_ptr.hpp"
#include "platform/gtk/dbusmenu_tree.hpp"
#include "platform/shell.hpp"

#include <gio/gio.h>

namespace platform::gtk {

class DbusmenuServer {
public:
    explicit DbusmenuServer(App& app) : m_app(app) {}
    ~DbusmenuServer() { unexport(); }

    DbusmenuServer(const DbusmenuServer&) = delete;
    DbusmenuServer& operator=(const DbusmenuServer&) = delete;

    Result<void> export_on(GDBusConnection* connection, const char* path);
    void unexport();
    void set_menu(const Menu& menu);

    const DbusmenuTree& tree() const { return m_tree; }

private:
    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* name, GError** error, gpointer self);

    void answer(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation);
    void emit_signal(const char* name, GVariant* parameters);

    App& m_app;
    DbusmenuTree m_tree;
    GObjectPtr<GDBusConnection> m_connection;
    std::string m_path;
    guint m_registration = 0;
};

} // namespace platform::gtk
