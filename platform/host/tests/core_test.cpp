#include "platform/host/core.hpp"

#include "platform/host/tests/fake_backend.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <thread>

namespace lumo::host {
namespace {

using testing::FakeBackend;
using nlohmann::json;

struct HostCore : ::testing::Test {
    FakeBackend backend;
    Core core{lumo_config(), backend, std::filesystem::path("/opt/lumo/bin/lumo")};

    void SetUp() override { ASSERT_TRUE(core.create_window(core.config().main_window).has_value()); }

    std::vector<json> replies() {
        backend.drain();
        std::vector<json> out;
        for (const auto& r : backend.replies) out.push_back(json::parse(r));
        return out;
    }
};

TEST(HostConfig, TheApplicationStartsWithOneHiddenMainWindow) {
    const auto config = lumo_config();
    EXPECT_EQ(config.product_name, "Lumo");
    EXPECT_EQ(config.version, "1.3.6");
    EXPECT_EQ(config.identifier, "com.velthar.lumo");
    EXPECT_EQ(config.main_window, (WindowSpec{"main", "index.html", "Lumo", 1180, 760, 960, 600, true, true, false}));
}

TEST_F(HostCore, EveryCommandIsAnsweredExactlyOnceWhateverItsHandlerDoes) {
    struct Case {
        const char* cmd;
        json expected;
    };
    std::vector<InvokeReply> kept;
    core.set_command_handler([&](Core&, Invocation inv, InvokeReply reply) {
        EXPECT_EQ(inv.window, "main");
        if (inv.name == "twice") {
            reply.resolve(R"({"n":1})");
            reply.resolve(R"({"n":2})");
        } else if (inv.name == "reject_then_resolve") {
            reply.reject("失败了");
            reply.resolve("1");
        } else if (inv.name == "echo_on_thread") {
            std::thread([reply, args = inv.args_json] { reply.resolve(args); }).join();
        } else if (inv.name == "kept") {
            kept.push_back(reply);
        }
        // Any other name drops its reply unanswered.
    });
    const std::vector<Case> cases = {
        {"twice", json::parse(R"({"id":1,"ok":true,"value":{"n":1}})")},
        {"reject_then_resolve", json::parse(R"({"id":1,"ok":false,"error":"失败了"})")},
        {"echo_on_thread", json::parse(R"({"id":1,"ok":true,"value":{"v":[1,"二"]}})")},
        {"dropped", json::parse(R"({"id":1,"ok":false,"error":"Command dropped was not answered"})")},
    };
    for (const auto& c : cases) {
        backend.replies.clear();
        backend.send("main", json{{"id", 1}, {"cmd", c.cmd}, {"args", {{"v", {1, "二"}}}}}.dump());
        EXPECT_EQ(replies(), std::vector<json>{c.expected}) << c.cmd;
    }

    // A kept reply answers later, and only once even when answered from two threads at once.
    backend.replies.clear();
    backend.send("main", R"({"id":2,"cmd":"kept","args":{}})");
    EXPECT_TRUE(replies().empty());
    std::thread a([r = kept.at(0)] { r.resolve("\"a\""); });
    std::thread b([r = kept.at(0)] { r.resolve("\"b\""); });
    a.join();
    b.join();
    kept.clear();
    ASSERT_EQ(replies().size(), 1u);
}

TEST_F(HostCore, BadMessagesRunNothingAndUnknownNamesAreRefusedByName) {
    int ran = 0;
    backend.send("main", R"({"id":3,"cmd":12,"args":{}})");
    backend.send("main", R"({"cmd":"get_status","args":{}})");
    backend.send("main", R"([1])");
    EXPECT_EQ(replies(), std::vector<json>{json::parse(R"({"id":3,"ok":false,"error":"invalid host message"})")});

    backend.replies.clear();
    backend.send("main", R"({"id":4,"cmd":"nope","args":{}})");
    EXPECT_EQ(replies(), std::vector<json>{json::parse(R"({"id":4,"ok":false,"error":"Command nope not found"})")});

    backend.replies.clear();
    core.set_command_handler([&](Core&, Invocation, InvokeReply reply) {
        ++ran;
        reply.resolve("null");
    });
    backend.send("main", R"({"id":5,"cmd":"get_status","args":[1]})");
    backend.send("main", R"({"id":6,"cmd":"host:nope","args":{}})");
    EXPECT_EQ(replies(), (std::vector<json>{json::parse(R"({"id":5,"ok":false,"error":"invalid host message"})"),
                                            json::parse(R"({"id":6,"ok":false,"error":"Command host:nope not found"})")}));
    EXPECT_EQ(ran, 0);
}

TEST_F(HostCore, EventsFromAnyThreadReachTheListeningPagesOnTheMainThread) {
    backend.send("main", R"({"id":1,"cmd":"host:listen","args":{"event":"wall://track"}})");
    EXPECT_EQ(replies(), std::vector<json>{json::parse(R"({"id":1,"ok":true,"value":null})")});

    std::thread([&] {
        core.emit("wall://track", R"({"setId":1})");
        core.emit("wall://event", R"({"type":"status"})");
        core.emit("wall://track", "");
    }).join();
    backend.drain();
    ASSERT_EQ(backend.events.size(), 2u);
    EXPECT_EQ(backend.events[0].name, "wall://track");
    EXPECT_EQ(backend.events[0].payload, R"({"setId":1})");
    EXPECT_EQ(backend.events[0].thread, std::this_thread::get_id());
    EXPECT_EQ(backend.events[1].payload, "null");

    // A reloaded page has registered nothing yet; a destroyed window hears nothing at all.
    backend.events.clear();
    backend.reload("main");
    core.emit("wall://track", "1");
    backend.drain();
    EXPECT_TRUE(backend.events.empty());
    backend.send("main", R"({"id":2,"cmd":"host:listen","args":{"event":"wall://track"}})");
    core.destroy_window("main");
    ASSERT_TRUE(core.create_window(core.config().main_window).has_value());
    core.emit("wall://track", "2");
    backend.drain();
    EXPECT_TRUE(backend.events.empty());
}

TEST_F(HostCore, AReplyForAPageThatIsGoneIsDropped) {
    std::vector<InvokeReply> kept;
    core.set_command_handler([&](Core&, Invocation, InvokeReply reply) { kept.push_back(reply); });
    backend.send("main", R"({"id":1,"cmd":"slow","args":{}})");
    backend.reload("main");
    kept.at(0).resolve("1");
    backend.send("main", R"({"id":2,"cmd":"slow","args":{}})");
    core.destroy_window("main");
    kept.at(1).resolve("2");
    kept.clear();
    EXPECT_TRUE(replies().empty());
}

TEST_F(HostCore, TheHostsOwnCallsGiveVersionThemeAndTheOpenFileDialog) {
    backend.dialog_answer = std::filesystem::path("/home/u/谱面.osz");
    backend.send("main", R"({"id":1,"cmd":"host:version","args":{}})");
    backend.send("main", R"({"id":2,"cmd":"host:set_theme","args":{"mode":"light"}})");
    EXPECT_EQ(backend.windows.at("main").theme, Theme::Light);
    backend.send("main", R"({"id":3,"cmd":"host:set_theme","args":{"mode":"sepia"}})");
    EXPECT_EQ(backend.windows.at("main").theme, Theme::Dark);
    backend.send("main", R"({"id":4,"cmd":"host:open_file","args":{"title":"选择","filters":[{"name":"Beatmap","extensions":["osz","osu"]}]}})");
    EXPECT_EQ(backend.dialog_title, "选择");
    ASSERT_EQ(backend.dialog_filters.size(), 1u);
    EXPECT_EQ(backend.dialog_filters[0].extensions, (std::vector<std::string>{"osz", "osu"}));
    backend.dialog_answer.reset();
    backend.send("main", R"({"id":5,"cmd":"host:open_file","args":{}})");
    backend.send("main", R"({"id":6,"cmd":"host:listen","args":{"event":7}})");
    const auto got = replies();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0]["value"], "1.3.6");
    EXPECT_EQ(got[1]["value"], nullptr);
    EXPECT_EQ(got[3]["value"], "/home/u/谱面.osz");
    EXPECT_EQ(got[4]["value"], nullptr);
    EXPECT_EQ(got[5]["error"], "invalid host message");
}

TEST_F(HostCore, StateIsKeptByTypeAndWindowsByLabel) {
    struct Counter {
        int n = 0;
    };
    EXPECT_EQ(core.state<Counter>(), nullptr);
    core.manage(std::make_shared<Counter>(Counter{4}));
    core.manage(std::make_shared<std::string>("x"));
    ASSERT_NE(core.state<Counter>(), nullptr);
    EXPECT_EQ(core.state<Counter>()->n, 4);
    EXPECT_EQ(*core.state<std::string>(), "x");

    EXPECT_FALSE(core.create_window(core.config().main_window).has_value());
    core.show_window("main");
    core.unminimise_window("main");
    core.focus_window("main");
    core.hide_window("other");
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"create main", "show main", "unminimise main", "focus main"}));
    EXPECT_EQ(core.resource_dir(), std::filesystem::path("/opt/lumo/share/lumo"));
}

