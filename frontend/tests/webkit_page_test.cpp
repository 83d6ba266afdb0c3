// The real page in the real desktop back-end, under a private X server: the page is driven by
// script from here and the window is written out as a PNG snapshot to look at.

#include "frontend/embedded_page.hpp"
#include "frontend/tests/webkit_app.hpp"
#include "frontend/tests/webkit_script.hpp"
#include "platform/host/core.hpp"
#include "platform/host/webkit_backend.hpp"
#include "src/commands/runtime.hpp"
#include "src/ctl/renderer_process.hpp"
#include "src/shell/app_host.hpp"
#include "src/shell/setup.hpp"
#include "tools/testing/child_process.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/log_capture.hpp"
#include "tools/testing/scoped_env.hpp"
#include "tools/testing/xvfb.hpp"

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// fontconfig's font cache and JavaScriptCore's one-off tables of the page's process live as long as
// the program and are the system's to free; only sanitizer builds read this.
extern "C" const char* __lsan_default_suppressions() {
    // Each line is a pattern matched against the stack of a leaked allocation. The sanitizer
    // runtime finds this function by its C name, so it has to stay outside the namespaces.
    return "leak:libfontconfig\nleak:libjavascriptcoregtk\nleak:libwebkit2gtk\n";
}

namespace lumo::frontend {
namespace {

using namespace std::chrono_literals;

using webkit_script::run_js;
using webkit_script::spin_until;
using webkit_script::wait_ms;

// The pictures are for people to look at; callers check just that the file could be written.
bool write_snapshot(WebKitWebView* view, const std::filesystem::path& png) {
    return webkit_script::snapshot(view).write_png(png);
}

// Filled by the load-finished handler while the loop runs, and read by the waiting code and the
// scenarios. It lives in with_page's frame, so a scenario must not keep a reference beyond its own
// run.
struct PageRun {
    int loads = 0;
    std::uint64_t first_generation = 0;
};

// Answers a command for one test; true when it did.
using ExtraCommands = std::function<bool(host::Core&, const host::Invocation&, host::InvokeReply&)>;

// Builds the host over the real page, shows the main window, waits for the page, runs `scenario`
// inside the loop, and ends with its exit code.
int with_page(const std::filesystem::path& data_dir, const std::function<void(host::Core&, host::WebKitBackend&, WebKitWebView*, PageRun&)>& scenario,
              const std::function<void(host::Core&)>& prepare = {}, const ExtraCommands& extra = {}) {
    // A failed unpack is noted with EXPECT and left by hand, because gtest's ASSERT macros need a
    // function that returns void and this one returns the exit code.
    auto assets = host::unpack_assets(embedded_page());
    EXPECT_TRUE(assets.has_value());
    if (!assets) return -1;
    // The folder is the caller's choice: two runs given the same one share the page's stored data,
    // which the local storage test builds on.
    host::WebKitBackend backend(std::move(*assets), host::WebKitOptions{data_dir, false});
    host::Core core(host::lumo_config(), backend);
    PageRun run;
    // The old count is compared, so the first load sees 0 and stores its generation, while later
    // loads just raise the count.
    backend.set_load_finished([&](const host::PageRef& page) {
        if (run.loads++ == 0) run.first_generation = page.generation;
    });
    // The test's own commands are tried first and can replace the built-in ones. An invocation
    // gets one answer: `extra` must return true exactly when it has used the reply, or the code
    // below would answer it again.
    core.set_command_handler([&extra](host::Core& c, host::Invocation inv, host::InvokeReply reply) {
        if (extra && extra(c, inv, reply)) return;
        // The arguments are pasted in unparsed, which gives valid JSON because they are JSON
        // already: {"a":[1]} comes back as {"pong":{"a":[1]}}.
        if (inv.name == "ping") return reply.resolve(R"({"pong":)" + inv.args_json + "}");
        if (inv.name == "emit_track") {
            // The event goes out before the reply, so a listener has to be in place before the
            // command is invoked. The title mixes CJK text, quotes and a closing script tag,
            // characters that would break an event pasted unescaped into a script.
            c.emit("wall://track", R"({"setId":5,"title":"东方 \"x\" </script>"})");
            return reply.resolve("null");
        }
        // The tests compare this wording in full, both in a caught rejection and inside a toast.
        reply.reject("Command " + inv.name + " not found");
    });
    // Runs before the loop starts, so handlers set here are in place before the window exists.
    if (prepare) prepare(core);
    const auto code = core.run([&](host::Core& c) -> Result<void> {
        c.show_window("main");
        // The scenario is posted rather than called, so that the start-up function returns first
        // and the loop is running by the time the page is waited for.
        c.post([&] {
            auto* view = static_cast<WebKitWebView*>(backend.web_view("main"));
            // Window creation does not mean a usable page: a script run before the first load
            // could miss the bridge and the page's own functions.
            if (!spin_until([&] { return run.loads > 0; })) {
                ADD_FAILURE() << "the page did not finish loading";
            } else {
                scenario(c, backend, view, run);
            }
            // Reached after a failed wait too, and after a scenario that an ASSERT cut short,
            // since ASSERT returns from the scenario's own lambda. Without it the loop would go on
            // with nothing left to end it.
            c.request_exit(0);
        });
        return {};
    });
    EXPECT_TRUE(code.has_value());
    // A run that failed to start gives -1, which cannot be mistaken for the 0 requested above.
    return code.value_or(-1);
}

// The control process's own start-up, commands, controller and library loaders over the real page,
// with `settings` as its settings file; the renderer's lines are recorded, not sent. `scenario`
// runs inside the loop once the page has loaded.
void with_app(const nlohmann::json& settings, const std::function<void(host::Core&, WebKitWebView*)>& scenario) {
    // The fixture points XDG_CONFIG_HOME into its temporary home, so the file lands there. Outside
    // that fixture the variable could be unset, and a path cannot be built from the null pointer
    // getenv then returns.
    const auto config = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "com.velthar.lumo";
    std::filesystem::create_directories(config);
    // The temporary stream closes with this statement, so the settings are on disk before the
    // application's start-up reads them.
    std::ofstream(config / "settings.json") << settings.dump(2);
    run_webkit_app([&](host::Core& core, WebKitWebView* view, const int&) { scenario(core, view); });
}

// An osu!stable folder from make-stable-library: `sets` generated sets, each text field taken in
// turn from `texts` when there are any.
std::filesystem::path make_stable_library(const std::filesystem::path& root, int sets, const std::vector<std::string>& texts = {}) {
    // The library goes into a folder "osu" below `root`. It lives as long as the caller's
    // temporary folder, which therefore has to outlast the application that reads it.
    std::vector<std::string> args{(root / "osu").string(), "--sets", std::to_string(sets)};
    if (!texts.empty()) {
        // The stream is local to this block and closes before the generator starts. One line is
        // one text, so a text must not contain a line break.
        std::ofstream lines(root / "texts.txt", std::ios::binary);
        for (const auto& t : texts) lines << t << "\n";
        args.insert(args.end(), {"--strings", (root / "texts.txt").string()});
    }
    testing::ChildProcess maker(std::filesystem::path(LUMO_BINARY_DIR) / "bin" / "make-stable-library", args,
                                testing::environment_with({}));
    // The output is drained before the exit is waited for, since a child that fills a pipe nobody
    // reads would block and not exit.
    maker.read_to_end(std::chrono::milliseconds(wait_ms));
    EXPECT_EQ(maker.wait_exit(std::chrono::milliseconds(wait_ms)), 0) << "make-stable-library";
    return root / "osu";
}

// The settings file's four required fields, and the test's own.
nlohmann::json settings_with(nlohmann::json fields) {
    nlohmann::json s{{"fail", false}, {"speed", 1.0}, {"autostart", false}, {"gameplay_hidden", false}};
    // A field given by the test replaces the default of the same name and leaves the rest:
    // {"speed": 1.25} changes the speed and keeps autostart false.
    s.update(fields);
    return s;
}

// In-page polling: `until(ok)` awaits `ok()` holding, false when the test's patience runs out.
const std::string js_until = "const until = async (ok) => { const end = performance.now() + " + std::to_string(wait_ms - 10000) +
                             R"(;
      while (!(await ok())) { if (performance.now() > end) return false; await new Promise((r) => setTimeout(r, 20)); }
      return true; };
)";

