#include "platform/gtk/web_window.hpp"

#include "build_settings.hpp"
#include "platform/facilities/opener.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "platform/gtk/hidden_page.hpp"
#include "platform/gtk/signals.hpp"
#include "platform/gtk/window_icon.hpp"

#include <cstdio>
#include <utility>

namespace platform::gtk {

namespace {

constexpr std::string_view own_origin = "app://localhost/";

const char* termination_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        return "was ended";
    }
    return "ended";
}

std::string origin_of(std::string_view uri) {
    const GUriPtr parsed(g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!parsed) {
        return {};
    }
    const char* host = g_uri_get_host(parsed.get());
    std::string origin = std::string(g_uri_get_scheme(parsed.get())) + "://" + (host ? host : "");
    if (g_uri_get_port(parsed.get()) != -1) {
        origin += ":" + std::to_string(g_uri_get_port(parsed.get()));
    }
    return origin;
}

// The page's side of one message: its pending reply and the script context
// that the answer is made in. Main thread only.
class PageReply {
public:
    PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : m_reply(webkit_script_message_reply_ref(reply)),
          m_context(JSC_CONTEXT(g_object_ref(context))) {}

    void give(Result<nlohmann::json> result);

private:
    GLibPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref> m_reply;
    GObjectPtr<JSCContext> m_context;
};

// A large text answer (a file's contents) goes over without a JSON copy.
JSCValue* to_js_value(JSCContext* context, nlohmann::json value) {
    if (value.is_string()) {
        auto* text = value.get_ptr<std::string*>();
        if (g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr)) {
            auto* owned = new std::string(std::move(*text));
            const GBytesPtr bytes(g_bytes_new_with_free_func(
                owned->data(), owned->size(),
                [](gpointer data) { delete static_cast<std::string*>(data); }, owned));
            return jsc_value_new_string_from_bytes(context, bytes.get());
        }
    }
    auto text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return jsc_value_new_from_json(context, text.c_str());
}

void PageReply::give(Result<nlohmann::json> result) {
    if (result) {
        GObjectPtr<JSCValue> value(to_js_value(m_context.get(), std::move(*result)));
        webkit_script_message_reply_return_value(m_reply.get(), value.get());
    } else {
        webkit_script_message_reply_return_error_message(m_reply.get(),
                                                         result.error().message.c_str());
    }
}

} // namespace

WebWindow::WebWindow(GtkBackend& backend, App& app, const WindowSettings& settings)
    : m_backend(backend), m_app(app), m_label(settings.label) {
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(m_window);
    gtk_window_set_title(window, settings.title.c_str());
    if (settings.icon) {
        set_window_icon(window, *settings.icon);
    }
    gtk_window_set_default_size(window, static_cast<int>(settings.size.width),
                                static_cast<int>(settings.size.height));
    GdkGeometry geometry{};
    int hints = 0;
    if (settings.min_size) {
        geometry.min_width = static_cast<int>(settings.min_size->width);
        geometry.min_height = static_cast<int>(settings.min_size->height);
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (settings.max_size) {
        geometry.max_width = static_cast<int>(settings.max_size->width);
        geometry.max_height = static_cast<int>(settings.max_size->height);
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints) {
        gtk_window_set_geometry_hints(window, nullptr, &geometry,
                                      static_cast<GdkWindowHints>(hints));
    }
    if (settings.center) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    } else if (settings.position) {
        gtk_window_move(window, static_cast<int>(settings.position->first),
                        static_cast<int>(settings.position->second));
    }
    gtk_window_set_resizable(window, settings.resizable);
    gtk_window_set_deletable(window, settings.closable);
    gtk_window_set_decorated(window, settings.decorations);
    gtk_window_set_accept_focus(window, settings.focusable);
    gtk_window_set_focus_on_map(window, settings.focus);
    gtk_window_set_keep_above(window, settings.always_on_top);
    gtk_window_set_keep_below(window, settings.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar);
    if (settings.maximized) {
        gtk_window_maximize(window);
    }
    if (settings.fullscreen) {
        gtk_window_fullscreen(window);
    }
    if (!settings.maximizable) {
        gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    }

    m_content_manager.reset(webkit_user_content_manager_new());
    webkit_user_content_manager_register_script_message_handler_with_reply(m_content_manager.get(),
                                                                           "ipc", nullptr);
    connect(m_content_manager.get(), signals::script_message_with_reply_received.with_detail("ipc"),
            on_script_message, this);

    m_web_view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", backend.web_context(), "user-content-manager",
        m_content_manager.get(), "is-controlled-by-automation", backend.automation(), nullptr));
    WebKitSettings* web_settings = webkit_web_view_get_settings(m_web_view);
    webkit_settings_set_enable_javascript(web_settings, !settings.javascript_disabled);
    webkit_settings_set_enable_developer_extras(web_settings, build_settings::dev_build);
    webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
    keep_timers_while_hidden(web_settings);
    connect(m_web_view, signals::decide_policy, on_decide_policy, this);
    connect(m_web_view, signals::web_view_create, on_create, this);
    connect(m_web_view, signals::load_changed, on_load_changed, this);
    connect(m_web_view, signals::web_process_terminated, on_web_process_terminated, this);
    // The view asks to close when a WebDriver session ends: close the window
    // as the user would.
    connect(
        m_web_view, signals::web_view_close,
        [](WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }, m_window);

    m_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_end(GTK_BOX(m_box), GTK_WIDGET(m_web_view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(m_window), m_box);
    connect(m_window, signals::widget_destroy, on_destroy, this);
    connect(m_window, signals::widget_focus_in_event, on_focus_in, this);

    m_start_uri = build_settings::dev_build ? std::string(app.context().dev_url())
                                            : std::string(own_origin) + settings.page;
    webkit_web_view_load_uri(m_web_view, m_start_uri.c_str());

    if (settings.visible) {
        gtk_widget_show_all(m_window);
    } else {
        gtk_widget_show_all(m_box);
    }
}

