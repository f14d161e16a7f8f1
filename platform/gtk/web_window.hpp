#pragma once
// One GTK window holding the menu bar (when it has one) and a web view that
// shows the page and carries the command protocol.

#include "platform/glib_ptr.hpp"
#include "platform/page_recovery.hpp"
#include "platform/shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace platform::gtk {

class GtkBackend;

class WebWindow : public WindowBackend {
public:
    WebWindow(GtkBackend& backend, App& app, const WindowSettings& settings);
    ~WebWindow() override;

    Result<void> show() override;
    Result<void> set_focus() override;
    void evaluate_script(const std::string& script) override;

    void set_menu_bar(GtkWidget* menu_bar);
    // The user turned to the program (a tray click, a menu choice, the
    // window shown or focused): a page waiting to be loaded again after its
    // process ended is loaded now.
    void user_acted();
    GtkWindow* gtk_window() const { return GTK_WINDOW(m_window); }
    WebKitWebView* web_view() const { return m_web_view; }
    const std::string& label() const { return m_label; }
    // True when the page shown is our own (app:// or the development URL).
    bool shows_own_content() const;

private:
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*,
                                     WebKitPolicyDecisionType, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer self);
    static gboolean on_reload_due(gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self);
    void reload_page();
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue*,
                                      WebKitScriptMessageReply*, gpointer self);
    bool is_own_uri(const char* uri) const;

    GtkBackend& m_backend;
    App& m_app;
    std::string m_label;
    GtkWidget* m_window = nullptr; // owned by GTK until destroyed
    GtkWidget* m_box = nullptr;
    GtkWidget* m_menu_bar = nullptr;
    WebKitWebView* m_web_view = nullptr;
    GObjectPtr<WebKitUserContentManager> m_content_manager;
    bool m_destroyed = false;
    std::string m_start_uri;
    PageRecovery m_recovery;
    guint m_reload_source = 0; // a pending load of the page after its process ended
};

} // namespace platform::gtk
