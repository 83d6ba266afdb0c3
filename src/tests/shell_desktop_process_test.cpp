// The control process as a user's desktop meets it: build/bin/lumo under a private X server and
// a private session bus with a tray of the test's own, fresh folders, and the fake renderer in
// place of the wallpaper. The window, the tray's registration, properties and menu, the menu's
// choices and left click, a close to the tray and the ways the program ends.

#include "platform/host/tests/private_bus.hpp"
#include "tools/testing/child_process.hpp"
#include "tools/testing/dbusmenu_layout.hpp"
#include "tools/testing/require_tool.hpp"
#include "tools/testing/scoped_env.hpp"
#include "tools/testing/screenshot.hpp"
#include "tools/testing/xvfb.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using host::testing::FakeWatcher;
using host::testing::PrivateBus;
using host::testing::call;
using host::testing::pump_until;

#if defined(LUMO_SANITIZED)
constexpr auto patience = 180s;
#else
constexpr auto patience = 60s;
#endif

const std::vector<std::string> menu_texts{"打开设置", "上一首", "暂停 / 继续", "下一首", "重启壁纸", "退出"};

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The top-level X windows named "Lumo" that are mapped, with their sizes.
struct ShownWindow {
    Window id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class XView {
public:
    explicit XView(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
        // A window listed by the tree may be gone by the time it is looked at: not an error here.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XView() {
        if (d_ != nullptr) XCloseDisplay(d_);
    }
    XView(const XView&) = delete;
    XView& operator=(const XView&) = delete;
    bool ok() const { return d_ != nullptr; }

    std::vector<ShownWindow> shown(const std::string& title) const {
        std::vector<ShownWindow> found;
        Window root_return = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d_, DefaultRootWindow(d_), &root_return, &parent, &children, &count) == 0) return found;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attrs{};
            if (XGetWindowAttributes(d_, children[i], &attrs) == 0 || attrs.map_state != IsViewable) continue;
            if (name_of(children[i]) != title) continue;
            found.push_back({children[i], attrs.x, attrs.y, attrs.width, attrs.height});
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    // What a window manager sends when the user clicks the close button.
    void ask_to_close(Window window) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(d_, window, False, NoEventMask, &event);
        XFlush(d_);
    }

private:
    std::string name_of(Window window) const {
        XTextProperty text{};
        std::string name;
        if (XGetWMName(d_, window, &text) != 0 && text.value != nullptr) {
            name.assign(reinterpret_cast<const char*>(text.value), text.nitems);
            XFree(text.value);
        }
        return name;
    }

    Display* d_;
};

// The tray as the panel sees it: the item's bus name, its properties, its menu.
struct TrayView {
    GDBusConnection* bus = nullptr;
    std::string service;

