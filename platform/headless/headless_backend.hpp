#pragma once
// The shell in memory, for tests: records windows, menus, the tray, shortcuts
// and emitted events, and lets a test act as the user (choose a menu item,
// press a chord, click the tray, close a window) or as the page.

#include "platform/backend.hpp"

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace platform::headless {

struct WindowRecord {
    WindowSettings settings;
    std::vector<std::string> actions; // "show", "set_focus" in the order asked
    std::vector<std::string> scripts; // evaluated in the page
};

struct TrayRecord {
    std::string id;
    std::string tooltip;
    std::string title;
    Menu menu;
    bool menu_on_left_click = true;
    Icon icon;
};

class HeadlessBackend : public Backend {
public:
    // --- what a test inspects ---------------------------------------------
    std::map<std::string, WindowRecord, std::less<>> windows;
    std::optional<Menu> app_menu;
    std::map<std::string, TrayRecord, std::less<>> trays;
    std::vector<Shortcut> shortcuts;
    std::vector<std::pair<std::string, nlohmann::json>> emitted;
    std::optional<int> exit_requested;

    // --- failures a test injects -------------------------------------------
    std::set<std::string> failing_item_ids;   // creating such an item fails
    std::set<std::string> failing_item_texts; // likewise, by text (submenus, predefined)
    std::optional<Shortcut> held_shortcut;    // another program holds this chord
    bool fail_tray_menu = false;              // setting a tray menu fails
    std::optional<std::string> fail_window;   // creating a window fails with this text
    std::optional<std::string> fail_start;    // building the app fails with this text

    // What the file dialog answers next.
    std::optional<std::string> next_dialog_path;

    // Runs inside run(), after the first pass, as if the user acted.
    std::function<void(App&)> script;

    // --- acting as the user ------------------------------------------------
    void close_window(App& app, std::string_view label);
    // The page of window `label` is loaded anew (as after a reload).
    void reload_page(App& app, std::string_view label);
    void choose_menu_item(App& app, std::string_view id);
    void press_shortcut(App& app, const Shortcut& shortcut, ShortcutState state);
    void tray_icon_event(App& app, std::string_view tray_id, const TrayIconEvent& event);
    // Chooses a predefined item of the application menu (quit ends the loop).
    void choose_predefined(App& app, PredefinedKind kind);
    // Acts as the page of `label`; answers what the page's promise would get.
    Result<nlohmann::json> invoke(App& app, std::string_view label, const nlohmann::json& message,
                                  bool own_content = true);
    // Runs the queued main-loop tasks.
    void drain(App& app);

    // --- Backend -----------------------------------------------------------
    Result<void> start(App& app) override;
    [[noreturn]] void run(App& app) override;
    Result<std::unique_ptr<WindowBackend>> create_window(App& app,
                                                         const WindowSettings& settings) override;
    Result<void> check_menu_item(const MenuItem& item) override;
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

private:
    std::deque<std::function<void()>> m_tasks;
    std::thread::id m_main_thread = std::this_thread::get_id();
    std::mutex m_tasks_mutex;
};

// What the next backend that an AppBuilder creates starts with: lets a test
// prepare failures and a script for run_app, which builds its own app.
struct NextBackend {
    std::optional<std::string> fail_start;
    std::optional<std::string> fail_window;
    std::optional<Shortcut> held_shortcut;
    std::function<void(App&)> script;
};
NextBackend& next_backend();

// The backend of an application built in this process.
HeadlessBackend& backend_of(App& app);

} // namespace platform::headless
