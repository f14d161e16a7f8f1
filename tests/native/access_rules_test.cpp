#include "build_settings.hpp"
#include "context/access_rules.hpp"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using context::AccessRules;
using platform::CommandCaller;

// The grant, written out independently of the builder's table.
const std::map<std::string, std::vector<std::string>>& expected_grant() {
    static const std::map<std::string, std::vector<std::string>> grant = {
        {"app",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
          std::string(context::shell_version_command)}},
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
    return grant;
}

std::vector<std::string> expected_keys() {
    std::vector<std::string> keys;
    for (const auto& [facility, commands] : expected_grant()) {
        for (const auto& command : commands) {
            keys.push_back("plugin:" + facility + "|" + command);
        }
    }
    return keys;
}

const AccessRules& rules() {
    static const AccessRules built = [] {
        auto result = context::build_access_rules();
        if (!result) {
            throw std::runtime_error(result.error().message);
        }
        return std::move(result).value();
    }();
    return built;
}

const CommandCaller own_main{"main", true};

std::string service(const std::string& scheme, const std::string& prefix = "") {
    return scheme + "://" + prefix + build_settings::service_domain;
}

TEST(AccessRulesBuild, GrantsExactly114CommandsOfTheTable) {
    std::set<std::string> built_keys;
    std::map<std::string, int> per_facility;
    for (const auto& [key, entries] : rules().allowed()) {
        built_keys.insert(key);
        per_facility[key.substr(7, key.find('|') - 7)]++;
    }
    const auto keys = expected_keys();
    EXPECT_EQ(keys.size(), 114u);
    EXPECT_EQ(built_keys, std::set<std::string>(keys.begin(), keys.end()));
    const std::map<std::string, int> counts = {
        {"app", 7},   {"dialog", 1}, {"event", 4},   {"fs", 14},     {"global-shortcut", 3},
        {"http", 5},  {"image", 5},  {"menu", 22},   {"path", 8},    {"resources", 1},
        {"shell", 1}, {"tray", 11},  {"webview", 4}, {"window", 28},
    };
    EXPECT_EQ(per_facility, counts);
}

TEST(AccessRulesBuild, EveryEntryIsForWindowMainsOwnContent) {
    const std::map<std::string, std::uint64_t> scope_ids = {
        {"plugin:http|fetch", 1},
        {"plugin:http|fetch_cancel", 2},
        {"plugin:http|fetch_send", 3},
        {"plugin:http|fetch_read_body", 4},
        {"plugin:http|fetch_cancel_body", 5},
    };
    for (const auto& [key, entries] : rules().allowed()) {
        SCOPED_TRACE(key);
        ASSERT_EQ(entries.size(), 1u);
        const auto& entry = entries.front();
        ASSERT_EQ(entry.windows.size(), 1u);
        EXPECT_EQ(entry.windows.front().text(), "main");
        EXPECT_TRUE(entry.webviews.empty());
        EXPECT_TRUE(std::holds_alternative<context::LocalOrigin>(entry.origin));
        auto id = scope_ids.find(key);
        EXPECT_EQ(entry.scope_id,
                  id == scope_ids.end() ? std::nullopt : std::optional<std::uint64_t>(id->second));
    }
    EXPECT_TRUE(rules().denied().empty());
    EXPECT_TRUE(rules().global_scopes().empty());
    EXPECT_FALSE(rules().hasOwnCommandRules());
}

TEST(AccessRulesBuild, FiveScopesHoldTheSixUrlPatternsInOrder) {
    const std::string domain = build_settings::service_domain;
    const std::string dev = build_settings::dev_domain;
    const std::vector<nlohmann::json> allow = {
        {{"url", "https://" + domain + "/**"}}, {{"url", "https://*." + domain + "/**"}},
        {{"url", "http://localhost:*/**"}},     {{"url", "http://127.0.0.1:*/**"}},
        {{"url", "http://" + dev + "/**"}},     {{"url", "https://" + dev + "/**"}},
    };
    ASSERT_EQ(rules().command_scopes().size(), 5u);
    std::uint64_t id = 1;
    for (const auto& [scope_id, scope] : rules().command_scopes()) {
        EXPECT_EQ(scope_id, id++);
        EXPECT_EQ(scope.allow, allow);
        EXPECT_TRUE(scope.deny.empty());
    }
}

TEST(AccessRulesBuild, ABrokenWindowPatternFailsTheBuild) {
    auto broken = context::build_access_rules("[main");
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().message.find("[main"), std::string::npos);
}

TEST(AccessRulesJudge, AdmitsEveryGrantedCommandFromMainsOwnContentOnly) {
    const CommandCaller refused_callers[] = {
        {"main", false}, // a remote page shown in window main
        {"settings", true}, {"Main", true}, {"main2", true}, {" main", true}, {"", true},
    };
    for (const auto& key : expected_keys()) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(rules().judge_command(key, own_main));
        for (const auto& caller : refused_callers) {
            auto verdict = rules().judge_command(key, caller);
            ASSERT_FALSE(verdict) << caller.window_label << " own=" << caller.own_content;
            EXPECT_EQ(verdict.error().message, "Command " + key + " not allowed by ACL");
        }
    }
}

