#include "platform/facilities/cookie_merge.hpp"

#include <array>
#include <charconv>
#include <ctime>

namespace platform {

namespace {

constexpr std::string_view http_only_prefix = "#HttpOnly_";

enum class Line { cookie, expired, blank, damaged };

// "domain \t subdomains \t path \t secure \t expires \t name \t value". A
// cookie past its expiry is no cookie: libcurl lists one that a server
// deleted that way until it next prunes.
Line cookie_key(std::string_view line, std::time_t now, std::string& key) {
    if (line.starts_with(http_only_prefix)) {
        line.remove_prefix(http_only_prefix.size());
    } else if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') {
        return Line::blank;
    }
    std::array<std::string_view, 7> fields;
    std::size_t count = 0;
    while (count < fields.size() - 1) {
        auto tab = line.find('\t');
        if (tab == std::string_view::npos) {
            return Line::damaged;
        }
        fields[count++] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    fields[count] = line;
    long long expires = 0;
    auto [end, error] =
        std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), expires);
    if (error != std::errc() || end != fields[4].data() + fields[4].size()) {
        return Line::damaged;
    }
    if (expires != 0 && expires < now) {
        return Line::expired;
    }
    key.assign(fields[0]).append("\t").append(fields[2]).append("\t").append(fields[5]);
    return Line::cookie;
}

} // namespace

CookieLines parse_cookie_lines(std::string_view text, std::size_t* damaged) {
    CookieLines cookies;
    std::string key;
    const std::time_t now = std::time(nullptr);
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        switch (cookie_key(line, now, key)) {
        case Line::cookie:
            cookies[key] = std::string(line);
            break;
        case Line::damaged:
            if (damaged) {
                ++*damaged;
            }
            break;
        case Line::expired:
        case Line::blank:
            break;
        }
    }
    return cookies;
}

std::string format_cookie_file(const CookieLines& cookies) {
    std::string text = "# Netscape HTTP Cookie File\n";
    for (const auto& [key, line] : cookies) {
        text += line;
        text += '\n';
    }
    return text;
}

CookieLines merge_cookie_changes(CookieLines disk, const CookieLines& before,
                                 const CookieLines& now) {
    for (const auto& [key, line] : now) {
        auto old = before.find(key);
        if (old == before.end() || old->second != line) {
            disk[key] = line;
        }
    }
    for (const auto& [key, line] : before) {
        if (now.contains(key)) {
            continue;
        }
        // Gone here (deleted by a server, or expired): the disk's copy goes
        // too, unless another instance has written a newer one since.
        auto on_disk = disk.find(key);
        if (on_disk != disk.end() && on_disk->second == line) {
            disk.erase(on_disk);
        }
    }
    return disk;
}

} // namespace platform