WebWindow::~WebWindow() {
    if (m_reload_source) {
        g_source_remove(m_reload_source);
    }
    if (m_content_manager) {
        g_signal_handlers_disconnect_by_data(m_content_manager.get(), this);
        m_content_manager.reset(); // the view holds its own reference until it goes
    }
    if (!m_destroyed && m_window) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        g_signal_handlers_disconnect_by_data(m_web_view, this);
        gtk_widget_destroy(m_window);
    }
}

Result<void> WebWindow::show() {
    if (m_destroyed) {
        return make_error("the window is gone");
    }
    user_acted();
    gtk_widget_show(m_window);
    gtk_window_deiconify(GTK_WINDOW(m_window));
    return ok();
}

Result<void> WebWindow::set_focus() {
    if (m_destroyed) {
        return make_error("the window is gone");
    }
    user_acted();
    gtk_window_present(GTK_WINDOW(m_window));
    gtk_widget_grab_focus(GTK_WIDGET(m_web_view));
    return ok();
}

void WebWindow::evaluate_script(const std::string& script) {
    if (m_destroyed) {
        return;
    }
    webkit_web_view_evaluate_javascript(m_web_view, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void WebWindow::set_menu_bar(GtkWidget* menu_bar) {
    if (m_menu_bar) {
        gtk_widget_destroy(m_menu_bar);
    }
    m_menu_bar = menu_bar;
    gtk_box_pack_start(GTK_BOX(m_box), m_menu_bar, FALSE, FALSE, 0);
    gtk_widget_show_all(m_menu_bar);
}

bool WebWindow::is_own_uri(const char* uri) const {
    if (!uri) {
        return false;
    }
    std::string_view text(uri);
    if (text.starts_with(own_origin)) {
        return true;
    }
    return build_settings::dev_build && origin_of(text) == origin_of(m_app.context().dev_url());
}

bool WebWindow::shows_own_content() const {
    return is_own_uri(webkit_web_view_get_uri(m_web_view));
}

void WebWindow::on_destroy(GtkWidget*, gpointer self_pointer) {
    auto* self = static_cast<WebWindow*>(self_pointer);
    self->m_destroyed = true;
    if (self->m_reload_source) {
        g_source_remove(std::exchange(self->m_reload_source, 0U));
    }
    self->m_backend.window_closed(self->m_app, self->m_label);
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self_pointer) {
    auto* self = static_cast<WebWindow*>(self_pointer);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return FALSE;
    }
    auto* navigation = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // Links with target _blank leave for the default browser.
        if (uri && is_openable_address(uri)) {
            (void)open_address(uri);
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Every frame stays on our own origin; a foreign frame could otherwise
    // reach the command handler.
    if (self->is_own_uri(uri) || (uri && std::string_view(uri) == "about:blank")) {
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction* navigation, gpointer) {
    // window.open() comes here without a policy decision.
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation));
    if (uri && is_openable_address(uri)) {
        (void)open_address(uri);
    }
    return nullptr;
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_pointer) {
    // From the commit on, the window shows the new document; its scripts
    // have not run yet, so every subscription left is the old page's.
    if (event == WEBKIT_LOAD_COMMITTED) {
        auto* self = static_cast<WebWindow*>(self_pointer);
        self->m_app.page_replaced(self->m_label);
    }
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer self_pointer) {
    auto* self = static_cast<WebWindow*>(self_pointer);
    // The page went with its process: its subscriptions go now, so that no
    // event is sent into the dead view before the next page commits.
    self->m_app.page_replaced(self->m_label);
    if (self->m_destroyed || self->m_reload_source) {
        return;
    }
    const auto pause = self->m_recovery.page_ended(PageRecovery::Clock::now());
    if (pause >= PageRecovery::slow_pause) {
        std::fprintf(stderr,
                     "the page's process of window %s %s again; it keeps ending, so the page is "
                     "loaded again in %lld s, or sooner when the program is used\n",
                     self->m_label.c_str(), termination_text(reason),
                     static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::seconds>(pause).count()));
    } else {
        std::fprintf(stderr, "the page's process of window %s %s; loading the page again\n",
                     self->m_label.c_str(), termination_text(reason));
    }
    self->m_reload_source =
        g_timeout_add(static_cast<guint>(pause.count()), on_reload_due, self_pointer);
}

