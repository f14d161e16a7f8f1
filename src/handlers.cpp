#include "src/browser_opener.hpp"
#include "src/lib.hpp"
#include "src/service_pages.hpp"
#include "src/shortcuts.hpp"

#include <cstdint>
#include <limits>
#include <optional>

namespace tallyra {

using platform::App;

namespace {

void emit(App& app, std::string_view event, const nlohmann::json& payload = nullptr) {
    (void)app.emit(event, payload);
}

void show_main_window(App& app) {
    if (auto* window = app.get_window("main")) {
        (void)window->show();
        (void)window->set_focus();
    }
}

// An optional sign, then one or more decimal digits, within the i64 range.
std::optional<std::int64_t> parse_project_id(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // Accumulate towards the negative side, which holds one value more.
    std::int64_t value = 0;
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        int digit = c - '0';
        if (value < (min + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == min) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

} // namespace

void on_global_shortcut(App& app, const platform::Shortcut& shortcut,
                        platform::ShortcutState state) {
    if (state != platform::ShortcutState::pressed) {
        return;
    }
    if (shortcut == START_SHORTCUT) {
        emit(app, "tray-timer-start");
    } else if (shortcut == PAUSE_SHORTCUT) {
        emit(app, "tray-timer-pause");
    } else if (shortcut == STOP_SHORTCUT) {
        emit(app, "tray-timer-stop");
    }
}

void on_tray_icon_click(platform::Tray& tray, const platform::TrayIconEvent& event) {
    using Event = platform::TrayIconEvent;
    if (event.kind != Event::Kind::click || event.button != Event::Button::left ||
        event.state != Event::ButtonState::up) {
        return;
    }
    emit(tray.app(), "tray-timer-toggle");
    show_main_window(tray.app());
}

void on_tray_menu_event(App& app, const platform::MenuEvent& event) {
    const std::string_view id = event.id;
    constexpr std::string_view project_prefix = "project-";
    if (id.starts_with(project_prefix)) {
        if (auto project = parse_project_id(id.substr(project_prefix.size()))) {
            emit(app, "tray-project-select", *project);
        }
    } else if (id == "show") {
        show_main_window(app);
    } else if (id == "quit") {
        if (!app.request_exit(0)) {
            app.exit_now(0);
        }
    } else if (id == "timer-start") {
        emit(app, "tray-timer-start");
    } else if (id == "timer-pause") {
        emit(app, "tray-timer-pause");
    } else if (id == "timer-stop") {
        emit(app, "tray-timer-stop");
    }
}

void on_app_menu_event(App& app, const platform::MenuEvent& event) {
    const std::string_view id = event.id;
    if (id == "about") {
        emit(app, "show-about");
    } else if (id == "help-getting-started") {
        emit(app, "show-help", "getting-started");
    } else if (id == "help-shortcuts") {
        emit(app, "show-help", "shortcuts");
    } else if (id == "help-web-features" || id == "help-website") {
        open_in_browser(home_page_url());
    } else if (id == "help-support") {
        open_in_browser(contact_page_url());
    }
}

} // namespace tallyra