// Gives a test a private X server and a temporary home. The order of the members matters: `home`
// exists before the variables built from its path, and as members are destroyed in reverse, the
// environment is put back before the folder goes. The variables are already set when SetUp starts
// GTK.
struct PageWebKit : ::testing::Test {
    void SetUp() override {
        LUMO_REQUIRE_PROGRAM("Xvfb");
        server_ = std::make_unique<testing::Xvfb>("1280x800x24");
        ASSERT_TRUE(server_->ok());
        // GTK opens its display while it initialises, so the private server has to be this
        // process's display before gtk_init_check runs.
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
    // Keeps GTK from connecting to the accessibility bus, which a bare X server session need not
    // have.
    testing::ScopedEnv no_a11y{"NO_AT_BRIDGE", "1"};
};

// One page serves the whole test, and the steps build on each other: the port opened for the
// policy check is used again for the refused navigation, and the load count at the end covers all
// that went before.
TEST_F(PageWebKit, TheBridgeAnswersCommandsAndEventsReachListeners) {
    // Capturing starts before the host does, so the refusal that is looked for further down is in
    // the log.
    testing::LogCapture log;
    const auto data_dir = *host::webview_data_dir("com.velthar.lumo");
    const int code = with_page(data_dir, [&](host::Core&, host::WebKitBackend&, WebKitWebView* view, PageRun& run) {
        // The load can finish before the page has filled in its version, hence up to 600 tries of
        // 50 ms, about 30 seconds. with_page's handler has no version command, so this text
        // reaches the page without it.
        EXPECT_EQ(run_js(view, R"(
            for (let i = 0; i < 600; i++) {
              const t = document.getElementById("app-ver").textContent;
              if (t) return t;
              await new Promise((r) => setTimeout(r, 50));
            }
            return "no version";)"),
                  "v1.3.6");
        // Sends a nested value with a non-ASCII string out and back, so both directions of the
        // bridge have to keep it whole.
        EXPECT_EQ(run_js(view, R"(return JSON.stringify(await lumoHost.invoke("ping", {a: [1, "二"]}));)"),
                  R"({"pong":{"a":[1,"二"]}})");
        // The caught value joins to the bare message. An Error object would read "rejected: Error:
        // ...", so this also fixes that the page gets the rejection as a plain string.
        EXPECT_EQ(run_js(view, R"(try { await lumoHost.invoke("nope", {}); return "resolved"; }
                                 catch (e) { return "rejected: " + e; })"),
                  "rejected: Command nope not found");
        // The command is invoked once listen has resolved; invoked earlier, the event could go by
        // before anyone listened, and the promise would not settle.
        EXPECT_EQ(run_js(view, R"(
            const got = new Promise((resolve) => {
              lumoHost.listen("wall://track", resolve).then(() => lumoHost.invoke("emit_track", {}));
            });
            return JSON.stringify(await got);)"),
                  R"({"setId":5,"title":"东方 \"x\" </script>"})");
        // Bad messages straight into the handler: answered with the one text, nothing runs.
        EXPECT_EQ(run_js(view, R"(
            const h = window.webkit.messageHandlers.lumo;
            const out = [];
            for (const m of ['{"id":1,"cmd":5,"args":{}}', '{"id":2,"cmd":"ping","args":[]}'])
              out.push(JSON.parse(await h.postMessage(m)).error);
            return out.join("|");)"),
                  "invalid host message|invalid host message");

        // The page's own files only; anything else is 404, and each answer carries the policy.
        EXPECT_EQ(run_js(view, R"(
            const out = [];
            for (const u of ["lumo://app/main.js", "lumo://app/nope.txt", "lumo://app/index.html?x=1",
                             "lumo://app/index%2ehtml"]) {
              try { const r = await fetch(u); out.push(r.status); } catch (e) { out.push("failed"); }
            }
            const r = await fetch("lumo://app/style.css");
            out.push(r.headers.get("content-security-policy").startsWith("default-src 'none'; script-src 'self' 'sha256-"));
            return out.join(",");)"),
                  "200,404,404,404,true");

        // The policy keeps the page from reaching any other origin.
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // A zeroed address leaves the port at 0, which asks the kernel for a free one; getsockname
        // below reads back which it was. A real listener matters here, because a fetch of a closed
        // port would fail with or without a policy.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(listener, 4), 0);
        socklen_t len = sizeof addr;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        const std::string port = std::to_string(ntohs(addr.sin_port));
        // Two things have to come together: the fetch fails, and the page hears of a violation
        // naming connect-src. The violation event may arrive after the fetch has failed, so it is
        // waited for up to 100 times 20 ms.
        EXPECT_EQ(run_js(view, R"(
            let violated = "";
            document.addEventListener("securitypolicyviolation", (e) => { violated = e.effectiveDirective; });
            let outcome;
            try { await fetch("http://127.0.0.1:)" + port + R"(/"); outcome = "fetched"; } catch (e) { outcome = "blocked"; }
            for (let i = 0; i < 100 && !violated; i++) await new Promise((r) => setTimeout(r, 20));
            return outcome + " " + violated;)"),
                  "blocked connect-src");
        // The socket is non-blocking, so accept returns -1 at once when no connection is queued.
        // That shows from the server's side that the request did not leave the page.
        EXPECT_LT(::accept(listener, nullptr, nullptr), 0);
        ::close(listener);

        // Leaving the page's addresses and opening windows are refused; the page stays.
        EXPECT_EQ(run_js(view, R"(return String(window.open("lumo://app/index.html")))"), "null");
        // The script returns before the navigation is decided, so the answer says just that it was
        // asked for; the log line below tells the outcome.
        EXPECT_EQ(run_js(view, R"(location.href = "http://127.0.0.1:)" + port + R"(/"; return "asked";)"), "asked");
        EXPECT_TRUE(spin_until([&] { return log.count("page navigation to http://127.0.0.1:" + port + "/ refused") > 0; }));
        // A working ping and the unchanged address show that the page kept both its document and
        // its bridge. The empty arguments come back as {"pong":{}}.
        EXPECT_EQ(run_js(view, R"(return JSON.stringify(await lumoHost.invoke("ping", {})) + " " + location.href;)"),
                  R"({"pong":{}} lumo://app/index.html)");
        // Still the first load: neither the refused window nor the refused navigation loaded the
        // page again.
        EXPECT_EQ(run.loads, 1);

        const auto png = std::filesystem::path(LUMO_BINARY_DIR) / "snapshots" / "page_header.png";
        EXPECT_TRUE(write_snapshot(view, png)) << png;
    });
    EXPECT_EQ(code, 0);
}

// Puts a zero byte after each character, so "a" becomes the bytes 61 00. That is UTF-16LE for
// ASCII input alone; other characters would need real conversion.
std::string utf16le(std::string_view ascii) {
    std::string out;
    // The two characters are appended as a list, because a string literal would end at its zero
    // byte.
    for (const char c : ascii) out += {c, '\0'};
    return out;
}

// Whether any file below `dir` holds `bytes`.
bool folder_holds(const std::filesystem::path& dir, const std::string& bytes) {
    // The web process may add or remove files during the walk. With the error code overloads this
    // ends the walk instead of throwing; the answer is then "not found", and the waiting caller
    // simply asks again.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        if (text.find(bytes) != std::string::npos) return true;
    }
    return false;
}

// Two complete hosts run one after the other over the same data folder, so the value can reach the
// second one only through the disk.
TEST_F(PageWebKit, LocalStorageSurvivesANewContextAndTheHeadScriptAppliesIt) {
    const auto data_dir = *host::webview_data_dir("com.velthar.lumo");
    with_page(data_dir, [&](host::Core&, host::WebKitBackend&, WebKitWebView* view, PageRun&) {
        // The mode is still "dark" after the light theme has been stored, since the head script
        // ran when the page loaded. The new value is for the next load.
        EXPECT_EQ(run_js(view, R"(
            localStorage.setItem("lumo-theme", JSON.stringify({mode: "light", accent: "pink"}));
            return document.documentElement.getAttribute("data-mode") || "none";)"),
                  "dark");
        // WebKit writes local storage to disk a while after the script's write; the page goes only
        // once it is there (the stored value is UTF-16), or a busy machine reads the old one back.
        EXPECT_TRUE(spin_until([&] { return folder_holds(data_dir, utf16le("\"accent\":\"pink\"")); })) << "local storage never written";
    });
    EXPECT_TRUE(std::filesystem::exists(data_dir));
    with_page(data_dir, [](host::Core&, host::WebKitBackend&, WebKitWebView* view, PageRun&) {
        // Here the head script found the stored value and set both attributes from it. The text is
        // compared exactly, so the key order of the stored object counts as well.
        EXPECT_EQ(run_js(view, R"(
            const root = document.documentElement;
            return localStorage.getItem("lumo-theme") + " " + root.getAttribute("data-mode") + " " +
                   root.getAttribute("data-accent");)"),
                  R"({"mode":"light","accent":"pink"} light pink)");
        const auto png = std::filesystem::path(LUMO_BINARY_DIR) / "snapshots" / "page_header_light.png";
        EXPECT_TRUE(write_snapshot(view, png)) << png;
    });
}

// The settings tab, the close dialog raised by the window manager's close, and the confirmation
// before the desktop shell's restart, answered through the script-dialog signal (a handler
// connected here comes before the program's own dialog, which is the signal's default).
TEST_F(PageWebKit, SettingsCloseDialogAndTheShellRestartConfirmation) {
    const auto data_dir = *host::webview_data_dir("com.velthar.lumo");
    // Filled through a raw pointer by the signal handler while the loop runs and checked after
    // with_page has returned, so it is declared outside both.
    std::vector<std::string> asked;
    const auto prepare = [](host::Core& core) {
        // As the application does with no close action chosen: the window stays and the page asks.
        core.set_close_handler([](host::Core& c, host::CloseRequest& request) {
            // Keeps the window open. Without it the close would go ahead, and the rest of the test
            // would have no page to ask.
            request.prevent();
            c.emit("wall://close-ask", "null");
        });
    };
    with_page(data_dir, [&](host::Core&, host::WebKitBackend&, WebKitWebView* view, PageRun&) {
        // The unary plus turns the lambda into a plain function pointer, as a GLib callback has to
        // be. It can capture nothing, so the list travels in the user data pointer.
        g_signal_connect(view, "script-dialog", G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer p) -> gboolean {
            // FALSE lets dialogs of other kinds go on to the default handler.
            if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
            // push_back builds a string of its own from the message, which belongs to the dialog.
            static_cast<std::vector<std::string>*>(p)->push_back(webkit_script_dialog_get_message(dialog));
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            // TRUE ends the signal here, so the program's dialog does not open and wait for a
            // user. The answer has to be set before that, as the page's confirm() returns with it.
            return TRUE;
        }), &asked);
        // Waits for the version text as a sign that the page's start-up has run, then opens each
        // section of the tab so the snapshot shows its contents. The joined headings fix which
        // sections there are and their order.
        EXPECT_EQ(run_js(view, R"(
            for (let i = 0; i < 600 && !document.getElementById("app-ver").textContent; i++)
              await new Promise((r) => setTimeout(r, 50));
            document.getElementById("tab-btn-settings").click();
            for (const d of document.querySelectorAll("#tab-settings > details")) d.open = true;
            return [...document.querySelectorAll("#tab-settings > details[open] > summary")].map((s) => s.textContent).join(" ");)"),
                  "外观 画面 音频 播放 皮肤 系统");
        EXPECT_TRUE(write_snapshot(view, std::filesystem::path(LUMO_BINARY_DIR) / "snapshots" / "page_settings.png"));

        // Asks for a close the way the window's close button does, so the request passes through
        // the close handler set in `prepare`. The page hears of it by event some time later, hence
        // the polling that follows.
        gtk_window_close(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))));
        EXPECT_EQ(run_js(view, R"(
            for (let i = 0; i < 600 && document.getElementById("dlg-close").hidden; i++)
              await new Promise((r) => setTimeout(r, 50));
            return document.getElementById("dlg-close").hidden ? "hidden" : document.getElementById("close-title").textContent;)"),
                  "关闭设置窗口");
        EXPECT_TRUE(write_snapshot(view, std::filesystem::path(LUMO_BINARY_DIR) / "snapshots" / "page_close_dialog.png"));

