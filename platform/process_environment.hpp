#pragma once
// What the process must settle in its environment before anything else runs.

namespace platform {

// Call first thing in the process, while it has its one thread: changing the
// environment once another thread may read it (GLib's D-Bus thread, the HTTP
// loop) is not safe.
void prepare_process_environment();

} // namespace platform
