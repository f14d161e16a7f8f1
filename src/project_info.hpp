#pragma once
// One project as the page passes it to the shell for the tray's project menu.

#include "platform/shell.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tallyra {

struct ProjectInfo {
    std::int64_t id = 0;
    std::string name;
    bool operator==(const ProjectInfo&) const = default;
};

// Reads {"id": 1, "name": "x"} or [1, "x"].
platform::Result<ProjectInfo> read_project_info(const nlohmann::json& value);
// Reads an array of them; the first element that fails decides.
platform::Result<std::vector<ProjectInfo>> read_project_list(const nlohmann::json& value);

} // namespace tallyra
