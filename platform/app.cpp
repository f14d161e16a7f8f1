#include "platform/backend.hpp"
#include "platform/event_hub.hpp"
#include "platform/facilities/global_shortcut.hpp"
#include "platform/facilities/window_facility.hpp"
#include "platform/message_parser.hpp"
#include "platform/shell.hpp"

#include <cstdio>
#include <cstdlib>
#include <future>

namespace platform {

namespace {

struct CommandKey {
    std::string_view facility;
    std::string_view command;
};

std::optional<CommandKey> split_plugin_key(std::string_view key) {
    constexpr std::string_view prefix = "plugin:";
    if (!key.starts_with(prefix)) {
        return std::nullopt;
    }
    auto rest = key.substr(prefix.size());
    auto bar = rest.find('|');
    if (bar == std::string_view::npos) {
        return CommandKey{rest, {}};
    }
    return CommandKey{rest.substr(0, bar), rest.substr(bar + 1)};
}

} // namespace

[[noreturn]] void fatal_error(const std::string& reason) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    std::fflush(stderr);
    std::exit(101);
}

App::App(std::unique_ptr<ShellContext> context, std::unique_ptr<Backend> backend,
         std::vector<std::unique_ptr<Facility>> facilities, CommandHandler handler, SetupStep setup)
    : m_context(std::move(context)), m_backend(std::move(backend)),
      m_facilities(std::move(facilities)), m_handler(std::move(handler)), m_setup(std::move(setup)),
      m_events(std::make_unique<EventHub>()) {
    m_events->attach(*this);
    m_facilities.push_back(std::make_unique<WindowFacility>());
    for (auto& facility : m_facilities) {
        facility->attach(*this);
    }
}

App::~App() = default;

void App::run() {
    m_backend->run(*this);
    std::abort(); // backends never return from their loop
}

// A window without an icon of its own shows the application's default one,
// so the backend always receives the icon to give the window.
WindowSettings App::with_icon(const WindowSettings& settings) const {
    WindowSettings resolved = settings;
    if (!resolved.icon) {
        resolved.icon = m_context->default_window_icon();
    }
    return resolved;
}

Result<void> App::run_first_pass() {
    for (const auto& settings : m_context->windows()) {
        if (!settings.create_at_start) {
            continue;
        }
        auto window = m_backend->create_window(*this, with_icon(settings));
        if (!window) {
            return make_error("Failed to setup app: " + window.error().message);
        }
        m_windows[settings.label] =
            std::make_unique<Window>(settings.label, std::move(window).value());
    }
    if (m_setup && !m_setup_done) {
        m_setup_done = true;
        auto result = m_setup(*this);
        if (!result) {
            return make_error("Failed to setup app: error encountered during setup hook: " +
                              result.error().message);
        }
    }
    return ok();
}

Window* App::get_window(std::string_view label) {
    auto found = m_windows.find(label);
    return found == m_windows.end() ? nullptr : found->second.get();
}

void App::forget_window(std::string_view label) {
    page_replaced(label);
    if (auto found = m_windows.find(label); found != m_windows.end()) {
        m_windows.erase(found);
    }
}

void App::page_replaced(std::string_view label) {
    m_events->forget_window(label);
    for (auto& facility : m_facilities) {
        facility->page_gone(label);
    }
}

Result<MenuItem> App::create_menu_item(std::string id, std::string text, bool enabled) {
    MenuItem item;
    item.kind = MenuItem::Kind::normal;
    item.id = std::move(id);
    item.text = std::move(text);
    item.enabled = enabled;
    if (auto checked = m_backend->check_menu_item(item); !checked) {
        return checked.error();
    }
    return item;
}

Result<MenuItem> App::create_predefined_item(PredefinedKind kind, std::string text) {
    MenuItem item;
    item.kind = MenuItem::Kind::predefined;
    item.predefined = kind;
    item.text = std::move(text);
    if (auto checked = m_backend->check_menu_item(item); !checked) {
        return checked.error();
    }
    return item;
}

Result<MenuItem> App::create_separator() {
    return create_predefined_item(PredefinedKind::separator);
}

Result<MenuItem> App::create_submenu(std::string text, std::vector<MenuItem> items) {
    MenuItem item;
    item.kind = MenuItem::Kind::submenu;
    item.text = std::move(text);
    item.children = std::move(items);
    if (auto checked = m_backend->check_menu_item(item); !checked) {
        return checked.error();
    }
    return item;
}

Result<Menu> App::create_menu(std::vector<MenuItem> items) {
    return Menu{std::move(items)};
}

Result<void> App::set_app_menu(const Menu& menu) {
    return m_backend->set_app_menu(*this, menu);
}

void App::add_menu_listener(MenuListener listener) {
    m_menu_listeners.push_back(std::move(listener));
}

