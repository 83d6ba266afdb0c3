// The system actions through the dispatcher: the web address handed whole to the desktop's
// handler, the desktop shell ended and started again under a private X server, and the log's
// copy through the save dialog.

#include "platform/desktop/desktop_shell.hpp"
#include "platform/desktop/x_desktop.hpp"
#include "platform/sys/child_process.hpp"
#include "src/commands/system_commands.hpp"
#include "src/tests/commands_support.hpp"
#include "src/tests/file_support.hpp"
#include "tools/testing/xvfb.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace lumo::commands::test {
namespace {

using ctl::test::read_text;
using ctl::test::split_lines;
using lumo::testing::ScopedEnv;
using lumo::testing::TempDir;
using lumo::testing::write_file;

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = reply_timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A desktop whose only web browser is a script that writes its arguments, one a line.
struct PrivateBrowser {
    TempDir dir;
    ScopedEnv data_home{"XDG_DATA_HOME", (dir.path() / "data").string()};
    ScopedEnv data_dirs{"XDG_DATA_DIRS", (dir.path() / "none").string()};
    ScopedEnv config_home{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
    ScopedEnv config_dirs{"XDG_CONFIG_DIRS", (dir.path() / "none").string()};
    ScopedEnv no_bus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    ScopedEnv no_display{"DISPLAY", std::nullopt};
    std::filesystem::path work = dir.path() / "work";
    std::filesystem::path out = dir.path() / "args";

    PrivateBrowser() {
        std::filesystem::create_directories(work);
        const auto script = dir.path() / "browser.sh";
        write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + out.string() + ".part\"\nmv \"" +
                               out.string() + ".part\" \"" + out.string() + "\"\n");
        ::chmod(script.c_str(), 0755);
        write_file(dir.path() / "data" / "applications" / "lumo-test-browser.desktop",
                   "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" + script.string() +
                       " %u\nPath=" + work.string() + "\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
        write_file(dir.path() / "config" / "mimeapps.list",
                   "[Default Applications]\nx-scheme-handler/http=lumo-test-browser.desktop\n"
                   "x-scheme-handler/https=lumo-test-browser.desktop\n");
    }
};

TEST(CommandsSystem, OpenUrlHandsTheWholeAddressToTheBrowserAndRefusesOtherSchemes) {
    PrivateBrowser browser;
    CommandsApp app;
    const std::string url = "https://example.com/a b?c=1&d=$(touch x);e";
    EXPECT_EQ(app.call("open_url", nlohmann::json{{"url", url}}.dump()), resolved("null"));
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(browser.out); }));
    EXPECT_EQ(split_lines(read_text(browser.out)), std::vector<std::string>{url});
    EXPECT_FALSE(std::filesystem::exists(browser.work / "x"));
    EXPECT_TRUE(std::filesystem::is_empty(browser.work));

    for (const std::string refused : {"HTTPS://a", "ftp://a", "javascript:alert(1)", " https://a", "http:/a", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(app.call("open_url", nlohmann::json{{"url", refused}}.dump()), rejected("仅支持 http(s) 链接:" + refused));
    }
}

TEST(CommandsSystem, OpenUrlWithoutAnyBrowserRepliesTheHandlersFailure) {
    TempDir dir;
    ScopedEnv data_home{"XDG_DATA_HOME", (dir.path() / "data").string()};
    ScopedEnv data_dirs{"XDG_DATA_DIRS", (dir.path() / "none").string()};
    ScopedEnv config_home{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
    ScopedEnv config_dirs{"XDG_CONFIG_DIRS", (dir.path() / "none").string()};
    ScopedEnv no_bus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    ScopedEnv no_display{"DISPLAY", std::nullopt};
    CommandsApp app;
    const auto answer = app.call("open_url", R"({"url":"http://example.com/"})");
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.text.starts_with("打开浏览器失败:")) << answer.text;
    EXPECT_GT(answer.text.size(), std::string_view("打开浏览器失败:").size());
}

TEST(CommandsSystem, TheDesktopShellIsTheFirstOwnerThatIsNotOurs) {
    using desktop::DesktopShell;
    using desktop::DesktopWindow;
    const std::vector<DesktopWindow> windows = {
        {0x10, std::nullopt, "nopid", {}},
        {0x11, 0u, "zero", {}},
        {0x20, 700u, "lumo", {}},
        {0x30, 900u, "pcmanfm", {}},
        {0x40, 901u, "other", {}},
    };
    const auto ours = [](std::uint32_t pid) { return pid == 700; };
    EXPECT_EQ(desktop::pick_desktop_shell(windows, ours), (DesktopShell{900, 0x30}));
    EXPECT_EQ(desktop::pick_desktop_shell(windows, {}), (DesktopShell{700, 0x20}));
    EXPECT_EQ(desktop::pick_desktop_shell(std::span(windows).first(3), ours), std::nullopt);
    EXPECT_EQ(desktop::pick_desktop_shell({}, ours), std::nullopt);
}

// The lines of the fake shells' record: pid, then the arguments.
std::vector<std::vector<std::string>> shell_starts(const std::filesystem::path& dir) {
    std::vector<std::vector<std::string>> out;
    for (const auto& line : split_lines(read_text(dir / "starts"))) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            const auto tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        out.push_back(std::move(fields));
    }
    return out;
}

