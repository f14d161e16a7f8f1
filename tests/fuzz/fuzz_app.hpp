#pragma once
// One application on the headless backend, built once per fuzzing process.

#include "context/app_context.hpp"
#include "platform/headless/headless_backend.hpp"
#include "src/startup.hpp"

#include <cstdlib>

namespace tallyra::fuzzing {

inline platform::App& fuzz_app() {
    static std::unique_ptr<platform::App> app = [] {
        auto built = make_app_builder().build(std::move(context::build_app_context()).value());
        if (!built || !(*built)->run_first_pass()) {
            std::abort();
        }
        return std::move(built).value();
    }();
    return *app;
}

// Sends one page message and insists on exactly one answer.
inline void send(const std::string& message) {
    auto& app = fuzz_app();
    int answers = 0;
    app.handle_page_message("main", true, message,
                            [&](platform::Result<nlohmann::json>) { ++answers; });
    platform::headless::backend_of(app).drain(app);
    if (answers != 1) {
        std::abort();
    }
}

} // namespace tallyra::fuzzing
