#pragma once
// The program's package info. It completes the context's record of the
// program; nothing at run time reads it (get_app_version answers the build's
// own version text).

#include "context/semantic_version.hpp"

#include <string>

namespace context {

struct AppPackage {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name; // the internal name of the program's package
};

} // namespace context
