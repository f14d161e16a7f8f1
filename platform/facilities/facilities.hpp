#pragma once
// The facilities that the program registers, in their own files each.

#include "platform/facility.hpp"
#include "platform/shortcut.hpp"

#include <memory>

namespace platform {

std::unique_ptr<Facility> make_http_facility();
std::unique_ptr<Facility> make_opener_facility();
std::unique_ptr<Facility> make_dialog_facility();
std::unique_ptr<Facility> make_fs_facility();
std::unique_ptr<Facility> make_global_shortcut_facility(ShortcutHandler handler);

} // namespace platform
