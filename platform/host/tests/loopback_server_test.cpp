/*
 * Runs a real Core over a LoopbackServer and checks the statuses, headers, bodies and connection
 * ends that a client sees. A test calls start(), which brings up the server, the core and the loop
 * thread in that order; TearDown stops and joins the loop. Bridge calls go from the client through
 * the server and core to the command handler, where `later` parks its reply until the test
 * resolves it. The loop thread and the test share a counter, the parked replies and the recorded
 * controls, hence the atomic and the mutex. Tests that make bridge calls load the page first,
 * because a reply belongs to one page load.
 */
#include "platform/host/loopback_server.hpp"

// Requests name only the fields they set; the rest keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "platform/host/bridge_message.hpp"
#include "platform/host/core.hpp"
#include "platform/host/host_config.hpp"
#include "platform/host/loopback_request.hpp"
#include "platform/host/tests/loopback_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <future>
#include <thread>

namespace lumo::host {
namespace {

using testing::Connection;
using testing::fetch;
using testing::HttpResponse;
using testing::Request;
using json = nlohmann::json;

// Handed to the server as its page policy. Served assets must carry exactly this text, and the
// refusals in the first test must carry no policy header at all.
constexpr std::string_view csp = "default-src 'none'; script-src 'self'";

// Names arrive without the token or a leading slash, and the match is exact. A name outside the
// table gives nullopt, which the tests see as a 404.
std::optional<LoopbackAsset> test_asset(std::string_view path) {
    if (path == "index.html") return LoopbackAsset{"text/html; charset=utf-8", "<!doctype html><title>Lumo</title>"};
    if (path == "main.js") return LoopbackAsset{"text/javascript; charset=utf-8", "window.lumoHost = {};"};
    if (path == "style.css") return LoopbackAsset{"text/css; charset=utf-8", "body{}"};
    // The length is given explicitly, and the first byte, 0x89, is not valid UTF-8, so this asset
    // also shows that bodies go out as raw bytes and not as text.
    if (path == "icon.png") return LoopbackAsset{"image/png", std::string("\x89PNG\r\n\x1a\n", 8)};
    return std::nullopt;
}

// The real core over the loopback server, its loop on a thread of its own as the page host
// runs it. Commands: `echo` resolves its arguments, `later` keeps its reply for the test, the
// rest are not found.
class LoopbackHost : public ::testing::Test {
protected:
    // Order matters here: the core is built on *server_, the command handler is set before the
    // loop runs, and the wait at the end keeps a test from sending requests before the loop is up.
    // Both parameters go to the server unchanged.
    void start(std::size_t backlog = 0, std::chrono::milliseconds idle_timeout = {}) {
        auto started = LoopbackServer::start({test_asset, std::string(csp),
                                              [this](std::string_view control, std::string_view body) {
                                                  const std::lock_guard lock(mutex_);
                                                  controls_.push_back(std::string(control) + " " + std::string(body));
                                                  // Only `release` gives an answer of its own. The
                                                  // empty string for the others reaches the client as
                                                  // `null`, as the `hold` request in the last test
                                                  // shows.
                                                  return control == "release" ? std::string(R"({"released":0})")
                                                                              : std::string();
                                              },
                                              backlog, idle_timeout});
        ASSERT_TRUE(started.has_value()) << started.error().message();
        server_ = std::move(*started);
        core_ = std::make_unique<Core>(lumo_config(), *server_);
        core_->set_command_handler([this](Core&, Invocation call, InvokeReply reply) {
            // Counts what reaches this handler, unknown names included. The `host:` commands are
            // answered before it and so leave the count alone.
            ++commands_;
            if (call.name == "echo") return reply.resolve(call.args_json);
            if (call.name == "later") {
                const std::lock_guard lock(mutex_);
                // Moving the reply out keeps it alive after the handler returns, so the client's
                // request stays open until a test resolves it.
                later_.push_back(std::move(reply));
                return;
            }
            reply.reject("Command " + call.name + " not found");
        });
        std::promise<void> ready;
        auto is_ready = ready.get_future();
        loop_ = std::thread([this, &ready] {
            // run() holds the loop thread until the exit is requested. Its result is stored in
            // exit_, which the test thread reads only after the join.
            exit_ = core_->run([&ready](Core&) -> Result<void> {
                ready.set_value();
                return {};
            });
        });
        ASSERT_EQ(is_ready.wait_for(testing::client_patience), std::future_status::ready);
    }
    void TearDown() override {
        // core_ is still null when start() gave up before making it or a test never called
        // start(). In both cases there is no loop thread to join.
        if (!core_) return;
        core_->request_exit(0);
        // The join has to come before exit_ is read and before the members are destroyed: the loop
        // thread uses core_ and server_, and destroying a joinable std::thread ends the process.
        loop_.join();
        EXPECT_EQ(exit_, Result<int>(0));
    }

