#pragma once
// Turns the raw path of an app:// request into the name the asset table is
// searched by.

#include <string>
#include <string_view>

namespace context {

// Decodes %XY escapes (a "%" without two hex digits stays as it is) and
// replaces every byte sequence that is not UTF-8 with U+FFFD, one per maximal
// invalid subpart, so that no two different requests collapse into one name.
std::string percent_decode_lossy(std::string_view raw);

// The decoded path with one trailing "/" and the leading "/" removed; an empty
// path stands for "index.html".
std::string asset_request_path(std::string_view raw);

} // namespace context
