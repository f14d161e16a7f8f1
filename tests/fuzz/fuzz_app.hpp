#pragma once
// One application on the headless backend, built once per fuzzing process:
// the shell's own parsing, access check and routing, the program's command
// handler and set-up step, and the facilities' argument readers. What would
// reach outside the process (a request to the network, xdg-open, a file read)
// is recorded instead and answered at once, so that an input has no effect
// beyond the process and every answer arrives before the input returns.

#include "context/app_context.hpp"
#include "platform/facilities/dialog_facility.hpp"
#include "platform/facilities/fs_facility.hpp"
#include "platform/facilities/global_shortcut.hpp"
#include "platform/facilities/opener.hpp"
#include "platform/headless/headless_backend.hpp"
#include "src/lib.hpp"
#include "src/startup.hpp"

#include <cstdlib>
#include <set>

namespace tallyra::fuzzing {

// Stands in for the HTTP facility: knows its commands and answers each at once.
class RecordingHttp : public platform::Facility {
public:
    std::string_view name() const override { return "http"; }
    bool handle(std::string_view command, platform::Invocation& invocation) override {
        static const std::set<std::string_view> commands = {
            "fetch", "fetch_send", "fetch_read_body", "fetch_cancel", "fetch_cancel_body"};
        if (!commands.contains(command)) {
            return false;
        }
        ++calls;
        invocation.resolve(nullptr);
        return true;
    }
    std::size_t calls = 0;
};

inline std::vector<std::unique_ptr<platform::Facility>> stand_in_facilities() {
    std::vector<std::unique_ptr<platform::Facility>> facilities;
    facilities.push_back(std::make_unique<RecordingHttp>());
    // The opener's own check runs; whatever passes it must be one address,
    // handed over as one argument.
    facilities.push_back(std::make_unique<platform::OpenerFacility>(
        [](const std::vector<std::string>& argv) -> platform::Result<void> {
            if (argv.size() != 2 || argv[0] != "xdg-open" ||
                !platform::is_openable_address(argv[1])) {
                std::abort();
            }
            return platform::ok();
        }));
    // The headless dialog picks nothing, so no path may ever be opened.
    facilities.push_back(std::make_unique<platform::DialogFacility>());
    facilities.push_back(
        std::make_unique<platform::FsFacility>([](const std::string&) -> int { std::abort(); }));
    facilities.push_back(std::make_unique<platform::GlobalShortcutFacility>(on_global_shortcut));
    return facilities;
}

inline platform::App& fuzz_app() {
    static std::unique_ptr<platform::App> app = [] {
        auto built = make_app_builder(stand_in_facilities())
                         .build(std::move(context::build_app_context()).value());
        if (!built || !(*built)->run_first_pass()) {
            std::abort();
        }
        return std::move(built).value();
    }();
    return *app;
}

// Sends one page message and insists on exactly one answer, given before the
// main loop's queue is empty. Each input then meets a fresh page: what the
// message subscribed to goes with the page it came from.
inline void send(const std::string& message) {
    auto& app = fuzz_app();
    int answers = 0;
    app.handle_page_message("main", true, message,
                            [&](platform::Result<nlohmann::json>) { ++answers; });
    platform::headless::backend_of(app).drain(app);
    if (answers != 1) {
        std::abort();
    }
    app.page_replaced("main");
}

} // namespace tallyra::fuzzing
