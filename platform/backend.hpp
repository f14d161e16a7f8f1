#pragma once
// What each backend (gtk, headless) implements. Only platform code includes
// this; the App validates and then calls down here.

#include "platform/shell.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct FileDialogOptions {
    std::string title;
    std::vector<FileFilter> filters;
};

using FileDialogDone = std::function<void(std::optional<std::string> path)>;

class Backend {
public:
    virtual ~Backend() = default;

    // Called once while the application is built; a failure fails the build.
    virtual Result<void> start(App& app) = 0;
    // The event loop: calls app.run_first_pass() first, never returns.
    [[noreturn]] virtual void run(App& app) = 0;

    virtual Result<std::unique_ptr<WindowBackend>>
    create_window(App& app, const WindowSettings& settings) = 0;
    // Menu items are plain data; a backend may still refuse one it cannot show.
    virtual Result<void> check_menu_item(const MenuItem&) { return ok(); }
    virtual Result<void> set_app_menu(App& app, const Menu& menu) = 0;
    virtual Result<std::unique_ptr<TrayBackend>> create_tray(App& app,
                                                             const TraySettings& settings) = 0;
    virtual Result<void> register_shortcut(App& app, const Shortcut& shortcut,
                                           const std::string& description) = 0;

    virtual Result<void> request_exit(int code) = 0;
    // Runs the backend's clean-up and ends the process.
    [[noreturn]] virtual void exit_now(int code) = 0;

    virtual bool on_main_thread() const = 0;
    // Queues `task` for the main loop; safe from any thread.
    virtual void post_to_main(std::function<void()> task) = 0;

    virtual void open_file_dialog(App& app, const FileDialogOptions& options,
                                  FileDialogDone done) = 0;

    // Told of every event the application emits (for logging and tests).
    virtual void on_event_emitted(std::string_view, const nlohmann::json&) {}
    // Told of every menu choice and tray-icon click, before the listeners.
    virtual void on_user_action() {}
};

// Defined by the backend that the program links.
std::unique_ptr<Backend> create_backend();

// Sets the process environment as the backend needs it. Called only from
// prepare_process_environment(), before any thread starts: changing the
// environment while another thread reads it (GLib's D-Bus worker does) is a
// data race. Defined by the backend that the program links.
void prepare_backend_environment();

} // namespace platform
