/*
 * Drives the tray icon over a private D-Bus daemon, with a fake watcher on one side and a plain
 * client connection playing the desktop's tray on the other. Properties, menu layout and clicks
 * are asked for over the bus, and the callbacks write into a Calls record that the tests compare.
 * Registration and menu events arrive through the main loop, so tests wait with pump_until before
 * they look. The last two tests need no bus: one covers a session without any, the other the
 * decoding of the icon.
 */
#include "platform/host/tray_icon.hpp"
#include "platform/host/tray_pixmap.hpp"
#include "platform/host/tests/private_bus.hpp"
#include "tools/testing/dbusmenu_layout.hpp"
#include "tools/testing/log_capture.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lumo::host {
namespace {

using lumo::host::testing::FakeWatcher;
using lumo::host::testing::PrivateBus;
using lumo::host::testing::call;
using lumo::host::testing::pump_until;

// The order matters: the menu test pairs the ids of the served entries with these items by
// position.
const std::vector<TrayMenuItem> menu_items{
    {"open", "打开设置"}, {"prev", "上一首"}, {"toggle", "暂停 / 继续"},
    {"next", "下一首"},   {"restart", "重启壁纸"}, {"quit", "退出"},
};

// A 2 × 2 picture with four different pixels, one half transparent, written as PNG bytes: its
// decoded bytes show the channel order, the row order and that nothing is premultiplied.
constexpr std::uint8_t icon_rgba[] = {
    0xff, 0x00, 0x00, 0xff, /**/ 0x00, 0xff, 0x00, 0x80,
    0x00, 0x00, 0xff, 0xff, /**/ 0x10, 0x20, 0x30, 0x40,
};
// The same pixels with alpha moved to the front: 00 ff 00 80 becomes 80 00 ff 00. Green stays ff
// at half alpha; premultiplied it would have dropped to 80.
constexpr std::uint8_t icon_argb[] = {
    0xff, 0xff, 0x00, 0x00, /**/ 0x80, 0x00, 0xff, 0x00,
    0xff, 0x00, 0x00, 0xff, /**/ 0x40, 0x10, 0x20, 0x30,
};

// Encodes the picture with libpng's usual two calls: the first has no buffer and only reports the
// size needed, the second writes. The vector is then cut to the size really written.
std::vector<std::uint8_t> icon_png() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, icon_rgba, 0, nullptr);
    std::vector<std::uint8_t> out(size);
    EXPECT_NE(png_image_write_to_memory(&image, out.data(), &size, 0, icon_rgba, 0, nullptr), 0);
    out.resize(size);
    return out;
}

// Records what the tray reports. The callbacks made by config hold a reference to it, so it has to
// be declared before the tray and so outlive it.
struct Calls {
    int activations = 0;
    std::vector<std::string> chosen;
};

TrayConfig config(Calls& calls) {
    return TrayConfig{
        .id = "lumo",
        .tooltip = "Lumo — osu! storyboard 动态壁纸",
        .icon_png = icon_png(),
        .menu = menu_items,
        .on_activate = [&calls] { ++calls.activations; },
        .on_menu = [&calls](const std::string& id) { calls.chosen.push_back(id); },
    };
}

// The name carries the process id, so the tests can work out which name the tray in this very
// process should own.
std::string own_bus_name() { return fmt::format("org.kde.StatusNotifierItem-{}-1", ::getpid()); }

