#pragma once
// Signal connections that the compiler checks. Each signal the GTK code
// connects to is named here once, with the handler type its documentation
// gives; connect() takes only a handler of exactly that type. G_CALLBACK
// takes any function, so a wrong return type (a bool-returning signal whose
// handler returns nothing) or a missing parameter would show only as
// garbage read at run time.

#include <gtk/gtk.h>
#include <string>
#include <tuple>
#include <type_traits>
#include <webkit2/webkit2.h>

namespace platform::gtk {

template <class Handler> struct Signal {
    const char* name;
    const char* detail = nullptr; // "name::detail" selects one detail, as "ipc"

    constexpr Signal with_detail(const char* detail_name) const { return {name, detail_name}; }
};

// `release_data`, when given, is called with `data` once the handler is
// disconnected or the instance finalised.
template <class Return, class Instance, class... Args>
gulong connect(std::type_identity_t<Instance>* instance, Signal<Return(Instance*, Args...)> signal,
               std::type_identity_t<Return (*)(Instance*, Args...)> handler, gpointer data,
               GClosureNotify release_data = nullptr) {
    static_assert(sizeof...(Args) > 0 &&
                      std::is_same_v<std::tuple_element_t<sizeof...(Args) - 1, std::tuple<Args...>>,
                                     gpointer>,
                  "a signal handler takes its user data last");
    const std::string name =
        signal.detail ? std::string(signal.name) + "::" + signal.detail : signal.name;
    return g_signal_connect_data(instance, name.c_str(), G_CALLBACK(handler), data, release_data,
                                 GConnectFlags{});
}

// The signals in use, with their documented handler types.
namespace signals {

inline constexpr Signal<void(GApplication*, gpointer)> application_activate{"activate"};
inline constexpr Signal<void(GDBusConnection*, gboolean remote_peer_vanished, GError*, gpointer)>
    connection_closed{"closed"};

inline constexpr Signal<void(GtkWidget*, gpointer)> widget_destroy{"destroy"};
inline constexpr Signal<gboolean(GtkWidget*, GdkEventFocus*, gpointer)> widget_focus_in_event{
    "focus-in-event"};
inline constexpr Signal<void(GtkMenuItem*, gpointer)> menu_item_activate{"activate"};

inline constexpr Signal<void(WebKitWebContext*, WebKitAutomationSession*, gpointer)>
    automation_started{"automation-started"};
inline constexpr Signal<WebKitWebView*(WebKitAutomationSession*, gpointer)> create_web_view{
    "create-web-view"};
inline constexpr Signal<gboolean(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                                 gpointer)>
    script_message_with_reply_received{"script-message-with-reply-received"};

inline constexpr Signal<void(WebKitWebView*, gpointer)> web_view_close{"close"};
inline constexpr Signal<GtkWidget*(WebKitWebView*, WebKitNavigationAction*, gpointer)>
    web_view_create{"create"};
inline constexpr Signal<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                 gpointer)>
    decide_policy{"decide-policy"};
inline constexpr Signal<void(WebKitWebView*, WebKitLoadEvent, gpointer)> load_changed{
    "load-changed"};
inline constexpr Signal<void(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer)>
    web_process_terminated{"web-process-terminated"};

} // namespace signals

} // namespace platform::gtk
