#pragma once
// Reading a dbusmenu `GetLayout` reply as a panel does: the top level's entries, in order.

#include <glib.h>

#include <string>
#include <utility>
#include <vector>

namespace lumo::testing {

// The texts and ids of the entries under the root of `layout` (the whole reply, type
// "(u(ia{sv}av))"); an entry without a label gives an empty text. Takes nothing from `layout`.
inline std::vector<std::pair<std::string, gint32>> dbusmenu_entries(GVariant* layout) {
    std::vector<std::pair<std::string, gint32>> entries;
    GVariant* root = g_variant_get_child_value(layout, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        gint32 id = 0;
        g_variant_get_child(child, 0, "i", &id);
        GVariant* props = g_variant_get_child_value(child, 1);
        GVariant* label = g_variant_lookup_value(props, "label", G_VARIANT_TYPE_STRING);
        entries.emplace_back(label != nullptr ? g_variant_get_string(label, nullptr) : "", id);
        if (label != nullptr) g_variant_unref(label);
        g_variant_unref(props);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    return entries;
}

} // namespace lumo::testing
