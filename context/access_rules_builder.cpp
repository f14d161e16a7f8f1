// The program's grant, resolved: the core facilities' default command sets,
// window show and set_focus, the opener's and the file dialog's open, the
// file system's reading commands, three global-shortcut commands and the HTTP
// commands with the service's URL scope. Nothing is denied.

#include "build_settings.hpp"
#include "context/access_rules.hpp"

#include <array>
#include <string>
#include <utility>

namespace context {

namespace {

struct FacilityGrant {
    std::string_view facility;
    std::vector<std::string_view> commands;
};

std::vector<FacilityGrant> granted_commands() {
    return {
        {"app",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
          shell_version_command}},
        {"dialog", {"open"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"fs",
         {"exists", "fstat", "lstat", "open", "read", "read_dir", "read_file", "read_text_file",
          "read_text_file_lines", "read_text_file_lines_next", "seek", "stat", "unwatch", "watch"}},
        {"global-shortcut", {"is_registered", "register", "unregister"}},
        {"http", {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu",
         {"append",
          "create_default",
          "get",
          "insert",
          "is_checked",
          "is_enabled",
          "items",
          "new",
          "popup",
          "prepend",
          "remove",
          "remove_at",
          "set_accelerator",
          "set_as_app_menu",
          "set_as_help_menu_for_nsapp",
          "set_as_window_menu",
          "set_as_windows_menu_for_nsapp",
          "set_checked",
          "set_enabled",
          "set_icon",
          "set_text",
          "text"}},
        {"path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
          "resolve_directory"}},
        {"resources", {"close"}},
        {"shell", {"open"}},
        {"tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
          "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
          "set_visible"}},
        {"webview",
         {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window",
         {"available_monitors",
          "current_monitor",
          "cursor_position",
          "get_all_windows",
          "inner_position",
          "inner_size",
          "internal_toggle_maximize",
          "is_always_on_top",
          "is_closable",
          "is_decorated",
          "is_enabled",
          "is_focused",
          "is_fullscreen",
          "is_maximizable",
          "is_maximized",
          "is_minimizable",
          "is_minimized",
          "is_resizable",
          "is_visible",
          "monitor_from_point",
          "outer_position",
          "outer_size",
          "primary_monitor",
          "scale_factor",
          "set_focus",
          "show",
          "theme",
          "title"}},
    };
}

// One scope for each HTTP command, numbered in the order of the facility's
// default set.
constexpr std::array<std::string_view, 5> scoped_http_commands = {
    "plugin:http|fetch",           "plugin:http|fetch_cancel",      "plugin:http|fetch_send",
    "plugin:http|fetch_read_body", "plugin:http|fetch_cancel_body",
};

std::vector<std::string> url_scope_patterns() {
    const std::string domain = build_settings::service_domain;
    const std::string dev_domain = build_settings::dev_domain;
    return {
        "https://" + domain + "/**",    "https://*." + domain + "/**",
        "http://localhost:*/**",        "http://127.0.0.1:*/**",
        "http://" + dev_domain + "/**", "https://" + dev_domain + "/**",
    };
}

std::string command_key(std::string_view facility, std::string_view command) {
    std::string key = "plugin:";
    key += facility;
    key += '|';
    key += command;
    return key;
}

} // namespace

platform::Result<AccessRules> build_access_rules(std::string_view window_pattern) {
    RuleSet rules;

    for (const auto& grant : granted_commands()) {
        for (std::string_view command : grant.commands) {
            auto window = GlobPattern::compile(window_pattern);
            if (!window) {
                return platform::make_error("window pattern of the access rules: " +
                                            window.error().message);
            }
            GrantEntry entry;
            entry.windows.push_back(std::move(window).value());
            rules.allowed[command_key(grant.facility, command)].push_back(std::move(entry));
        }
    }
    for (std::uint64_t id = 1; id <= scoped_http_commands.size(); ++id) {
        rules.allowed.find(scoped_http_commands[id - 1])->second.front().scope_id = id;
    }

    platform::CommandScope scope;
    for (auto& pattern : url_scope_patterns()) {
        scope.allow.push_back({{"url", std::move(pattern)}});
    }
    for (std::uint64_t id = 1; id <= scoped_http_commands.size(); ++id) {
        rules.command_scopes.emplace(id, scope);
    }

    rules.hasOwnCommandRules = false;
    return AccessRules::create(std::move(rules));
}

} // namespace context
