// The real program with a stand-in for the page of window main: every line on
// standard input is a command message as the page would post it, and every
// answer goes to standard output as one line ("ok JSON" or "error TEXT").
// The desktop tests use it for what only a signed-in page would do.
//   desktop_page_stand_in [--no-page-script]
// --no-page-script keeps the real page's script from running, so that nothing
// but the lines on standard input talks to the shell.
#include "platform/glib_ptr.hpp"
#include "src/lib.hpp"
#include "src/startup.hpp"

#include <cstdio>
#include <string_view>

namespace {

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer app_pointer) {
    auto& app = *static_cast<platform::App*>(app_pointer);
    gchar* raw_line = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &raw_line, &length, nullptr, nullptr);
    const platform::GCharPtr line(raw_line);
    if (status != G_IO_STATUS_NORMAL) {
        return G_SOURCE_REMOVE; // end of input: the program keeps running
    }
    std::string message(line.get(), length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    app.handle_page_message("main", true, message, [](platform::Result<nlohmann::json> answer) {
        if (answer) {
            std::printf("ok %s\n", answer->dump().c_str());
        } else {
            std::printf("error %s\n", answer.error().message.c_str());
        }
        std::fflush(stdout);
    });
    return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char** argv) {
    const bool page_script = !(argc > 1 && std::string_view(argv[1]) == "--no-page-script");
    platform::prepare_process_environment(); // as run_app does, before any thread
    auto builder = tallyra::make_app_builder();
    builder.setup([](platform::App& app) {
        auto built = tallyra::build_menus_and_tray(app);
        // The watch holds the channel.
        const platform::GLibPtr<GIOChannel, g_io_channel_unref> input(g_io_channel_unix_new(0));
        g_io_add_watch(input.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, &app);
        return built;
    });

    std::unique_ptr<context::AppContext> context;
    if (!tallyra::run_on_startup_thread([&] { context::context_thread_body(context); }) ||
        !context) {
        return 101;
    }
    if (!page_script) {
        for (auto& window : context->config.windows) {
            window.javascript_disabled = true;
        }
    }
    auto app = builder.build(std::move(context));
    if (!app) {
        std::fprintf(stderr, "%s\n", app.error().message.c_str());
        return 101;
    }
    (*app)->run();
}
