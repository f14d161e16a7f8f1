#pragma once
// The real desktop: GTK 3 windows with a WebKitGTK web view each, the
// application menu as a menu bar, a StatusNotifierItem tray, and global
// chords as X11 grabs or, on Wayland sessions, through the desktop portal.

#include "platform/backend.hpp"
#include "platform/glib_ptr.hpp"

#include <gtk/gtk.h>
#include <map>
#include <thread>
#include <webkit2/webkit2.h>

namespace platform::gtk {

class PortalShortcuts;
class SingleInstance;
class WebWindow;
class X11Shortcuts;

class GtkBackend : public Backend {
public:
    GtkBackend();
    ~GtkBackend() override;

    Result<void> start(App& app) override;
    [[noreturn]] void run(App& app) override;
    Result<std::unique_ptr<WindowBackend>> create_window(App& app,
                                                         const WindowSettings& settings) override;
    Result<void> set_app_menu(App& app, const Menu& menu) override;
    Result<std::unique_ptr<TrayBackend>> create_tray(App& app,
                                                     const TraySettings& settings) override;
    Result<void> register_shortcut(App& app, const Shortcut& shortcut,
                                   const std::string& description) override;
    Result<void> request_exit(int code) override;
    [[noreturn]] void exit_now(int code) override;
    bool on_main_thread() const override;
    void post_to_main(std::function<void()> task) override;
    void open_file_dialog(App& app, const FileDialogOptions& options, FileDialogDone done) override;
    void on_event_emitted(std::string_view event, const nlohmann::json& payload) override;
    void on_user_action() override;

    WebKitWebContext* web_context() const { return m_web_context.get(); }
    // True when a WebDriver session may drive the page (desktop tests).
    bool automation() const { return m_automation; }
    // Called by a window as it goes away.
    void window_closed(App& app, const std::string& label);
    // The window that shows the application menu (the first one created).
    WebWindow* menu_window() const;

private:
    void enable_automation_when_driven();
    void show_main_window();

    GObjectPtr<WebKitWebContext> m_web_context;
    std::map<std::string, WebWindow*> m_windows; // owned by the App's Window objects
    std::optional<Menu> m_app_menu;
    std::unique_ptr<X11Shortcuts> m_shortcuts;           // made at the first registration
    std::unique_ptr<PortalShortcuts> m_portal_shortcuts; // the same, on Wayland sessions
    std::unique_ptr<SingleInstance> m_single_instance;
    std::thread::id m_main_thread = std::this_thread::get_id();
    std::optional<int> m_exit_code;
    bool m_loop_running = false;
    bool m_automation = false;
    App* m_app = nullptr;
    friend class WebWindow;
};

} // namespace platform::gtk
