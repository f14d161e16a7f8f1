#include "src/boot_clock.hpp"

#include <ctime>

namespace tallyra {

std::int64_t boot_clock_ms() {
    timespec now{};
    // CLOCK_BOOTTIME has been in every Linux kernel since 2.6.39 and cannot
    // fail with a valid clock id and pointer.
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace tallyra
