// The tray menu as the dbusmenu item tree that hosts read: ids, properties,
// and which new menus change items in place, lay the tree out anew, or send
// nothing at all.

#include "platform/gtk/dbusmenu_tree.hpp"
#include "src/tray_menu.hpp"
#include "test_app.hpp"

#include <gtest/gtest.h>

namespace platform::gtk {
namespace {

using tallyra::TrayState;

std::string print(GVariant* value) {
    g_variant_ref_sink(value);
    gchar* text = g_variant_print(value, FALSE);
    std::string printed(text);
    g_free(text);
    g_variant_unref(value);
    return printed;
}

Menu tray_menu(const TrayState& state) {
    static auto test = tallyra::testing::make_test_app();
    return std::move(tallyra::build_tray_menu(*test, state)).value();
}

const TrayState two_projects{{{7, "Alpha_1"}, {-3, "Beta"}}, 7, false, false};

std::string whole_layout(const DbusmenuTree& tree) {
    return print(tree.layout(tree.root(), -1, {}));
}

TEST(DbusmenuTree, LaysOutTheTrayMenuWithOnlyWhatDiffersFromTheDefaults) {
    DbusmenuTree tree;
    EXPECT_EQ(tree.set_menu(tray_menu(two_projects)), DbusmenuTree::Change::layout);
    EXPECT_EQ(
        whole_layout(tree),
        "(0, {'children-display': <'submenu'>}, ["
        "<(1, {'children-display': <'submenu'>, 'label': <'Välj projekt'>}, ["
        "<(2, {'label': <'✓ Alpha__1'>}, @av [])>, <(3, {'label': <'   Beta'>}, @av [])>])>, "
        "<(4, {'type': <'separator'>}, @av [])>, "
        "<(5, {'label': <'▶ Starta timer              ⌘⌥S'>}, @av [])>, "
        "<(6, {'enabled': <false>, 'label': <'⏸ Pausa timer              ⌘⌥P'>}, @av [])>, "
        "<(7, {'enabled': <false>, 'label': <'⏹ Stoppa timer            ⌘⌥X'>}, @av [])>, "
        "<(8, {'type': <'separator'>}, @av [])>, <(9, {'label': <'Visa Tallyra'>}, @av [])>, "
        "<(10, {'label': <'Avsluta'>}, @av [])>])");

    // What hosts ask for in parts: one level, one subtree, chosen properties.
    const std::string label[] = {"label"};
    const auto* submenu = tree.find(1);
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(print(tree.layout(*submenu, 0, {})),
              "(1, {'children-display': <'submenu'>, 'label': <'Välj projekt'>}, [])");
    EXPECT_EQ(print(tree.layout(*submenu, 1, label)),
              "(1, {'label': <'Välj projekt'>}, [<(2, {'label': <'✓ Alpha__1'>}, @av [])>, "
              "<(3, {'label': <'   Beta'>}, @av [])>])");
    EXPECT_EQ(print(tree.layout(*tree.find(4), -1, label)), "(4, {}, [])");

    const auto* pause = tree.find(6);
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(print(tree.property(*pause, "enabled").get()), "false");
    EXPECT_EQ(print(tree.property(*pause, "visible").get()), "true");
    EXPECT_EQ(print(tree.property(*pause, "type").get()), "'standard'");
    EXPECT_EQ(tree.property(*pause, "no-such-property"), nullptr);
    for (std::int32_t id : {-1, 11, 1000}) {
        EXPECT_EQ(tree.find(id), nullptr) << id;
    }
}

TEST(DbusmenuTree, EmptyProjectListsAndBrokenTextsStayShowable) {
    DbusmenuTree tree;
    tree.set_menu(tray_menu({{{1, "bad \xff byte"}}, std::nullopt, false, false}));
    EXPECT_EQ(print(tree.layout(*tree.find(2), -1, {})),
              "(2, {'label': <'   bad \uFFFD byte'>}, [])");

    // The submenu stays, with no items.
    tree.set_menu(tray_menu({}));
    EXPECT_EQ(print(tree.layout(*tree.find(10), -1, {})),
              "(10, {'children-display': <'submenu'>, 'label': <'Välj projekt'>}, [])");
}

TEST(DbusmenuTree, SameItemsChangeInPlaceOtherwiseTheTreeIsNew) {
    struct Row {
        const char* name;
        TrayState next;
        DbusmenuTree::Change change;
        const char* updated; // the ItemsPropertiesUpdated arguments
    };
    const Row rows[] = {
        {"the same state again", two_projects, DbusmenuTree::Change::none, "([], [])"},
        {"the timer starts",
         {two_projects.projects, 7, true, false},
         DbusmenuTree::Change::properties,
         "([(5, {'enabled': <false>, 'label': <'▶ Timer körs...'>}), "
         "(6, {'enabled': <true>, 'label': <'⏸ Pausa timer              ⌘⌥P'>}), "
         "(7, {'enabled': <true>, 'label': <'⏹ Stoppa timer            ⌘⌥X'>})], [])"},
        {"the check mark moves",
         {two_projects.projects, -3, false, false},
         DbusmenuTree::Change::properties,
         "([(2, {'enabled': <true>, 'label': <'   Alpha__1'>}), "
         "(3, {'enabled': <true>, 'label': <'✓ Beta'>})], [])"},
        {"a project is renamed",
         {{{7, "Alpha_1"}, {-3, "Gamma"}}, 7, false, false},
         DbusmenuTree::Change::properties,
         "([(3, {'enabled': <true>, 'label': <'   Gamma'>})], [])"},
        {"a project is added",
         {{{7, "Alpha_1"}, {-3, "Beta"}, {9, "Gamma"}}, 7, false, false},
         DbusmenuTree::Change::layout,
         nullptr},
        {"a project is replaced by another of the same name",
         {{{7, "Alpha_1"}, {-4, "Beta"}}, 7, false, false},
         DbusmenuTree::Change::layout,
         nullptr},
        {"the projects are gone", {{}, 7, false, false}, DbusmenuTree::Change::layout, nullptr},
    };
    for (const auto& row : rows) {
        DbusmenuTree tree;
        tree.set_menu(tray_menu(two_projects));
        const auto revision = tree.revision();
        const auto change = tree.set_menu(tray_menu(row.next));
        EXPECT_EQ(change, row.change) << row.name;
        if (row.updated) {
            EXPECT_EQ(tree.revision(), revision) << row.name;
            EXPECT_EQ(print(tree.updated_properties()), row.updated) << row.name;
            // The ids stay, so a host's open menu still works.
            EXPECT_EQ(whole_layout(tree), [&] {
                DbusmenuTree fresh;
                fresh.set_menu(tray_menu(row.next));
                return whole_layout(fresh);
            }()) << row.name;
        } else {
            EXPECT_EQ(tree.revision(), revision + 1) << row.name;
            // A click meant for the old tree reaches nothing in the new one.
            for (std::int32_t old_id = 1; old_id <= 10; ++old_id) {
                EXPECT_EQ(tree.find(old_id), nullptr) << row.name << " " << old_id;
            }
            EXPECT_NE(tree.find(11), nullptr) << row.name;
        }
    }
}

} // namespace
} // namespace platform::gtk
