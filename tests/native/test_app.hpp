#pragma once
// Builds the real application (real context, real handlers) on the headless
// backend and runs its first pass, as the event loop would.

#include "build_settings.hpp"
#include "platform/headless/headless_backend.hpp"
#include "src/lib.hpp"
#include "src/startup.hpp"

#include <gtest/gtest.h>

namespace tallyra::testing {

struct TestApp {
    std::unique_ptr<platform::App> app;
    platform::headless::HeadlessBackend* backend = nullptr;

    platform::App& operator*() { return *app; }
    platform::App* operator->() { return app.get(); }
    platform::headless::HeadlessBackend& shell() { return *backend; }

    // Invokes a command as the page of window `main` would.
    platform::Result<nlohmann::json> invoke(const std::string& cmd,
                                            nlohmann::json args = nlohmann::json::object()) {
        return backend->invoke(*app, "main", {{"cmd", cmd}, {"args", std::move(args)}});
    }
};

inline TestApp make_test_app(bool first_pass = true) {
    auto context = context::build_app_context();
    EXPECT_TRUE(context.has_value());
    auto built = make_app_builder().build(std::move(context).value());
    EXPECT_TRUE(built.has_value());
    TestApp test{std::move(built).value(), nullptr};
    test.backend = &platform::headless::backend_of(*test.app);
    if (first_pass) {
        auto first = test.app->run_first_pass();
        EXPECT_TRUE(first.has_value()) << (first ? "" : first.error().message);
    }
    return test;
}

} // namespace tallyra::testing
