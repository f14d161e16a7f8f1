/*
 * Turns a menu model into the flat item tree that the dbusmenu protocol serves. set_menu lays the
 * model out depth-first in m_nodes, with index 0 as the root and each node's children held as
 * indexes into the same vector. When the new tree has the same shape as the current one, only
 * labels and enabled states are copied in place, and their indexes go into m_changed for
 * updated_properties. Otherwise the items get one contiguous block of new ids starting at
 * m_first_id, so that find can turn an id into an index by subtraction. layout and properties
 * build variants from the nodes, and the whole menu's layout is cached until set_menu changes
 * something.
 */
#include "platform/gtk/dbusmenu_tree.hpp"

#include "platform/gtk/sni_format.hpp"

#include <algorithm>
#include <limits>

namespace platform::gtk {

namespace {

using Node = DbusmenuTree::Node;

// Counts items at every depth, separators included, so set_menu can reserve the flat vector once;
// two top items, one of them with three children, give 5.
std::size_t count_items(const std::vector<MenuItem>& items) {
    std::size_t count = items.size();
    for (const auto& item : items) {
        count += count_items(item.children);
    }
    return count;
}

bool wanted(std::span<const std::string> names, std::string_view name) {
    return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

// Wraps the value in a variant so the entry fits an a{sv} dictionary.
void add_property(GVariantBuilder& builder, const char* name, GVariant* value) {
    g_variant_builder_add_value(&builder, g_variant_new_dict_entry(g_variant_new_string(name),
                                                                   g_variant_new_variant(value)));
}

GVariant* dict_entry(GVariant* key, GVariant* value) {
    return g_variant_new_dict_entry(key, g_variant_new_variant(value));
}

// Values that every layout repeats, made once and shared by reference: a
// long layout is mostly these, and each one made anew is an allocation.
GVariant* shared(GVariant* value) {
    // Sinking turns the floating reference into one the static keeps for good, so each array built
    // from it adds a reference instead of taking this one.
    return g_variant_ref_sink(value);
}

GVariant* label_key() {
    static GVariant* key = shared(g_variant_new_string("label"));
    return key;
}

GVariant* separator_entry() {
    static GVariant* entry =
        shared(dict_entry(g_variant_new_string("type"), g_variant_new_string("separator")));
    return entry;
}

GVariant* disabled_entry() {
    static GVariant* entry =
        shared(dict_entry(g_variant_new_string("enabled"), g_variant_new_boolean(FALSE)));
    return entry;
}

GVariant* submenu_entry() {
    static GVariant* entry = shared(
        dict_entry(g_variant_new_string("children-display"), g_variant_new_string("submenu")));
    return entry;
}

GVariant* empty_children() {
    // The children field of every leaf in a layout, and of any node that a depth of 0 cuts off.
    static GVariant* children = shared(g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
    return children;
}

// The value that the protocol gives each of its item properties where an
// item leaves it out; layouts leave these out, but a host may ask for one.
GVariant* protocol_default(std::string_view name) {
    if (name == "type") {
        return g_variant_new_string("standard");
    }
    if (name == "enabled" || name == "visible") {
        return g_variant_new_boolean(TRUE);
    }
    if (name == "toggle-state") {
        return g_variant_new_int32(-1); // neither on nor off
    }
    if (name == "disposition") {
        return g_variant_new_string("normal");
    }
    if (name == "icon-data") {
        return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1);
    }
    if (name == "shortcut") {
        return g_variant_new_array(G_VARIANT_TYPE("as"), nullptr, 0);
    }
    if (name == "label" || name == "icon-name" || name == "toggle-type" ||
        name == "children-display" || name == "accessible-desc") {
        return g_variant_new_string("");
    }
    // Names outside the protocol give null, which property passes on to its caller.
    return nullptr;
}

} // namespace

// Validating first means well-formed text costs one copy; only broken text goes through
// g_utf8_make_valid, whose buffer GCharPtr frees after it is copied into the result.
std::string valid_utf8(std::string_view text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return std::string(text);
    }
    return GCharPtr(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()))).get();
}

// The tree starts as the root alone, with id 0, so root() and find(0) work before any menu is set.
DbusmenuTree::DbusmenuTree() : m_nodes(1) {}

