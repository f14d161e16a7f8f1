// Start-up and shutdown: registration order, the start-up thread, the context
// and every way the process ends.

#include "context/app_context.hpp"
#include "context/window_icon.hpp"
#include "test_app.hpp"

#include <filesystem>
#include <pthread.h>

// GCC and clang announce the sanitizers differently.
#if defined(__SANITIZE_ADDRESS__)
#define TALLYRA_ASAN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLYRA_ASAN
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TALLYRA_TSAN
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TALLYRA_TSAN
#endif
#endif

namespace tallyra {
namespace {

using platform::headless::next_backend;
using ::testing::ExitedWithCode;

TEST(Startup, RegistersTheFiveFacilitiesInOrder) {
    auto builder = make_app_builder();
    std::vector<std::string> names;
    for (const auto& facility : builder.facilities()) {
        names.emplace_back(facility->name());
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"http", "shell", "dialog", "fs", "global-shortcut"}));
}

TEST(Startup, ContextThreadHasAnEightMebibyteStack) {
    std::size_t stack_size = 0;
    bool ran = run_on_startup_thread([&] {
        pthread_attr_t attributes;
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        pthread_attr_getstacksize(&attributes, &stack_size);
        pthread_attr_destroy(&attributes);
    });
    EXPECT_TRUE(ran);
    EXPECT_GE(stack_size, startup_stack_size);
}

TEST(Startup, SetupStepRunsOnceAfterWindowMainExists) {
    auto test = testing::make_test_app(false);
    EXPECT_EQ(test->get_window("main"), nullptr);
    ASSERT_TRUE(test->run_first_pass().has_value());
    ASSERT_NE(test->get_window("main"), nullptr);
    ASSERT_NE(test->tray_by_id("main-tray"), nullptr);
    // A second pass neither builds the tray again nor fails on it.
    EXPECT_TRUE(test->run_first_pass().has_value());
    EXPECT_EQ(test.shell().trays.size(), 1u);
}

// Each way the process ends, through run_app with its seams.
TEST(StartupDeathTest, ClosingWindowMainEndsWithZero) {
    EXPECT_EXIT(
        {
            next_backend().script = [](platform::App& app) {
                platform::headless::backend_of(app).close_window(app, "main");
            };
            run_app_with({});
        },
        ExitedWithCode(0), "");
}

// The environment is set first, while the process has no other thread that
// might read it (the child of a death test starts with one thread): before
// the start-up thread and before the backend starts its own.
TEST(StartupDeathTest, EnvironmentIsPreparedBeforeAnyThreadStarts) {
    EXPECT_EXIT(
        {
            static std::vector<std::string> steps;
            StartupSeams seams;
            seams.prepare_environment = [] {
                const auto threads =
                    std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                  std::filesystem::directory_iterator());
                steps.push_back("environment with " + std::to_string(threads) + " thread(s)");
            };
            seams.start_thread = [](const std::function<void()>& body) {
                steps.push_back("start-up thread");
                return run_on_startup_thread(body);
            };
            next_backend().script = [](platform::App&) {
                for (const auto& step : steps) {
                    std::fprintf(stderr, "%s\n", step.c_str());
                }
                std::exit(0);
            };
            run_app_with(seams);
        },
        ExitedWithCode(0), "^environment with 1 thread\\(s\\)\nstart-up thread\n$");
}

TEST(StartupDeathTest, TrayQuitEndsWithZero) {
    EXPECT_EXIT(
        {
            next_backend().script = [](platform::App& app) {
                platform::headless::backend_of(app).choose_menu_item(app, "quit");
            };
            run_app_with({});
        },
        ExitedWithCode(0), "");
}

TEST(StartupDeathTest, AppMenuQuitEndsWithZero) {
    EXPECT_EXIT(
        {
            next_backend().script = [](platform::App& app) {
                platform::headless::backend_of(app).choose_predefined(
                    app, platform::PredefinedKind::quit);
            };
            run_app_with({});
        },
        ExitedWithCode(0), "");
}

TEST(StartupDeathTest, ThreadThatCannotBeCreatedEndsWith101) {
    StartupSeams seams;
    seams.start_thread = [](const std::function<void()>&) { return false; };
    EXPECT_EXIT(run_app_with(seams), ExitedWithCode(101),
                "^unable to create thread with 8MiB stack\n$");
}

TEST(StartupDeathTest, ContextThatFailsEndsWith101BeforeAnyWindow) {
    StartupSeams seams;
    seams.thread_body = [](std::unique_ptr<context::AppContext>& place) {
        context::context_thread_body(place, {.version = "0.1"});
    };
    EXPECT_EXIT(run_app_with(seams), ExitedWithCode(101),
                "invalid package version.*\n.*generated context failed during its creation");
}

