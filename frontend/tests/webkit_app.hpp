#pragma once
// The whole control process over the WebKit back-end, for the WebKitGTK smoke: the application's
// start-up, its page loaded in window "main", then a test's steps on the loop.

#include "frontend/embedded_page.hpp"
#include "frontend/tests/webkit_script.hpp"
#include "platform/host/core.hpp"
#include "platform/host/webkit_backend.hpp"
#include "src/ctl/renderer_process.hpp"
#include "tools/testing/app_setup.hpp"
#include "tools/testing/held_replies.hpp"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

namespace lumo::frontend {

// `on_page` runs on the loop once the page has loaded (`loads` counts its loads from then on),
// then the run ends. `held` stands in front of the page's command handler.
inline void run_webkit_app(const std::function<void(host::Core&, WebKitWebView*, const int& loads)>& on_page,
                           testing::HeldReplies held = {}) {
    auto assets = host::unpack_assets(embedded_page());
    ASSERT_TRUE(assets.has_value());
    host::WebKitBackend backend(std::move(*assets), host::WebKitOptions{*host::webview_data_dir("com.velthar.lumo"), false});
    host::Core core(host::lumo_config(), backend);
    auto ctl_host = std::make_shared<shell::AppHost>(core, host::FileDialogs());
    commands::Runtime runtime;
    int loads = 0;
    backend.set_load_finished([&](const host::PageRef&) { ++loads; });
    std::shared_ptr<ctl::App> app;
    const auto code = core.run([&](host::Core& c) -> Result<void> {
        auto made = shell::setup(c, testing::quiet_setup_parts(ctl_host, runtime));
        if (!made) return std::unexpected(std::move(made.error()));
        app = *made;
        c.set_command_handler(held.wrap(shell::page_command_handler(app, runtime)));
        c.post([&] {
            auto* view = static_cast<WebKitWebView*>(backend.web_view("main"));
            if (view == nullptr || !webkit_script::spin_until([&] { return loads > 0; })) {
                ADD_FAILURE() << "the page did not finish loading";
            } else {
                on_page(c, view, loads);
            }
            c.request_exit(0);
        });
        return {};
    });
    ASSERT_TRUE(code.has_value()) << code.error().message();
    EXPECT_EQ(*code, 0);
    if (app) ctl::on_exit(*app);
}

} // namespace lumo::frontend
