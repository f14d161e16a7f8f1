#pragma once
// The service's web pages that the shell opens in the default browser.

#include "build_settings.hpp"

#include <string>

namespace tallyra {

inline std::string service_host() {
    return build_settings::service_domain;
}
inline std::string home_page_url() {
    return "https://" + service_host();
}
inline std::string contact_page_url() {
    return home_page_url() + "/kontakt";
}

inline constexpr const char* app_version = build_settings::version;

} // namespace tallyra