    GVariant* property(const char* name) const {
        GVariant* reply = call(bus, service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
        if (reply == nullptr) return nullptr;
        GVariant* boxed = g_variant_get_child_value(reply, 0);
        GVariant* value = g_variant_get_variant(boxed);
        g_variant_unref(boxed);
        g_variant_unref(reply);
        return value;
    }

    // The menu's entries: texts and dbusmenu ids, in order.
    std::vector<std::pair<std::string, gint32>> menu() const {
        std::vector<std::pair<std::string, gint32>> items;
        GVariant* layout = call(bus, service, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
        if (layout == nullptr) return items;
        items = lumo::testing::dbusmenu_entries(layout);
        g_variant_unref(layout);
        return items;
    }

    void choose(gint32 id) const {
        if (GVariant* reply = call(bus, service, "/MenuBar", "com.canonical.dbusmenu", "Event",
                                   g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u)))
            g_variant_unref(reply);
    }
    void left_click() const {
        if (GVariant* reply = call(bus, service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                                   g_variant_new("(ii)", 0, 0)))
            g_variant_unref(reply);
    }
};

class LumoOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        LUMO_REQUIRE_PROGRAM("Xvfb");
        LUMO_REQUIRE_PROGRAM("dbus-daemon");
        LUMO_REQUIRE_PROGRAM(testing::built_program("lumo").string());
        LUMO_REQUIRE_PROGRAM(testing::built_program("lumo-fake-renderer").string());
        xvfb_ = std::make_unique<testing::Xvfb>("1920x1080x24");
        ASSERT_TRUE(xvfb_->ok()) << "Xvfb did not start";
        x_ = std::make_unique<XView>(xvfb_->display());
        ASSERT_TRUE(x_->ok());
        ASSERT_TRUE(PrivateBus::get().ok()) << "no private session bus";
        watcher_ = std::make_unique<FakeWatcher>(PrivateBus::get().address());
        ASSERT_TRUE(watcher_->owned);
        tray_.bus = host::testing::connect_private(PrivateBus::get().address());
        ASSERT_NE(tray_.bus, nullptr);
        for (const char* d : {"home", "config", "data", "runtime", "renderer"}) fs::create_directories(root_.path() / d);
        ::chmod((root_.path() / "runtime").c_str(), 0700);
    }
    void TearDown() override {
        lumo_.reset();
        if (tray_.bus != nullptr) {
            g_dbus_connection_close_sync(tray_.bus, nullptr, nullptr);
            g_object_unref(tray_.bus);
        }
    }

    void write_settings(const nlohmann::json& extra) {
        nlohmann::json settings{{"fail", false}, {"speed", 1.0}, {"autostart", false}, {"gameplay_hidden", false}};
        settings.update(extra);
        fs::create_directories(root_.path() / "config" / "com.velthar.lumo");
        std::ofstream(root_.path() / "config" / "com.velthar.lumo" / "settings.json") << settings.dump();
    }

    // Starts lumo and waits until its tray item has registered with the test's watcher (with
    // `tray` false: the test's watcher is gone, and only the start is waited for).
    void start(bool tray = true) {
        const auto& r = root_.path();
        lumo_ = std::make_unique<testing::ChildProcess>(
            testing::built_program("lumo"), std::vector<std::string>{},
            testing::environment_with({{"DISPLAY", xvfb_->display()},
                                       {"WAYLAND_DISPLAY", std::nullopt},
                                       {"GDK_BACKEND", "x11"},
                                       {"NO_AT_BRIDGE", "1"},
                                       {"HOME", (r / "home").string()},
                                       {"XDG_CONFIG_HOME", (r / "config").string()},
                                       {"XDG_DATA_HOME", (r / "data").string()},
                                       {"XDG_RUNTIME_DIR", (r / "runtime").string()},
                                       {"XDG_CACHE_HOME", (r / "home" / ".cache").string()},
                                       {"DBUS_SESSION_BUS_ADDRESS", PrivateBus::get().address()},
                                       {"LUMO_RENDERER", testing::built_program("lumo-fake-renderer").string()},
                                       {"LUMO_FAKE_RENDERER_DIR", (r / "renderer").string()}}));
        ASSERT_TRUE(lumo_->started());
        tray_.service = "org.kde.StatusNotifierItem-" + std::to_string(lumo_->pid()) + "-1";
        if (!tray) return;
        ASSERT_TRUE(pump_until(
            [&] {
                for (const auto& reg : watcher_->registrations)
                    if (reg.service == tray_.service) return true;
                return lumo_->wait_exit(0ms).has_value();
            },
            patience))
            << lumo_->stderr_text();
        ASSERT_FALSE(lumo_->wait_exit(0ms).has_value()) << lumo_->stderr_text();
    }

    // Waits for exactly one mapped "Lumo" window, pumping the bus meanwhile.
    std::optional<ShownWindow> wait_shown(std::optional<Window> other_than = std::nullopt) {
        std::optional<ShownWindow> found;
        pump_until(
            [&] {
                const auto shown = x_->shown("Lumo");
                if (shown.size() == 1 && shown[0].id != other_than.value_or(0)) found = shown[0];
                return found.has_value();
            },
            patience);
        return found;
    }
    bool wait_gone() {
        return pump_until([&] { return x_->shown("Lumo").empty(); }, patience);
    }

    std::vector<std::string> renderer_commands() const {
        std::vector<std::string> names;
        std::istringstream lines(read_text(root_.path() / "renderer" / "received"));
        for (std::string line; std::getline(lines, line);) {
            const auto parsed = nlohmann::json::parse(line, nullptr, false);
            names.push_back(parsed.is_object() && parsed.contains("cmd") ? parsed["cmd"].get<std::string>() : line);
        }
        return names;
    }
    std::optional<int> wait_exit() {
        std::optional<int> code;
        pump_until([&] { return (code = lumo_->wait_exit(0ms)).has_value(); }, patience);
        return code;
    }

    testing::TempDir root_;
    std::unique_ptr<testing::Xvfb> xvfb_;
    std::unique_ptr<XView> x_;
    std::unique_ptr<FakeWatcher> watcher_;
    TrayView tray_;
    std::unique_ptr<testing::ChildProcess> lumo_;
};

