#include "platform/shell.hpp"
#include "src/lib.hpp"
#include "src/startup.hpp"

#include <cstdio>
#include <pthread.h>

namespace tallyra {

namespace {

void* thread_entry(void* body) {
    pthread_setname_np(pthread_self(), "app-context");
    (*static_cast<const std::function<void()>*>(body))();
    return nullptr;
}

} // namespace

bool run_on_startup_thread(const std::function<void()>& body) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    pthread_t thread;
    bool created = pthread_attr_setstacksize(&attributes, startup_stack_size) == 0 &&
                   pthread_create(&thread, &attributes, thread_entry,
                                  const_cast<std::function<void()>*>(&body)) == 0;
    pthread_attr_destroy(&attributes);
    if (created) {
        pthread_join(thread, nullptr);
    }
    return created;
}

std::vector<std::unique_ptr<platform::Facility>> app_facilities() {
    std::vector<std::unique_ptr<platform::Facility>> facilities;
    facilities.push_back(platform::make_http_facility());
    facilities.push_back(platform::make_opener_facility());
    facilities.push_back(platform::make_dialog_facility());
    facilities.push_back(platform::make_fs_facility());
    facilities.push_back(platform::make_global_shortcut_facility(on_global_shortcut));
    return facilities;
}

platform::AppBuilder make_app_builder(std::vector<std::unique_ptr<platform::Facility>> facilities) {
    platform::AppBuilder builder;
    for (auto& facility : facilities) {
        builder.register_facility(std::move(facility));
    }
    builder.invoke_handler(dispatch_command).setup(build_menus_and_tray);
    return builder;
}

void run_app_with(const StartupSeams& seams) {
    // Before the facilities start their threads.
    seams.prepare_environment();
    auto builder = make_app_builder();

    std::unique_ptr<context::AppContext> context;
    if (!seams.start_thread([&] { seams.thread_body(context); })) {
        platform::fatal_error("unable to create thread with 8MiB stack");
    }
    if (!context) {
        std::fprintf(stderr, "the generated context failed during its creation\n");
        std::fflush(stderr);
        std::exit(101);
    }

    auto app = builder.build(std::move(context));
    if (!app) {
        platform::fatal_error("error while building the application: " + app.error().message);
    }
    (*app)->run();
}

void run_app() {
    run_app_with(StartupSeams{});
}

} // namespace tallyra