TEST(StartupDeathTest, AppThatCannotBeBuiltEndsWith101) {
    EXPECT_EXIT(
        {
            next_backend().fail_start = "cannot open the display";
            run_app_with({});
        },
        ExitedWithCode(101), "cannot open the display");
}

TEST(StartupDeathTest, WindowThatCannotBeCreatedEndsWith101) {
    EXPECT_EXIT(
        {
            next_backend().fail_window = "no web view runtime";
            run_app_with({});
        },
        ExitedWithCode(101), "^Failed to setup app: no web view runtime\n$");
}

TEST(StartupDeathTest, ExhaustedMemoryWhileBuildingAborts) {
#if defined(TALLYRA_ASAN)
    GTEST_SKIP() << "AddressSanitizer reports huge allocations itself";
#elif defined(TALLYRA_TSAN)
    GTEST_SKIP() << "the ThreadSanitizer build keeps the runtime's own operator new";
#else
    StartupSeams seams;
    seams.thread_body = [](std::unique_ptr<context::AppContext>& place) {
        context::context_thread_body(place);
        // As if one of the builder's allocations could not be served.
        volatile std::size_t huge = std::size_t{1} << 60;
        ::operator delete(::operator new(huge));
    };
    EXPECT_DEATH(run_app_with(seams), "^memory allocation of 1152921504606846976 bytes failed\n$");
#endif
}

TEST(Context, HoldsWindowMainAsConfigured) {
    auto built = context::build_app_context();
    ASSERT_TRUE(built.has_value());
    const auto& context = **built;
    ASSERT_EQ(context.windows().size(), 1u);
    const auto& main = context.windows().front();
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.title, "Tallyra");
    EXPECT_EQ(main.page, "index.html");
    EXPECT_EQ(main.size, (platform::LogicalSize{400, 600}));
    EXPECT_EQ(main.min_size, (platform::LogicalSize{320, 480}));
    EXPECT_FALSE(main.max_size.has_value());
    EXPECT_TRUE(main.center);
    EXPECT_TRUE(main.resizable && main.maximizable && main.minimizable && main.closable);
    EXPECT_FALSE(main.fullscreen || main.maximized || main.zoom_hotkeys_enabled);
    EXPECT_EQ(context.identifier(), "com.tallyra.desktop");
    EXPECT_EQ(context.dev_url(), "http://localhost:5173/");
    EXPECT_EQ(
        context.package.version,
        (context::SemanticVersion{build_settings::version_major, build_settings::version_minor,
                                  build_settings::version_patch, "", ""}));
    EXPECT_EQ(context.config.bundle_icons.size(), 5u);
}

TEST(Context, WindowIconIsSixteenSquareWithTransparentCorners) {
    auto icon = context::default_window_icon();
    ASSERT_EQ(icon.width, 16u);
    ASSERT_EQ(icon.height, 16u);
    ASSERT_EQ(icon.rgba.size(), 1024u);
    auto alpha = [&](unsigned x, unsigned y) { return icon.rgba[(y * 16 + x) * 4 + 3]; };
    for (auto [x, y] : {std::pair{0u, 0u}, {15u, 0u}, {0u, 15u}, {15u, 15u}}) {
        EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
    }
    EXPECT_EQ(alpha(8, 8), 255);
}

TEST(Context, BrokenFixedValuesFailTheBuild) {
    struct Row {
        context::FixedValues fixed;
        const char* expected;
    };
    const Row rows[] = {
        {{.version = "0.1"}, "invalid package version"},
        {{.version = "01.1.0"}, "leading zero"},
        {{.dev_url = "not a url"}, "invalid development URL"},
        {{.window_pattern = "[main"}, "main"},
    };
    for (const auto& row : rows) {
        auto built = context::build_app_context(row.fixed);
        ASSERT_FALSE(built.has_value()) << row.expected;
        EXPECT_NE(built.error().message.find(row.expected), std::string::npos)
            << built.error().message;
    }
}

TEST(SemanticVersion, Parses) {
    struct Row {
        const char* text;
        bool valid;
        context::SemanticVersion expected;
    };
    const Row rows[] = {
        {"0.1.0", true, {0, 1, 0, "", ""}},
        {"1.2.3-beta.1+build.5", true, {1, 2, 3, "beta.1", "build.5"}},
        {"", false, {}},
        {"1.2", false, {}},
        {"1.2.3.4", false, {}},
        {"1.02.3", false, {}},
        {"1.2.3-01", false, {}},
        {"1.2.3-", false, {}},
        {"a.b.c", false, {}},
        {"99999999999999999999.0.0", false, {}},
    };
    for (const auto& row : rows) {
        auto parsed = context::parse_semantic_version(row.text);
        ASSERT_EQ(parsed.has_value(), row.valid) << row.text;
        if (row.valid) {
            EXPECT_EQ(*parsed, row.expected) << row.text;
        }
    }
}

} // namespace
} // namespace tallyra
