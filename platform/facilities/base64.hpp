#pragma once
// Standard base64 (RFC 4648, with padding): how bytes travel inside the
// command protocol's JSON.

#include "platform/result.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::base64 {

std::string encode(std::string_view bytes);

// Encodes bytes that arrive in pieces of any size into one text, so that a
// large file is never held as bytes and as text at once.
class Encoder {
public:
    // Room for `total` bytes' text, when the total is known beforehand.
    void reserve(std::size_t total);
    void add(std::string_view bytes);
    // The text, padded; the encoder is empty afterwards.
    std::string finish();

private:
    std::string m_text;
    // The bytes of a group that the last piece left open (at most two).
    std::string m_rest;
};
// Strict: only the standard alphabet, padding to a multiple of four and no
// white space. A lenient decoder would hand a request body garbled bytes
// instead of failing.
Result<std::string> decode(std::string_view text);

} // namespace platform::base64
