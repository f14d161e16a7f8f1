#pragma once
// Reads a whole regular file as base64 text, for the fs facility's workers.
// Anything but a regular file is refused before a single byte is read: a
// FIFO, a device or a socket could block or never end.

#include "platform/result.hpp"

#include <string>

namespace platform {

// Opens `path` for reading without blocking on FIFOs and devices, and without
// following a link at the last step (ELOOP); answers the descriptor or -1
// with errno set (the contract of open(2)).
int open_for_reading(const std::string& path);

// Reads from `fd` (which it closes) to the end, all of one version of the
// file. Errors are reasons without the path: "not a regular file", "the file
// changed while it was read", "Permission denied".
Result<std::string> read_regular_file_base64(int fd);

} // namespace platform