TEST_F(LumoOnDesktop, ShowsItsWindowAndTrayAndQuitsFromTheMenu) {
    ASSERT_NO_FATAL_FAILURE(start());
    const auto window = wait_shown();
    ASSERT_TRUE(window) << lumo_->stderr_text();
    EXPECT_EQ(window->width, 1180);
    EXPECT_EQ(window->height, 760);
    if (const char* out = std::getenv("LUMO_SCREENSHOT_DIR")) {
        // Once the page has drawn: a person looks at the picture.
        std::this_thread::sleep_for(3s);
        testing::grab_screen_png(xvfb_->display(), static_cast<std::uint32_t>(window->x),
                                 static_cast<std::uint32_t>(window->y), 1180, 760,
                                 fs::path(out) / "lumo-control-window.png");
    }

    GVariant* id = tray_.property("Id");
    ASSERT_NE(id, nullptr);
    EXPECT_STREQ(g_variant_get_string(id, nullptr), "lumo");
    g_variant_unref(id);
    GVariant* is_menu = tray_.property("ItemIsMenu");
    ASSERT_NE(is_menu, nullptr);
    EXPECT_FALSE(g_variant_get_boolean(is_menu));
    g_variant_unref(is_menu);
    GVariant* tooltip = tray_.property("ToolTip");
    ASSERT_NE(tooltip, nullptr);
    const char* title = nullptr;
    g_variant_get_child(tooltip, 2, "&s", &title);
    EXPECT_STREQ(title, "Lumo — osu! storyboard 动态壁纸");
    g_variant_unref(tooltip);
    // The icon is the page's own icon.png, decoded: one pixmap with width × height × 4 bytes.
    GVariant* pixmaps = tray_.property("IconPixmap");
    ASSERT_NE(pixmaps, nullptr);
    ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
    gint32 w = 0, h = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmaps, 0, "(ii@ay)", &w, &h, &bytes);
    EXPECT_GT(w, 0);
    EXPECT_EQ(g_variant_n_children(bytes), static_cast<gsize>(w) * static_cast<gsize>(h) * 4);
    g_variant_unref(bytes);
    g_variant_unref(pixmaps);

    std::vector<std::pair<std::string, gint32>> menu;
    ASSERT_TRUE(pump_until([&] { return (menu = tray_.menu()).size() == menu_texts.size(); }, patience));
    std::vector<std::string> texts;
    for (const auto& [text, item] : menu) texts.push_back(text);
    EXPECT_EQ(texts, menu_texts);

    // The renderer runs first ("暂停 / 继续" starts it to resume), so that it reads the quit the
    // menu's last choice sends rather than being started by it.
    tray_.choose(menu[2].second);
    ASSERT_TRUE(pump_until(
        [&] {
            const auto commands = renderer_commands();
            return !commands.empty() && commands.back() == "resume";
        },
        patience))
        << lumo_->stderr_text();
    tray_.choose(menu.back().second);
    EXPECT_EQ(wait_exit(), 0) << lumo_->stderr_text();
    const auto commands = renderer_commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), "quit");
}

