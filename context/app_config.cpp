#include "context/app_config.hpp"

namespace context {

platform::WindowSettings main_window_settings(const std::string& title) {
    platform::WindowSettings window;
    window.label = "main";
    window.page = "index.html";
    window.title = title;
    window.size = {400, 600};
    window.min_size = platform::LogicalSize{320, 480};
    window.max_size = std::nullopt;
    window.position = std::nullopt;
    window.center = true;
    window.create_at_start = true;
    window.visible = true;
    window.focus = true;
    window.focusable = true;
    window.resizable = true;
    window.maximizable = true;
    window.minimizable = true;
    window.closable = true;
    window.decorations = true;
    window.shadow = true;
    window.drag_drop_enabled = true;
    window.link_previews = true;
    window.fullscreen = false;
    window.maximized = false;
    window.transparent = false;
    window.always_on_top = false;
    window.always_on_bottom = false;
    window.visible_on_all_workspaces = false;
    window.content_protected = false;
    window.skip_taskbar = false;
    window.javascript_disabled = false;
    window.incognito = false;
    window.zoom_hotkeys_enabled = false;
    window.browser_extensions_enabled = false;
    window.use_https_scheme = false;
    return window;
}

} // namespace context
