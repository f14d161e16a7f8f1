#pragma once
// The steps of start-up, with seams so that tests can make each one fail.

#include "context/app_context.hpp"
#include "platform/shell.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace tallyra {

inline constexpr std::size_t startup_stack_size = 8 * 1024 * 1024;

// Runs `body` on a new thread with an 8 MiB stack and waits for it; false
// when the thread cannot be created.
bool run_on_startup_thread(const std::function<void()>& body);

struct StartupSeams {
    std::function<void()> prepare_environment = platform::prepare_process_environment;
    std::function<bool(const std::function<void()>&)> start_thread = run_on_startup_thread;
    std::function<void(std::unique_ptr<context::AppContext>&)> thread_body =
        [](std::unique_ptr<context::AppContext>& place) { context::context_thread_body(place); };
};

// The five facilities of the program, in their order of registration.
std::vector<std::unique_ptr<platform::Facility>> app_facilities();

// The builder with the facilities, the command handler and the set-up step.
// Fuzzers hand in stand-ins for the facilities that reach outside the process.
platform::AppBuilder
make_app_builder(std::vector<std::unique_ptr<platform::Facility>> facilities = app_facilities());

[[noreturn]] void run_app_with(const StartupSeams& seams);

} // namespace tallyra