// Gives each test a client connection of its own to the private bus, and skips the test where no
// bus daemon can be started.
class HostTray : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PrivateBus::get().ok()) GTEST_SKIP() << "no dbus-daemon here";
        client_ = lumo::host::testing::connect_private(PrivateBus::get().address());
        ASSERT_NE(client_, nullptr);
    }
    // GoogleTest calls this even when SetUp skipped or failed, so client_ may still be null here.
    void TearDown() override {
        if (client_ != nullptr) {
            g_dbus_connection_close_sync(client_, nullptr, nullptr);
            g_object_unref(client_);
        }
    }

    // Calls a method on the tray as another program would. The caller owns the reply and must
    // unref it; a failed call is recorded as a test failure and returns null, which callers have
    // to check.
    GVariant* item_call(const char* path, const char* iface, const char* method, GVariant* params) {
        std::string error;
        GVariant* reply = call(client_, own_bus_name(), path, iface, method, params, &error);
        EXPECT_NE(reply, nullptr) << method << ": " << error;
        return reply;
    }

    GDBusConnection* client_ = nullptr;
};

TEST_F(HostTray, RegistersWithTheWatcherAndServesItsProperties) {
    FakeWatcher watcher(PrivateBus::get().address());
    ASSERT_TRUE(watcher.owned);
    Calls calls;
    auto tray = TrayIcon::create(config(calls));
    ASSERT_TRUE(tray) << tray.error().message();
    EXPECT_EQ((*tray)->bus_name(), own_bus_name());

    // create returns before the watcher has been told, so the main loop must run until the
    // registration is through.
    ASSERT_TRUE(pump_until([&] { return (*tray)->registered(); }));
    ASSERT_EQ(watcher.registrations.size(), 1u);
    EXPECT_EQ(watcher.registrations[0].service, own_bus_name());

    GVariant* reply = item_call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                                g_variant_new("(s)", "org.kde.StatusNotifierItem"));
    ASSERT_NE(reply, nullptr);
    // GetAll answers with a tuple whose single member is the dictionary of properties.
    GVariant* props = g_variant_get_child_value(reply, 0);
    auto text = [&](const char* name) {
        // The lookup also checks the type, so a property that is present but not a string shows up
        // as "<missing>" too.
        GVariant* v = g_variant_lookup_value(props, name, G_VARIANT_TYPE_STRING);
        std::string out = v != nullptr ? g_variant_get_string(v, nullptr) : "<missing>";
        if (v != nullptr) g_variant_unref(v);
        return out;
    };
    EXPECT_EQ(text("Id"), "lumo");
    EXPECT_EQ(text("Title"), "Lumo — osu! storyboard 动态壁纸");
    EXPECT_EQ(text("Status"), "Active");
    EXPECT_EQ(text("Category"), "ApplicationStatus");

    // False tells the desktop that a left click should call Activate and not simply open the menu.
    GVariant* is_menu = g_variant_lookup_value(props, "ItemIsMenu", G_VARIANT_TYPE_BOOLEAN);
    ASSERT_NE(is_menu, nullptr);
    EXPECT_FALSE(g_variant_get_boolean(is_menu));
    g_variant_unref(is_menu);

    GVariant* menu = g_variant_lookup_value(props, "Menu", G_VARIANT_TYPE_OBJECT_PATH);
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(g_variant_get_string(menu, nullptr), "/MenuBar");
    g_variant_unref(menu);

    GVariant* tooltip = g_variant_lookup_value(props, "ToolTip", G_VARIANT_TYPE("(sa(iiay)ss)"));
    ASSERT_NE(tooltip, nullptr);
    const char* tip_title = nullptr;
    // The members are icon name, pixmaps, title and text, so index 2 is the title. "&s" borrows
    // the string from tooltip, which may therefore be released only after the comparison.
    g_variant_get_child(tooltip, 2, "&s", &tip_title);
    EXPECT_STREQ(tip_title, "Lumo — osu! storyboard 动态壁纸");
    g_variant_unref(tooltip);

    GVariant* pixmaps = g_variant_lookup_value(props, "IconPixmap", G_VARIANT_TYPE("a(iiay)"));
    ASSERT_NE(pixmaps, nullptr);
    ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
    GVariant* pixmap = g_variant_get_child_value(pixmaps, 0);
    gint32 width = 0, height = 0;
    g_variant_get_child(pixmap, 0, "i", &width);
    g_variant_get_child(pixmap, 1, "i", &height);
    GVariant* bytes = g_variant_get_child_value(pixmap, 2);
    gsize n = 0;
    // data points into bytes and is not a copy; the comparison below copies it into a vector
    // before bytes is released.
    const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &n, 1));
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    // Sixteen bytes, 2 × 2 pixels of 4, must match in order, which checks channels, rows and alpha
    // at once.
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + n), std::vector<std::uint8_t>(std::begin(icon_argb), std::end(icon_argb)));
    g_variant_unref(bytes);
    g_variant_unref(pixmap);
    g_variant_unref(pixmaps);
    g_variant_unref(props);
    g_variant_unref(reply);
    EXPECT_EQ(calls.activations, 0);
    EXPECT_TRUE(calls.chosen.empty());
}