Result<Tray*> App::build_tray(TraySettings settings) {
    if (m_trays.contains(settings.id)) {
        return make_error("a tray icon with the id " + settings.id + " exists already");
    }
    auto backend = m_backend->create_tray(*this, settings);
    if (!backend) {
        return backend.error();
    }
    auto tray = std::make_unique<Tray>(*this, settings.id, std::move(backend).value());
    auto* raw = tray.get();
    m_trays[settings.id] = std::move(tray);
    // The tray's menu listener joins the one global list, after those before it.
    if (settings.menu_listener) {
        m_menu_listeners.push_back(std::move(settings.menu_listener));
    }
    if (settings.icon_listener) {
        m_tray_icon_listeners[settings.id] = std::move(settings.icon_listener);
    }
    return raw;
}

Tray* App::tray_by_id(std::string_view id) {
    auto found = m_trays.find(id);
    return found == m_trays.end() ? nullptr : found->second.get();
}

Result<void> App::register_shortcut(const Shortcut& shortcut, const std::string& description) {
    if (!facility("global-shortcut")) {
        return make_error("the global-shortcut facility is not registered");
    }
    return m_backend->register_shortcut(*this, shortcut, description);
}

Result<void> App::emit(std::string_view event, const nlohmann::json& payload) {
    m_backend->on_event_emitted(event, payload);
    m_events->emit(event, payload);
    return ok();
}

Result<void> App::request_exit(int code) {
    return m_backend->request_exit(code);
}

void App::exit_now(int code) {
    for (auto& facility : m_facilities) {
        facility->before_exit();
    }
    m_backend->exit_now(code);
    std::abort();
}

void App::run_on_main_thread(const std::function<void()>& task) {
    if (m_backend->on_main_thread()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    m_backend->post_to_main([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

void App::dispatch_menu_event(const MenuEvent& event) {
    m_backend->on_user_action();
    // Listeners may add listeners; iterate over a snapshot.
    auto listeners = m_menu_listeners;
    for (auto& listener : listeners) {
        listener(*this, event);
    }
}

void App::dispatch_tray_icon_event(std::string_view tray_id, const TrayIconEvent& event) {
    m_backend->on_user_action();
    auto listener = m_tray_icon_listeners.find(tray_id);
    auto* tray = tray_by_id(tray_id);
    if (listener != m_tray_icon_listeners.end() && tray) {
        listener->second(*tray, event);
    }
}

void App::dispatch_shortcut(const Shortcut& shortcut, ShortcutState state) {
    if (auto* shortcuts = dynamic_cast<GlobalShortcutFacility*>(facility("global-shortcut"))) {
        shortcuts->dispatch(*this, shortcut, state);
    }
}

Facility* App::facility(std::string_view name) {
    if (name == "event") {
        return m_events.get();
    }
    for (auto& facility : m_facilities) {
        if (facility->name() == name) {
            return facility.get();
        }
    }
    return nullptr;
}

void App::handle_page_message(std::string_view label, bool own_content, std::string_view message,
                              Reply reply) {
    auto malformed = [&](const std::string& why) {
        reply(make_error("Invalid command message: " + why));
    };
    auto read = parse_message(message);
    if (!read) {
        return malformed(read.error().message);
    }
    auto& parsed = *read;
    if (!parsed.is_object()) {
        return malformed("expected a JSON object");
    }
    auto cmd = parsed.find("cmd");
    if (cmd == parsed.end() || !cmd->is_string()) {
        return malformed("no `cmd` text");
    }
    nlohmann::json args = nlohmann::json::object();
    if (auto given = parsed.find("args"); given != parsed.end() && !given->is_null()) {
        if (!given->is_object()) {
            return malformed("`args` must be an object");
        }
        args = std::move(*given);
    }
    Invocation invocation(*this, cmd->get<std::string>(), std::move(args), std::string(label),
                          std::move(reply));
    route(invocation, own_content);
}

void App::route(Invocation& invocation, bool own_content) {
    const auto& key = invocation.cmd();
    auto plugin = split_plugin_key(key);
    if (!plugin) {
        if (!m_handler || !m_handler(invocation)) {
            invocation.reject("Command " + key + " not found");
        }
        return;
    }
    auto verdict = m_context->access_gate().judge_command(
        key, CommandCaller{invocation.window_label(), own_content});
    if (!verdict) {
        invocation.reject(verdict.error().message);
        return;
    }
    invocation.set_scope(*verdict);
    auto* target = facility(plugin->facility);
    if (!target || !target->handle(plugin->command, invocation)) {
        invocation.reject("Command " + key + " is not supported");
    }
}

AppBuilder::AppBuilder() = default;

AppBuilder& AppBuilder::register_facility(std::unique_ptr<Facility> facility) {
    m_facilities.push_back(std::move(facility));
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
    m_handler = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupStep step) {
    m_setup = std::move(step);
    return *this;
}

Result<std::unique_ptr<App>> AppBuilder::build(std::unique_ptr<ShellContext> context) {
    auto app = std::make_unique<App>(std::move(context), create_backend(), std::move(m_facilities),
                                     std::move(m_handler), std::move(m_setup));
    if (auto started = app->backend().start(*app); !started) {
        return started.error();
    }
    return app;
}

} // namespace platform
