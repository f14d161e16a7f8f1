#include "src/project_info.hpp"

#include "platform/shell.hpp"

#include <algorithm>
#include <optional>

namespace tallyra {

namespace jr = platform::json_reader;
using platform::make_error;

namespace {

constexpr std::string_view expected_struct = "struct ProjectInfo";
constexpr std::string_view expected_pair = "struct ProjectInfo with 2 elements";
// A hostile length must not make us reserve without bound.
constexpr std::size_t max_reserved_projects = 32768;

platform::Result<ProjectInfo> read_object(const nlohmann::json& object) {
    std::optional<std::int64_t> id;
    std::optional<std::string> name;
    for (const auto& [key, value] : object.items()) {
        if (key == "id") {
            auto read = jr::read_i64(value);
            if (!read) {
                return read.error();
            }
            id = *read;
        } else if (key == "name") {
            auto read = jr::read_string(value);
            if (!read) {
                return read.error();
            }
            name = std::move(read).value();
        }
    }
    if (!id) {
        return make_error(jr::missing_field("id"));
    }
    if (!name) {
        return make_error(jr::missing_field("name"));
    }
    return ProjectInfo{*id, std::move(*name)};
}

platform::Result<ProjectInfo> read_pair(const nlohmann::json& array) {
    if (array.empty()) {
        return make_error(jr::invalid_length(0, expected_pair));
    }
    auto id = jr::read_i64(array[0]);
    if (!id) {
        return id.error();
    }
    if (array.size() == 1) {
        return make_error(jr::invalid_length(1, expected_pair));
    }
    auto name = jr::read_string(array[1]);
    if (!name) {
        return name.error();
    }
    if (array.size() > 2) {
        return make_error(jr::invalid_length(array.size(), "fewer elements in array"));
    }
    return ProjectInfo{*id, std::move(name).value()};
}

} // namespace

platform::Result<ProjectInfo> read_project_info(const nlohmann::json& value) {
    if (value.is_object()) {
        return read_object(value);
    }
    if (value.is_array()) {
        return read_pair(value);
    }
    return make_error(jr::invalid_type(value, expected_struct));
}

platform::Result<std::vector<ProjectInfo>> read_project_list(const nlohmann::json& value) {
    if (!value.is_array()) {
        return make_error(jr::invalid_type(value, "a sequence"));
    }
    std::vector<ProjectInfo> projects;
    projects.reserve(std::min(value.size(), max_reserved_projects));
    for (const auto& element : value) {
        auto project = read_project_info(element);
        if (!project) {
            return project.error();
        }
        projects.push_back(std::move(project).value());
    }
    return projects;
}

} // namespace tallyra
