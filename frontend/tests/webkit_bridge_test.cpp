// The bridge's shared case list (bridge/cases.js, also run in Chromium over the loopback host) in
// the desktop window: the real page in WebKitGTK under a private X server, over the control
// process's own start-up, commands and controller. The renderer's lines are recorded, not sent.
// And a late reply for a page that was reloaded, over WebKit's message handler.

#include "frontend/embedded_page.hpp"
#include "frontend/tests/webkit_app.hpp"
#include "frontend/tests/webkit_script.hpp"
#include "platform/host/core.hpp"
#include "platform/host/webkit_backend.hpp"
#include "src/commands/runtime.hpp"
#include "src/ctl/renderer_process.hpp"
#include "src/shell/app_host.hpp"
#include "src/shell/setup.hpp"
#include "tools/testing/held_replies.hpp"
#include "tools/testing/scoped_env.hpp"
#include "tools/testing/xvfb.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace lumo::frontend {
namespace {

using webkit_script::run_js;
using webkit_script::spin_until;
using webkit_script::wait_ms;

struct PageWebKitBridge : ::testing::Test {
    void SetUp() override {
        LUMO_REQUIRE_PROGRAM("Xvfb");
        server_ = std::make_unique<testing::Xvfb>("1280x800x24");
        ASSERT_TRUE(server_->ok());
        server_->use_in_this_process();
        std::filesystem::create_directories(home.path() / "cache");
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK did not start";
    }
    std::unique_ptr<testing::Xvfb> server_;
    testing::TempDir home;
    testing::ScopedEnv home_dir{"HOME", home.path().string()};
    testing::ScopedEnv data_home{"XDG_DATA_HOME", (home.path() / "data").string()};
    testing::ScopedEnv cache_home{"XDG_CACHE_HOME", (home.path() / "cache").string()};
    testing::ScopedEnv config_home{"XDG_CONFIG_HOME", (home.path() / "config").string()};
    testing::ScopedEnv no_a11y{"NO_AT_BRIDGE", "1"};

    // The application's start-up over the desktop back-end; `on_page` runs on the loop once the
    // page has loaded, then the run ends. `held` sits in front of the page's command handler.
    void run_app(testing::HeldReplies held, const std::function<void(WebKitWebView*, const int& loads)>& on_page) {
        run_webkit_app([&](host::Core&, WebKitWebView* view, const int& loads) { on_page(view, loads); }, std::move(held));
    }
};

TEST_F(PageWebKitBridge, TheSharedCaseListPassesOverTheApplicationsOwnStartUp) {
    std::ifstream in("frontend/tests/bridge/cases.js", std::ios::binary);
    const std::string cases{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(cases.empty());

    run_app({}, [&](WebKitWebView* view, const int&) {
        const auto text =
            run_js(view, "const raw = (text) => window.webkit.messageHandlers.lumo.postMessage(text);\n" + cases);
        const auto results = nlohmann::json::parse(text, nullptr, false);
        EXPECT_TRUE(results.is_array() && results.size() >= 9) << text;
        if (results.is_array()) {
            for (const auto& r : results) EXPECT_EQ(r.value("got", ""), r.value("expected", "")) << r.value("name", "");
        }
        // "light" reached GTK: the window frame is no longer asked to be dark.
        gboolean dark = TRUE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
        EXPECT_FALSE(dark);
    });
}

bool frame_prefers_dark() {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
}

// The page asks for its theme as it starts, before it has finished loading: the window frame takes
// it once the load has finished, on the first load and on a reload alike.
TEST_F(PageWebKitBridge, TheThemeAskedForWhileThePageLoadsReachesTheWindowFrameOnceItHasLoaded) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
    run_app({}, [&](WebKitWebView* view, const int& loads) {
        EXPECT_TRUE(frame_prefers_dark()) << "the start-up's dark theme did not reach the frame";
        // Chosen in the page, the theme is kept for the next start of the page.
        EXPECT_EQ(run_js(view, "applyTheme('light', 'blue'); return 'chosen';"), "chosen");
        ASSERT_TRUE(spin_until([] { return !frame_prefers_dark(); })) << "the chosen light theme did not reach the frame";

        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
        const int before = loads;
        webkit_web_view_reload(view);
        ASSERT_TRUE(spin_until([&] { return loads > before; })) << "the page did not load again";
        EXPECT_FALSE(frame_prefers_dark()) << "the reloaded page's light theme did not reach the frame";
    });
}

TEST_F(PageWebKitBridge, AReplyThatComesAfterItsPageWasReloadedReachesNothingOfTheNewPage) {
    testing::HeldReplies held;
    held.hold("seek");
    run_app(held, [&](WebKitWebView* view, const int& loads) {
        // A hundred calls first, so that the first page's `seek` has an id the reloaded page's
        // start-up does not reach. Nothing but this test asks for `seek`.
        EXPECT_EQ(run_js(view, "for (let i = 0; i < 100; i++) await lumoHost.version();\n"
                               "lumoHost.invoke('seek', {ms: 1000}); return 'asked';"),
                  "asked");
        ASSERT_TRUE(spin_until([&] { return held.kept()["seek"] == 1; })) << "the first page's call never came";

        const int before = loads;
        webkit_web_view_reload(view);
        ASSERT_TRUE(spin_until([&] { return loads > before; })) << "the page did not load again";
        // The reloaded page records every reply its message handler hands back, with the message
        // it answered, and asks the same.
        EXPECT_EQ(run_js(view, R"js(
            const handler = window.webkit.messageHandlers.lumo;
            const send = handler.postMessage.bind(handler);
            window.replies = [];
            handler.postMessage = (text) => send(text).then((reply) => {
              const asked = JSON.parse(text);
              window.replies.push({ cmd: asked.cmd, sent: asked.id, got: JSON.parse(reply).id });
              return reply;
            });
            window.heard = [];
            await lumoHost.listen("wall://event", (p) => window.heard.push(p));
            window.own = lumoHost.invoke("seek", { ms: 2000 }).then((value) => ({ value }), (error) => ({ error }));
            return "asked";)js"),
                  "asked");
        ASSERT_TRUE(spin_until([&] { return held.kept()["seek"] == 2; })) << "the reloaded page's call never came";

        // The first page's reply goes first: the host drops it, and the reloaded page's own call
        // gets its own reply, once.
        EXPECT_EQ(held.release("seek"), 2u);
        const auto seen = nlohmann::json::parse(
            run_js(view, "const own = await window.own;\n"
                         "for (let i = 0; i < 5; i++) await lumoHost.version();\n"
                         "return JSON.stringify({ own, replies: window.replies, heard: window.heard });"),
            nullptr, false);
        ASSERT_TRUE(seen.is_object()) << seen;
        EXPECT_TRUE(seen["own"].contains("value") || seen["own"].contains("error")) << seen["own"];
        int seeks = 0;
        for (const auto& r : seen["replies"]) {
            EXPECT_EQ(r["got"], r["sent"]) << "a reply answered another message: " << r;
            if (r["cmd"] == "seek") ++seeks;
        }
        EXPECT_EQ(seeks, 1) << seen["replies"];
        EXPECT_GE(seen["replies"].size(), 6u) << "the recorder saw the calls";
        for (const auto& p : seen["heard"]) EXPECT_FALSE(p.is_object() && p.contains("ok") && p.contains("id")) << p;
    });
}

} // namespace
} // namespace lumo::frontend
