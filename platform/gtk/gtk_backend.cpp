#include "platform/gtk/gtk_backend.hpp"

#include "build_settings.hpp"
#include "platform/gtk/menu_bar.hpp"
#include "platform/gtk/portal_shortcuts.hpp"
#include "platform/gtk/renderer_choice.hpp"
#include "platform/gtk/scheme_handler.hpp"
#include "platform/gtk/session_bus.hpp"
#include "platform/gtk/signals.hpp"
#include "platform/gtk/single_instance.hpp"
#include "platform/gtk/sni_tray.hpp"
#include "platform/gtk/tray_popup.hpp"
#include "platform/gtk/web_window.hpp"
#include "platform/gtk/x11_shortcuts.hpp"

#include <cstdio>
#include <glib/gstdio.h>
#include <unistd.h>

namespace platform::gtk {

namespace {

std::string app_folder(const char* base, std::string_view identifier) {
    return std::string(base) + "/" + std::string(identifier);
}

gboolean run_task(gpointer data) {
    auto* task = static_cast<std::function<void()>*>(data);
    (*task)();
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

// The chooser is let go of before the answer goes out.
std::optional<std::string> pick_file(GtkWindow* parent, const FileDialogOptions& options) {
    const GObjectPtr<GtkFileChooserNative> chooser(
        gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(), parent,
                                    GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser.get()), FALSE);
    // Modal: the window that asked must not go away under the running dialog.
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), TRUE);
    for (const auto& filter : options.filters) {
        GtkFileFilter* file_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(file_filter, filter.name.c_str());
        for (const auto& extension : filter.extensions) {
            gtk_file_filter_add_pattern(file_filter, ("*." + extension).c_str());
            // Patterns are case-sensitive; receipts often come as .JPG.
            std::string upper = extension;
            for (auto& c : upper) {
                c = static_cast<char>(g_ascii_toupper(c));
            }
            gtk_file_filter_add_pattern(file_filter, ("*." + upper).c_str());
        }
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser.get()), file_filter);
    }
    std::optional<std::string> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get())) == GTK_RESPONSE_ACCEPT) {
        GCharPtr path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser.get())));
        if (path) {
            chosen = path.get();
        }
    }
    return chosen;
}

} // namespace

} // namespace platform::gtk

std::unique_ptr<platform::Backend> platform::create_backend() {
    return std::make_unique<platform::gtk::GtkBackend>();
}

void platform::prepare_backend_environment() {
    platform::gtk::apply_renderer_choice();
    if (build_settings::automation && g_getenv("WEBKIT_INSPECTOR_SERVER")) {
        // The driver's link into the page's process looks up a proxy for its
        // loopback socket, and the desktop's proxy resolver watches its
        // settings over the session bus: a driven page would end with that
        // bus, which a user's page never uses. The page's processes take
        // this from ours, and it is set before any thread could read it.
        g_setenv("GIO_USE_PROXY_RESOLVER", "dummy", TRUE);
    }
}

namespace platform::gtk {

GtkBackend::GtkBackend() = default;
GtkBackend::~GtkBackend() = default;

Result<void> GtkBackend::start(App& app) {
    m_app = &app;
    const std::string identifier(app.context().identifier());
    // Docks and task bars match a window to its desktop entry by this name:
    // it is the Wayland application id and, with the class below, the X11
    // WM_CLASS.
    g_set_prgname(identifier.c_str());

    // Before the single-instance check, the first user of the session bus.
    outlive_session_bus();
    m_single_instance = SingleInstance::claim(identifier, [this] { show_main_window(); });
    if (m_single_instance->owner_silent()) {
        return make_error("another instance of " + std::string(app.context().product_name()) +
                          " holds the data folder and does not answer");
    }
    if (m_single_instance->another_runs()) {
        m_single_instance->hand_over();
        exit_now(0);
    }

    // Global shortcuts need X11: where XWayland is there, prefer it.
    gdk_set_allowed_backends("x11,*");
    if (!gtk_init_check(nullptr, nullptr)) {
        return make_error("cannot open the display (is DISPLAY set?)");
    }
    gdk_set_program_class(identifier.c_str());
    auto data_folder = app_folder(g_get_user_data_dir(), identifier);
    auto cache_folder = app_folder(g_get_user_cache_dir(), identifier);
    // The web view's local storage holds the sign-in token and its cache the
    // service's answers: keep both private, also where an older or foreign
    // start left a folder open to others.
    if (g_mkdir_with_parents(data_folder.c_str(), 0700) != 0) {
        return make_error("cannot create the data folder " + data_folder);
    }
    g_chmod(data_folder.c_str(), 0700);
    g_mkdir_with_parents(cache_folder.c_str(), 0700);
    g_chmod(cache_folder.c_str(), 0700);

    GObjectPtr<WebKitWebsiteDataManager> data_manager(
        webkit_website_data_manager_new("base-data-directory", data_folder.c_str(),
                                        "base-cache-directory", cache_folder.c_str(), nullptr));
    // The page reaches the service through the shell's HTTP facility and
    // loads nothing else from the network, so the web view's own network
    // stack needs no system proxy resolver. That resolver watches the
    // desktop's settings over the session bus, and WebKit's processes end
    // when that bus goes away.
    webkit_website_data_manager_set_network_proxy_settings(
        data_manager.get(), WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
    m_web_context.reset(webkit_web_context_new_with_website_data_manager(data_manager.get()));
    register_app_scheme(m_web_context.get(), app.context().asset_source());
    enable_automation_when_driven();
    return ok();
}

void GtkBackend::enable_automation_when_driven() {
    // WebKitWebDriver starts the program with this variable set. Anyone who
    // can reach that port could drive the page as our own content, so only
    // the tests' build allows it at all.
    if (!build_settings::automation || !g_getenv("WEBKIT_INSPECTOR_SERVER")) {
        return;
    }
    m_automation = true;
    webkit_web_context_set_automation_allowed(m_web_context.get(), TRUE);
    connect(
        m_web_context.get(), signals::automation_started,
        [](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
            auto* backend = static_cast<GtkBackend*>(self);
            const GLibPtr<WebKitApplicationInfo, webkit_application_info_unref> info(
                webkit_application_info_new());
            webkit_application_info_set_name(
                info.get(), std::string(backend->m_app->context().product_name()).c_str());
            webkit_application_info_set_version(info.get(), build_settings::version_major,
                                                build_settings::version_minor,
                                                build_settings::version_patch);
            webkit_automation_session_set_application_info(session, info.get());
            // The driver gets the page of window main, not a browser tab.
            connect(
                session, signals::create_web_view,
                [](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                    auto* window = static_cast<GtkBackend*>(self)->menu_window();
                    return window ? window->web_view() : nullptr;
                },
                self);
        },
        this);
}

void GtkBackend::run(App& app) {
    // The first pass happens inside the loop, as its first event.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer app_pointer) -> gboolean {
            auto& running = *static_cast<App*>(app_pointer);
            if (auto first = running.run_first_pass(); !first) {
                fatal_error(first.error().message);
            }
            return G_SOURCE_REMOVE;
        },
        &app, nullptr);
    m_loop_running = true;
    if (!m_exit_code) {
        gtk_main();
    }
    m_loop_running = false;
    app.exit_now(m_exit_code.value_or(0));
    std::abort();
}

