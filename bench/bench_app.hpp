#pragma once
// The real application on the headless backend, for measuring the shell's
// own work without a display.

#include "context/app_context.hpp"
#include "platform/headless/headless_backend.hpp"
#include "src/startup.hpp"

#include <cstdlib>

namespace tallyra::bench {

inline std::unique_ptr<platform::App> make_app() {
    auto built = make_app_builder().build(std::move(context::build_app_context()).value());
    if (!built || !(*built)->run_first_pass()) {
        std::abort();
    }
    return std::move(built).value();
}

} // namespace tallyra::bench
