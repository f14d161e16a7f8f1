#pragma once
// The process's shared session-bus connection, which the tray, the portal
// shortcuts and the single-instance check all use. GLib ends the whole
// process with SIGTERM when that connection closes; here its loss costs the
// bus's features and one line on standard error, not the run.

namespace platform::gtk {

// Takes the shared connection before anything else does and keeps it for the
// rest of the process, so that every later user gets this one. Without a
// session bus it does nothing; those users find none either.
void outlive_session_bus();

// Writes out what is queued on that connection, waiting a second at most.
// The process ends with _exit, which would otherwise drop the answer to the
// very call that asked it to end (the tray's quit item).
void flush_session_bus();

} // namespace platform::gtk
