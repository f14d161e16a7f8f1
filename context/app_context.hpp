#pragma once
// AppContext: everything the shell runs on, assembled once at start on the
// start-up thread and read-only afterwards.

#include "build_settings.hpp"
#include "context/access_rules.hpp"
#include "context/app_config.hpp"
#include "context/app_package.hpp"
#include "context/embedded_assets.hpp"
#include "platform/shell.hpp"

#include <memory>
#include <string_view>

namespace context {

class AppContext final : public platform::ShellContext {
public:
    AppConfig config;
    EmbeddedAssets assets;
    AppPackage package;
    AccessRules access_rules;
    platform::Icon icon;

    std::string_view product_name() const override { return config.product_name; }
    std::string_view identifier() const override { return config.identifier; }
    const std::vector<platform::WindowSettings>& windows() const override { return config.windows; }
    std::string_view dev_url() const override { return config.dev_url; }
    const platform::AssetSource& asset_source() const override { return assets; }
    const platform::AccessGate& access_gate() const override { return access_rules; }
    const platform::Icon& default_window_icon() const override { return icon; }
};

// The fixed texts that the builder parses; a test may hand in broken ones.
struct FixedValues {
    std::string_view version = build_settings::version;
    std::string_view dev_url = "http://localhost:5173/";
    std::string_view window_pattern = "main";
};

// Fails only when a fixed value does not parse, which is a defect of the build.
platform::Result<std::unique_ptr<AppContext>> build_app_context(const FixedValues& fixed = {});

// The whole work of the start-up thread: builds the context into `place`. On
// failure the parse error goes to standard error and `place` stays empty.
void context_thread_body(std::unique_ptr<AppContext>& place, const FixedValues& fixed = {});

} // namespace context
