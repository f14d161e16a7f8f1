#include "context/app_context.hpp"

#include "build_settings.hpp"
#include "context/allocation_failure.hpp"
#include "context/window_icon.hpp"

#include <cstdio>
#include <glib.h>

namespace context {

namespace {

platform::Result<void> check_absolute_url(std::string_view text) {
    GError* error = nullptr;
    GUri* uri = g_uri_parse(std::string(text).c_str(), G_URI_FLAGS_NONE, &error);
    if (!uri) {
        std::string message = error ? error->message : "invalid URL";
        g_clear_error(&error);
        return platform::make_error("invalid development URL: " + message);
    }
    g_uri_unref(uri);
    return platform::ok();
}

} // namespace

platform::Result<std::unique_ptr<AppContext>> build_app_context(const FixedValues& fixed) {
    report_allocation_failures();
    auto context = std::make_unique<AppContext>();

    AppConfig& config = context->config;
    config.product_name = build_settings::product_name;
    config.version = std::string(fixed.version);
    config.identifier = "com.tallyra.desktop";
    config.windows.push_back(main_window_settings(config.product_name));
    if (auto url = check_absolute_url(fixed.dev_url); !url) {
        return url.error();
    }
    config.dev_url = std::string(fixed.dev_url);
    config.frontend_dist = "../dist";
    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                           "icons/icon.icns", "icons/icon.ico"};

    // The asset record refers to the generated constant tables; nothing is
    // decoded here.
    context->assets = EmbeddedAssets();

    AppPackage& package = context->package;
    package.name = config.product_name;
    auto version = parse_semantic_version(fixed.version);
    if (!version) {
        return platform::make_error("invalid package version: " + version.error().message);
    }
    package.version = *version;
    package.authors = "you";
    package.description = "A desktop client for time reporting and invoicing";
    package.package_name = "app";

    auto rules = build_access_rules(fixed.window_pattern);
    if (!rules) {
        return rules.error();
    }
    context->access_rules = std::move(rules).value();

    context->icon = default_window_icon();
    return context;
}

void context_thread_body(std::unique_ptr<AppContext>& place, const FixedValues& fixed) {
    auto built = build_app_context(fixed);
    if (!built) {
        std::fprintf(stderr, "the application context could not be built: %s\n",
                     built.error().message.c_str());
        std::fflush(stderr);
        return;
    }
    place = std::move(built).value();
}

} // namespace context
