// The tray menu rebuilt for many projects through the real D-Bus path: the
// page's update_tray_menu command, the tray's LayoutUpdated signal, and a
// host's GetLayout answered and read, as a notification area would.
//
//   tallyra_tray_bench [COUNT...]     (default 1 100 1000 10000 50000)
//
// Runs on the session bus when there is one, else on a private bus of its
// own. Prints one line per count: milliseconds (min / median / max) from the
// page's command to its answer, to the host hearing LayoutUpdated, and to the
// host having read the new layout; for a change in place (the timer starts)
// to the host hearing ItemsPropertiesUpdated; and the size of the layout.

#include "context/app_context.hpp"
#include "platform/gtk/sni_tray.hpp"
#include "platform/headless/headless_backend.hpp"
#include "src/lib.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gio/gio.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The in-memory backend with the real tray on the bus.
class BusTrayBackend : public platform::headless::HeadlessBackend {
public:
    platform::Result<std::unique_ptr<platform::TrayBackend>>
    create_tray(platform::App& app, const platform::TraySettings& settings) override {
        return platform::gtk::create_sni_tray(app, settings, nullptr);
    }
};

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string update_message(long count, long id_offset, bool running) {
    std::string projects;
    projects.reserve(static_cast<std::size_t>(count) * 40);
    for (long i = 0; i < count; ++i) {
        const auto id = std::to_string(i + id_offset);
        projects +=
            (i ? ",{\"id\":" : "{\"id\":") + id + ",\"name\":\"Kund " + id + " \\u2013 projekt\"}";
    }
    return R"({"cmd":"update_tray_menu","args":{"projects":[)" + projects +
           R"(],"selectedProjectId":)" + std::to_string(id_offset + 3) + R"(,"timerRunning":)" +
           (running ? "true" : "false") + R"(,"timerPaused":false}})";
}

struct Host {
    GDBusConnection* connection = nullptr;
    std::string tray_name;
    int signals = 0;
    std::size_t layout_bytes = 0;

    void wait_for_signal(int before) {
        while (signals == before) {
            g_main_context_iteration(nullptr, TRUE);
        }
    }

    void read_layout() {
        bool done = false;
        g_dbus_connection_call(
            connection, tray_name.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
            G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* host = static_cast<std::pair<Host*, bool*>*>(data);
                GError* error = nullptr;
                GVariant* reply =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                if (!reply) {
                    std::fprintf(stderr, "GetLayout failed: %s\n", error->message);
                    std::exit(1);
                }
                host->first->layout_bytes = g_variant_get_size(reply);
                g_variant_unref(reply);
                *host->second = true;
            },
            new std::pair<Host*, bool*>(this, &done));
        while (!done) {
            g_main_context_iteration(nullptr, TRUE);
        }
    }
};

struct Spread {
    double min;
    double median;
    double max;
};

Spread spread(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2], times.back()};
}

} // namespace

int main(int argc, char** argv) {
    std::vector<long> counts;
    for (int i = 1; i < argc; ++i) {
        counts.push_back(std::strtol(argv[i], nullptr, 10));
    }
    if (counts.empty()) {
        counts = {1, 100, 1000, 10000, 50000};
    }

    GTestDBus* private_bus = nullptr;
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) {
        private_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(private_bus);
    }

    auto app = std::make_unique<platform::App>(
        std::move(context::build_app_context()).value(), std::make_unique<BusTrayBackend>(),
        std::vector<std::unique_ptr<platform::Facility>>{}, tallyra::dispatch_command,
        tallyra::build_menus_and_tray);
    if (!app->run_first_pass()) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }

    Host host;
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    host.connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!host.connection) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    host.tray_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    g_dbus_connection_signal_subscribe(
        host.connection, nullptr, "com.canonical.dbusmenu", nullptr, "/MenuBar", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           gpointer data) { ++static_cast<Host*>(data)->signals; },
        &host, nullptr);
    host.read_layout();

    auto send = [&](const std::string& message) {
        app->handle_page_message("main", true, message,
                                 [](platform::Result<nlohmann::json> answer) {
                                     if (!answer) {
                                         std::fprintf(stderr, "update_tray_menu failed: %s\n",
                                                      answer.error().message.c_str());
                                         std::exit(1);
                                     }
                                 });
    };

    std::printf("%8s  %-24s  %-24s  %-24s  %-24s  %s\n", "projects", "command answered",
                "LayoutUpdated heard", "GetLayout read", "in place, signal heard", "layout");
    for (long count : counts) {
        // Two lists of different projects, so that every round is a new tree.
        const std::string lists[] = {update_message(count, 0, false),
                                     update_message(count, count, false)};
        const std::string running = update_message(count, count, true);
        const int rounds = count >= 10000 ? 5 : 20;
        enum Column { answered, signalled, read, in_place, columns };
        std::vector<double> times[columns];
        // Times a message to the command's answer, to the signal that it
        // causes and, for a new tree, to the layout read as a host does next.
        auto measure = [&](const std::string& message, bool new_tree) {
            const int before = host.signals;
            const auto start = Clock::now();
            send(message);
            const double answer = ms_since(start);
            host.wait_for_signal(before);
            if (!new_tree) {
                times[in_place].push_back(ms_since(start));
                return;
            }
            times[answered].push_back(answer);
            times[signalled].push_back(ms_since(start));
            host.read_layout();
            times[read].push_back(ms_since(start));
        };
        for (int round = 0; round <= rounds; ++round) {
            measure(lists[0], true);
            measure(lists[1], true);
            measure(running, false);
            if (round == 0) { // the first round warms the caches up
                for (auto& column : times) {
                    column.clear();
                }
            }
        }
        std::printf("%8ld", count);
        for (const auto& column : times) {
            const auto [min, median, max] = spread(column);
            char cell[64];
            std::snprintf(cell, sizeof cell, "%.2f / %.2f / %.2f", min, median, max);
            std::printf("  %-24s", cell);
        }
        std::printf("  %.1f KB\n", static_cast<double>(host.layout_bytes) / 1024);
        std::fflush(stdout);
    }

    app.reset();
    g_object_unref(host.connection);
    if (private_bus) {
        g_test_dbus_down(private_bus);
        g_object_unref(private_bus);
    }
    return 0;
}