void GtkBackend::show_main_window() {
    // A second start of the program asked for it: bring window main up as
    // the tray's "show" does.
    if (auto* window = m_app->get_window("main")) {
        (void)window->show();
        (void)window->set_focus();
    }
}

Result<std::unique_ptr<WindowBackend>> GtkBackend::create_window(App& app,
                                                                 const WindowSettings& settings) {
    auto window = std::make_unique<WebWindow>(*this, app, settings);
    m_windows[settings.label] = window.get();
    if (m_app_menu && m_windows.size() == 1) {
        window->set_menu_bar(render_menu_bar(app, *m_app_menu, window->web_view()));
    }
    return std::unique_ptr<WindowBackend>(std::move(window));
}

WebWindow* GtkBackend::menu_window() const {
    auto main = m_windows.find("main");
    if (main != m_windows.end()) {
        return main->second;
    }
    return m_windows.empty() ? nullptr : m_windows.begin()->second;
}

Result<void> GtkBackend::set_app_menu(App& app, const Menu& menu) {
    m_app_menu = menu;
    if (auto* window = menu_window()) {
        window->set_menu_bar(render_menu_bar(app, menu, window->web_view()));
    }
    return ok();
}

void GtkBackend::window_closed(App& app, const std::string& label) {
    m_windows.erase(label);
    // Defer: the Window object owns the WebWindow that is being destroyed now.
    post_to_main([this, &app, label] {
        app.forget_window(label);
        if (m_windows.empty()) {
            (void)request_exit(0);
        }
    });
}

Result<std::unique_ptr<TrayBackend>> GtkBackend::create_tray(App& app,
                                                             const TraySettings& settings) {
    return create_sni_tray(app, settings, pop_up_tray_menu);
}

Result<void> GtkBackend::register_shortcut(App& app, const Shortcut& shortcut,
                                           const std::string& description) {
    if (PortalShortcuts::wanted()) {
        if (!m_portal_shortcuts) {
            m_portal_shortcuts = std::make_unique<PortalShortcuts>(app);
        }
        return m_portal_shortcuts->add(shortcut, description);
    }
    if (!m_shortcuts) {
        auto created = X11Shortcuts::create(app);
        if (!created) {
            return created.error();
        }
        m_shortcuts = std::move(created).value();
    }
    return m_shortcuts->grab(shortcut);
}

Result<void> GtkBackend::request_exit(int code) {
    if (!m_exit_code) {
        m_exit_code = code;
    }
    if (m_loop_running) {
        gtk_main_quit();
    }
    return ok();
}

void GtkBackend::exit_now(int code) {
    flush_session_bus();
    std::fflush(stdout);
    std::fflush(stderr);
    // WebKit's own threads are still running: skip static destructors.
    _exit(code);
}

bool GtkBackend::on_main_thread() const {
    return std::this_thread::get_id() == m_main_thread;
}

void GtkBackend::post_to_main(std::function<void()> task) {
    // Always queued, even from the main thread: callers rely on the task
    // running after they return (a window's own destroy handler, for one).
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)),
                    delete_task);
}

void GtkBackend::open_file_dialog(App&, const FileDialogOptions& options, FileDialogDone done) {
    auto* window = menu_window();
    done(pick_file(window ? window->gtk_window() : nullptr, options));
}

void GtkBackend::on_user_action() {
    for (auto& [label, window] : m_windows) {
        window->user_acted();
    }
}

void GtkBackend::on_event_emitted(std::string_view event, const nlohmann::json& payload) {
    g_debug("event %.*s emitted with payload %s", static_cast<int>(event.size()), event.data(),
            payload.dump().c_str());
}

} // namespace platform::gtk