TEST(AccessRulesJudge, RefusesCommandsOutsideTheGrant) {
    const char* keys[] = {
        "plugin:window|close",
        "plugin:dialog|confirm",
        "plugin:dialog|message",
        "plugin:dialog|ask",
        "plugin:dialog|save",
        "plugin:shell|execute",
        "plugin:shell|spawn",
        "plugin:global-shortcut|register_all",
        "plugin:global-shortcut|unregister_all",
        "plugin:log|log",
        "plugin:fs|write_file",
        "plugin:http|fetch ",
        "plugin:HTTP|fetch",
        "plugin:http",
        "plugin:",
        // The application's own commands never reach the gate; if one does,
        // nothing here grants it.
        "get_app_version",
        "update_tray_menu",
        "http|fetch",
    };
    for (const char* key : keys) {
        auto verdict = rules().judge_command(key, own_main);
        ASSERT_FALSE(verdict) << key;
        EXPECT_EQ(verdict.error().message, std::string("Command ") + key + " not allowed by ACL");
    }
}

TEST(AccessRulesJudge, HandsTheHttpCommandsTheirScope) {
    for (std::uint64_t id = 1;
         const char* key :
         {"plugin:http|fetch", "plugin:http|fetch_cancel", "plugin:http|fetch_send",
          "plugin:http|fetch_read_body", "plugin:http|fetch_cancel_body"}) {
        auto verdict = rules().judge_command(key, own_main);
        ASSERT_TRUE(verdict) << key;
        EXPECT_EQ(*verdict, &rules().command_scopes().at(id++)) << key;
    }
    auto unscoped = rules().judge_command("plugin:menu|new", own_main);
    ASSERT_TRUE(unscoped);
    EXPECT_EQ(*unscoped, nullptr);
}

TEST(AccessRulesJudge, TheDeniedListWinsOverTheGrant) {
    auto make_entry = [] {
        context::GrantEntry entry;
        entry.windows.push_back(context::GlobPattern::compile("*").value());
        return entry;
    };
    context::RuleSet set;
    set.allowed["plugin:window|show"].push_back(make_entry());
    set.denied["plugin:window|show"].push_back(make_entry());
    set.allowed["plugin:window|hide"].push_back(make_entry());
    auto built = AccessRules::create(std::move(set));
    ASSERT_TRUE(built);
    EXPECT_FALSE(built->judge_command("plugin:window|show", own_main));
    EXPECT_TRUE(built->judge_command("plugin:window|hide", {"any", true}));
}

TEST(AccessRulesJudge, RulesThatGrantNothingRefuseEveryCommand) {
    const AccessRules empty;
    EXPECT_FALSE(empty.judge_command("plugin:menu|new", own_main));
    EXPECT_FALSE(empty.judge_command("plugin:http|fetch", own_main));
}

TEST(AccessRulesCreate, RefusesInconsistentRules) {
    context::RuleSet missing_scope;
    context::GrantEntry entry;
    entry.scope_id = 7;
    missing_scope.allowed["plugin:http|fetch"].push_back(std::move(entry));
    EXPECT_FALSE(AccessRules::create(std::move(missing_scope)));

    context::RuleSet bad_pattern;
    bad_pattern.command_scopes[1].allow.push_back({{"url", "https://tallyra.se/:id"}});
    EXPECT_FALSE(AccessRules::create(std::move(bad_pattern)));

    context::RuleSet not_a_url;
    not_a_url.command_scopes[1].allow.push_back({{"path", "$HOME/**"}});
    EXPECT_FALSE(AccessRules::create(std::move(not_a_url)));
}

struct UrlCase {
    std::string url;
    bool admitted;
};

TEST(AccessRulesUrl, TheFetchScopeAdmitsTheServiceLoopbackAndDevelopmentHosts) {
    const platform::CommandScope& scope =
        *rules().judge_command("plugin:http|fetch", own_main).value();
    const std::string dev = build_settings::dev_domain;
    const UrlCase cases[] = {
        {service("https") + "/api/time-logs?from=2024-05-06&to=2024-05-12", true},
        {service("http") + "/api/time-logs?from=2024-05-06&to=2024-05-12", false},
        {service("https", "app.") + "/projects/12", true},
        {service("https", "App.") + "/", true},
        {service("https") + ":8443/api", false},
        {service("https") + "./api", false},
        {"https://example.com/api", false},
        {service("https") + ".evil.com/", false},
        {"https://evil" + std::string(build_settings::service_domain) + "/", false},
        {"http://localhost:5173/api/projects", true},
        {"http://127.0.0.1:49152/api", true},
        {"https://127.0.0.1:49152/api", false},
        {"http://" + dev + "/api", true},
        {"https://" + dev + "/api", true},
        {"not a url", false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(rules().url_in_scope(scope, row.url), row.admitted) << row.url;
    }
    EXPECT_EQ(platform::url_refusal("https://example.com/api"),
              "url not allowed on the configured scope: https://example.com/api");
}

TEST(AccessRulesUrl, ADenyEntryRefusesWhatTheAllowListAdmits) {
    platform::CommandScope scope;
    scope.allow.push_back({{"url", "https://tallyra.se/**"}});
    scope.deny.push_back({{"url", "https://tallyra.se/admin/**"}});
    EXPECT_TRUE(rules().url_in_scope(scope, "https://tallyra.se/api"));
    EXPECT_FALSE(rules().url_in_scope(scope, "https://tallyra.se/admin/users"));

    // A deny entry that cannot be read refuses everything rather than nothing.
    scope.deny = {{{"url", "https://tallyra.se/(admin)"}}};
    EXPECT_FALSE(rules().url_in_scope(scope, "https://tallyra.se/api"));
    scope.deny = {{{"path", "/admin"}}};
    EXPECT_FALSE(rules().url_in_scope(scope, "https://tallyra.se/api"));
}

} // namespace
