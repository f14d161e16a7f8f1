#pragma once
// Windows created from configuration, and images the shell shows.

#include "platform/result.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform {

// 8-bit RGBA pixels, rows top to bottom, referred to in place.
struct Icon {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogicalSize&) const = default;
};

// Every setting a window can be created with. The GTK backend honours those
// that a GTK window has; the rest are kept as data.
struct WindowSettings {
    std::string label;
    std::string page = "index.html"; // an application page of our own origin
    std::string title;
    LogicalSize size{800, 600};
    std::optional<LogicalSize> min_size;
    std::optional<LogicalSize> max_size;
    std::optional<std::pair<double, double>> position;
    // Absent: the application's default window icon.
    std::optional<Icon> icon;
    bool center = false;
    bool create_at_start = true;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool shadow = true;
    bool drag_drop_enabled = true;
    bool link_previews = true;
    bool fullscreen = false;
    bool maximized = false;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool javascript_disabled = false;
    bool incognito = false;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
};

// What a backend does for one window.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    virtual Result<void> show() = 0;
    virtual Result<void> set_focus() = 0;
    // Runs a script in the window's page; failures are dropped.
    virtual void evaluate_script(const std::string& script) = 0;
};

class Window {
public:
    Window(std::string label, std::unique_ptr<WindowBackend> backend)
        : m_label(std::move(label)), m_backend(std::move(backend)) {}

    const std::string& label() const { return m_label; }
    Result<void> show() { return m_backend->show(); }
    Result<void> set_focus() { return m_backend->set_focus(); }
    void evaluate_script(const std::string& script) { m_backend->evaluate_script(script); }
    WindowBackend& backend() { return *m_backend; }

private:
    std::string m_label;
    std::unique_ptr<WindowBackend> m_backend;
};

} // namespace platform