// Only submenus get child nodes, each child's index taken just before its subtree is appended, so
// children always sit after their parent. Separators keep no label, model id or enabled state.
void DbusmenuTree::append(const MenuItem& item, std::vector<Node>& nodes) const {
    Node node;
    node.kind = item.kind;
    node.predefined = item.predefined;
    if (item.is_separator()) {
        node.type = Node::Type::separator;
    } else {
        node.type = item.kind == MenuItem::Kind::submenu ? Node::Type::submenu : Node::Type::item;
        node.enabled = item.enabled;
        node.item_id = item.id;
        node.label = valid_utf8(dbusmenu_label(item.text));
    }
    // The index is kept because the recursive appends may reallocate nodes, so the children list
    // is written through nodes[index] afterwards.
    const auto index = static_cast<std::uint32_t>(nodes.size());
    nodes.push_back(std::move(node));
    if (item.kind == MenuItem::Kind::submenu) {
        std::vector<std::uint32_t> children;
        children.reserve(item.children.size());
        for (const auto& child : item.children) {
            children.push_back(static_cast<std::uint32_t>(nodes.size()));
            append(child, nodes);
        }
        nodes[index].children = std::move(children);
    }
}

// Labels and enabled states are left out of the comparison because those are what set_menu changes
// in place; ids are left out because the new nodes have none yet.
bool DbusmenuTree::same_shape(const std::vector<Node>& nodes) const {
    if (nodes.size() != m_nodes.size()) {
        return false;
    }
    // Both trees are laid out in the same order, so equal child lists at
    // every place mean equal trees.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& a = nodes[i];
        const auto& b = m_nodes[i];
        if (a.type != b.type || a.kind != b.kind || a.predefined != b.predefined ||
            a.item_id != b.item_id || a.children != b.children) {
            return false;
        }
    }
    return true;
}

DbusmenuTree::Change DbusmenuTree::set_menu(const Menu& menu) {
    std::vector<Node> nodes;
    // One extra slot for the root.
    nodes.reserve(1 + count_items(menu.items));
    nodes.emplace_back();
    std::vector<std::uint32_t> top;
    top.reserve(menu.items.size());
    for (const auto& item : menu.items) {
        top.push_back(static_cast<std::uint32_t>(nodes.size()));
        append(item, nodes);
    }
    nodes.front().children = std::move(top);

    // Cleared on every call, so updated_properties describes only the latest in-place change and
    // is empty after a layout change.
    m_changed.clear();
    if (same_shape(nodes)) {
        // The root is skipped since it shows no label. New values move into the existing nodes so
        // their ids stay.
        for (std::uint32_t i = 1; i < nodes.size(); ++i) {
            auto& node = m_nodes[i];
            if (node.label != nodes[i].label || node.enabled != nodes[i].enabled) {
                node.label = std::move(nodes[i].label);
                node.enabled = nodes[i].enabled;
                m_changed.push_back(i);
            }
        }
        if (m_changed.empty()) {
            return Change::none;
        }
        // The cached layout holds the old labels.
        m_whole_layout.reset();
        return Change::properties;
    }

    // A new tree takes ids never given before (until the id space wraps), so
    // a click a host sends for an item of the old tree finds nothing.
    const auto items = static_cast<std::int32_t>(nodes.size() - 1);
    // With m_next_id at 10 and 5 items the ids are 10 to 14 and m_next_id becomes 15; if the block
    // would pass the int32 maximum, ids restart at 1.
    if (m_next_id > std::numeric_limits<std::int32_t>::max() - items) {
        m_next_id = 1;
    }
    m_first_id = m_next_id;
    m_next_id += items;
    for (std::int32_t i = 1; i <= items; ++i) {
        nodes[static_cast<std::size_t>(i)].id = m_first_id + i - 1;
    }
    m_nodes = std::move(nodes);
    m_whole_layout.reset();
    // The revision counts layout changes only; in-place changes leave it as it is.
    ++m_revision;
    return Change::layout;
}

// For example, with m_first_id 10 and 5 items, id 12 gives offset 2 and node index 3, while ids 9
// and 15 give null. The 64-bit offset keeps the subtraction from overflowing.
const Node* DbusmenuTree::find(std::int32_t id) const {
    if (id == 0) {
        return &m_nodes.front();
    }
    const std::int64_t offset = std::int64_t{id} - m_first_id;
    if (offset < 0 || offset >= static_cast<std::int64_t>(m_nodes.size()) - 1) {
        return nullptr;
    }
    return &m_nodes[static_cast<std::size_t>(offset) + 1];
}

