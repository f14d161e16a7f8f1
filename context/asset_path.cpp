#include "context/asset_path.hpp"

#include <cstddef>

namespace context {
namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string percent_decode(std::string_view raw) {
    std::string bytes;
    bytes.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size() && hex_value(raw[i + 1]) >= 0 &&
            hex_value(raw[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2])));
            i += 2;
        } else {
            bytes.push_back(raw[i]);
        }
    }
    return bytes;
}

struct Utf8Lead {
    std::size_t length;        // 0 when the byte cannot start a sequence
    unsigned char second_low;  // the second byte's range excludes overlong
    unsigned char second_high; // forms, surrogates and values above U+10FFFF
};

Utf8Lead utf8_lead(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    if (b == 0xE0) {
        return {3, 0xA0, 0xBF};
    }
    if (b == 0xED) {
        return {3, 0x80, 0x9F};
    }
    if (b >= 0xE1 && b <= 0xEF) {
        return {3, 0x80, 0xBF};
    }
    if (b == 0xF0) {
        return {4, 0x90, 0xBF};
    }
    if (b >= 0xF1 && b <= 0xF3) {
        return {4, 0x80, 0xBF};
    }
    if (b == 0xF4) {
        return {4, 0x80, 0x8F};
    }
    return {0, 0, 0};
}

std::string utf8_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            text.push_back(bytes[i]);
            ++i;
            continue;
        }
        const Utf8Lead shape = utf8_lead(lead);
        std::size_t valid = shape.length == 0 ? 0 : 1;
        for (std::size_t k = 1; valid == k && k < shape.length && i + k < bytes.size(); ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            const unsigned char low = k == 1 ? shape.second_low : 0x80;
            const unsigned char high = k == 1 ? shape.second_high : 0xBF;
            if (b >= low && b <= high) {
                ++valid;
            }
        }
        if (shape.length != 0 && valid == shape.length) {
            text.append(bytes.substr(i, valid));
            i += valid;
        } else {
            text.append(k_replacement);
            i += valid == 0 ? 1 : valid;
        }
    }
    return text;
}

} // namespace

std::string percent_decode_lossy(std::string_view raw) {
    return utf8_lossy(percent_decode(raw));
}

std::string asset_request_path(std::string_view raw) {
    std::string path = percent_decode_lossy(raw);
    if (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    if (!path.empty() && path.front() == '/') {
        path.erase(0, 1);
    }
    if (path.empty()) {
        path = "index.html";
    }
    return path;
}

} // namespace context
