#pragma once

#include <cstdint>

namespace tallyra {

/**
 * Milliseconds on the clock that counts from boot, time asleep included.
 * Nobody sets it, so the page measures a run on it: the wall clock can be
 * stepped by hand or by a time service, and the page's own monotonic clock
 * stands still while the machine sleeps and starts anew with every page.
 */
std::int64_t boot_clock_ms();

} // namespace tallyra
