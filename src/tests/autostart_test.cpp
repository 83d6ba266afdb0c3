// The autostart entry: its Exec line read back by GLib as a session would read it, the entry
// switched on and off through the page's command, and what counts as switched on.

#include "src/autostart/autostart.hpp"
#include "src/autostart/desktop_entry.hpp"
#include "src/ctl/app.hpp"
#include "src/tests/commands_support.hpp"
#include "tools/testing/scoped_env.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace lumo::commands::test {
namespace {

namespace fs = std::filesystem;
using lumo::testing::ScopedEnv;
using lumo::testing::TempDir;

// The program a GLib-based session would start from the entry: the Exec value through the key
// file's string unescaping, the field codes (only %% here), then the shell-like quoting.
std::vector<std::string> argv_glib_reads(const std::string& entry) {
    // A failure is reported through ADD_FAILURE and an empty list returned, so the caller's
    // comparison fails too while the test runs on. Each early return first frees what GLib has
    // handed out by then.
    std::vector<std::string> argv;
    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    if (!g_key_file_load_from_data(file, entry.data(), entry.size(), G_KEY_FILE_NONE, &error)) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        g_key_file_free(file);
        return argv;
    }
    // The string returned is a copy, so the key file can be freed before it is used. This step
    // undoes one layer of backslashes: `\\$HOME` in the entry comes out as `\$HOME`.
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", &error);
    g_key_file_free(file);
    if (exec == nullptr) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return argv;
    }
    std::string expanded;
    // The first `%` of a pair is copied and the second skipped: `100%%/%%f` becomes `100%/%f`.
    for (const char* p = exec; *p != '\0'; ++p) {
        expanded += *p;
        if (p[0] == '%' && p[1] == '%') ++p;
    }
    g_free(exec);
    gchar** words = nullptr;
    // The quoting has to come off last: the double quotes go and `\$` becomes `$`. GLib expands
    // nothing here, so `$HOME` stays plain text.
    if (!g_shell_parse_argv(expanded.c_str(), nullptr, &words, &error)) {
        ADD_FAILURE() << error->message << " in " << expanded;
        g_error_free(error);
        return argv;
    }
    for (gchar** w = words; *w != nullptr; ++w) argv.emplace_back(*w);
    g_strfreev(words);
    return argv;
}

