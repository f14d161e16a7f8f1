#include "platform/gtk/renderer_choice.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace platform::gtk {

namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// A node we may not open (no "render" group) leaves GL on the processor, so
// only the nodes we can open count.
std::vector<std::string> usable_render_node_drivers() {
    namespace fs = std::filesystem;
    std::vector<std::string> drivers;
    std::error_code error;
    fs::directory_iterator entries("/dev/dri", error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const auto name = entries->path().filename().string();
        if (!name.starts_with("renderD") || access(entries->path().c_str(), R_OK | W_OK) != 0) {
            continue;
        }
        std::error_code link_error;
        const auto driver =
            fs::read_symlink(fs::path("/sys/class/drm") / name / "device/driver", link_error);
        drivers.push_back(link_error ? std::string() : driver.filename().string());
    }
    return drivers;
}

} // namespace

void apply_renderer_choice() {
    const MachineGraphics machine{
        .dmabuf_variable = variable("WEBKIT_DISABLE_DMABUF_RENDERER"),
        .compositing_variable = variable("WEBKIT_DISABLE_COMPOSITING_MODE"),
        .software_gl_variable = variable("LIBGL_ALWAYS_SOFTWARE"),
        .render_node_drivers = usable_render_node_drivers(),
    };
    if (choose_renderer(machine) == Renderer::dmabuf_off) {
        // WebKit reads this once as the first web view is made, and the web
        // processes inherit it.
        setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    }
}

} // namespace platform::gtk