        // This host knows no restart_explorer: the page shows the refusal after the confirmation.
        EXPECT_EQ(run_js(view, R"(
            document.getElementById("close-cancel").click();
            document.getElementById("btn-restart-explorer").click();
            const toast = document.getElementById("toast");
            for (let i = 0; i < 600 && !toast.textContent.startsWith("重启失败："); i++)
              await new Promise((r) => setTimeout(r, 50));
            return document.getElementById("dlg-close").hidden + " " + toast.textContent;)"),
                  "true 重启失败：Command restart_explorer not found");
    }, prepare);
    // One entry with this exact text: a second confirmation, or a changed wording, fails here.
    EXPECT_EQ(asked, std::vector<std::string>{"重启资源管理器？任务栏和桌面图标会短暂消失。"});
}

// The windows shown besides the control window.
std::vector<GtkWidget*> windows_besides_control(GtkWidget* control) {
    std::vector<GtkWidget*> shown;
    // GTK hands over the list but not the windows in it, so the list is freed and the widgets are
    // not released.
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        auto* widget = GTK_WIDGET(w->data);
        // GTK also lists windows that are hidden, and popups such as menus and tooltips, none of
        // which count as a dialog on screen.
        if (widget != control && gtk_widget_get_visible(widget) && gtk_window_get_window_type(GTK_WINDOW(widget)) == GTK_WINDOW_TOPLEVEL)
            shown.push_back(widget);
    }
    g_list_free(windows);
    return shown;
}

// A script run in the page while the test goes on, for one that waits on the user: `done` once it
// has settled, with its result as text.
struct PendingPageScript {
    bool done = false;
    std::string text;
};

// Returns at once with the script still running, unlike run_js, which waits for the result. Two
// owners share the record, the caller and the callback, so a script that settles after the caller
// has given up still writes to live memory.
std::shared_ptr<PendingPageScript> start_page_script(WebKitWebView* view, const std::string& body) {
    auto pending = std::make_shared<PendingPageScript>();
    // WebKit takes the text as the body of an async function, so `body` needs its own return
    // statement for a value to come back.
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer p) {
            // Takes back the heap-allocated shared pointer passed as user data, so it is released
            // on the success path and the error path alike.
            const std::unique_ptr<std::shared_ptr<PendingPageScript>> held(static_cast<std::shared_ptr<PendingPageScript>*>(p));
            GError* error = nullptr;
            // A script that throws gives a null value and sets `error`; its message becomes the
            // text, so a waiting test ends with a readable mismatch instead of a timeout.
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) {
                // The conversion follows JavaScript's own rules, so undefined arrives as
                // "undefined". The returned string is the caller's to free.
                char* text = jsc_value_to_string(value);
                (*held)->text = text ? text : "";
                g_free(text);
                g_object_unref(value);
            } else {
                (*held)->text = std::string("error: ") + (error ? error->message : "?");
                g_clear_error(&error);
            }
            (*held)->done = true;
        },
        new std::shared_ptr<PendingPageScript>(pending));
    return pending;
}

