#pragma once
// The configuration the shell is built with: fixed when the program is built.

#include "platform/shell.hpp"

#include <string>
#include <vector>

namespace context {

// `version`, `frontend_dist` and `bundle_icons` complete the record of how the
// program is configured; the running shell reads none of them (the page is
// embedded at build time, the icons are the installer's).
struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<platform::WindowSettings> windows;
    std::string dev_url;       // parsed as an absolute URL while the context is built
    std::string frontend_dist; // relative to the shell's source folder
    std::vector<std::string> bundle_icons;
};

// Window `main`, the only window.
platform::WindowSettings main_window_settings(const std::string& title);

} // namespace context