TEST_F(HostCore, ACloseRequestDestroysTheWindowUnlessTheHandlerPreventsIt) {
    std::vector<std::string> seen;
    core.set_close_handler([&](Core&, CloseRequest& request) {
        seen.push_back(request.label);
        if (seen.size() == 1) request.prevent();
    });
    backend.user_closes("main");
    EXPECT_TRUE(core.has_window("main"));
    backend.user_closes("main");
    EXPECT_FALSE(core.has_window("main"));
    EXPECT_EQ(seen, (std::vector<std::string>{"main", "main"}));
}

TEST(HostCoreRun, SetupRunsOverTheHiddenWindowAndAnExitCodeEndsTheLoop) {
    FakeBackend backend;
    Core core(lumo_config(), backend);
    std::vector<std::string> order;
    std::thread asker;
    const auto code = core.run(
        [&](Core& c) -> Result<void> {
            order.push_back(std::string("setup visible=") + (backend.windows.at("main").visible ? "1" : "0"));
            asker = std::thread([&c] { c.request_exit(3); });
            return {};
        },
        [&](Core&, const RunEvent& e) {
            order.push_back("event " + std::to_string(static_cast<int>(e.kind)) + " " + std::to_string(e.exit_code));
            if (e.kind == RunEventKind::ExitRequested) core.request_exit(9);
        });
    asker.join();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 3);
    EXPECT_EQ(order, (std::vector<std::string>{"setup visible=0", "event 0 0", "event 1 3", "event 2 3"}));
}

TEST(HostCoreRun, AFailedSetupOrWindowEndsTheRunWithItsError) {
    for (const bool window_fails : {false, true}) {
        FakeBackend backend;
        backend.fail_create = window_fails;
        Core core(lumo_config(), backend);
        std::vector<RunEventKind> events;
        const auto code = core.run([](Core&) -> Result<void> { return fail("托盘失败"); },
                                   [&](Core&, const RunEvent& e) { events.push_back(e.kind); });
        ASSERT_FALSE(code.has_value());
        EXPECT_EQ(code.error().message(), window_fails ? "no display" : "托盘失败");
        EXPECT_EQ(events, std::vector<RunEventKind>{RunEventKind::Exit});
    }
}

} // namespace
} // namespace lumo::host