// The text field inside a prompt's dialog, or null.
GtkEntry* script_dialog_entry(GtkWidget* widget) {
    // Searches depth first and returns the first entry met. The dialog keeps owning it, so the
    // pointer is good for as long as the dialog exists.
    if (GTK_IS_ENTRY(widget)) return GTK_ENTRY(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkEntry* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    // The loop stops as soon as a branch has found an entry; the list is the caller's and is freed
    // either way.
    for (GList* c = children; c && !found; c = c->next) found = script_dialog_entry(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
}

// The dialog window as the X server shows it, once GTK has drawn it.
bool write_script_dialog_png(GtkWidget* dialog, const std::filesystem::path& png) {
    bool drawn = false;
    // Connected after the default handler, so the flag is raised once the dialog has painted
    // itself. Returning FALSE leaves the drawing signal to run on as usual.
    const gulong handler = g_signal_connect_after(dialog, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer p) -> gboolean {
        *static_cast<bool*>(p) = true;
        return FALSE;
    }), &drawn);
    // A dialog that was painted before the handler was connected might not be drawn again by
    // itself, and the wait would then run out.
    gtk_widget_queue_draw(dialog);
    const bool ok = spin_until([&] { return drawn; });
    // The handler points at a local variable, so it has to go before any return, whether or not
    // the drawing came.
    g_signal_handler_disconnect(dialog, handler);
    if (!ok) return false;
    // Waits until the X server has worked through the drawing requests; read earlier, the window
    // could still show older pixels.
    gdk_display_sync(gtk_widget_get_display(dialog));
    // Reads the pixels back from the dialog's window on the server, so the picture is what was
    // really displayed and not a second rendering.
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(dialog), 0, 0, gtk_widget_get_allocated_width(dialog),
                                                 gtk_widget_get_allocated_height(dialog));
    if (!shot) return false;
    std::filesystem::create_directories(png.parent_path());
    const bool saved = gdk_pixbuf_save(shot, png.c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
    return saved;
}

// The page's alert, confirm and prompt open as the program's own dialogs above the control window,
// and the page gets what the user answered.
TEST_F(PageWebKit, ThePagesScriptDialogsAreTheProgramsOwnAndCarryTheAnswer) {
    // One page call and the user's answer to it. `response` stands for the button or close action
    // that the test sends in the user's place, and `page_got` is the call's result put through
    // String(): true or false for confirm, undefined for alert, the text or null for prompt.
    struct Case {
        std::string name;
        std::string call;  // the page's script
        std::string message;
        std::string proposed;  // prompt: the text its field starts with
        std::string typed;     // prompt: what the user types instead, if anything
        gint response;
        std::string page_got;
    };
    const std::string restart = "重启资源管理器？任务栏和桌面图标会短暂消失。";
    const std::vector<Case> cases{
        {"confirm", R"(confirm(")" + restart + R"("))", restart, "", "", GTK_RESPONSE_OK, "true"},
        {"confirm-cancel", R"(confirm(")" + restart + R"("))", restart, "", "", GTK_RESPONSE_CANCEL, "false"},
        // Escape or the frame's close button.
        {"confirm-closed", R"(confirm("删除 <b>3</b> 个 & 更多？"))", "删除 <b>3</b> 个 & 更多？", "", "", GTK_RESPONSE_DELETE_EVENT, "false"},
        {"alert", R"(alert("皮肤已导入\n重启后生效"))", "皮肤已导入\n重启后生效", "", "", GTK_RESPONSE_OK, "undefined"},
        {"prompt", R"(prompt("收藏夹名称", "我的收藏"))", "收藏夹名称", "我的收藏", "夜に駆ける", GTK_RESPONSE_OK, "夜に駆ける"},
        {"prompt-cancel", R"(prompt("收藏夹名称", "我的收藏"))", "收藏夹名称", "我的收藏", "", GTK_RESPONSE_CANCEL, "null"},
    };
    const auto data_dir = *host::webview_data_dir("com.velthar.lumo");
    with_page(data_dir, [&](host::Core&, host::WebKitBackend& backend, WebKitWebView* view, PageRun&) {
        auto* control = static_cast<GtkWidget*>(backend.gtk_window("main"));
        ASSERT_NE(control, nullptr);
        ASSERT_NE(gtk_window_get_icon(GTK_WINDOW(control)), nullptr) << "the control window has the program's icon";
        // A case has to leave no dialog behind, because the next one recognises its own dialog as
        // the one extra window.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The page waits in its call until the dialog is answered below.
            const auto asked = start_page_script(view, "return String(" + c.call + ");");
            ASSERT_TRUE(spin_until([&] { return !windows_besides_control(control).empty(); })) << "no dialog";
            const auto shown = windows_besides_control(control);
            ASSERT_EQ(shown.size(), 1u) << "one window for the one dialog";
            GtkWidget* dialog = shown[0];
            GtkWindow* window = GTK_WINDOW(dialog);
            EXPECT_STREQ(gtk_window_get_title(window), "Lumo");
            EXPECT_NE(gtk_window_get_icon(window), nullptr);
            // The pointers are compared, so the dialog must use the very same icon object as the
            // control window, not an equal copy.
            EXPECT_EQ(gtk_window_get_icon(window), gtk_window_get_icon(GTK_WINDOW(control)));
            EXPECT_EQ(gtk_window_get_transient_for(window), GTK_WINDOW(control));
            EXPECT_TRUE(gtk_window_get_modal(window));
            ASSERT_TRUE(GTK_IS_MESSAGE_DIALOG(dialog));
            gchar* text = nullptr;
            // Starts as TRUE so that a property which was not read fails the check below instead
            // of passing it.
            gboolean markup = TRUE;
            g_object_get(dialog, "text", &text, "use-markup", &markup, nullptr);
            EXPECT_EQ(std::string(text ? text : ""), c.message);
            EXPECT_FALSE(markup) << "the page's message is shown as text";
            g_free(text);
            // Gives "none" for a response without a button, which is how the check below states
            // that an alert has no cancel button.
            const auto label = [&](gint response) -> std::string {
                GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
                return button ? gtk_button_get_label(GTK_BUTTON(button)) : "none";
            };
            EXPECT_EQ(label(GTK_RESPONSE_OK), "确定");
            EXPECT_EQ(label(GTK_RESPONSE_CANCEL), c.name == "alert" ? "none" : "取消");
            GtkEntry* entry = script_dialog_entry(dialog);
            // Only prompts may have a text field; one in a confirm or an alert fails here.
            EXPECT_EQ(entry != nullptr, c.name.starts_with("prompt"));
            if (entry) {
                EXPECT_STREQ(gtk_entry_get_text(entry), c.proposed.c_str());
                // An empty `typed` leaves the proposed text in place, as in "prompt-cancel", where
                // the page still has to get null and not that text.
                if (!c.typed.empty()) gtk_entry_set_text(entry, c.typed.c_str());
            }
            // One picture for each kind of dialog is enough; the remaining cases differ in the
            // answer or the message.
            if (c.name == "confirm" || c.name == "alert" || c.name == "prompt") {
                const auto png = std::filesystem::path(LUMO_BINARY_DIR) / "snapshots" / ("page_script_dialog_" + c.name + ".png");
                EXPECT_TRUE(write_script_dialog_png(dialog, png)) << png;
            }
            // Emits the response as a click would, so the program's own handling runs and hands
            // the answer to the page.
            gtk_dialog_response(GTK_DIALOG(dialog), c.response);
            // The page's call returns in the web process, and its result comes back over the loop,
            // so it is not there right after the response.
            ASSERT_TRUE(spin_until([&] { return asked->done; })) << "the page got no answer";
            EXPECT_EQ(asked->text, c.page_got);
            EXPECT_TRUE(windows_besides_control(control).empty()) << "the dialog stays";
        }
    });
}