    // `rest` is not escaped or checked, so a test can put `%2e%2e`, `?x=1` or `../` straight into
    // the request line. path("invoke") gives a slash, the 32-digit token and `/invoke`.
    std::string path(std::string_view rest) const { return "/" + server_->token() + "/" + std::string(rest); }
    std::uint16_t port() const { return server_->port(); }

    std::optional<HttpResponse> get(std::string_view rest) { return fetch(port(), Request{.method = "GET", .path = path(rest)}); }
    std::optional<HttpResponse> post(std::string_view rest, std::string body) {
        // The content type is left at the Request default, which the server takes for `invoke`;
        // the refusal cases set another one by hand.
        Request r;
        r.method = "POST";
        r.path = path(rest);
        r.body = std::move(body);
        return fetch(port(), r);
    }
    // One bridge call's reply, as the page's script would read it.
    json invoke(const std::string& cmd, const json& args = json::object(), int id = 1) {
        const auto response = post("invoke", json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump());
        // A failed call becomes {"http": status}, with 0 for no response. It has neither `id` nor
        // `ok`, so it cannot equal an expected reply, and a test can ask for the status itself, as
        // in invoke("echo")["http"] == 404.
        if (!response || response->status != 200) return json{{"http", response ? response->status : 0}};
        return json::parse(response->body);
    }
    bool load_page() {
        // Fetching index.html is more than a check of the asset: a second load makes replies still
        // owed to the former page stale.
        const auto page = get("index.html");
        return page && page->status == 200;
    }
    std::vector<std::string> controls() {
        // Returns a copy made under the lock, so the caller can look through it while the loop
        // thread may still append.
        const std::lock_guard lock(mutex_);
        return controls_;
    }
    // Waits until `later` holds `n` replies.
    bool later_calls_reach(std::size_t n) {
        // invoke("later") blocks its caller, so tests run it on another thread and poll here to
        // learn that the call has reached the handler. The result is false once client_patience
        // has passed.
        const auto deadline = std::chrono::steady_clock::now() + testing::client_patience;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                // The lock covers only the size check. Held through the sleep, it would keep the
                // handler from adding the very reply this waits for.
                const std::lock_guard lock(mutex_);
                if (later_.size() >= n) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Members are destroyed in reverse order, so the parked replies go first, then core_, and last
    // the server that core_ was built on. Keep server_ above core_.
    std::unique_ptr<LoopbackServer> server_;
    std::unique_ptr<Core> core_;
    std::thread loop_;
    // Starts at -1 so that a loop that never stored its result cannot pass for a clean exit with
    // 0.
    Result<int> exit_ = -1;
    std::atomic<int> commands_{0};
    // Guards later_ and controls_, which callbacks fill while the test thread reads them.
    std::mutex mutex_;
    std::vector<InvokeReply> later_;
    std::vector<std::string> controls_;
};

// An open event stream of the page.
struct EventStream {
    EventStream(std::uint16_t port, const std::string& path, int receive_buffer = 0)
        : connection(port, "127.0.0.1", receive_buffer) {
        // The request goes out on construction. The tests then wait for `: open` before they emit,
        // so that an event is not sent before the stream exists.
        connection.send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
    }
    bool wait_for(const std::string& text) {
        // The text is looked for again after read_until, so its return alone does not count as a
        // match, for instance when the connection ended first.
        return connection.read_until([&](const std::string& got) { return got.find(text) != std::string::npos; }) &&
               connection.received().find(text) != std::string::npos;
    }
    Connection connection;
};

// 403 stands for a wrong token, host or origin, 405 for a wrong method, 404 for an unknown name
// under the right token, and 400 for a wrong content type. No case may run a command.
TEST_F(LoopbackHost, RefusesWhatDoesNotComeFromItsOwnPageAndKeepsServing) {
    start();
    ASSERT_TRUE(load_page());
    const std::string own = "127.0.0.1:" + std::to_string(port());
    const std::string call = R"({"id":1,"cmd":"echo","args":{}})";
    struct Case {
        const char* what;
        Request request;
        int status;
    };
    // Starts from a call that would succeed and lets `change` alter one thing, so a refusal can
    // only come from that change.
    auto invoke_with = [&](auto change) {
        Request r{.method = "POST", .path = path("invoke"), .body = call};
        change(r);
        return r;
    };
    const std::vector<Case> cases{
        {"wrong token", {.path = "/00000000000000000000000000000000/index.html"}, 403},
        {"token cut short", {.path = "/" + server_->token().substr(0, 31) + "/index.html"}, 403},
        {"no token", {.path = "/index.html"}, 403},
        {"localhost", {.path = path("index.html"), .host = "localhost:" + std::to_string(port())}, 403},
        {"rebinding name", {.path = path("index.html"), .host = "evil.test:" + std::to_string(port())}, 403},
        {"no port", {.path = path("index.html"), .host = "127.0.0.1"}, 403},
        {"foreign origin", invoke_with([](Request& r) { r.headers = {{"Origin", "http://evil.test"}}; }), 403},
        {"localhost origin",
         invoke_with([&](Request& r) { r.headers = {{"Origin", "http://localhost:" + std::to_string(port())}}; }), 403},
        {"null origin", invoke_with([](Request& r) { r.headers = {{"Origin", "null"}}; }), 403},
        {"wrong token invoke", invoke_with([](Request& r) { r.path = "/x/invoke"; }), 403},
        {"plain text", invoke_with([](Request& r) { r.content_type = "text/plain"; }), 400},
        {"form", invoke_with([](Request& r) { r.content_type = "application/x-www-form-urlencoded"; }), 400},
        {"no type", invoke_with([](Request& r) { r.content_type = std::nullopt; }), 400},
        {"invoke by GET", {.path = path("invoke")}, 405},
        {"page by POST", invoke_with([&](Request& r) { r.path = path("index.html"); }), 405},
        {"events by POST", invoke_with([&](Request& r) { r.path = path("events"); }), 405},
        {"unknown", {.path = path("secret.txt")}, 404},
        // The server's parser decodes escapes and removes dot segments first: what climbs out
        // of the token is no longer under it.
        {"escaped dots", {.path = path("%2e%2e/%2e%2e/etc/passwd")}, 403},
        {"dots", {.path = path("../../etc/passwd")}, 403},
        {"escaped slash", {.path = path("a%2findex.html")}, 404},
        {"query", {.path = path("index.html?x=1")}, 404},
        {"deeper", {.path = path("a/index.html")}, 404},
        {"unknown control", {.path = path("test/exec")}, 404},
        {"token alone", {.path = "/" + server_->token()}, 403},
    };
    for (const Case& c : cases) {
        const auto response = fetch(port(), c.request);
        ASSERT_TRUE(response) << c.what;
        EXPECT_EQ(response->status, c.status) << c.what;
        // The page policy belongs to served assets; a refusal must not carry it.
        EXPECT_EQ(response->headers.count("content-security-policy"), 0u) << c.what;
        EXPECT_EQ(commands_.load(), 0) << c.what << " ran a command";
    }
    // A body past the bound is refused from its headers: the server does not wait for it.
    Connection big(port());
    // Announces 17 << 20 = 17825792 bytes but sends a single `{`. If the server waited for the
    // body, no answer would come and the read below would fail.
    ASSERT_TRUE(big.send("POST " + path("invoke") + " HTTP/1.1\r\nHost: " + own +
                         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(17u << 20) +
                         "\r\n\r\n{"));
    ASSERT_TRUE(big.read_until([](const std::string& got) { return got.find("\r\n\r\n") != std::string::npos; }));
    const auto refused = testing::parse_response(big.received());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);

