#include "platform/gtk/single_instance.hpp"

#include <string>

namespace platform::gtk {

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
    // A GApplication that is registered but never run: it owns the name and
    // answers Activate from the main loop that the shell already runs.
    instance->m_application.reset(g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    g_signal_connect(instance->m_application.get(), "activate", G_CALLBACK(on_activate),
                     instance.get());
    GError* raw_error = nullptr;
    if (!g_application_register(instance->m_application.get(), nullptr, &raw_error)) {
        GErrorPtr error(raw_error);
        g_debug("running without a single-instance check: %s",
                error ? error->message : "unknown error");
        g_signal_handlers_disconnect_by_data(instance->m_application.get(), instance.get());
        instance->m_application.reset();
    }
    return instance;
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
