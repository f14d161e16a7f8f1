#pragma once
// The access rules: which facility commands the page may invoke, from which
// window and which content, and which URLs the HTTP facility may fetch. They
// are built once while the context is assembled and only read afterwards, so
// any thread may consult them at any time without a lock.
//
// The rules are the resolved grant and nothing else: the facilities'
// permission catalogues would only matter to a capability added at run time,
// and the program never adds one, so they are not carried.

#include "context/glob_pattern.hpp"
#include "context/url_pattern.hpp"
#include "platform/shell.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace context {

// The app facility's query of the window shell's own version, granted as
// "plugin:app|platform_version". The facility that answers it names it here.
inline constexpr std::string_view shell_version_command = "platform_version";

struct LocalOrigin {}; // the application's own page, served from the embedded assets
struct RemoteOrigin {
    UrlPattern url;
};
using Origin = std::variant<LocalOrigin, RemoteOrigin>;

// One allowed (or denied) command for one kind of caller.
struct GrantEntry {
    std::vector<GlobPattern> windows;  // matched against the calling window's label
    std::vector<GlobPattern> webviews; // matched against the calling web view's label
    Origin origin = LocalOrigin{};
    std::optional<std::uint64_t> scope_id; // key into the command scopes
};

// Command keys ("plugin:http|fetch") to their entries.
using CommandGrants = std::map<std::string, std::vector<GrantEntry>, std::less<>>;
using CommandScopes = std::map<std::uint64_t, platform::CommandScope>;
using GlobalScopes = std::map<std::string, platform::CommandScope, std::less<>>; // by facility

struct RuleSet {
    CommandGrants allowed;
    CommandGrants denied;
    CommandScopes command_scopes;
    GlobalScopes global_scopes;
    // False: the application's own commands (names without "plugin:") are not
    // judged here; the shell hands them to its command handler directly.
    bool hasOwnCommandRules = false;
};

// "Command <key> not allowed by ACL"
std::string command_refusal(std::string_view key);

class AccessRules final : public platform::AccessGate {
public:
    // Grants nothing: every facility command is refused.
    AccessRules() = default;

    // Fails when a grant names a scope that does not exist or a scope value
    // is not {"url": pattern} with a pattern that compiles.
    static platform::Result<AccessRules> create(RuleSet rules);

    const CommandGrants& allowed() const { return m_rules.allowed; }
    const CommandGrants& denied() const { return m_rules.denied; }
    const CommandScopes& command_scopes() const { return m_rules.command_scopes; }
    const GlobalScopes& global_scopes() const { return m_rules.global_scopes; }
    bool hasOwnCommandRules() const { return m_rules.hasOwnCommandRules; }

    // The returned scope lives as long as these rules (moving the rules keeps
    // it in place). A name without "plugin:" is refused: the shell never asks
    // about the application's own commands.
    platform::Result<const platform::CommandScope*>
    judge_command(std::string_view key, const platform::CommandCaller& caller) const override;

    // A URL that does not parse, or that matches a deny entry, is refused; a
    // deny entry that cannot be read refuses every URL.
    bool url_in_scope(const platform::CommandScope& scope, std::string_view url) const override;

private:
    const UrlPattern* pattern_of(const nlohmann::json& value,
                                 std::optional<UrlPattern>& scratch) const;

    RuleSet m_rules;
    // Every pattern of the rules' own scopes, compiled once.
    std::map<std::string, UrlPattern, std::less<>> m_url_patterns;
};

// The program's rules: 114 commands granted to window `window_pattern`
// ("main") for its own content, the five HTTP commands with the URL scope of
// the service's domain, its subdomains, loopback and the development domain.
// Fails when the window pattern or a URL pattern does not compile, which is a
// defect of the build.
platform::Result<AccessRules> build_access_rules(std::string_view window_pattern = "main");

} // namespace context
