// What a StatusNotifierItem host reads from the watcher, and makes of the values it reads from
// an item and its menu, for the tests that stand on the host's side.
#pragma once

#include "support/BusClient.h"

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kMenuInterface[] = "com.canonical.dbusmenu";

// Whether a host has registered with the watcher.
inline bool HostRegistered(BusClient& bus) {
    Variant value = bus.Property(kWatcher, "/StatusNotifierWatcher", kWatcher,
                                 "IsStatusNotifierHostRegistered");
    return value != nullptr && g_variant_get_boolean(value.get());
}

// The items registered with the watcher, as it lists them (a bus name, with the item's path
// after it where the watcher keeps that).
inline std::vector<std::string> RegisteredItems(BusClient& bus) {
    Variant items =
        bus.Property(kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisteredStatusNotifierItems");
    std::vector<std::string> found;
    if (items != nullptr) {
        GVariantIter iter;
        g_variant_iter_init(&iter, items.get());
        const gchar* item = nullptr;
        while (g_variant_iter_next(&iter, "&s", &item))
            found.emplace_back(item);
    }
    return found;
}

// The red pixels of the first picture of an IconPixmap value; -1 without a picture.
inline int RedPixelsOfPixmaps(GVariant* pixmaps) {
    if (pixmaps == nullptr || g_variant_n_children(pixmaps) == 0)
        return -1;
    Variant first(g_variant_get_child_value(pixmaps, 0));
    gint32 width = 0, height = 0;
    GVariant* bytes = nullptr;
    g_variant_get(first.get(), "(ii@ay)", &width, &height, &bytes);
    Variant data(bytes);
    gsize size = 0;
    const auto* argb =
        static_cast<const uint8_t*>(g_variant_get_fixed_array(data.get(), &size, sizeof(uint8_t)));
    if (width <= 0 || height <= 0 || size != static_cast<gsize>(width) * height * 4)
        return -1;
    int red = 0;
    for (gsize pixel = 0; pixel < size; pixel += 4)
        if (argb[pixel] > 128 && argb[pixel + 1] > 200 && argb[pixel + 2] < 60 &&
            argb[pixel + 3] < 60)
            ++red;
    return red;
}

// The title and text of a ToolTip value.
inline std::pair<std::string, std::string> TitleAndTextOfToolTip(GVariant* tip) {
    const gchar* title = nullptr;
    const gchar* text = nullptr;
    g_variant_get(tip, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, &text);
    return {title, text};
}

// The entries of the top level of a menu's GetLayout reply, by id, each with its label (or
// its type where it has none), in order.
inline std::vector<std::pair<int, std::string>> EntriesOfMenuLayout(GVariant* layout) {
    std::vector<std::pair<int, std::string>> entries;
    Variant root(g_variant_get_child_value(layout, 1));
    Variant children(g_variant_get_child_value(root.get(), 2));
    for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
        Variant boxed(g_variant_get_child_value(children.get(), i));
        Variant child(g_variant_get_variant(boxed.get()));
        gint32 id = 0;
        GVariant* properties = nullptr;
        g_variant_get(child.get(), "(i@a{sv}@av)", &id, &properties, nullptr);
        Variant props(properties);
        const gchar* text = nullptr;
        if (!g_variant_lookup(props.get(), "label", "&s", &text))
            g_variant_lookup(props.get(), "type", "&s", &text);
        entries.emplace_back(id, text != nullptr ? text : "");
    }
    return entries;
}