    EXPECT_EQ(commands_.load(), 0) << "a refused request ran a command";
    // The same kind of call goes through in its proper form, so the refusals above do not come
    // from a server that refuses everything.
    EXPECT_EQ(invoke("echo", {{"on", true}}), json::parse(R"({"id":1,"ok":true,"value":{"on":true}})"));
}

TEST_F(LoopbackHost, ServesOnlyItsAssetTableWithThePagesPolicy) {
    start();
    struct Case {
        const char* name;
        const char* type;
    };
    // The types repeat those in test_asset on purpose: the header has to be the table's own
    // string, charset included.
    for (const Case& c : {Case{"index.html", "text/html; charset=utf-8"}, Case{"main.js", "text/javascript; charset=utf-8"},
                          Case{"style.css", "text/css; charset=utf-8"}, Case{"icon.png", "image/png"}}) {
        auto response = get(c.name);
        ASSERT_TRUE(response) << c.name;
        EXPECT_EQ(response->status, 200) << c.name;
        // operator[] on the headers may insert an empty entry, which is why `response` is not
        // const. A missing header then shows up as an empty string in the comparison.
        EXPECT_EQ(response->headers["content-type"], c.type) << c.name;
        EXPECT_EQ(response->headers["content-security-policy"], csp) << c.name;
        EXPECT_EQ(response->headers["x-content-type-options"], "nosniff") << c.name;
        EXPECT_EQ(response->body, test_asset(c.name)->bytes) << c.name;
    }
}

// Replies are compared as parsed JSON, so key order and spacing do not matter. The ids 7, 8 and 9
// differ so that a reply carrying the wrong one would be seen.
TEST_F(LoopbackHost, TheBridgeAnswersEveryMessageOnceWithTheDefinedResults) {
    start();
    ASSERT_TRUE(load_page());
    EXPECT_EQ(invoke("echo", {{"x", "日志"}}, 7), json::parse(R"({"id":7,"ok":true,"value":{"x":"日志"}})"));
    EXPECT_EQ(invoke("nope", json::object(), 8), json::parse(R"({"id":8,"ok":false,"error":"Command nope not found"})"));
    EXPECT_EQ(invoke("host:version", json::object(), 9), json::parse(R"({"id":9,"ok":true,"value":"1.3.6"})"));

    const std::string refused = std::string(refused_text);
    // The brackets are balanced, 10000 each way, so the text is well-formed JSON and its depth is
    // the only reason to refuse it.
    std::string deep(10000, '[');
    deep += std::string(10000, ']');
    struct Case {
        const char* what;
        std::string body;
        int status;
        json reply;  // for 200
    };
    // The id decides the form of the refusal. Without a readable one there is no call to answer
    // and the status is 400; with one, a bad `cmd` or `args` gets a 200 whose reply says ok:
    // false. The large body is 16777216 - 64 letters plus 37 bytes of JSON around them, 27 bytes
    // under 16 MiB.
    const std::vector<Case> cases{
        {"not JSON", "{\"id\":1,", 400, nullptr},
        {"not an object", "[1,2]", 400, nullptr},
        {"no id", R"({"cmd":"echo","args":{}})", 400, nullptr},
        {"cmd not text", R"({"id":3,"cmd":5,"args":{}})", 200, {{"id", 3}, {"ok", false}, {"error", refused}}},
        {"args an array", R"({"id":4,"cmd":"echo","args":[]})", 200, {{"id", 4}, {"ok", false}, {"error", refused}}},
        // Too deep to be read at all, so too deep to know its id: dropped like one without.
        {"10000 deep", R"({"id":5,"cmd":"echo","args":{"a":)" + deep + "}}", 400, nullptr},
        // (17 MiB is refused from its headers, before the body: see the refusals above.)
        {"16 MiB less a little", R"({"id":6,"cmd":"nope","args":{"a":")" + std::string((16u << 20) - 64, 'x') + "\"}}",
         200, {{"id", 6}, {"ok", false}, {"error", "Command nope not found"}}},
    };
    for (const Case& c : cases) {
        const auto response = post("invoke", c.body);
        ASSERT_TRUE(response) << c.what;
        EXPECT_EQ(response->status, c.status) << c.what;
        if (c.status == 200) {
            EXPECT_EQ(json::parse(response->body), c.reply) << c.what;
        }
    }
    // The three are echo with id 7, nope with id 8 and the nope in the large body. host:version
    // and the malformed messages do not count.
    EXPECT_EQ(commands_.load(), 3) << "only echo and the two nopes reach the handler";
    EXPECT_EQ(invoke("echo", {{"still", 1}}, 10), json::parse(R"({"id":10,"ok":true,"value":{"still":1}})"));
}

TEST_F(LoopbackHost, EventsReachTheListeningPageUntilItsWindowIsDestroyed) {
    start();
    ASSERT_TRUE(load_page());
    EventStream stream(port(), path("events"));
    ASSERT_TRUE(stream.wait_for(": open"));
    EXPECT_EQ(invoke("host:listen", {{"event", "wall://event"}}), json::parse(R"({"id":1,"ok":true,"value":null})"));
    core_->emit("wall://other", "1");
    // The payload has a line break in it, and in an event stream a line break ends the data field.
    // It has to arrive as a space, which JSON reads the same way.
    core_->emit("wall://event", "{\"event\":\"loaded\",\n\"n\":1}");
    ASSERT_TRUE(stream.wait_for(R"(data: {"name":"wall://event","payload":{"event":"loaded", "n":1}})"));
    // The other event was emitted first, so once the later one has arrived, its absence is final
    // and not a matter of timing.
    EXPECT_EQ(stream.connection.received().find("wall://other"), std::string::npos);

    // The window's close with no handler destroys it: the stream ends, the page is refused.
    ASSERT_EQ(post("test/close", "{}")->status, 200);
    ASSERT_TRUE(stream.connection.read_to_end());
    EXPECT_EQ(invoke("echo")["http"], 404);
    EXPECT_EQ(get("index.html")->status, 404);
    EXPECT_EQ(get("test/window")->body, "null");

    // Created anew, the window takes a fresh page again.
    std::promise<bool> made;
    // Window creation is posted to run on the loop. `made` is captured by reference, and the get()
    // below keeps this frame waiting until the value is set.
    core_->post([&] { made.set_value(core_->create_window(lumo_config().main_window).has_value()); });
    ASSERT_TRUE(made.get_future().get());
    ASSERT_TRUE(load_page());
    const json window = json::parse(get("test/window")->body);
    EXPECT_EQ(window["title"], "Lumo");
    EXPECT_EQ(window["width"], 1180);
    EXPECT_EQ(window["height"], 760);
    EXPECT_EQ(window["visible"], false);
    EXPECT_EQ(invoke("host:set_theme", {{"mode", "dark"}})["ok"], true);
    EXPECT_EQ(json::parse(get("test/window")->body)["theme"], "dark");
    EXPECT_EQ(invoke("echo", {{"back", true}})["value"], json({{"back", true}}));
}

TEST_F(LoopbackHost, AReplyMeantForAReloadedPageIsDropped) {
    start();
    ASSERT_TRUE(load_page());
    // The call does not return until its reply is settled, so it needs a thread of its own while
    // this one reloads the page.
    auto asked = std::async(std::launch::async, [&] { return invoke("later"); });
    ASSERT_TRUE(later_calls_reach(1));
    // The second load replaces the page that asked. Resolving the parked reply after it must not
    // deliver "stale"; the waiting request ends with 410 instead.
    ASSERT_TRUE(load_page());
    {
        const std::lock_guard lock(mutex_);
        later_.front().resolve("\"stale\"");
    }
    EXPECT_EQ(asked.get()["http"], 410);
    EXPECT_EQ(invoke("echo", {{"fresh", 1}})["value"], json({{"fresh", 1}}));
}

TEST_F(LoopbackHost, AHeaderBlockPastTheBoundIsRefusedBeforeAnythingRuns) {
    start();
    ASSERT_TRUE(load_page());
    const std::string own = "127.0.0.1:" + std::to_string(port());
    const std::string call = R"({"id":1,"cmd":"echo","args":{}})";
    // Writes the request by hand to control the size of its header block. `Connection: close` lets
    // read_to_end() finish for the accepted request too.
    auto with_fields = [&](std::size_t count, std::size_t value_size) {
        std::string text = "POST " + path("invoke") + " HTTP/1.1\r\nHost: " + own + "\r\n";
        for (std::size_t i = 0; i < count; ++i) text += "X-Filler-" + std::to_string(i) + ": " + std::string(value_size, 'v') + "\r\n";
        return text + "Content-Type: application/json\r\nContent-Length: " + std::to_string(call.size()) +
               "\r\nConnection: close\r\n\r\n" + call;
    };
    struct Case {
        const char* what;
        std::string request;
        int status;  // 0: closed with no answer
        bool runs;
    };
    // The 512 bytes left free in the first case make room for the request line and the ordinary
    // fields. In the third, a field such as `X-Filler-100: vvvvvvvv` with its line end takes 24
    // bytes, so no field is large by itself and it is the total that counts.
    const std::vector<Case> cases{
        {"a field just under the bound", with_fields(1, loopback_max_header - 512), 200, true},
        {"one field past the bound", with_fields(1, loopback_max_header + 1024), 431, false},
        {"many small fields past the bound", with_fields(loopback_max_header / 24, 8), 431, false},
        // libsoup gives up on a header block past 64 KiB by itself: no answer, only the close.
        {"past the parser's own cap", with_fields(1, 1u << 20), 0, false},
    };
    int ran = 0;
    for (const Case& c : cases) {
        Connection connection(port());
        ASSERT_TRUE(connection.connected()) << c.what;
        connection.send(c.request);  // may fail part-way when the server drops the connection
        ASSERT_TRUE(connection.read_to_end()) << c.what << ": the connection stayed open";
        const auto response = testing::parse_response(connection.received());
        // A connection closed without an answer has nothing to parse and is compared as 0.
        EXPECT_EQ(response ? response->status : 0, c.status) << c.what;
        if (c.runs) ++ran;
        // `ran` is the running total: it becomes 1 with the first case and must stay there through
        // the refused ones.
        EXPECT_EQ(commands_.load(), ran) << c.what;
    }
    EXPECT_EQ(invoke("echo", {{"after", true}})["value"], json({{"after", true}}));
}

TEST_F(LoopbackHost, AClientThatKeepsItWaitingForARequestIsClosedAfterTheIdleTimeOut) {
#if defined(LUMO_SANITIZED)
    // Sanitized builds run slower, so they get a longer time-out to keep ordinary requests well
    // inside it.
    constexpr std::chrono::milliseconds idle{5000};
#else
    constexpr std::chrono::milliseconds idle{2000};
#endif
    start(0, idle);
    ASSERT_TRUE(load_page());
    const std::string own = "127.0.0.1:" + std::to_string(port());
    // What a wait may not cut: an open event stream, and a call whose answer takes longer than
    // the time-out.
    EventStream stream(port(), path("events"));
    ASSERT_TRUE(stream.wait_for(": open"));
    ASSERT_EQ(invoke("host:listen", {{"event", "wall://event"}})["ok"], true);
    auto slow = std::async(std::launch::async, [&] { return invoke("later"); });
    ASSERT_TRUE(later_calls_reach(1));

    struct Case {
        const char* what;
        std::string first;  // sent at once; then nothing, or the trickle
        bool trickle = false;
    };
    const std::vector<Case> cases{
        {"silent", ""},
        {"part of a request line", "GET " + path("index.html")},
        {"part of the header block", "GET " + path("index.html") + " HTTP/1.1\r\nHost: " + own + "\r\nX-Slow: "},
        {"part of a body", "POST " + path("invoke") + " HTTP/1.1\r\nHost: " + own +
                               "\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"id\":1,"},
        // A byte now and then does not make a wait last: the request has to be in by the end.
        {"a header trickled a byte at a time", "GET " + path("index.html") + " HTTP/1.1\r\nX-Slow: ", true},
        // A kept-alive connection waits for its next request as for its first.
        {"kept alive after an answer", "GET " + path("style.css") + " HTTP/1.1\r\nHost: " + own + "\r\n\r\n"},
    };
    // All connections are opened before the first is waited for, so their time-outs run side by
    // side and not one after another. The order matches `cases`, and the checks below rely on it:
    // the silent one is first and the kept-alive one last.
    std::vector<std::unique_ptr<Connection>> waiting;
    for (const Case& c : cases) {
        waiting.push_back(std::make_unique<Connection>(port()));
        ASSERT_TRUE(waiting.back()->connected()) << c.what;
        if (!c.first.empty()) {
            ASSERT_TRUE(waiting.back()->send(c.first)) << c.what;
        }
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Connection& connection = *waiting[i];
        if (cases[i].trickle) {
            // A quarter of the time-out between bytes, until the server lets go.
            const auto deadline = std::chrono::steady_clock::now() + testing::client_patience;
            while (!connection.closed() && std::chrono::steady_clock::now() < deadline) {
                const auto step = std::chrono::steady_clock::now() + idle / 4;
                // The condition looks at the clock and not at the text, which makes this a pause
                // of idle / 4, 500 ms for a 2000 ms time-out, that still takes in what the server
                // sends.
                ASSERT_TRUE(connection.read_until([&](const std::string&) { return std::chrono::steady_clock::now() >= step; }));
                if (!connection.closed()) connection.send("v");
            }
        }
        ASSERT_TRUE(connection.read_to_end()) << cases[i].what << ": still open";
    }
    EXPECT_EQ(waiting[0]->received(), "") << "closed with no answer";
    EXPECT_THAT(waiting.back()->received(), ::testing::StartsWith("HTTP/1.1 200")) << "answered before it went idle";
    // The request with part of a body is an `invoke` too, so a count of 1 also shows that it was
    // not run half-read.
    EXPECT_EQ(commands_.load(), 1) << "only the slow call reached the handler";

    // Every wait above lasted a time-out and more; the stream and the slow call are still there.
    core_->emit("wall://event", R"({"event":"after"})");
    EXPECT_TRUE(stream.wait_for(R"("payload":{"event":"after"})"));
    EXPECT_FALSE(stream.connection.closed());
    {
        const std::lock_guard lock(mutex_);
        ASSERT_EQ(later_.size(), 1u);
        later_.front().resolve(R"("late")");
    }
    EXPECT_EQ(slow.get(), json::parse(R"({"id":1,"ok":true,"value":"late"})"));
    EXPECT_EQ(invoke("echo", {{"fresh", 1}})["value"], json({{"fresh", 1}}));
}

TEST_F(LoopbackHost, AStreamThatIsNotReadIsCutAtItsBacklog) {
    // Sets the backlog to 256 KiB = 262144 bytes, small beside what is emitted below.
    start(256u << 10);
    ASSERT_TRUE(load_page());
    // The small receive buffer limits how much the client's side takes in unread, so the unsent
    // events pile up in the server.
    EventStream lazy(port(), path("events"), 4096);
    ASSERT_TRUE(lazy.wait_for(": open"));
    ASSERT_EQ(invoke("host:listen", {{"event", "wall://event"}})["ok"], true);
    // dump() adds the quotes that make this a valid JSON payload: 16384 letters become 16386
    // bytes.
    const std::string payload = json(std::string(16u << 10, 'x')).dump();
    constexpr int sent = 4000;  // 64 MiB in all, far past what the socket buffers hold
    for (int i = 0; i < sent; ++i) core_->emit("wall://event", payload);
    // Round trips on the loop keep the server answering while it cuts the reader.
    EXPECT_EQ(invoke("echo", {{"alive", 1}})["value"], json({{"alive", 1}}));
    ASSERT_TRUE(lazy.connection.read_to_end()) << "the stream was never cut";
    // Half of the 4000 payloads is 32772000 bytes. Receiving less shows that the stream was cut on
    // the way and did not end after delivering everything.
    EXPECT_LT(lazy.connection.received().size(), static_cast<std::size_t>(sent) * payload.size() / 2);
    EXPECT_EQ(invoke("echo", {{"alive", 2}})["value"], json({{"alive", 2}}));
}

TEST_F(LoopbackHost, ManyConnectionsAndBrokenRequestsLeaveItServing) {
    start();
    ASSERT_TRUE(load_page());
    std::vector<std::unique_ptr<Connection>> crowd;
    for (int i = 0; i < 200; ++i) {
        crowd.push_back(std::make_unique<Connection>(port()));
        ASSERT_TRUE(crowd.back()->connected()) << i;
        // Gives 50 connections of each kind. They stay open in `crowd`, so the next call is
        // answered while they are all still held by the client.
        switch (i % 4) {
        case 0: crowd.back()->send("GARBAGE\r\n\r\n"); break;
        case 1: crowd.back()->send("GET / HTTP/1.1\r\nHost: "); break;  // never finished
        case 2: crowd.back()->send("POST " + path("invoke") + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                                   "\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{"); break;
        default: break;  // silent
        }
    }
    EXPECT_EQ(invoke("echo", {{"n", 200}})["value"], json({{"n", 200}}));
    // Drops the 200 connections at once, many in the middle of a request; the server has to take
    // that and still answer the call after it.
    crowd.clear();
    EXPECT_EQ(invoke("echo", {{"n", 0}})["value"], json({{"n", 0}}));
}

TEST_F(LoopbackHost, ListensOnlyOn127001WithATokenOfItsOwn) {
    start();
    EXPECT_FALSE(Connection(port(), "127.0.0.2").connected());
    EXPECT_THAT(server_->token(), ::testing::MatchesRegex("[0-9a-f]{32}"));
    // Runs beside the first server, without a core or a control handler. Both are alive at once,
    // so the ports must differ as well as the tokens.
    auto other = LoopbackServer::start({test_asset, std::string(csp), {}, 0});
    ASSERT_TRUE(other.has_value());
    EXPECT_NE((*other)->token(), server_->token());
    EXPECT_NE((*other)->port(), server_->port());
    EXPECT_EQ(server_->page_url(),
              "http://127.0.0.1:" + std::to_string(port()) + "/" + server_->token() + "/index.html");
}

TEST_F(LoopbackHost, TestControlsScriptTheDialogsAndReachTheTrayHandlers) {
    start();
    ASSERT_TRUE(load_page());
    // The answer is queued before the dialog is asked for and is used up by one call, which is why
    // the second open_file gets null.
    ASSERT_EQ(post("test/dialog", R"({"kind":"open","answer":"/opt/ffmpeg/bin/ffmpeg"})")->status, 200);
    const json filters = json::parse(R"([{"name":"可执行文件","extensions":["exe"]}])");
    EXPECT_EQ(invoke("host:open_file", {{"title", "选择 ffmpeg.exe"}, {"filters", filters}})["value"],
              "/opt/ffmpeg/bin/ffmpeg");
    EXPECT_EQ(invoke("host:open_file", {{"title", "again"}})["value"], nullptr) << "nothing scripted is a cancel";
    // In turn: no answer, an unknown kind, not an object, and not JSON.
    for (const char* bad : {R"({"kind":"open"})", R"({"kind":"print","answer":null})", R"([1])", "{"})
        EXPECT_EQ(post("test/dialog", bad)->status, 400) << bad;
    const json asked = json::parse(get("test/dialogs")->body);
    // The cancelled dialog is recorded like the answered one. The record also has a proposedName,
    // empty because the call gave none.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], json({{"kind", "open"}, {"title", "选择 ffmpeg.exe"}, {"filters", filters}, {"proposedName", ""}}));

    ASSERT_EQ(post("test/tray", R"({"id":"toggle"})")->status, 200);
    ASSERT_EQ(post("test/tray-click", "{}")->status, 200);
    // The handlers' answer is the control's reply.
    EXPECT_EQ(get("test/hold")->body, "null");
    EXPECT_EQ(post("test/release", R"({"cmd":"seek"})")->body, R"({"released":0})");
    // Only these four reach the handler, in the order sent; the dialog controls are answered
    // without it. A GET has no body and is handed over as `null`.
    EXPECT_THAT(controls(), ::testing::ElementsAre(R"(tray {"id":"toggle"})", "tray-click {}", "hold null",
                                                   R"(release {"cmd":"seek"})"));
}

} // namespace
} // namespace lumo::host
