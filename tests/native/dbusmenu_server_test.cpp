// The tray menu on a private session bus, as a tray host sees it: the
// signals each new menu sends, clicks on enabled and disabled items, the
// answers for ids that are not there, and single properties a host asks for.

#include "platform/gtk/dbusmenu_server.hpp"
#include "src/tray_menu.hpp"
#include "test_app.hpp"

#include <array>
#include <gtest/gtest.h>

namespace platform::gtk {
namespace {

using tallyra::TrayState;

class DbusmenuServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(m_bus);
        m_server_connection = connect();
        m_host = connect();
        ASSERT_TRUE(m_server.export_on(m_server_connection, "/MenuBar"));
        g_dbus_connection_signal_subscribe(
            m_host, nullptr, "com.canonical.dbusmenu", nullptr, "/MenuBar", nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
               GVariant*, gpointer self) {
                static_cast<DbusmenuServerTest*>(self)->m_signals.emplace_back(name);
            },
            this, nullptr);
    }

    void TearDown() override {
        m_server.unexport();
        g_object_unref(m_host);
        g_object_unref(m_server_connection);
        g_test_dbus_down(m_bus);
        g_object_unref(m_bus);
    }

    GDBusConnection* connect() {
        return g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(m_bus),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }

    void set(const TrayState& state) {
        m_server.set_menu(std::move(tallyra::build_tray_menu(*m_app, state)).value());
    }

    // Calls a method as the host and runs the loop until the answer, so the
    // signals sent before it have arrived too. Answers the printed reply or
    // "error".
    std::string call(const char* method, GVariant* parameters) {
        std::pair<bool, std::string> done{false, ""};
        g_dbus_connection_call(
            m_host, g_dbus_connection_get_unique_name(m_server_connection), "/MenuBar",
            "com.canonical.dbusmenu", method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto& done = *static_cast<std::pair<bool, std::string>*>(data);
                GVariant* reply =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                done.first = true;
                if (!reply) {
                    done.second = "error";
                    return;
                }
                gchar* text = g_variant_print(reply, FALSE);
                done.second = text;
                g_free(text);
                g_variant_unref(reply);
            },
            &done);
        while (!done.first) {
            g_main_context_iteration(nullptr, TRUE);
        }
        return done.second;
    }

    std::string click(std::int32_t id) {
        return call("Event", g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0));
    }

    std::vector<std::string> take_signals() { return std::exchange(m_signals, {}); }

    tallyra::testing::TestApp m_app = tallyra::testing::make_test_app();
    DbusmenuServer m_server{*m_app};
    GTestDBus* m_bus = nullptr;
    GDBusConnection* m_server_connection = nullptr;
    GDBusConnection* m_host = nullptr;
    std::vector<std::string> m_signals;
};

const TrayState two_projects{{{7, "Alpha"}, {-3, "Beta"}}, 7, false, false};

TEST_F(DbusmenuServerTest, EachNewMenuSendsOneSignalAndAnUnchangedOneNone) {
    using Signals = std::vector<std::string>;
    set(two_projects);
    EXPECT_EQ(call("GetLayout", g_variant_new("(ii@as)", 2, 0, g_variant_new_strv(nullptr, 0))),
              "(1, (2, {'label': <'✓ Alpha'>}, []))");
    EXPECT_EQ(take_signals(), (Signals{"LayoutUpdated"}));

    set(two_projects);
    call("AboutToShow", g_variant_new("(i)", 0));
    EXPECT_EQ(take_signals(), Signals{});

    set({two_projects.projects, 7, true, false});
    call("AboutToShow", g_variant_new("(i)", 0));
    EXPECT_EQ(take_signals(), (Signals{"ItemsPropertiesUpdated"}));

    set({{{7, "Alpha"}}, 7, true, false});
    EXPECT_EQ(call("GetLayout", g_variant_new("(ii@as)", 0, 0, g_variant_new_strv(nullptr, 0))),
              "(2, (0, {'children-display': <'submenu'>}, []))");
    EXPECT_EQ(take_signals(), (Signals{"LayoutUpdated"}));
}

TEST_F(DbusmenuServerTest, ClicksReachTheAppOnlyFromEnabledItems) {
    set(two_projects);
    auto& shell = m_app.shell();
    shell.emitted.clear();
    // 6 is the pause item, disabled while no timer runs; 1 is the submenu.
    for (std::int32_t id : {6, 1, 4}) {
        EXPECT_EQ(click(id), "()") << id;
    }
    EXPECT_TRUE(shell.emitted.empty());

    EXPECT_EQ(click(3), "()");
    ASSERT_EQ(shell.emitted.size(), 1u);
    EXPECT_EQ(shell.emitted[0].first, "tray-project-select");
    EXPECT_EQ(shell.emitted[0].second, -3);

    // Ids that are not in the menu: an error for one alone, a list in a group.
    EXPECT_EQ(click(99), "error");
    EXPECT_EQ(call("GetLayout", g_variant_new("(ii@as)", 99, -1, g_variant_new_strv(nullptr, 0))),
              "error");
    EXPECT_EQ(call("AboutToShowGroup",
                   g_variant_new("(@ai)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32,
                                                                    std::array{0, 99}.data(), 2,
                                                                    sizeof(std::int32_t)))),
              "([], [99])");
    EXPECT_EQ(call("EventGroup", g_variant_new_parsed("([(99, 'clicked', <0>, uint32 0), (5, "
                                                      "'clicked', <0>, uint32 0)],)")),
              "([99],)");
    ASSERT_EQ(shell.emitted.size(), 2u);
    EXPECT_EQ(shell.emitted[1].first, "tray-timer-start");
}

// Hosts ask for single properties, also those that the layout leaves out for
// being at the protocol's default: they get that default, typed as the
// protocol types it. Only a name the protocol does not have is an error.
TEST_F(DbusmenuServerTest, GetPropertyAnswersTheProtocolsDefaults) {
    set(two_projects);
    // 0 is the root, 1 the project submenu, 4 a separator, 5 "start", 6 "pause" (disabled).
    const struct {
        std::int32_t id;
        const char* name;
        const char* answer;
    } cases[] = {
        {5, "type", "(<'standard'>,)"},
        {4, "type", "(<'separator'>,)"},
        {0, "label", "(<''>,)"},
        {5, "enabled", "(<true>,)"},
        {6, "enabled", "(<false>,)"},
        {5, "visible", "(<true>,)"},
        {5, "icon-name", "(<''>,)"},
        {5, "icon-data", "(<@ay []>,)"},
        {5, "shortcut", "(<@aas []>,)"},
        {5, "toggle-type", "(<''>,)"},
        {5, "toggle-state", "(<-1>,)"},
        {5, "children-display", "(<''>,)"},
        {1, "children-display", "(<'submenu'>,)"},
        {5, "accessible-desc", "(<''>,)"},
        {5, "disposition", "(<'normal'>,)"},
        {5, "no-such-property", "error"},
        {99, "label", "error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call("GetProperty", g_variant_new("(is)", c.id, c.name)), c.answer)
            << c.id << " " << c.name;
    }
}

} // namespace
} // namespace platform::gtk