gboolean WebWindow::on_reload_due(gpointer self_pointer) {
    auto* self = static_cast<WebWindow*>(self_pointer);
    self->m_reload_source = 0;
    self->reload_page();
    return G_SOURCE_REMOVE;
}

void WebWindow::reload_page() {
    m_recovery.page_loading(PageRecovery::Clock::now());
    // The same view keeps its session storage, where the page keeps what it
    // needs to take over from the page that died.
    webkit_web_view_load_uri(m_web_view, m_start_uri.c_str());
}

void WebWindow::user_acted() {
    // Whatever the user asked for needs the page: load it now rather than
    // after the pause.
    if (m_reload_source && !m_destroyed) {
        g_source_remove(std::exchange(m_reload_source, 0U));
        reload_page();
    }
}

gboolean WebWindow::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self_pointer) {
    static_cast<WebWindow*>(self_pointer)->user_acted();
    return FALSE;
}

gboolean WebWindow::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer self_pointer) {
    auto* self = static_cast<WebWindow*>(self_pointer);
    // The page posts its messages as JSON text. Anything else is refused
    // unread: turning a value into JSON here would walk it on the main
    // thread, however deep the page made it.
    if (!jsc_value_is_string(value)) {
        webkit_script_message_reply_return_error_message(
            reply, "Invalid command message: expected a JSON text");
        return TRUE;
    }
    std::string message;
    {
        GCharPtr text(jsc_value_to_string(value));
        message = text ? text.get() : "";
    }
    auto* backend = &self->m_backend;
    // The reply and the page's script context are the page's GLib objects:
    // used on the main thread, and let go of there, whichever thread holds
    // the last copy of the answer (a worker that dropped its command, say).
    auto page = std::shared_ptr<PageReply>(new PageReply(reply, jsc_value_get_context(value)),
                                           [backend](PageReply* done) {
                                               if (backend->on_main_thread()) {
                                                   delete done;
                                               } else {
                                                   backend->post_to_main([done] { delete done; });
                                               }
                                           });
    Reply on_main = [backend, page](Result<nlohmann::json> result) {
        if (backend->on_main_thread()) {
            page->give(std::move(result));
        } else {
            backend->post_to_main(
                [page, result = std::move(result)]() mutable { page->give(std::move(result)); });
        }
    };
    self->m_app.handle_page_message(self->m_label, self->shows_own_content(), message,
                                    std::move(on_main));
    return TRUE;
}

} // namespace platform::gtk