TEST_F(HostTray, MenuListsItsItemsInOrderAndReportsEachChoiceAndTheLeftClick) {
    FakeWatcher watcher(PrivateBus::get().address());
    Calls calls;
    auto tray = TrayIcon::create(config(calls));
    ASSERT_TRUE(tray) << tray.error().message();
    ASSERT_TRUE(pump_until([&] { return (*tray)->registered(); }));

    // The menu server finds its bus on the main loop; ask until it answers.
    GVariant* layout = nullptr;
    ASSERT_TRUE(pump_until([&] {
        std::string error;
        // Parent 0 is the menu's root, depth -1 asks for all levels, and the empty name list asks
        // for all properties. Errors are dropped here because early attempts may fail before the
        // menu is served.
        layout = call(client_, own_bus_name(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                      g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), &error);
        return layout != nullptr;
    }));
    std::vector<std::string> labels;
    std::vector<gint32> ids;
    for (const auto& [label, id] : lumo::testing::dbusmenu_entries(layout)) {
        labels.push_back(label);
        ids.push_back(id);
    }
    g_variant_unref(layout);
    EXPECT_EQ(labels, (std::vector<std::string>{"打开设置", "上一首", "暂停 / 继续", "下一首", "重启壁纸", "退出"}));
    ASSERT_EQ(ids.size(), menu_items.size());

    // Every item, clicked in an order of its own, names itself.
    std::vector<std::string> expected;
    // The shuffled order exposes a menu that reports by click count or position: the first click,
    // on index 3, must give "next".
    for (std::size_t k : {3u, 0u, 5u, 1u, 4u, 2u}) {
        GVariant* reply = item_call("/MenuBar", "com.canonical.dbusmenu", "Event",
                                    g_variant_new("(isvu)", ids[k], "clicked", g_variant_new_int32(0), 0u));
        if (reply != nullptr) g_variant_unref(reply);
        expected.push_back(menu_items[k].id);
        // Waiting after each click keeps the recorded order equal to the clicked order and names
        // the item that went unanswered.
        ASSERT_TRUE(pump_until([&] { return calls.chosen.size() == expected.size(); })) << menu_items[k].id;
    }
    EXPECT_EQ(calls.chosen, expected);
    EXPECT_EQ(calls.activations, 0);

    // Neither of these may count as a left click. item_call waits for each reply, so had they done
    // so, the count would pass 1 and the wait after Activate would fail.
    for (const char* method : {"ContextMenu", "SecondaryActivate"}) {
        GVariant* reply = item_call("/StatusNotifierItem", "org.kde.StatusNotifierItem", method, g_variant_new("(ii)", 5, 5));
        if (reply != nullptr) g_variant_unref(reply);
    }
    GVariant* reply = item_call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 10, 20));
    if (reply != nullptr) g_variant_unref(reply);
    ASSERT_TRUE(pump_until([&] { return calls.activations == 1; }));
    EXPECT_EQ(calls.chosen, expected);
}

