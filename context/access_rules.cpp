#include "context/access_rules.hpp"

#include <algorithm>

namespace context {

namespace {

constexpr std::string_view facility_prefix = "plugin:";

// Each window holds one web view under the window's own label, so a web-view
// pattern is matched against that label too.
bool label_matches(const GrantEntry& entry, std::string_view label) {
    const auto matches = [label](const GlobPattern& glob) { return glob.matches(label); };
    return std::any_of(entry.windows.begin(), entry.windows.end(), matches) ||
           std::any_of(entry.webviews.begin(), entry.webviews.end(), matches);
}

bool origin_matches(const GrantEntry& entry, const platform::CommandCaller& caller) {
    if (std::holds_alternative<LocalOrigin>(entry.origin)) {
        return caller.own_content;
    }
    // The shell does not tell the gate which remote address a page came from,
    // so an entry for remote pages can never be shown to match.
    return false;
}

bool entry_matches(const GrantEntry& entry, const platform::CommandCaller& caller) {
    return label_matches(entry, caller.window_label) && origin_matches(entry, caller);
}

const std::vector<GrantEntry>* entries_of(const CommandGrants& grants, std::string_view key) {
    auto found = grants.find(key);
    return found == grants.end() ? nullptr : &found->second;
}

const std::string* url_text(const nlohmann::json& value) {
    if (!value.is_object()) {
        return nullptr;
    }
    auto url = value.find("url");
    if (url == value.end() || !url->is_string()) {
        return nullptr;
    }
    return url->get_ptr<const std::string*>();
}

platform::Result<void> check_scope_ids(const CommandGrants& grants, const CommandScopes& scopes) {
    for (const auto& [key, entries] : grants) {
        for (const auto& entry : entries) {
            if (entry.scope_id && !scopes.contains(*entry.scope_id)) {
                return platform::make_error("the grant of " + key + " names scope " +
                                            std::to_string(*entry.scope_id) +
                                            ", which does not exist");
            }
        }
    }
    return platform::ok();
}

} // namespace

std::string command_refusal(std::string_view key) {
    return "Command " + std::string(key) + " not allowed by ACL";
}

platform::Result<AccessRules> AccessRules::create(RuleSet rules) {
    for (const auto* grants : {&rules.allowed, &rules.denied}) {
        if (auto checked = check_scope_ids(*grants, rules.command_scopes); !checked) {
            return checked.error();
        }
    }
    AccessRules result;
    const auto compile_scope = [&result](const platform::CommandScope& scope) {
        for (const auto* values : {&scope.allow, &scope.deny}) {
            for (const auto& value : *values) {
                const std::string* text = url_text(value);
                if (!text) {
                    return platform::Result<void>(platform::make_error(
                        "a URL scope entry is not {\"url\": pattern}: " + value.dump()));
                }
                if (result.m_url_patterns.contains(*text)) {
                    continue;
                }
                auto pattern = UrlPattern::compile(*text);
                if (!pattern) {
                    return platform::Result<void>(pattern.error());
                }
                result.m_url_patterns.emplace(*text, std::move(pattern).value());
            }
        }
        return platform::ok();
    };
    for (const auto& [id, scope] : rules.command_scopes) {
        if (auto compiled = compile_scope(scope); !compiled) {
            return compiled.error();
        }
    }
    for (const auto& [facility, scope] : rules.global_scopes) {
        if (auto compiled = compile_scope(scope); !compiled) {
            return compiled.error();
        }
    }
    result.m_rules = std::move(rules);
    return result;
}

platform::Result<const platform::CommandScope*>
AccessRules::judge_command(std::string_view key, const platform::CommandCaller& caller) const {
    // The application's own commands never come here (hasOwnCommandRules is
    // false); the rules hold nothing for them, so one that does is refused.
    if (!key.starts_with(facility_prefix)) {
        return platform::make_error(command_refusal(key));
    }
    const auto matches = [&caller](const GrantEntry& entry) {
        return entry_matches(entry, caller);
    };
    if (const auto* denied = entries_of(m_rules.denied, key);
        denied && std::any_of(denied->begin(), denied->end(), matches)) {
        return platform::make_error(command_refusal(key));
    }
    const auto* allowed = entries_of(m_rules.allowed, key);
    if (!allowed) {
        return platform::make_error(command_refusal(key));
    }
    auto entry = std::find_if(allowed->begin(), allowed->end(), matches);
    if (entry == allowed->end()) {
        return platform::make_error(command_refusal(key));
    }
    // The facility's global scope would join the command scope here; the
    // rules have none.
    if (!entry->scope_id) {
        return static_cast<const platform::CommandScope*>(nullptr);
    }
    return &m_rules.command_scopes.at(*entry->scope_id);
}

const UrlPattern* AccessRules::pattern_of(const nlohmann::json& value,
                                          std::optional<UrlPattern>& scratch) const {
    const std::string* text = url_text(value);
    if (!text) {
        return nullptr;
    }
    if (auto known = m_url_patterns.find(*text); known != m_url_patterns.end()) {
        return &known->second;
    }
    // A scope the rules did not build (the facility may hand in its own).
    auto compiled = UrlPattern::compile(*text);
    if (!compiled) {
        return nullptr;
    }
    scratch.emplace(std::move(compiled).value());
    return &*scratch;
}

bool AccessRules::url_in_scope(const platform::CommandScope& scope, std::string_view url) const {
    const auto parts = parse_url(url);
    if (!parts) {
        return false;
    }
    std::optional<UrlPattern> scratch;
    for (const auto& value : scope.deny) {
        const UrlPattern* pattern = pattern_of(value, scratch);
        if (!pattern || pattern->matches(*parts)) {
            return false;
        }
    }
    return std::any_of(scope.allow.begin(), scope.allow.end(), [&](const nlohmann::json& value) {
        const UrlPattern* pattern = pattern_of(value, scratch);
        return pattern && pattern->matches(*parts);
    });
}

} // namespace context
