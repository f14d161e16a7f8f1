#include "platform/process_environment.hpp"

#include "build_settings.hpp"
#include "platform/backend.hpp"

#include <cstdlib>

namespace platform {

namespace {

// WebKit opens a remote inspector on the address that one of these names.
// Whoever reaches that port runs script in the page as our own content, with
// every command the page is granted; WebDriver comes in the same way.
constexpr const char* remote_control_variables[] = {
    "WEBKIT_INSPECTOR_SERVER",
    "WEBKIT_INSPECTOR_HTTP_SERVER",
};

} // namespace

void prepare_process_environment() {
    // Only the desktop tests' build may be driven; the variables are dropped
    // before WebKit reads them, so neither this process nor its web processes
    // listen on any port.
    if (!build_settings::automation) {
        for (const char* name : remote_control_variables) {
            unsetenv(name);
        }
    }
    prepare_backend_environment();
}

} // namespace platform
