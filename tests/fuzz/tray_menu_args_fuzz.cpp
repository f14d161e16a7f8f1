// The argument reader and the project list reader behind update_tray_menu,
// fed with arbitrary JSON as the argument object.

#include "fuzz_app.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto args = nlohmann::json::parse(data, data + size, nullptr, false);
    if (args.is_discarded()) {
        return 0;
    }
    nlohmann::json message = {{"cmd", "update_tray_menu"}, {"args", args}};
    if (!args.is_object()) {
        message["args"] = {{"projects", args}, {"timerRunning", false}, {"timerPaused", false}};
    }
    tallyra::fuzzing::send(message.dump());
    return 0;
}
