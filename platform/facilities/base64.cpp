#include "platform/facilities/base64.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace platform::base64 {

namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_values() {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return values;
}

constexpr auto values = make_values();

// Appends the text of whole groups of three bytes; answers how many bytes it took.
std::size_t encode_groups(std::string_view bytes, std::string& text) {
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16 |
                              static_cast<unsigned char>(bytes[i + 1]) << 8 |
                              static_cast<unsigned char>(bytes[i + 2]);
        text += alphabet[group >> 18 & 63];
        text += alphabet[group >> 12 & 63];
        text += alphabet[group >> 6 & 63];
        text += alphabet[group & 63];
    }
    return i;
}

// The padded text of the last one or two bytes.
void encode_tail(std::string_view bytes, std::string& text) {
    if (bytes.empty()) {
        return;
    }
    std::uint32_t group = static_cast<unsigned char>(bytes[0]) << 16;
    if (bytes.size() == 2) {
        group |= static_cast<unsigned char>(bytes[1]) << 8;
    }
    text += alphabet[group >> 18 & 63];
    text += alphabet[group >> 12 & 63];
    text += bytes.size() == 2 ? alphabet[group >> 6 & 63] : '=';
    text += '=';
}

} // namespace

std::string encode(std::string_view bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    const std::size_t taken = encode_groups(bytes, text);
    encode_tail(bytes.substr(taken), text);
    return text;
}

void Encoder::reserve(std::size_t total) {
    m_text.reserve((total + 2) / 3 * 4);
}

void Encoder::add(std::string_view bytes) {
    // Complete the group that the last piece left open.
    if (!m_rest.empty()) {
        const std::size_t taken = std::min(bytes.size(), 3 - m_rest.size());
        m_rest.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (m_rest.size() < 3) {
            return;
        }
        encode_groups(m_rest, m_text);
        m_rest.clear();
    }
    const std::size_t taken = encode_groups(bytes, m_text);
    // Fewer than three bytes are left; they wait for the next piece.
    m_rest.assign(bytes.substr(taken));
}

std::string Encoder::finish() {
    encode_tail(m_rest, m_text);
    m_rest.clear();
    return std::exchange(m_text, {});
}

Result<std::string> decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return make_error("invalid base64: length " + std::to_string(text.size()) +
                          " is not a multiple of 4");
    }
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::size_t padding = 0;
        if (last && text[i + 3] == '=') {
            padding = text[i + 2] == '=' ? 2 : 1;
        }
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            if (j >= 4 - padding) {
                group <<= 6;
                continue;
            }
            const auto value = values[static_cast<unsigned char>(text[i + j])];
            if (value < 0) {
                return make_error("invalid base64: unexpected character at offset " +
                                  std::to_string(i + j));
            }
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        bytes += static_cast<char>(group >> 16 & 0xff);
        if (padding < 2) {
            bytes += static_cast<char>(group >> 8 & 0xff);
        }
        if (padding < 1) {
            bytes += static_cast<char>(group & 0xff);
        }
    }
    return bytes;
}

} // namespace platform::base64
