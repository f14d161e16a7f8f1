#include "platform/facilities/window_facility.hpp"

#include "platform/args.hpp"
#include "platform/shell.hpp"

namespace platform {

bool WindowFacility::handle(std::string_view command, Invocation& invocation) {
    if (command != "show" && command != "set_focus") {
        return false;
    }
    // The label names the window; without one the caller's own window is meant.
    std::string label = invocation.window_label();
    auto given = read_optional_arg(invocation, "label", json_reader::read_string);
    if (!given) {
        invocation.reject(given.error().message);
        return true;
    }
    if (*given) {
        label = **given;
    }
    auto* window = m_app->get_window(label);
    if (!window) {
        invocation.reject("window not found: " + label);
        return true;
    }
    auto result = command == "show" ? window->show() : window->set_focus();
    if (!result) {
        invocation.reject(result.error().message);
        return true;
    }
    invocation.resolve(nullptr);
    return true;
}

} // namespace platform
