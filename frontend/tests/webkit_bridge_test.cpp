// The bridge's shared case list (bridge/cases.js, also run in Chromium over the loopback host) in
// the desktop window: the real page in WebKitGTK under a private X server, over the control
// process's own start-up, commands and controller. The renderer's lines are recorded, not sent.

#include "frontend/embedded_page.hpp"
#include "frontend/tests/webkit_script.hpp"
#include "platform/host/core.hpp"
#include "platform/host/webkit_backend.hpp"
#include "src/commands/runtime.hpp"
#include "src/ctl/renderer_process.hpp"
#include "src/shell/app_host.hpp"
#include "src/shell/setup.hpp"
#include "tools/testing/scoped_env.hpp"
#include "tools/testing/xvfb.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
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
};

TEST_F(PageWebKitBridge, TheSharedCaseListPassesOverTheApplicationsOwnStartUp) {
    std::ifstream in("frontend/tests/bridge/cases.js", std::ios::binary);
    const std::string cases{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(cases.empty());

    auto assets = host::unpack_assets(embedded_page());
    ASSERT_TRUE(assets.has_value());
    host::WebKitBackend backend(std::move(*assets),
                                host::WebKitOptions{*host::webview_data_dir("com.velthar.lumo"), false});
    host::Core core(host::lumo_config(), backend);
    auto ctl_host = std::make_shared<shell::AppHost>(core, host::FileDialogs());
    commands::Runtime runtime;
    int loads = 0;
    backend.set_load_finished([&](const host::PageRef&) { ++loads; });
    std::shared_ptr<ctl::App> app;

    const auto code = core.run([&](host::Core& c) -> Result<void> {
        shell::SetupParts parts;
        parts.args = {"lumo"};
        parts.ctl_host = ctl_host;
        parts.runtime = &runtime;
        parts.recorder = [](std::string_view) {};
        parts.make_tray = [](host::TrayConfig) -> Result<shell::TrayHandle> { return shell::TrayHandle(); };
        parts.autostart_enabled = [] { return false; };
        parts.demo = [] { return std::optional<std::filesystem::path>(); };
        auto made = shell::setup(c, std::move(parts));
        if (!made) return std::unexpected(std::move(made.error()));
        app = *made;
        c.post([&] {
            auto* view = static_cast<WebKitWebView*>(backend.web_view("main"));
            if (view == nullptr || !spin_until([&] { return loads > 0; })) {
                ADD_FAILURE() << "the page did not finish loading";
            } else {
                const auto text = run_js(
                    view, "const raw = (text) => window.webkit.messageHandlers.lumo.postMessage(text);\n" + cases);
                const auto results = nlohmann::json::parse(text, nullptr, false);
                EXPECT_TRUE(results.is_array() && results.size() >= 9) << text;
                if (results.is_array()) {
                    for (const auto& r : results) EXPECT_EQ(r.value("got", ""), r.value("expected", "")) << r.value("name", "");
                }
                // "light" reached GTK: the window frame is no longer asked to be dark.
                gboolean dark = TRUE;
                g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
                EXPECT_FALSE(dark);
            }
            c.request_exit(0);
        });
        return {};
    });
    ASSERT_TRUE(code.has_value()) << code.error().message();
    EXPECT_EQ(*code, 0);
    if (app) ctl::on_exit(*app);
}

} // namespace
} // namespace lumo::frontend
