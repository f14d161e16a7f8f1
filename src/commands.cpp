#include "platform/shell.hpp"
#include "src/boot_clock.hpp"
#include "src/lib.hpp"
#include "src/service_pages.hpp"
#include "src/tray_menu.hpp"

namespace tallyra {

namespace jr = platform::json_reader;
using platform::Invocation;

namespace {

constexpr std::string_view tray_id = "main-tray";

void update_tray_menu(Invocation& invocation) {
    auto projects = platform::read_arg(invocation, "projects", read_project_list);
    if (!projects) {
        return invocation.reject(projects.error().message);
    }
    auto selected = platform::read_optional_arg(invocation, "selectedProjectId", jr::read_i64);
    if (!selected) {
        return invocation.reject(selected.error().message);
    }
    auto running = platform::read_arg(invocation, "timerRunning", jr::read_bool);
    if (!running) {
        return invocation.reject(running.error().message);
    }
    auto paused = platform::read_arg(invocation, "timerPaused", jr::read_bool);
    if (!paused) {
        return invocation.reject(paused.error().message);
    }

    auto& app = invocation.app();
    auto* tray = app.tray_by_id(tray_id);
    if (!tray) {
        return invocation.resolve(nullptr);
    }
    TrayState state{std::move(projects).value(), *selected, *running, *paused};
    auto menu = build_tray_menu(app, state);
    if (!menu) {
        return invocation.reject(menu.error().message);
    }
    if (auto set = tray->set_menu(*menu); !set) {
        return invocation.reject(set.error().message);
    }
    invocation.resolve(nullptr);
}

// Tooltip and title: failures to set them are dropped; the page gets null.
template <class Setter> void update_tray_text(Invocation& invocation, const char* key, Setter set) {
    auto text = platform::read_arg(invocation, key, jr::read_string);
    if (!text) {
        return invocation.reject(text.error().message);
    }
    auto& app = invocation.app();
    if (auto* tray = app.tray_by_id(tray_id)) {
        app.run_on_main_thread([&] { (void)set(*tray, *text); });
    }
    invocation.resolve(nullptr);
}

} // namespace

bool dispatch_command(Invocation& invocation) {
    const auto& cmd = invocation.cmd();
    if (cmd == "get_app_version") {
        invocation.resolve(app_version);
    } else if (cmd == "get_boot_time") {
        invocation.resolve(boot_clock_ms());
    } else if (cmd == "update_tray_menu") {
        update_tray_menu(invocation);
    } else if (cmd == "update_tray_tooltip") {
        update_tray_text(invocation, "tooltip", [](platform::Tray& tray, const std::string& text) {
            return tray.set_tooltip(text);
        });
    } else if (cmd == "update_tray_title") {
        update_tray_text(invocation, "title", [](platform::Tray& tray, const std::string& text) {
            return tray.set_title(text);
        });
    } else {
        return false;
    }
    return true;
}

} // namespace tallyra
