#pragma once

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