// The queue's drag in the desktop back-end: pointer events on a row's handle carry it two rows
// down, the host is told the move, and the window is written out mid-drag to look at.
TEST_F(PageWebKit, AQueueRowDraggedByItsHandleMovesAndTheHostIsTold) {
    std::string queue = "[";
    // Six rows with qid 11 to 16. The row with i = 2 has qid 13, set "s2", mods 24, a title ending
    // in 3 and 4.5 stars; the row with i = 0 is the current one. The text is put together by hand,
    // with a comma before each row but the first.
    for (int i = 0; i < 6; ++i) {
        queue += std::string(i ? "," : "") + R"({"qid":)" + std::to_string(11 + i) + R"(,"setId":"s)" + std::to_string(i) +
                 R"(","sha2":"","mods":)" + (i == 2 ? "24" : "0") + R"(,"locked":false,"title":"东方 曲目 )" + std::to_string(i + 1) +
                 R"(","artist":"歌手","diff":"Hard","star":)" + std::to_string(2 + i) + R"(.5,"lengthMs":95000.0,"current":)" +
                 (i == 0 ? "true" : "false") + "}";
    }
    queue += "]";
    std::vector<std::string> reorders;
    const auto data_dir = *host::webview_data_dir("com.velthar.lumo");
    // Returning false passes a command on to with_page's own answers, so the rest of the page's
    // calls are rejected there as unknown.
    const ExtraCommands commands = [&](host::Core&, const host::Invocation& inv, host::InvokeReply& reply) {
        if (inv.name == "queue") {
            // The answer stays in the old order even after the move, so the new order checked
            // below is the page's own doing.
            reply.resolve(queue);
            return true;
        }
        if (inv.name == "playlist_reorder") {
            // Keeps the raw argument text, so both the names and the values of what the page sent
            // can be compared.
            reorders.push_back(inv.args_json);
            reply.resolve("null");
            return true;
        }
        return false;
    };
    with_page(data_dir, [&](host::Core&, host::WebKitBackend&, WebKitWebView* view, PageRun&) {
        // Presses on the handle of the second row, qid 12, and moves down 2.3 row heights in ten
        // steps of 0.23, as a real pointer sends a series of moves. `dragAt` and `dragEnd` are put
        // on window because constants of one script are gone when the next one runs. The pause
        // before the answer gives the page time to draw the lifted row.
        EXPECT_EQ(run_js(view, R"(
            const rows = () => [...document.querySelectorAll("#queue-list .qrow")];
            for (let i = 0; i < 600 && rows().length < 6; i++) await new Promise((r) => setTimeout(r, 50));
            const handle = rows()[1].querySelector(".qhandle");
            const box = handle.getBoundingClientRect();
            const h = rows()[1].getBoundingClientRect().height;
            window.dragAt = (type, y) => handle.dispatchEvent(new PointerEvent(type, {
              pointerId: 7, isPrimary: true, pointerType: "mouse", button: 0, buttons: type === "pointerup" ? 0 : 1,
              clientX: box.left + box.width / 2, clientY: y, bubbles: true, cancelable: true }));
            window.dragEnd = box.top + box.height / 2 + 2.3 * h;
            dragAt("pointerdown", box.top + box.height / 2);
            for (let i = 1; i <= 10; i++) dragAt("pointermove", box.top + box.height / 2 + (i * 2.3 * h) / 10);
            await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 300)));
            return String(rows()[1].classList.contains("dragging"));)"),
                  "true");
        // Taken before the pointer is released, so the row is still lifted.
        const auto png = std::filesystem::path(LUMO_BINARY_DIR) / "snapshots" / "page_queue_drag.png";
        EXPECT_TRUE(write_snapshot(view, png)) << png;
        // Releases the pointer and reads the rows in the same script, so the page must have
        // reordered them straight away. Each entry is qid, shown number and leftover transform: 12
        // now follows 13 and 14, the current row keeps its sign in place of a number, and "-"
        // means the drag's shift was removed.
        EXPECT_EQ(run_js(view, R"(
            dragAt("pointerup", dragEnd);
            const rows = [...document.querySelectorAll("#queue-list .qrow")];
            return rows.map((r) => r.dataset.qid + ":" + r.querySelector(".qidx").textContent + ":" + (r.style.transform || "-")).join(",");)"),
                  "11:▶:-,13:2:-,14:3:-,12:4:-,15:5:-,16:6:-");
        // The page's call reaches the host on a later turn of the loop, after the script has
        // returned.
        EXPECT_TRUE(spin_until([&] { return !reorders.empty(); }));
        const auto png_after = std::filesystem::path(LUMO_BINARY_DIR) / "snapshots" / "page_queue_dropped.png";
        EXPECT_TRUE(write_snapshot(view, png_after)) << png_after;
    }, {}, commands);
    // One drag is one command, however many rows the pointer passed on its way.
    ASSERT_EQ(reorders.size(), 1u);
    // Both indexes count from 0, and `to` is the place the row has after the move: qid 12 goes
    // from index 1 to index 3.
    EXPECT_EQ(reorders[0], R"({"from":1,"to":3})");
}

// A library whose every text is markup or script, as the osu!stable loader lists it: each payload in
// turn in every field, the set ids made of the folder names.
const std::vector<std::string> payloads{
    R"p(<img src=x onerror="window.__ran=1;alert(1)">)p", R"p("><svg onload=window.__ran=2>)p",
    R"p(</script><script>window.__ran=3</script>)p", "javascript:window.__ran=4", "&lt;b&gt;",
    R"p('><iframe srcdoc="<script>parent.__ran=5</script>">)p"};

// Builds one set for each payload. The text fields take payloads at offsets 0 to 5 from the set's
// number, so with six payloads the fields of one set all differ, and over the six sets each field
// has held each payload. Set 5 has payload 5 as its title, 0 as artist, 1 as creator, 2 as
// difficulty name, 3 as source and 4 as tags.
std::string payload_library() {
    nlohmann::json sets = nlohmann::json::array();
    // The index wraps round, so text(7) is payload 1.
    const auto text = [](std::size_t n) { return payloads[n % payloads.size()]; };
    for (std::size_t s = 0; s < payloads.size(); ++s) {
        // The folder name is the set id as well, and the page puts ids into a data attribute of
        // the rows. The payloads are thereby tried as attribute values too, not just as visible
        // text.
        const std::string folder = std::to_string(100000 + s) + " " + text(s + 1) + " - " + text(s);
        sets.push_back({{"id", folder}, {"onlineId", 100000 + s}, {"dateAddedMs", 1797399418578},
                        {"title", text(s)}, {"titleUnicode", text(s)}, {"artist", text(s + 1)},
                        {"artistUnicode", text(s + 1)}, {"creator", text(s + 2)}, {"source", text(s + 4)},
                        {"tags", text(s + 5)}, {"root", "/srv/Songs/" + folder}, {"sbVideo", false},
                        {"beatmaps", {{{"sha2", folder + ".osu"}, {"md5", std::to_string(s)}, {"name", text(s + 3)},
                                       {"ruleset", "osu"}, {"starRating", 1.0 + 0.1 * s}, {"lengthMs", 2000},
                                       {"ar", 8}, {"cs", 4}, {"od", 7}, {"hp", 5}, {"bpm", 120},
                                       {"onlineId", 1000000 + s}}}},
                        {"files", nlohmann::json::array()}});
    }
    return nlohmann::json{{"source", "stable"}, {"realmPath", "/srv/osu!.db"}, {"lazerAvailable", false},
                          {"stableAvailable", true}, {"sets", sets},
                          {"collections", {{{"name", payloads[0]}, {"md5s", {"0"}}}}}}.dump();
}

