#pragma once
// Our window shell: the one interface that the program's own code (src/,
// context/) includes from the platform. Two backends implement it:
// platform/gtk (the real desktop) and platform/headless (in memory, for tests).

#include "platform/access_gate.hpp"
#include "platform/args.hpp"
#include "platform/asset_source.hpp"
#include "platform/facilities/facilities.hpp"
#include "platform/facility.hpp"
#include "platform/invocation.hpp"
#include "platform/menu.hpp"
#include "platform/process_environment.hpp"
#include "platform/result.hpp"
#include "platform/shortcut.hpp"
#include "platform/tray.hpp"
#include "platform/window.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Backend;
class EventHub;

// What an application is built from: fixed when the program is built.
class ShellContext {
public:
    virtual ~ShellContext() = default;
    virtual std::string_view product_name() const = 0;
    virtual std::string_view identifier() const = 0;
    virtual const std::vector<WindowSettings>& windows() const = 0;
    // Where a development build loads the page from.
    virtual std::string_view dev_url() const = 0;
    virtual const AssetSource& asset_source() const = 0;
    virtual const AccessGate& access_gate() const = 0;
    virtual const Icon& default_window_icon() const = 0;
};

// Handles the application's own commands (names without "plugin:"); returns
// false for a name it does not know, and the shell answers "not found".
using CommandHandler = std::function<bool(Invocation&)>;
using SetupStep = std::function<Result<void>(App&)>;

class App {
public:
    App(std::unique_ptr<ShellContext> context, std::unique_ptr<Backend> backend,
        std::vector<std::unique_ptr<Facility>> facilities, CommandHandler handler, SetupStep setup);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const ShellContext& context() const { return *m_context; }
    Backend& backend() { return *m_backend; }

    // Takes the calling thread for good: creates the configured windows, runs
    // the set-up step once, then serves events until the process ends.
    [[noreturn]] void run();

    // Windows
    Window* get_window(std::string_view label);

    // Menus (each creation may fail with an error of the backend)
    Result<MenuItem> create_menu_item(std::string id, std::string text, bool enabled = true);
    Result<MenuItem> create_predefined_item(PredefinedKind kind, std::string text = {});
    Result<MenuItem> create_separator();
    Result<MenuItem> create_submenu(std::string text, std::vector<MenuItem> items);
    Result<Menu> create_menu(std::vector<MenuItem> items);
    Result<void> set_app_menu(const Menu& menu);
    void add_menu_listener(MenuListener listener);

    // Tray icons
    Result<Tray*> build_tray(TraySettings settings);
    Tray* tray_by_id(std::string_view id);

    // Global shortcuts (the facility registered at build time). The
    // description names the action where the desktop lists the shortcuts.
    Result<void> register_shortcut(const Shortcut& shortcut, const std::string& description = {});

    // Events to the page: every subscription of that name in every window.
    Result<void> emit(std::string_view event, const nlohmann::json& payload);

    // Ending
    Result<void> request_exit(int code);
    // Lets every facility finish (Facility::before_exit), then ends the process.
    [[noreturn]] void exit_now(int code);

    // Runs `task` on the main thread and waits for it; at once when called there.
    void run_on_main_thread(const std::function<void()>& task);

    // --- called by backends ------------------------------------------------
    // A message from the page of window `label`; every message is answered.
    void handle_page_message(std::string_view label, bool own_content, std::string_view message,
                             Reply reply);
    void dispatch_menu_event(const MenuEvent& event);
    void dispatch_tray_icon_event(std::string_view tray_id, const TrayIconEvent& event);
    void dispatch_shortcut(const Shortcut& shortcut, ShortcutState state);
    // Creates every window marked for creation, then runs the set-up step.
    Result<void> run_first_pass();
    void forget_window(std::string_view label);
    // A new document replaced the page of window `label` (a reload): the
    // subscriptions and requests of the page before it go with that page.
    void page_replaced(std::string_view label);

    EventHub& events() { return *m_events; }
    Facility* facility(std::string_view name);

private:
    void route(Invocation& invocation, bool own_content);
    WindowSettings with_icon(const WindowSettings& settings) const;

    std::unique_ptr<ShellContext> m_context;
    std::unique_ptr<Backend> m_backend;
    std::vector<std::unique_ptr<Facility>> m_facilities;
    CommandHandler m_handler;
    SetupStep m_setup;
    bool m_setup_done = false;
    std::map<std::string, std::unique_ptr<Window>, std::less<>> m_windows;
    std::vector<MenuListener> m_menu_listeners;
    std::map<std::string, std::unique_ptr<Tray>, std::less<>> m_trays;
    std::map<std::string, TrayIconListener, std::less<>> m_tray_icon_listeners;
    std::unique_ptr<EventHub> m_events;
};

class AppBuilder {
public:
    AppBuilder();
    AppBuilder& register_facility(std::unique_ptr<Facility> facility);
    AppBuilder& invoke_handler(CommandHandler handler);
    AppBuilder& setup(SetupStep step);
    // Fails with a display text when the backend cannot start.
    Result<std::unique_ptr<App>> build(std::unique_ptr<ShellContext> context);

    const std::vector<std::unique_ptr<Facility>>& facilities() const { return m_facilities; }

private:
    std::vector<std::unique_ptr<Facility>> m_facilities;
    CommandHandler m_handler;
    SetupStep m_setup;
};

// --- the process -----------------------------------------------------------

// Writes the reason to standard error and ends the process with 101.
[[noreturn]] void fatal_error(const std::string& reason);

// Starts a program from an argument vector, never through a shell, without
// waiting for it.
Result<void> launch_detached(const std::vector<std::string>& argv);

} // namespace platform
