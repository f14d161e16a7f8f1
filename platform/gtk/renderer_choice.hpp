#pragma once
// How WebKit should draw on this machine. Without a GPU, WebKit's default
// DMA-BUF renderer paints through Skia on software GL: seconds to the first
// frame and a core busy with every animation, where the plain renderer paints
// the same page in a fraction of that. The decision is kept free of GLib and
// of the file system so that it can be tested alone.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gtk {

// What start-up reads from the machine and the environment.
struct MachineGraphics {
    // WEBKIT_DISABLE_DMABUF_RENDERER and WEBKIT_DISABLE_COMPOSITING_MODE as
    // the user set them (unset: nullopt).
    std::optional<std::string> dmabuf_variable = std::nullopt;
    std::optional<std::string> compositing_variable = std::nullopt;
    // LIBGL_ALWAYS_SOFTWARE as the user set it.
    std::optional<std::string> software_gl_variable = std::nullopt;
    // The kernel driver of each DRM render node we may open (/dev/dri/renderD*).
    std::vector<std::string> render_node_drivers = {};
};

enum class Renderer {
    leave_to_webkit,
    dmabuf_off,
};

// Render nodes of these drivers belong to virtual machines or to software
// stand-ins: GL on them is no faster than on the processor.
inline bool is_virtual_gpu_driver(std::string_view driver) {
    constexpr std::array<std::string_view, 9> virtual_drivers = {
        "virtio_gpu", "vmwgfx", "qxl", "bochs", "bochs-drm", "cirrus", "vboxvideo", "vgem", "vkms"};
    return std::ranges::find(virtual_drivers, driver) != virtual_drivers.end();
}

inline bool variable_says_yes(const std::optional<std::string>& value) {
    return value && !value->empty() && *value != "0" && *value != "false";
}

inline Renderer choose_renderer(const MachineGraphics& machine) {
    // A renderer variable the user set is theirs: WebKit reads it as it is.
    if (machine.dmabuf_variable || machine.compositing_variable) {
        return Renderer::leave_to_webkit;
    }
    if (variable_says_yes(machine.software_gl_variable)) {
        return Renderer::dmabuf_off;
    }
    const bool gpu = std::ranges::any_of(machine.render_node_drivers, [](const std::string& d) {
        return !is_virtual_gpu_driver(d);
    });
    return gpu ? Renderer::leave_to_webkit : Renderer::dmabuf_off;
}

// Reads the machine and sets the environment for WebKit accordingly. Must run
// on the main thread before WebKit starts and before other threads read the
// environment.
void apply_renderer_choice();

} // namespace platform::gtk