TEST_F(LumoOnDesktop, AWindowClosedToTheTrayComesBackFreshFromTheMenuAndAClick) {
    write_settings({{"close_action", "tray"}});
    ASSERT_NO_FATAL_FAILURE(start());
    const auto first = wait_shown();
    ASSERT_TRUE(first) << lumo_->stderr_text();
    std::vector<std::pair<std::string, gint32>> menu;
    ASSERT_TRUE(pump_until([&] { return (menu = tray_.menu()).size() == menu_texts.size(); }, patience));

    x_->ask_to_close(first->id);
    ASSERT_TRUE(wait_gone()) << "closed to the tray, the window goes";
    EXPECT_FALSE(lumo_->wait_exit(0ms).has_value()) << "the program stays in the tray";

    tray_.choose(menu.front().second);  // "打开设置"
    const auto reopened = wait_shown(first->id);
    ASSERT_TRUE(reopened) << "a new window: " << lumo_->stderr_text();
    EXPECT_EQ(reopened->width, 1180);
    EXPECT_EQ(reopened->height, 760);

    x_->ask_to_close(reopened->id);
    ASSERT_TRUE(wait_gone());
    tray_.left_click();
    const auto clicked = wait_shown(reopened->id);
    ASSERT_TRUE(clicked) << lumo_->stderr_text();
    EXPECT_EQ(clicked->width, 1180);
    EXPECT_EQ(clicked->height, 760);
}

// A desktop with no tray host (the test's watcher gone from the bus): a close to the tray, as
// stored, keeps the window on the screen (asked to minimise, which a bare X server ignores), for
// nothing could bring a hidden one back; with the watcher the same close takes it away (above).
TEST_F(LumoOnDesktop, WithoutATrayHostAWindowClosedToTheTrayStays) {
    write_settings({{"close_action", "tray"}});
    watcher_.reset();
    ASSERT_NO_FATAL_FAILURE(start(false));
    const auto shown = wait_shown();
    ASSERT_TRUE(shown) << lumo_->stderr_text();
    x_->ask_to_close(shown->id);
    // Long enough for a close to take the window away, as the test above sees it do.
    pump_until([] { return false; }, 1500ms);
    const auto after = x_->shown("Lumo");
    ASSERT_EQ(after.size(), 1u) << lumo_->stderr_text();
    EXPECT_EQ(after[0].id, shown->id);
    EXPECT_FALSE(lumo_->wait_exit(0ms).has_value()) << lumo_->stderr_text();
}

TEST_F(LumoOnDesktop, SigtermEndsTheRendererAndExitsWithZero) {
    ASSERT_NO_FATAL_FAILURE(start());
    std::vector<std::pair<std::string, gint32>> menu;
    ASSERT_TRUE(pump_until([&] { return (menu = tray_.menu()).size() == menu_texts.size(); }, patience));
    // "暂停 / 继续" starts the renderer to tell it to resume.
    tray_.choose(menu[2].second);
    const auto pid_file = root_.path() / "renderer" / "pid";
    ASSERT_TRUE(pump_until(
        [&] {
            const auto commands = renderer_commands();
            return fs::exists(pid_file) && !commands.empty() && commands.back() == "resume";
        },
        patience))
        << lumo_->stderr_text();
    const pid_t renderer = std::stoi(read_text(pid_file));

    ASSERT_EQ(::kill(lumo_->pid(), SIGTERM), 0);
    EXPECT_EQ(wait_exit(), 0) << lumo_->stderr_text();
    // Gone: no such process, or a zombie left to whoever adopted it.
    const auto stat = read_text(fs::path("/proc") / std::to_string(renderer) / "stat");
    const auto state_at = stat.rfind(") ");
    EXPECT_TRUE(stat.empty() || (state_at != std::string::npos && stat[state_at + 2] == 'Z'))
        << "the renderer still runs: " << stat;
}

} // namespace
} // namespace lumo
