#include "platform/gtk/single_instance.hpp"

#include "platform/gtk/signals.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace platform::gtk {

namespace {

// How long a running first start may take to answer a later one. A stopped
// or hung process never answers, and D-Bus's own time-out (25 s) would leave
// the user waiting for nothing.
constexpr std::chrono::seconds answer_limit{5};

// A first start that went away while this one waited for it (killed, or
// crashed) fails the wait at once and leaves the name free: the next try
// takes it, or finds the start that took it meanwhile. The bus frees the
// name as it drops the dead connection, so one more try covers the moment
// in between; more are for starts that keep coming and going.
constexpr int claim_tries = 3;

// Registers `application`, giving up once `limit` has passed: the call is
// synchronous, so a second thread cancels it.
bool register_within(GApplication* application, std::chrono::seconds limit, GError** error) {
    GObjectPtr<GCancellable> give_up(g_cancellable_new());
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!answered.wait_for(lock, limit, [&] { return done; })) {
            g_cancellable_cancel(give_up.get());
        }
    });
    const bool registered = g_application_register(application, give_up.get(), error);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    answered.notify_one();
    watchdog.join();
    return registered;
}

// True when a process other than this one owns `name`; false when the bus
// cannot tell.
bool owned_by_another(const std::string& name) {
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) {
        return false;
    }
    const GVariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
    if (!reply) {
        return false;
    }
    const gchar* owner = nullptr;
    g_variant_get(reply.get(), "(&s)", &owner);
    return g_strcmp0(owner, g_dbus_connection_get_unique_name(bus.get())) != 0;
}

void say_unchecked(const char* reason) {
    std::fprintf(stderr, "running without the single-instance check: %s\n", reason);
    std::fflush(stderr);
}

} // namespace

SingleInstance::SingleInstance(std::function<void()> on_second_start)
    : m_on_second_start(std::move(on_second_start)) {}

SingleInstance::~SingleInstance() {
    if (m_application) {
        g_signal_handlers_disconnect_by_data(m_application.get(), this);
    }
}

std::unique_ptr<SingleInstance> SingleInstance::claim(std::string_view identifier,
                                                      std::function<void()> on_second_start) {
    std::unique_ptr<SingleInstance> instance(new SingleInstance(std::move(on_second_start)));
    const std::string id(identifier);
    if (!g_application_id_is_valid(id.c_str())) {
        return instance;
    }
    GErrorPtr error;
    for (int tries = 0; tries < claim_tries; ++tries) {
        error = instance->try_register(id);
        if (!error) {
            // GApplication runs as a first start of its own without a bus.
            if (!g_application_get_dbus_connection(instance->m_application.get())) {
                say_unchecked("no session bus");
            }
            return instance;
        }
        // Given up on, not refused: if another process holds the name, it
        // holds the data folder too, answering or not.
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED) &&
            owned_by_another(id)) {
            instance->m_owner_silent = true;
            return instance;
        }
    }
    // Still held by a process that never serves it: that one may hold the
    // data folder. Free, yet out of reach: the bus went away or refuses.
    if (owned_by_another(id)) {
        instance->m_owner_silent = true;
    } else {
        say_unchecked(error->message);
    }
    return instance;
}

GErrorPtr SingleInstance::try_register(const std::string& id) {
    // A GApplication that is registered but never run: it owns the name and
    // answers Activate from the main loop that the shell already runs.
    m_application.reset(g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    connect(m_application.get(), signals::application_activate, on_activate, this);
    GError* raw_error = nullptr;
    if (register_within(m_application.get(), answer_limit, &raw_error)) {
        return nullptr;
    }
    GErrorPtr error(raw_error
                        ? raw_error
                        : g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "unknown error"));
    g_signal_handlers_disconnect_by_data(m_application.get(), this);
    m_application.reset();
    return error;
}

bool SingleInstance::another_runs() const {
    return m_application && g_application_get_is_remote(m_application.get());
}

void SingleInstance::hand_over() {
    if (!another_runs()) {
        return;
    }
    g_application_activate(m_application.get());
    // The call expects no reply: make sure it left before the process ends.
    if (GDBusConnection* bus = g_application_get_dbus_connection(m_application.get())) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
}

void SingleInstance::on_activate(GApplication*, gpointer self) {
    auto* instance = static_cast<SingleInstance*>(self);
    if (instance->m_on_second_start) {
        instance->m_on_second_start();
    }
}

} // namespace platform::gtk