TEST(Autostart, TheExecLineNamesTheProgramWhateverItsPathHolds) {
    // `exec` is the value exactly as it stands in the entry, with both layers of escaping still
    // on.
    struct Case {
        std::string program;
        std::string exec;
    };
    // One backslash in the path is doubled for the quoting and doubled again for the key file,
    // which makes four; a `"` becomes `\\"` in the same way. A line feed or tab needs only the key
    // file's `\n` or `\t`, and a percent sign is doubled without a backslash.
    const Case cases[] = {
        {"/usr/bin/lumo", R"("/usr/bin/lumo" --hidden)"},
        {"/home/a b/lumo", R"("/home/a b/lumo" --hidden)"},
        {"/opt/say \"hi\"/lumo", R"("/opt/say \\"hi\\"/lumo" --hidden)"},
        {"/opt/$HOME/`id`/lumo", R"("/opt/\\$HOME/\\`id\\`/lumo" --hidden)"},
        {"/opt/back\\slash/lumo", R"("/opt/back\\\\slash/lumo" --hidden)"},
        {"/opt/100%/%f/lumo", R"("/opt/100%%/%%f/lumo" --hidden)"},
        {"/opt/line\nfeed\ttab/lumo", R"("/opt/line\nfeed\ttab/lumo" --hidden)"},
        {"/opt/'single'/ü/lumo", R"("/opt/'single'/ü/lumo" --hidden)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(autostart::exec_value(c.program), c.exec);
        const auto text = autostart::entry_text(c.program);
        // The whole text is compared, final line feed included:
        // StartUpSeesTheEntryAsTheSessionWould appends a line to it and counts on landing in the
        // same group.
        EXPECT_EQ(text, "[Desktop Entry]\nType=Application\nName=Lumo\nExec=" + c.exec +
                            "\nX-GNOME-Autostart-enabled=true\n");
        EXPECT_EQ(argv_glib_reads(text), (std::vector<std::string>{c.program, "--hidden"}));
        EXPECT_TRUE(autostart::read_entry(text).switched_on);
        // read_entry hands the value back still escaped, as written, not as the program's path.
        EXPECT_EQ(autostart::read_entry(text).exec, c.exec);
    }
}

TEST(Autostart, WhatSwitchesAnEntryOff) {
    struct Case {
        const char* text;
        bool on;
    };
    // Only unlocalised keys in the [Desktop Entry] group count, spaces around `=` and a carriage
    // return are tolerated, and of a repeated key the last one wins. Empty text reads as switched
    // on because nothing in it says otherwise.
    const Case cases[] = {
        {"[Desktop Entry]\nExec=lumo\n", true},
        {"[Desktop Entry]\nHidden=true\n", false},
        {"[Desktop Entry]\nHidden = true\r\n", false},
        {"[Desktop Entry]\nHidden=false\n", true},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
        {"[Desktop Entry]\n# Hidden=true\n", true},
        {"[Desktop Entry]\nHidden[de]=true\n", true},
        {"[Desktop Action x]\nHidden=true\n[Desktop Entry]\nExec=lumo\n", true},
        {"[Desktop Entry]\nHidden=true\nHidden=false\n", true},
        {"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(autostart::read_entry(c.text).switched_on, c.on) << c.text;
}

// Points the configuration folder into a temporary one. `dir` must stay the first member: members
// are initialised in order of declaration, and the others build on its path. Create it before the
// app or any autostart call, so that they see the changed variable.
struct AutostartWorld {
    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
    fs::path entry = dir.path() / "config" / "autostart" / "lumo.desktop";
    fs::path settings_file = dir.path() / "config" / "com.velthar.lumo" / "settings.json";
};

TEST(Autostart, TheCommandWritesAndRemovesTheEntryAndStoresWhatItDid) {
    AutostartWorld world;
    // Stops the test before anything is written if the entry would land outside the temporary
    // folder.
    ASSERT_EQ(autostart::entry_path(), world.entry);
    CommandsApp app;
    const auto stored = [&] {
        std::lock_guard lock(app.state().settings_lock);
        return app.state().settings.autostart;
    };
    // Reads settings.json anew each time, so a value changed in memory but not stored is noticed.
    const auto saved = [&] { return Settings::read_file(world.settings_file).value().autostart; };

    // Off with no entry at all: nothing to remove, still stored.
    EXPECT_EQ(app.call("set_autostart", R"({"on":false})"), resolved("null"));
    EXPECT_FALSE(stored());
    EXPECT_FALSE(saved());
    EXPECT_FALSE(autostart::is_enabled());

    // The second round shows that the entry can be written again after it was removed.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(app.call("set_autostart", R"({"on":true})"), resolved("null"));
        EXPECT_TRUE(stored());
        EXPECT_TRUE(saved());
        EXPECT_TRUE(autostart::is_enabled());
        // The link names the running test binary, which is the program the command is expected to
        // enter.
        const auto program = fs::read_symlink("/proc/self/exe");
        EXPECT_EQ(ctl::test::read_text(world.entry), autostart::entry_text(program.native()));
        EXPECT_EQ(argv_glib_reads(ctl::test::read_text(world.entry)),
                  (std::vector<std::string>{program.string(), "--hidden"}));

        EXPECT_EQ(app.call("set_autostart", R"({"on":false})"), resolved("null"));
        EXPECT_FALSE(stored());
        EXPECT_FALSE(saved());
        EXPECT_FALSE(fs::exists(world.entry));
        EXPECT_FALSE(autostart::is_enabled());
    }
    EXPECT_FALSE(app.fake.running());
}

TEST(Autostart, AnEntryThatCannotBeWrittenIsTheSystemsTextAndChangesNothing) {
    AutostartWorld world;
    // The autostart folder cannot be made: a file has its name.
    fs::create_directories(world.entry.parent_path().parent_path());
    // With a plain file called `autostart` in the way, the folder for the entry cannot be created.
    std::ofstream(world.entry.parent_path()) << "not a folder";
    std::error_code expected;
    // The same failing call is made here to learn the system's own error text, which the command
    // must pass on unchanged.
    fs::create_directories(world.entry.parent_path(), expected);
    ASSERT_TRUE(expected);

    CommandsApp app;
    EXPECT_EQ(app.call("set_autostart", R"({"on":true})"), rejected(expected.message()));
    {
        // The block ends before the next command, so the lock is not held across it.
        std::lock_guard lock(app.state().settings_lock);
        EXPECT_FALSE(app.state().settings.autostart);
    }
    // No settings file at all means that the failed write ended the command before it stored
    // anything.
    EXPECT_FALSE(fs::exists(world.settings_file));
    EXPECT_FALSE(autostart::is_enabled());
    // Switching off what cannot be there still succeeds.
    EXPECT_EQ(app.call("set_autostart", R"({"on":false})"), resolved("null"));
}

TEST(Autostart, AProgramPathThatIsNoUtf8IsRefusedNotWrittenBroken) {
    AutostartWorld world;
    // An entry is UTF-8 text: the session could not start the program from a repaired name.
    const auto written = autostart::enable_for(std::string("/opt/\xff\xfe/lumo"));
    ASSERT_FALSE(written);
    // The bytes 0xFF and 0xFE occur nowhere in UTF-8; the refusal carries the system's text for
    // EILSEQ.
    EXPECT_EQ(written.error().root(), std::strerror(EILSEQ));
    EXPECT_FALSE(fs::exists(world.entry));
    EXPECT_FALSE(autostart::is_enabled());
}

TEST(Autostart, StartUpSeesTheEntryAsTheSessionWould) {
    AutostartWorld world;
    fs::create_directories(world.entry.parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // is_enabled looks.
    const auto write = [&](const std::string& text) { std::ofstream(world.entry, std::ios::trunc) << text; };

    ASSERT_TRUE(autostart::enable_for("/usr/bin/lumo"));
    EXPECT_TRUE(autostart::is_enabled());
    write(autostart::entry_text("/usr/bin/lumo") + "Hidden=true\n");
    EXPECT_FALSE(autostart::is_enabled());
    write("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_FALSE(autostart::is_enabled());

    // A link to an entry elsewhere is followed; a folder of that name or a broken link is none.
    fs::remove(world.entry);
    const auto elsewhere = world.dir.path() / "elsewhere.desktop";
    std::ofstream(elsewhere) << autostart::entry_text("/usr/bin/lumo");
    fs::create_symlink(elsewhere, world.entry);
    EXPECT_TRUE(autostart::is_enabled());
    fs::remove(elsewhere);
    EXPECT_FALSE(autostart::is_enabled());
    // Removing the link's target left the broken link itself in place; it has to go before a
    // folder can take the name.
    fs::remove(world.entry);
    fs::create_directory(world.entry);
    EXPECT_FALSE(autostart::is_enabled());
    autostart::disable();  // a folder is not removed as if it were the entry
    EXPECT_TRUE(fs::is_directory(world.entry));
}

TEST(Autostart, TheDefaultFolderIsUnderTheHomeConfiguration) {
    TempDir home;
    // The XDG rules have a relative path ignored, so the entry falls back to `.config` under HOME.
    ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
    ScopedEnv home_env("HOME", home.path().string());
    EXPECT_EQ(autostart::entry_path(), home.path() / ".config" / "autostart" / "lumo.desktop");
}

} // namespace
} // namespace lumo::commands::test