TEST_F(HostTray, WithoutAWatcherWarnsOnceAndRegistersWhenOneAppearsAndAgainAfterARestart) {
    // The capture has to exist before the tray is created, or a warning given during creation
    // would be missed.
    lumo::testing::LogCapture log;
    Calls calls;
    auto tray = TrayIcon::create(config(calls));
    ASSERT_TRUE(tray) << tray.error().message();
    ASSERT_TRUE(pump_until([&] { return log.count_starting("托盘不可用") == 1; }));
    EXPECT_FALSE((*tray)->registered());

    {
        // The watcher lives only in this block. Its destruction at the closing brace plays the
        // part of the desktop's tray going away, which the tray must notice by itself.
        FakeWatcher first(PrivateBus::get().address());
        ASSERT_TRUE(pump_until([&] { return first.registrations.size() == 1; }));
        EXPECT_EQ(first.registrations[0].service, own_bus_name());
        ASSERT_TRUE(pump_until([&] { return (*tray)->registered(); }));
    }
    // Waiting for the loss first makes sure the second registration is a new one and not a
    // leftover of the first.
    ASSERT_TRUE(pump_until([&] { return !(*tray)->registered(); }));
    FakeWatcher second(PrivateBus::get().address());
    ASSERT_TRUE(pump_until([&] { return second.registrations.size() == 1; }));
    EXPECT_EQ(second.registrations[0].service, own_bus_name());
    // Losing the watcher must not repeat the warning, so the count is still the one from the
    // start.
    EXPECT_EQ(log.count_starting("托盘不可用"), 1u);
}

TEST(HostTrayNoBus, WarnsOnceAndGivesAnIconThatShowsNowhere) {
    // GIO keeps its first session connection for the life of the process.
    if (PrivateBus::started()) GTEST_SKIP() << "this process already has a session bus";
    // The address leads nowhere, so connecting to the session bus fails. It must be set before the
    // tray first asks for that bus.
    lumo::testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumo-test-bus");
    lumo::testing::LogCapture log;
    Calls calls;
    auto tray = TrayIcon::create(config(calls));
    // A missing bus is not an error for the caller: creation succeeds, and the empty bus name and
    // the unset registration are the only signs.
    ASSERT_TRUE(tray) << tray.error().message();
    EXPECT_TRUE((*tray)->bus_name().empty());
    EXPECT_FALSE((*tray)->registered());
    EXPECT_EQ(log.count_starting("托盘不可用"), 1u);
}

TEST(HostTrayPixmap, RefusesWhatIsNotAWholePng) {
    const std::vector<std::uint8_t> good = icon_png();
    // No bytes at all, bytes without a PNG signature, and the first half of a valid file, which
    // starts correctly but ends too early.
    const std::vector<std::vector<std::uint8_t>> bad{
        {},
        {'n', 'o', 't', ' ', 'p', 'n', 'g'},
        std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)),
    };
    for (const auto& bytes : bad) EXPECT_FALSE(decode_tray_pixmap(bytes)) << bytes.size() << " bytes";

    // The application's own icon, which the tray is given at start-up, must decode.
    std::ifstream file(LUMO_SOURCE_DIR "/frontend/icon.png", std::ios::binary);
    ASSERT_TRUE(file) << "frontend/icon.png";
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<std::uint8_t> app_icon((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto decoded = decode_tray_pixmap(app_icon);
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_GT(decoded->width, 0);
    // Four bytes per pixel with no padding between rows: a 2 × 2 picture would give 16.
    EXPECT_EQ(decoded->argb.size(), static_cast<std::size_t>(decoded->width) * static_cast<std::size_t>(decoded->height) * 4);
    Calls calls;
    TrayConfig broken = config(calls);
    broken.icon_png = bad[1];
    // Unlike a missing bus, an icon that cannot be decoded makes creation fail.
    EXPECT_FALSE(TrayIcon::create(std::move(broken)));
}

} // namespace
} // namespace lumo::host
