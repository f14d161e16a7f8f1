#include "platform/facilities/dialog_facility.hpp"

#include "platform/args.hpp"
#include "platform/backend.hpp"

namespace platform {

namespace {

Result<FileDialogOptions> read_options(const nlohmann::json& value) {
    if (!value.is_object()) {
        return make_error(json_reader::invalid_type(value, "struct OpenDialogOptions"));
    }
    FileDialogOptions options;
    if (auto title = value.find("title"); title != value.end() && !title->is_null()) {
        auto text = json_reader::read_string(*title);
        if (!text) {
            return text.error();
        }
        options.title = *text;
    }
    for (const char* flag : {"multiple", "directory"}) {
        if (auto given = value.find(flag); given != value.end() && !given->is_null()) {
            auto on = json_reader::read_bool(*given);
            if (!on) {
                return on.error();
            }
            if (*on) {
                return make_error(std::string("the file dialog does not support `") + flag + "`");
            }
        }
    }
    if (auto filters = value.find("filters"); filters != value.end() && !filters->is_null()) {
        if (!filters->is_array()) {
            return make_error(json_reader::invalid_type(*filters, "a sequence"));
        }
        for (const auto& entry : *filters) {
            if (!entry.is_object() || !entry.contains("name") || !entry.contains("extensions") ||
                !entry["name"].is_string() || !entry["extensions"].is_array()) {
                return make_error(json_reader::invalid_type(entry, "struct DialogFilter"));
            }
            FileFilter filter{entry["name"].get<std::string>(), {}};
            for (const auto& extension : entry["extensions"]) {
                auto text = json_reader::read_string(extension);
                if (!text) {
                    return text.error();
                }
                filter.extensions.push_back(*text);
            }
            options.filters.push_back(std::move(filter));
        }
    }
    return options;
}

} // namespace

bool DialogFacility::handle(std::string_view command, Invocation& invocation) {
    if (command != "open") {
        return false;
    }
    auto options = read_optional_arg(invocation, "options", read_options);
    if (!options) {
        invocation.reject(options.error().message);
        return true;
    }
    auto reply = std::make_shared<Invocation>(std::move(invocation));
    m_app->backend().open_file_dialog(*m_app, options->value_or(FileDialogOptions{}),
                                      [this, reply](std::optional<std::string> path) {
                                          if (!path) {
                                              reply->resolve(nullptr);
                                              return;
                                          }
                                          {
                                              std::lock_guard lock(m_mutex);
                                              m_picked.insert(*path);
                                          }
                                          reply->resolve(*path);
                                      });
    return true;
}

bool DialogFacility::was_picked(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    return m_picked.contains(path);
}

} // namespace platform
