// Any text the page may post as a command message is answered exactly once.

#include "fuzz_app.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tallyra::fuzzing::send(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