TEST_F(PageWebKit, PayloadTextsShowAsTextAndNothingRuns) {
    const auto data_dir = *host::webview_data_dir("com.velthar.lumo");
    const std::string library = payload_library();
    // A 1 × 1 PNG, the cover of every set.
    const std::string cover =
        "\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==\"";
    const auto answer = [&](host::Core& c, const host::Invocation& inv, host::InvokeReply& reply) {
        // As the controller does: a played library track is announced to the page.
        if (inv.name == "library_play") {
            const auto args = nlohmann::json::parse(inv.args_json);
            // Sent before the reply, as an event of its own; the page fills in the track's titles
            // from the library by this set id.
            c.emit("wall://track", nlohmann::json{{"setId", args.value("setId", "")}, {"sha2", nullptr}, {"qid", 0}}.dump());
            return reply.resolve("null");
        }
        if (inv.name == "library_refresh") return reply.resolve(library);
        if (inv.name == "set_cover") return reply.resolve(cover);
        if (inv.name == "get_settings") return reply.resolve(R"({"source":"stable"})");
        // These commands return lists, and an empty one is a complete answer: no queue, skins,
        // monitors or audio devices.
        if (inv.name == "queue" || inv.name == "skin_list" || inv.name == "monitors" || inv.name == "audio_devices")
            return reply.resolve("[]");
        if (inv.name == "get_status" || inv.name == "playing_track" ||
            inv.name == "current_track")
            return reply.resolve("null");
        reply.reject("Command " + inv.name + " not found");
    };
    // Every command of the page is answered here.
    const ExtraCommands handler = [&](host::Core& c, const host::Invocation& inv, host::InvokeReply& reply) {
        answer(c, inv, reply);
        // True even after a rejection, since the reply has been used by then. With false,
        // with_page would go on to answer the same invocation.
        return true;
    };
    int dialogs = 0;
    with_page(data_dir, [&](host::Core& core, host::WebKitBackend&, WebKitWebView* view, PageRun&) {
        g_signal_connect(view, "script-dialog", G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog*, gpointer p) -> gboolean {
            // Counts any dialog and keeps it from opening. A payload that managed to call alert()
            // would otherwise block the page until somebody answered.
            ++*static_cast<int*>(p);
            return TRUE;
        }), &dialogs);
        // Drawn again once the watch is on, so anything the texts would run happens under it.
        EXPECT_EQ(run_js(view, R"(
            window.__violations = [];
            document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(e.violatedDirective));
            await loadLibrary();
            document.getElementById("tab-btn-library").click();
            for (let i = 0; i < 600 && !document.querySelector("#lib-list [data-set-id]"); i++)
              await new Promise((r) => setTimeout(r, 50));
            return String(state.setsById.size);)"),
                  std::to_string(payloads.size()));

        // Each set played and then previewed: every place shows its own text, literally.
        const std::string report = run_js(view, R"(
            const wrong = [];
            const until = async (ok) => { for (let i = 0; i < 600 && !ok(); i++) await new Promise((r) => setTimeout(r, 20)); return ok(); };
            const t = (id) => document.getElementById(id).textContent;
            // The list keeps only the rows near view as elements: those drawn show their set's texts.
            const drawn = () => [...document.querySelectorAll("#lib-list .lib-row")];
            if (!(await until(() => drawn().length > 0))) wrong.push("no rows");
            const rows = drawn();
            for (const row of rows) {
              const set = state.setsById.get(row.dataset.setId);
              if (!set || !row.textContent.includes(set.title)) wrong.push("row " + row.dataset.setId);
            }
            for (const set of state.setsById.values()) {
              const d = set.beatmaps[0];
              await playSet(set.id, null);
              if (!(await until(() => t("side-title") === set.title))) wrong.push("side-title " + t("side-title"));
              if (t("now-title") !== set.title) wrong.push("now-title " + t("now-title"));
              if (t("now-sub") !== set.artist + " · " + d.name + " · ★" + d.starRating.toFixed(2)) wrong.push("now-sub " + t("now-sub"));
              if (t("side-artist") !== set.artist) wrong.push("side-artist " + t("side-artist"));
              const info = [...document.querySelectorAll("#side-info-grid .v")].map((v) => v.textContent);
              if (!info.includes(set.creator) || !info.includes(set.source)) wrong.push("info " + info.join("|"));
              const chips = [...document.querySelectorAll("#side-tags .tag")].map((c) => c.textContent).join(" ");
              if (chips !== set.tags.split(/\s+/).filter(Boolean).join(" ")) wrong.push("tags " + chips);
            }
            const first = [...state.setsById.values()][0];
            await previewSet(first.id, null);
            if (!(await until(() => t("side-title") === first.title))) wrong.push("preview " + t("side-title"));
            return wrong.length ? wrong.join("\n") : "ok";)");
        EXPECT_EQ(report, "ok");

        // The message goes through the JSON library twice: once as event data, and once to make a
        // quoted string that can stand in the script text below. Waiting for this payload is
        // needed because the alert still shows the one before.
        for (const auto& p : payloads) {
            core.emit("wall://event", nlohmann::json{{"event", "error"}, {"message", p}}.dump());
            EXPECT_EQ(run_js(view, R"(
                for (let i = 0; i < 600 && !document.getElementById("alert-text").textContent.includes()" +
                                       nlohmann::json(p).dump() + R"(); i++) await new Promise((r) => setTimeout(r, 20));
                return document.getElementById("alert-text").textContent;)"),
                      "错误：" + p);
        }
        // The policy alone could stop a script, so an unset __ran is not enough. No element may
        // have been made from a payload, and no violation reported, which would mean that markup
        // had been parsed and then blocked.
        EXPECT_EQ(run_js(view, R"(
            return JSON.stringify([window.__ran ?? null, document.querySelectorAll('img[src="x"], iframe, svg[onload]').length,
                                   window.__violations]);)"),
                  "[null,0,[]]");
        const auto png = std::filesystem::path(LUMO_BINARY_DIR) / "snapshots" / "page_payloads.png";
        EXPECT_TRUE(write_snapshot(view, png)) << png;
    }, {}, handler);
    // Checked once the host has ended, so a dialog raised late in the run counts too.
    EXPECT_EQ(dialogs, 0);
}

