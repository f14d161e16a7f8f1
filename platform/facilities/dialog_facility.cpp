#include "platform/facilities/dialog_facility.hpp"

#include "platform/args.hpp"
#include "platform/backend.hpp"
#include "platform/glib_ptr.hpp"

#include <cstdlib>
#include <sys/stat.h>

namespace platform {

namespace {

// Taken at the pick, so that a file put in its place later (a link to
// another file, another file renamed over it) is not read for it.
PickedFile identify(const std::string& path) {
    PickedFile picked{path, std::nullopt, false};
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return picked;
    }
    if (S_ISLNK(info.st_mode)) {
        char* target = ::realpath(path.c_str(), nullptr);
        if (!target) {
            return picked;
        }
        picked.path = target;
        std::free(target);
        if (::lstat(picked.path.c_str(), &info) != 0) {
            return picked;
        }
    }
    picked.identity = std::make_pair(info.st_dev, info.st_ino);
    return picked;
}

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
                                          auto shown = shown_path(*path);
                                          remember(shown, identify(*path));
                                          reply->resolve(std::move(shown));
                                      });
    return true;
}

void DialogFacility::remember(const std::string& shown_path, PickedFile picked) {
    std::lock_guard lock(m_mutex);
    auto [entry, added] = m_picked.try_emplace(shown_path, picked);
    if (!added) {
        picked.ambiguous = entry->second.ambiguous || entry->second.path != picked.path;
        entry->second = std::move(picked);
    }
}

std::optional<PickedFile> DialogFacility::picked_file(const std::string& shown_path) const {
    std::lock_guard lock(m_mutex);
    auto found = m_picked.find(shown_path);
    if (found == m_picked.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string DialogFacility::shown_path(const std::string& path) {
    if (g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) {
        return path;
    }
    return GCharPtr(g_utf8_make_valid(path.data(), static_cast<gssize>(path.size()))).get();
}

} // namespace platform