GVariant* DbusmenuTree::properties(const Node& node, std::span<const std::string> names) const {
    // Only what differs from the protocol's defaults is sent.
    GVariant* entries[3];
    gsize count = 0;
    if (node.type == Node::Type::separator) {
        if (wanted(names, "type")) {
            entries[count++] = separator_entry();
        }
    } else {
        // The root never reports disabled or a label, but it reports children-display because its
        // type is not item.
        if (!node.enabled && node.type != Node::Type::root && wanted(names, "enabled")) {
            entries[count++] = disabled_entry();
        }
        if (node.type != Node::Type::item && wanted(names, "children-display")) {
            entries[count++] = submenu_entry();
        }
        if (node.type != Node::Type::root && wanted(names, "label")) {
            entries[count++] = dict_entry(label_key(), g_variant_new_string(node.label.c_str()));
        }
    }
    return g_variant_new_array(G_VARIANT_TYPE("{sv}"), entries, count);
}

// A one-name filter on properties gives the same value a layout would send; when that is empty
// because the node keeps the default, protocol_default fills in.
GVariantPtr DbusmenuTree::property(const Node& node, std::string_view name) const {
    const std::string key(name);
    GVariantPtr stored(g_variant_ref_sink(properties(node, std::span<const std::string>(&key, 1))));
    if (g_variant_n_children(stored.get()) == 1) {
        GVariant* value = nullptr;
        // A null key pointer skips the key; the value comes back as a new reference that
        // GVariantPtr owns.
        g_variant_get_child(stored.get(), 0, "{sv}", nullptr, &value);
        return GVariantPtr(value);
    }
    if (GVariant* fallback = protocol_default(name)) {
        return GVariantPtr(g_variant_ref_sink(fallback));
    }
    return nullptr;
}

GVariant* DbusmenuTree::layout(const Node& node, int depth,
                               std::span<const std::string> names) const {
    // Only the root at unbounded depth with no name filter is cached; every other request is built
    // anew.
    const bool whole = &node == &m_nodes.front() && depth < 0 && names.empty();
    if (whole && m_whole_layout) {
        return m_whole_layout.get(); // hosts read the whole menu each time they open it
    }
    GVariant* children = empty_children();
    // A depth of 0 lists no children, a positive depth drops by one per level, and a negative one
    // stays negative down the whole subtree.
    if (depth != 0 && !node.children.empty()) {
        std::vector<GVariant*> items;
        items.reserve(node.children.size());
        for (auto index : node.children) {
            items.push_back(g_variant_new_variant(
                layout(m_nodes[index], depth < 0 ? depth : depth - 1, names)));
        }
        children = g_variant_new_array(G_VARIANT_TYPE_VARIANT, items.data(), items.size());
    }
    // The tuple is (id, properties, children), the protocol's (ia{sv}av).
    GVariant* fields[] = {g_variant_new_int32(node.id), properties(node, names), children};
    GVariant* layout = g_variant_new_tuple(fields, 3);
    if (whole) {
        m_whole_layout.reset(g_variant_ref_sink(layout));
    }
    return layout;
}

GVariant* DbusmenuTree::updated_properties() const {
    GVariantBuilder updated;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    for (auto index : m_changed) {
        const auto& node = m_nodes[index];
        // Both values, so that a host need not know which default returned.
        GVariantBuilder values;
        g_variant_builder_init(&values, G_VARIANT_TYPE_VARDICT);
        add_property(values, "enabled", g_variant_new_boolean(node.enabled));
        add_property(values, "label", g_variant_new_string(node.label.c_str()));
        GVariant* entry[] = {g_variant_new_int32(node.id), g_variant_builder_end(&values)};
        g_variant_builder_add_value(&updated, g_variant_new_tuple(entry, 2));
    }
    GVariant* removed = g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0);
    GVariant* arguments[] = {g_variant_builder_end(&updated), removed};
    return g_variant_new_tuple(arguments, 2);
}

} // namespace platform::gtk