// The looks of the Chromium screenshots in the desktop back-end: both window sizes, dark and light,
// two accents, a long CJK title playing with a status and a toast showing. Without a golden image,
// the snapshots are checked for what must hold: the page fills the window, the player bar follows
// the mode and the play button is drawn in the chosen accent.
TEST_F(PageWebKit, TheLooksAtBothWindowSizesInBothModesAndTwoAccents) {
    // The first text is the long title the script looks up in the library, so at least one
    // generated set has to carry it as its title.
    const std::vector<std::string> texts{"夜に駆ける・東京の空に響く終わらない旋律と星屑のメロディー（TV Size）",
                                         "ナユタン星人 feat. 初音ミク", "幽閉サテライト", "東方 アレンジ 長い タグ 一覧"};
    // Declared before the application runs and destroyed after it, as the library is read from
    // this folder the whole time.
    testing::TempDir folder;
    const auto library = make_stable_library(folder.path(), 12, texts);
    struct Look {
        int width, height;
        std::string mode, accent, tab;
        // The colour the play button is expected to be drawn in. It has to agree with what the
        // page's styles give for the accent of that name.
        std::array<int, 3> accent_rgb;
    };
    // Each size is seen in both modes and with both tabs, and each look has an accent of its own.
    const std::vector<Look> looks{
        {1180, 760, "dark", "blue", "tab-btn-library", {0x4d, 0xa3, 0xff}},
        {1180, 760, "light", "pink", "tab-btn-queue", {0xff, 0x66, 0xaa}},
        {960, 600, "dark", "green", "tab-btn-queue", {0x3f, 0xd6, 0x8f}},
        {960, 600, "light", "purple", "tab-btn-library", {0xa0, 0x6b, 0xff}},
    };
    // Filled inside the scenario and compared after it, when the values of both modes are there.
    std::map<std::string, std::vector<double>> bar_light;  // mode → the player bar's mean brightness
    const auto settings = settings_with({{"source", "stable"}, {"stable_dir", library.string()}, {"speed", 1.25}, {"master_volume", 0.8}});
    with_app(settings, [&](host::Core& core, WebKitWebView* view) {
        // Queues the long-titled set and skips to it, which makes it the current track without a
        // renderer at work. The title is waited for, since it is what the snapshots are meant to
        // show.
        EXPECT_EQ(run_js(view, js_until + R"(
            if (!(await until(() => document.getElementById("app-ver").textContent && document.getElementById("lib-foot").textContent)))
              return "the page did not start";
            const long = (await lumoHost.invoke("library_refresh", {refresh: false, source: "stable"})).sets
              .find((s) => s.title === )" + nlohmann::json(texts[0]).dump() + R"();
            await lumoHost.invoke("playlist_add", {setId: long.id, sha2: null, mods: 72});
            await lumoHost.invoke("skip_next", {});
            await refreshNowPlaying();
            await until(() => document.getElementById("now-title").textContent === long.title);
            return document.getElementById("now-title").textContent;)"),
                  texts[0]);
        // No renderer reports here, so its status is made up: 83000 ms has to read 1:23, which the
        // script below waits for, and the speed of 1.875 is the user's 1.25 times 1.5.
        core.emit("wall://event", R"({"event":"status","tMs":83000,"durationMs":215000,"playing":true,"speed":1.875,"userSpeed":1.25,"looping":false,"fps":60})");
        auto* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
        for (const auto& look : looks) {
            const std::string name = std::to_string(look.width) + "x" + std::to_string(look.height) + "-" + look.mode + "-" + look.accent;
            SCOPED_TRACE(name);
            // A resize is a request that takes effect on a later turn of the loop. The script
            // therefore waits for innerWidth and innerHeight to agree before it measures anything.
            gtk_window_resize(window, look.width, look.height);
            // The bar and the play button as the page placed them, once the window has its size.
            const auto placed = nlohmann::json::parse(run_js(view, js_until + R"(
                applyTheme(")" + look.mode + R"(", ")" + look.accent + R"(");
                document.getElementById(")" + look.tab + R"(").click();
                const sized = await until(() => innerWidth === )" + std::to_string(look.width) + " && innerHeight === " +
                                                                 std::to_string(look.height) + R"();
                await until(() => document.getElementById("time-cur").textContent === "1:23" &&
                                  document.getElementById("side-cover").complete);
                // Kept up for the snapshot: a loaded machine may take longer than the toast lasts.
                toast("已复制:夜に駆ける");
                clearTimeout(toastTimer);
                await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
                const box = (id) => { const b = document.querySelector(id).getBoundingClientRect();
                                      return [Math.round(b.left), Math.round(b.top), Math.round(b.width), Math.round(b.height)]; };
                // The shown view's own controls (not its list's rows) that reach past its edges.
                const view = document.querySelector('.tab-page:not([hidden])').getBoundingClientRect();
                const clipped = [...document.querySelectorAll('.tab-page:not([hidden]) :is(button, select, input)')]
                  .filter((e) => e.offsetParent !== null && e.closest(".list") === null)
                  .filter((e) => { const b = e.getBoundingClientRect(); return b.left < view.left - 0.5 || b.right > view.right + 0.5; })
                  .map((e) => e.id || e.textContent.trim());
                return JSON.stringify({sized, size: [innerWidth, innerHeight], bar: box("footer.player"), play: box("#btn-play"), clipped});)"),
                                                    nullptr, false);
            // Parsing without exceptions turns a script error's text into a value that is no
            // object. It is caught here, before the lookups below rely on the fields.
            ASSERT_TRUE(placed.is_object()) << placed;
            EXPECT_TRUE(placed["sized"].get<bool>()) << placed["size"];
            EXPECT_EQ(placed["clipped"], nlohmann::json::array()) << "controls past the view's edges";
            const auto shot = webkit_script::snapshot(view);
            ASSERT_TRUE(shot.ok());
            EXPECT_TRUE(shot.write_png(std::filesystem::path(LUMO_BINARY_DIR) / "page-shots" / ("webkit-look-" + name + ".png")));
            // With the picture as large as the window in page pixels, the boxes measured in the
            // page can be used as pixel positions without scaling.
            EXPECT_EQ(shot.width(), look.width);
            EXPECT_EQ(shot.height(), look.height);
            // Calls `each` for the pixels of a box given as left, top, width and height. The box
            // is cut to the picture first, so one that reaches past an edge does not read outside
            // it.
            const auto inside = [&](const nlohmann::json& box, auto&& each) {
                const int x0 = box[0], y0 = box[1], w = box[2], h = box[3];
                for (int y = std::max(0, y0); y < std::min(shot.height(), y0 + h); ++y)
                    for (int x = std::max(0, x0); x < std::min(shot.width(), x0 + w); ++x) each(shot.rgb(x, y));
            };
            // The bar lies along the window's bottom edge, whole.
            EXPECT_EQ(placed["bar"][1].get<int>() + placed["bar"][3].get<int>(), look.height) << placed["bar"];
            double sum = 0;
            int count = 0;
            inside(placed["bar"], [&](const std::array<int, 3>& p) {
                // The plain mean of the three channels, from 0 for black to 255 for white.
                sum += (p[0] + p[1] + p[2]) / 3.0;
                ++count;
            });
            // An empty box would make the division below meaningless.
            ASSERT_GT(count, 0);
            bar_light[look.mode].push_back(sum / count);
            // Most of the play button is its accent background (the glyph is the rest).
            int accent = 0, all = 0;
            inside(placed["play"], [&](const std::array<int, 3>& p) {
                ++all;
                // Each channel may be off by 8, which allows for small differences in colour
                // handling: the blue accent's red value is 77, so 69 to 85 is taken.
                if (std::abs(p[0] - look.accent_rgb[0]) <= 8 && std::abs(p[1] - look.accent_rgb[1]) <= 8 &&
                    std::abs(p[2] - look.accent_rgb[2]) <= 8)
                    ++accent;
            });
            // More than half, written without a division so that whole numbers do; an empty box
            // fails too, as 0 is not above 0.
            EXPECT_GT(accent * 2, all) << accent << " of " << all << " pixels of the play button in the accent";
        }
    });
    // A scenario that ended early would leave too few values, and the loops below would then
    // compare little or nothing and pass.
    ASSERT_EQ(bar_light["dark"].size(), 2u);
    ASSERT_EQ(bar_light["light"].size(), 2u);
    // Each dark value is compared with each light one, four pairs in all, so the two modes stay
    // apart at both sizes and with different accents.
    for (const double dark : bar_light["dark"])
        for (const double light : bar_light["light"]) EXPECT_GT(light - dark, 120) << "player bar brightness, dark and light";
}

// The drawn rows of the library list as a user sees them: those inside the list's visible part,
// with their titles, covers and the set each stands for, and whether they cover it with no gap.
const std::string js_visible_rows = R"(
    const visibleRows = () => {
      const list = document.getElementById("lib-list");
      const view = list.getBoundingClientRect();
      const rows = [...list.querySelectorAll(".lib-row")]
        .map((row) => ({ row, box: row.getBoundingClientRect() }))
        .filter(({ box }) => box.bottom > view.top && box.top < view.bottom)
        .sort((a, b) => a.box.top - b.box.top);
      const gaps = [];
      let reached = view.top;
      for (const { box } of rows) { if (box.top > reached + 1) gaps.push(Math.round(box.top - reached)); reached = Math.max(reached, box.bottom); }
      // The list's end may leave room below its last row; anywhere else the rows reach its bottom.
      const atEnd = list.scrollTop + list.clientHeight >= list.scrollHeight - 1;
      if (!atEnd && reached < view.bottom - 1) gaps.push(Math.round(view.bottom - reached));
      const order = filteredSets().map((s) => s.id);
      return {
        gaps,
        ids: rows.map(({ row }) => row.dataset.setId),
        indexes: rows.map(({ row }) => order.indexOf(row.dataset.setId)),
        titled: rows.every(({ row }) => { const set = state.setsById.get(row.dataset.setId);
                                         return !!set && row.querySelector(".lib-title").textContent.includes(displayTitle(set)); }),
        loading: rows.filter(({ row }) => row.querySelector("img.lib-cover").classList.contains("loading")).length,
        covers: rows.filter(({ row }) => (row.querySelector("img.lib-cover").getAttribute("src") || "").startsWith("data:image/")).length,
        // The middle of each cover shown whole, to find in the snapshot.
        coverCentres: rows.map(({ row }) => row.querySelector("img.lib-cover").getBoundingClientRect())
          .filter((b) => b.top >= view.top && b.bottom <= view.bottom)
          .map((b) => [Math.round(b.left + b.width / 2), Math.round(b.top + b.height / 2)]),
      };
    };
)";

