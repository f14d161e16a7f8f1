#pragma once
// The notification-area icon and its menu.

#include "platform/menu.hpp"
#include "platform/result.hpp"
#include "platform/window.hpp"

#include <functional>
#include <memory>
#include <string>

namespace platform {

struct TrayIconEvent {
    enum class Kind { click, double_click, enter, move, leave };
    enum class Button { left, right, middle };
    enum class ButtonState { up, down };

    Kind kind = Kind::click;
    Button button = Button::left;
    ButtonState state = ButtonState::up;
};

class Tray;
using TrayIconListener = std::function<void(Tray&, const TrayIconEvent&)>;

struct TraySettings {
    std::string id;
    Icon icon;
    std::string tooltip;
    Menu menu;
    bool menu_on_left_click = true;
    MenuListener menu_listener;
    TrayIconListener icon_listener;
};

// What a backend does for one tray icon.
class TrayBackend {
public:
    virtual ~TrayBackend() = default;
    virtual Result<void> set_menu(const Menu& menu) = 0;
    virtual Result<void> set_tooltip(const std::string& tooltip) = 0;
    virtual Result<void> set_title(const std::string& title) = 0;
};

class Tray {
public:
    Tray(App& app, std::string id, std::unique_ptr<TrayBackend> backend)
        : m_app(app), m_id(std::move(id)), m_backend(std::move(backend)) {}

    const std::string& id() const { return m_id; }
    App& app() { return m_app; }
    Result<void> set_menu(const Menu& menu) { return m_backend->set_menu(menu); }
    Result<void> set_tooltip(const std::string& text) { return m_backend->set_tooltip(text); }
    Result<void> set_title(const std::string& text) { return m_backend->set_title(text); }

private:
    App& m_app;
    std::string m_id;
    std::unique_ptr<TrayBackend> m_backend;
};

} // namespace platform
