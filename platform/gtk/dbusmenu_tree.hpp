#pragma once
// A menu model as the item tree of the dbusmenu protocol: numeric ids, the
// properties that tray hosts read and the layout they fetch. Setting a new
// model tells what a host has to hear: nothing, new properties of the same
// items, or a new layout. Every step is linear in the number of items, so a
// project list of any length costs no more than its length.

#include "platform/glib_ptr.hpp"
#include "platform/menu.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gtk {

// D-Bus strings must be UTF-8; a broken sequence becomes U+FFFD rather than
// failing the whole message.
std::string valid_utf8(std::string_view text);

class DbusmenuTree {
public:
    struct Node {
        enum class Type : std::uint8_t { root, item, separator, submenu };

        std::int32_t id = 0;
        Type type = Type::root;
        bool enabled = true;
        MenuItem::Kind kind = MenuItem::Kind::normal;
        PredefinedKind predefined = PredefinedKind::separator;
        std::string item_id; // the model's id, reported when chosen
        std::string label;   // as hosts show it
        std::vector<std::uint32_t> children;
    };

    enum class Change { none, properties, layout };

    DbusmenuTree();

    // Same items in the same places keep their ids and change in place.
    Change set_menu(const Menu& menu);

    std::uint32_t revision() const { return m_revision; }
    // Null for an id that is not in the current tree.
    const Node* find(std::int32_t id) const;
    const Node& root() const { return m_nodes.front(); }
    std::span<const Node> nodes() const { return m_nodes; }

    // The names select properties; none selects all. A negative depth is
    // the whole subtree. The caller sinks or hands on the answer; the whole
    // menu's layout is kept until the menu changes.
    GVariant* layout(const Node& node, int depth, std::span<const std::string> names) const;
    GVariant* properties(const Node& node, std::span<const std::string> names) const;
    // The item's value, else the protocol's default; null for a name that
    // the protocol does not define.
    GVariantPtr property(const Node& node, std::string_view name) const;
    // The ItemsPropertiesUpdated arguments for the last in-place change.
    GVariant* updated_properties() const;

private:
    void append(const MenuItem& item, std::vector<Node>& nodes) const;
    bool same_shape(const std::vector<Node>& nodes) const;

    std::vector<Node> m_nodes;
    mutable GVariantPtr m_whole_layout;
    std::vector<std::uint32_t> m_changed;
    std::int32_t m_first_id = 1;
    std::int32_t m_next_id = 1;
    std::uint32_t m_revision = 0;
};

} // namespace platform::gtk
