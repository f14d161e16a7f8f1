#include "platform/facilities/facilities.hpp"

#include "platform/facilities/dialog_facility.hpp"
#include "platform/facilities/fs_facility.hpp"
#include "platform/facilities/global_shortcut.hpp"
#include "platform/facilities/http_facility.hpp"
#include "platform/facilities/opener.hpp"

namespace platform {

std::unique_ptr<Facility> make_http_facility() {
    return std::make_unique<HttpFacility>();
}

std::unique_ptr<Facility> make_opener_facility() {
    return std::make_unique<OpenerFacility>();
}

std::unique_ptr<Facility> make_dialog_facility() {
    return std::make_unique<DialogFacility>();
}

std::unique_ptr<Facility> make_fs_facility() {
    return std::make_unique<FsFacility>();
}

std::unique_ptr<Facility> make_global_shortcut_facility(ShortcutHandler handler) {
    return std::make_unique<GlobalShortcutFacility>(std::move(handler));
}

} // namespace platform
