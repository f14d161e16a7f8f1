#pragma once
// Decodes one complete brotli stream (RFC 7932) held in memory.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace context {

// The decoded bytes, or nothing when `stored` is not exactly one complete
// stream. The result starts with `reserve` bytes of capacity.
std::optional<std::string> brotli_decode(std::span<const unsigned char> stored,
                                         std::size_t reserve);

} // namespace context
