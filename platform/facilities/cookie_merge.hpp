#pragma once
// Cookie files of several running instances, merged: each instance brings
// only what it changed itself, so nobody's cookies are lost.

#include <map>
#include <string>
#include <string_view>

namespace platform {

// The lines of a cookie file (libcurl's Netscape format) by their identity:
// domain, path and name. Comments, lines that are not cookies and cookies past
// their expiry are dropped; `damaged` counts the lines that are neither
// cookies nor comments nor blank.
using CookieLines = std::map<std::string, std::string>;

CookieLines parse_cookie_lines(std::string_view text, std::size_t* damaged = nullptr);
std::string format_cookie_file(const CookieLines& cookies);

// What is on disk, with this instance's changes since `before` (its cookies
// when it last loaded or saved) made over it: what it added or changed is
// taken from `now`; what it no longer holds is removed, unless another
// instance has set that cookie anew meanwhile.
CookieLines merge_cookie_changes(CookieLines disk, const CookieLines& before,
                                 const CookieLines& now);

} // namespace platform