TEST(CommandsSystem, RestartExplorerEndsTheDesktopShellAndStartsItsCommandLineAgain) {
    LUMO_PRIVATE_XVFB(xvfb);
    xvfb.use_in_this_process();
    const auto program = lumo::testing::built_program("lumo-fake-desktop-shell");
    ASSERT_TRUE(std::filesystem::exists(program));
    TempDir record;
    ScopedEnv record_env("LUMO_FAKE_SHELL_DIR", record.path().string());
    CommandsApp app;

    // No desktop window yet.
    EXPECT_EQ(app.call("restart_explorer"), rejected("结束 explorer 失败: 未找到桌面进程"));

    const std::vector<std::string> argv = {program.string(), "--label", "two words", "", "$(touch x)"};
    auto first = sys::ChildProcess::spawn(sys::SpawnRequest{.argv = argv,
                                                            .stdin_stream = sys::ChildStream::Null,
                                                            .stdout_stream = sys::ChildStream::Null,
                                                            .stderr_stream = sys::ChildStream::Inherit});
    ASSERT_TRUE(first.has_value()) << first.error().message();
    ASSERT_TRUE(wait_until([&] { return shell_starts(record.path()).size() == 1; }));

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(app.call("restart_explorer"), resolved("null"));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 500ms);
    // Ended by force, and already gone when the reply came.
    const auto ended = first->wait();
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->signal, SIGKILL);

    ASSERT_TRUE(wait_until([&] { return shell_starts(record.path()).size() == 2; }));
    const auto starts = shell_starts(record.path());
    std::vector<std::string> expected = {std::to_string(first->pid())};
    expected.insert(expected.end(), argv.begin(), argv.end());
    EXPECT_EQ(starts[0], expected);
    const pid_t second = static_cast<pid_t>(std::stol(starts[1][0]));
    EXPECT_NE(second, first->pid());
    expected[0] = starts[1][0];
    EXPECT_EQ(starts[1], expected);
    // In a process group of its own.
    EXPECT_EQ(::getpgid(second), second);

    // The new shell is found again by the next restart, though it is now our child.
    const auto windows = desktop::owned_desktop_windows();
    ASSERT_TRUE(windows.has_value());
    ASSERT_EQ(windows->size(), 1u);
    EXPECT_EQ(windows->front().pid, static_cast<std::uint32_t>(second));

    ::kill(second, SIGKILL);
    EXPECT_TRUE(wait_until([&] { return ctl::test::process_gone(second); }));
}

TEST(CommandsSystem, RestartExplorerWithoutADisplayRepliesTheDisplaysError) {
    ScopedEnv no_display("DISPLAY", std::nullopt);
    CommandsApp app;
    EXPECT_EQ(app.call("restart_explorer"), rejected("结束 explorer 失败: " + std::string(desktop::no_display_text)));
}

TEST(CommandsSystem, ExportLogCopiesTheLogWhereTheDialogSays) {
    TempDir dir;
    ScopedEnv config_home("XDG_CONFIG_HOME", (dir.path() / "config").string());
    const auto log = dir.path() / "config" / "com.velthar.lumo" / "log" / "lumo.log";
    CommandsApp app;

    // Logging was never switched on.
    EXPECT_EQ(app.call("export_log"), rejected(std::string(no_log_text)));
    EXPECT_TRUE(app.fake.host->dialogs().empty());

    write_file(log, "\n  \n\t\r\n");
    EXPECT_EQ(app.call("export_log"), rejected(std::string(empty_log_text)));
    EXPECT_TRUE(app.fake.host->dialogs().empty());

    const std::string text = "\n2026-12-16 INFO lumo::logging 日志记录已开启\nsecond line  \n\n";
    write_file(log, text);
    // Cancelled: null, nothing written.
    EXPECT_EQ(app.call("export_log"), resolved("null"));
    EXPECT_EQ(app.fake.host->dialogs(), std::vector<std::string>{"save lumo-log.log|日志:log,txt"});

    const auto chosen = dir.path() / "out" / "copy of log.txt";
    std::filesystem::create_directories(chosen.parent_path());
    write_file(chosen, std::string(10000, 'o'));
    app.fake.host->answer_next_dialog(chosen);
    EXPECT_EQ(app.call("export_log"), resolved(nlohmann::json(chosen.string()).dump()));
    EXPECT_EQ(read_text(chosen), text);

    // A folder that is not there: the system's text alone.
    app.fake.host->answer_next_dialog(dir.path() / "missing" / "log.log");
    EXPECT_EQ(app.call("export_log"), rejected("No such file or directory"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

} // namespace
} // namespace lumo::commands::test
