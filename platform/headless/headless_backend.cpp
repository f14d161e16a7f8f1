#include "platform/headless/headless_backend.hpp"

#include <cstdlib>
#include <mutex>
#include <thread>

namespace platform::headless {

namespace {

class HeadlessWindow : public WindowBackend {
public:
    explicit HeadlessWindow(WindowRecord& record) : m_record(record) {}
    Result<void> show() override {
        m_record.actions.push_back("show");
        return ok();
    }
    Result<void> set_focus() override {
        m_record.actions.push_back("set_focus");
        return ok();
    }
    void evaluate_script(const std::string& script) override { m_record.scripts.push_back(script); }

private:
    WindowRecord& m_record;
};

class HeadlessTray : public TrayBackend {
public:
    HeadlessTray(HeadlessBackend& backend, TrayRecord& record)
        : m_backend(backend), m_record(record) {}
    Result<void> set_menu(const Menu& menu) override {
        if (m_backend.fail_tray_menu) {
            return make_error("the tray menu could not be set");
        }
        m_record.menu = menu;
        return ok();
    }
    Result<void> set_tooltip(const std::string& text) override {
        m_record.tooltip = text;
        return ok();
    }
    Result<void> set_title(const std::string& text) override {
        m_record.title = text;
        return ok();
    }

private:
    HeadlessBackend& m_backend;
    TrayRecord& m_record;
};

} // namespace

NextBackend& next_backend() {
    static NextBackend next;
    return next;
}

} // namespace platform::headless

std::unique_ptr<platform::Backend> platform::create_backend() {
    using namespace platform::headless;
    auto backend = std::make_unique<HeadlessBackend>();
    auto next = std::exchange(next_backend(), NextBackend{});
    backend->fail_start = next.fail_start;
    backend->fail_window = next.fail_window;
    backend->held_shortcut = next.held_shortcut;
    backend->script = std::move(next.script);
    return backend;
}

void platform::prepare_backend_environment() {}

namespace platform::headless {

HeadlessBackend& backend_of(App& app) {
    return dynamic_cast<HeadlessBackend&>(app.backend());
}

Result<void> HeadlessBackend::start(App&) {
    if (fail_start) {
        return make_error(*fail_start);
    }
    return ok();
}

void HeadlessBackend::run(App& app) {
    if (auto first = app.run_first_pass(); !first) {
        fatal_error(first.error().message);
    }
    if (script) {
        script(app);
    }
    drain(app);
    // A loop with nothing left to happen: the test forgot to end it.
    std::fprintf(stderr, "headless loop idle\n");
    std::_Exit(99);
}

void HeadlessBackend::drain(App& app) {
    for (;;) {
        if (exit_requested) {
            app.exit_now(*exit_requested);
        }
        std::function<void()> task;
        {
            std::lock_guard lock(m_tasks_mutex);
            if (m_tasks.empty()) {
                break;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

Result<std::unique_ptr<WindowBackend>>
HeadlessBackend::create_window(App&, const WindowSettings& settings) {
    if (fail_window) {
        return make_error(*fail_window);
    }
    auto& record = windows[settings.label];
    record.settings = settings;
    return std::unique_ptr<WindowBackend>(std::make_unique<HeadlessWindow>(record));
}

Result<void> HeadlessBackend::check_menu_item(const MenuItem& item) {
    if ((!item.id.empty() && failing_item_ids.contains(item.id)) ||
        (!item.text.empty() && failing_item_texts.contains(item.text))) {
        return make_error("the menu item " + (item.id.empty() ? item.text : item.id) +
                          " could not be created");
    }
    return ok();
}

Result<void> HeadlessBackend::set_app_menu(App&, const Menu& menu) {
    app_menu = menu;
    return ok();
}

Result<std::unique_ptr<TrayBackend>> HeadlessBackend::create_tray(App&,
                                                                  const TraySettings& settings) {
    auto& record = trays[settings.id];
    record.id = settings.id;
    record.tooltip = settings.tooltip;
    record.menu = settings.menu;
    record.menu_on_left_click = settings.menu_on_left_click;
    record.icon = settings.icon;
    return std::unique_ptr<TrayBackend>(std::make_unique<HeadlessTray>(*this, record));
}

Result<void> HeadlessBackend::register_shortcut(App&, const Shortcut& shortcut,
                                                const std::string&) {
    if (held_shortcut && *held_shortcut == shortcut) {
        return make_error("the key chord is held by another program");
    }
    shortcuts.push_back(shortcut);
    return ok();
}

Result<void> HeadlessBackend::request_exit(int code) {
    exit_requested = code;
    return ok();
}

void HeadlessBackend::exit_now(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

bool HeadlessBackend::on_main_thread() const {
    return std::this_thread::get_id() == m_main_thread;
}

void HeadlessBackend::post_to_main(std::function<void()> task) {
    std::lock_guard lock(m_tasks_mutex);
    m_tasks.push_back(std::move(task));
}

void HeadlessBackend::open_file_dialog(App&, const FileDialogOptions&, FileDialogDone done) {
    done(std::exchange(next_dialog_path, std::nullopt));
}

void HeadlessBackend::on_event_emitted(std::string_view event, const nlohmann::json& payload) {
    emitted.emplace_back(std::string(event), payload);
}

void HeadlessBackend::close_window(App& app, std::string_view label) {
    app.forget_window(label);
    windows.erase(windows.find(label));
    // The last window closed ends the loop with 0.
    if (windows.empty() && !exit_requested) {
        exit_requested = 0;
    }
}

void HeadlessBackend::reload_page(App& app, std::string_view label) {
    app.page_replaced(label);
}

void HeadlessBackend::choose_predefined(App& app, PredefinedKind kind) {
    if (kind == PredefinedKind::quit && !app.request_exit(0)) {
        app.exit_now(0);
    }
}

void HeadlessBackend::choose_menu_item(App& app, std::string_view id) {
    app.dispatch_menu_event(MenuEvent{std::string(id)});
}

void HeadlessBackend::press_shortcut(App& app, const Shortcut& shortcut, ShortcutState state) {
    app.dispatch_shortcut(shortcut, state);
}

void HeadlessBackend::tray_icon_event(App& app, std::string_view tray_id,
                                      const TrayIconEvent& event) {
    app.dispatch_tray_icon_event(tray_id, event);
}

Result<nlohmann::json> HeadlessBackend::invoke(App& app, std::string_view label,
                                               const nlohmann::json& message, bool own_content) {
    std::optional<Result<nlohmann::json>> answer;
    app.handle_page_message(label, own_content,
                            message.is_string() ? message.get<std::string>() : message.dump(),
                            [&](Result<nlohmann::json> result) { answer = std::move(result); });
    // Asynchronous facility commands answer through the main loop.
    for (int spin = 0; !answer && spin < 2000; ++spin) {
        drain(app);
        if (!answer) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (!answer) {
        return make_error("no answer");
    }
    return std::move(*answer);
}

} // namespace platform::headless