// The osu!lazer fixture library through the real loader: the source line, and rows drawn over the
// whole visible list with their titles and their covers asked for.
TEST_F(PageWebKit, TheOsuLazerFixtureLibraryShowsItsRows) {
    const auto lazer = testing::fixture("mezleca-osu-stuff/data/lazer");
    LUMO_REQUIRE_FIXTURE(lazer);
    with_app(settings_with({{"source", "lazer"}, {"lazer_dir", lazer.string()}}), [&](host::Core&, WebKitWebView* view) {
        // Two waits follow each other: the footer shows that the library was read, then no visible
        // cover may still be marked as loading. Besides the rows, the script reports the box of
        // the first cover without a source that lies wholly inside the window, for the pixel check
        // below.
        const auto seen = nlohmann::json::parse(run_js(view, js_until + js_visible_rows + R"(
            await until(() => document.getElementById("app-ver").textContent);
            document.getElementById("tab-btn-library").click();
            await until(() => document.getElementById("lib-foot").textContent.startsWith("共"));
            // Every visible row has had its cover answered (the fixture's store holds few backgrounds).
            await until(() => { const v = visibleRows(); return v.ids.length > 0 && v.loading === 0; });
            await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
            const bare = [...document.querySelectorAll('#lib-list img.lib-cover:not([src])')].map((img) => img.getBoundingClientRect())
              .find((r) => r.top >= 0 && r.bottom <= window.innerHeight);
            return JSON.stringify({src: document.getElementById("lib-src").textContent, foot: document.getElementById("lib-foot").textContent,
                                   sets: state.setsById.size, bare: bare ? [bare.left, bare.top, bare.width, bare.height] : null,
                                   ...visibleRows()});)"),
                                               nullptr, false);
        ASSERT_TRUE(seen.is_object()) << seen;
        // The count is that of the fixture, so a changed fixture needs new numbers here and in the
        // footer check.
        EXPECT_EQ(seen["src"], "osu!lazer · 17 个谱面集");
        EXPECT_EQ(seen["foot"], "共 17 个谱面集");
        // A list that drew just a row or two would pass the other checks easily, so a minimum is
        // set.
        EXPECT_GE(seen["ids"].size(), 5u) << seen;
        EXPECT_EQ(seen["gaps"], nlohmann::json::array()) << seen;
        EXPECT_TRUE(seen["titled"].get<bool>()) << seen;
        EXPECT_EQ(seen["loading"], 0);
        // The store holds the backgrounds of a few of its sets, glass beach's among the first rows.
        EXPECT_GE(seen["covers"].get<int>(), 1) << seen;
        const auto shot = webkit_script::snapshot(view);
        EXPECT_TRUE(shot.write_png(std::filesystem::path(LUMO_BINARY_DIR) / "page-shots" / "webkit-library-lazer.png"));
        // A cover with no picture is its background alone: WebKit frames an empty image unless the
        // page gives it something to draw, so its edge is checked against its middle.
        ASSERT_TRUE(seen["bare"].is_array()) << seen;
        // The box was not rounded in the page, so the numbers may have fractions; the casts cut
        // them down to whole pixels.
        const int x = static_cast<int>(seen["bare"][0].get<double>());
        const int y = static_cast<int>(seen["bare"][1].get<double>());
        const int w = static_cast<int>(seen["bare"][2].get<double>());
        const int h = static_cast<int>(seen["bare"][3].get<double>());
        // One pixel in from the left, so a cut-off fraction does not land on the row beside the
        // cover, and at half the height, away from the corners. A frame would show here as a
        // different colour.
        const auto edge = shot.rgb(x + 1, y + h / 2);
        const auto middle = shot.rgb(x + w / 2, y + h / 2);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(edge[c], middle[c], 8) << "channel " << c << " of a bare cover's left edge";
    });
}

// 10,000 generated osu!stable sets: the list drawn batch by batch to its end, then scrolled to its
// middle, where the rows exist over the whole visible part with their titles and covers.
TEST_F(PageWebKit, TenThousandSetsScrolledHalfwayShowRowsWithNoGap) {
    // 30,000 small files: made in memory where the system has a tmpfs, as unlinking them on a busy
    // disk took longer than the rest of the test.
    std::optional<testing::TempDir> folder;
    {
        // The variable is changed for this block alone, while the temporary folder picks its
        // place. The folder has to outlive the block, which is why it is an optional filled inside
        // it.
        testing::ScopedEnv in_memory{"TMPDIR", std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string()};
        folder.emplace();
    }
    ASSERT_FALSE(folder->path().empty());
    const auto library = make_stable_library(folder->path(), 10000);
    with_app(settings_with({{"source", "stable"}, {"stable_dir", library.string()}}), [&](host::Core&, WebKitWebView* view) {
        // The footer shows the first batch of 100 as drawn; the loop below starts from that state.
        EXPECT_EQ(run_js(view, js_until + R"(
            await until(() => document.getElementById("app-ver").textContent);
            document.getElementById("tab-btn-library").click();
            await until(() => document.getElementById("lib-foot").textContent === "已显示 100 / 10000");
            return document.getElementById("lib-src").textContent + " " + document.getElementById("lib-foot").textContent;)"),
                  "osu!stable · 10000 个谱面集 已显示 100 / 10000");
        // Each jump to the end brings the next batch in; ten batches a call keep each call short.
        for (int from = 100; from < 10000; from += 1000) {
            // With `from` at 100 the script draws up to 1100, ten batches. The last round starts
            // at 9100 and is cut to 10000, nine batches, which makes 99 batches after the first.
            const int to = std::min(10000, from + 1000);
            // Setting scrollTop to the full height is clamped to the end of the list, which brings
            // in the next batch. The footer is awaited before the next jump, as the list has to
            // grow first, and its wording changes when all sets are drawn.
            EXPECT_EQ(run_js(view, js_until + R"(
                const list = document.getElementById("lib-list");
                const foot = document.getElementById("lib-foot");
                for (let n = )" + std::to_string(from + 100) + "; n <= " + std::to_string(to) + R"(; n += 100) {
                  list.scrollTop = list.scrollHeight;
                  const want = n < 10000 ? "已显示 " + n + " / 10000" : "共 10000 个谱面集";
                  if (!(await until(() => foot.textContent === want))) return "stopped at " + foot.textContent;
                }
                return "drawn";)"),
                      "drawn") << "batches after " << from;
        }
        // Goes to half of the scroll range and waits until the visible part is filled without a
        // gap and each row in it has its image. The wait's result is not looked at, because the
        // checks below report what was missing in detail.
        const auto seen = nlohmann::json::parse(run_js(view, js_until + js_visible_rows + R"(
            const list = document.getElementById("lib-list");
            list.scrollTop = (list.scrollHeight - list.clientHeight) / 2;
            await until(() => { const v = visibleRows(); return v.ids.length > 0 && v.gaps.length === 0 && v.covers === v.ids.length; });
            await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
            return JSON.stringify({rows: list.querySelectorAll(".lib-row").length, ...visibleRows()});)"),
                                               nullptr, false);
        ASSERT_TRUE(seen.is_object()) << seen;
        ASSERT_GE(seen["indexes"].size(), 5u) << seen;
        // Halfway down 10000 rows the first visible one should be near 5000; 100 rows either way
        // leave room for the height of the window.
        EXPECT_GT(seen["indexes"][0].get<int>(), 4900) << seen;
        EXPECT_LT(seen["indexes"][0].get<int>(), 5100) << seen;
        // Rows one after another in the library's order.
        for (std::size_t i = 1; i < seen["indexes"].size(); ++i) EXPECT_EQ(seen["indexes"][i].get<int>(), seen["indexes"][i - 1].get<int>() + 1);
        EXPECT_EQ(seen["gaps"], nlohmann::json::array()) << seen;
        EXPECT_TRUE(seen["titled"].get<bool>()) << seen;
        EXPECT_EQ(seen["covers"], seen["ids"].size()) << seen;
        // The list holds 10000 sets by now, so this bound shows that rows far from view are not
        // kept as elements.
        EXPECT_LE(seen["rows"].get<int>(), 300);
        const auto shot = webkit_script::snapshot(view);
        EXPECT_TRUE(shot.write_png(std::filesystem::path(LUMO_BINARY_DIR) / "page-shots" / "webkit-library-10000-half.png"));
        // Every cover shown whole is drawn from its image, the generator's one red pixel.
        ASSERT_TRUE(shot.ok());
        // Sets a minimum, so that the loop below has covers to look at.
        EXPECT_GE(seen["coverCentres"].size(), 4u) << seen;
        for (const auto& at : seen["coverCentres"]) {
            // The centres are page pixels measured from the window's corner and serve directly as
            // positions in the snapshot. A src attribute alone would not prove that the image was
            // painted.
            const auto p = shot.rgb(at[0].get<int>(), at[1].get<int>());
            EXPECT_TRUE(p[0] > 200 && p[1] < 60 && p[2] < 60) << at << " is " << p[0] << "," << p[1] << "," << p[2];
        }
    });
}

} // namespace
} // namespace lumo::frontend
