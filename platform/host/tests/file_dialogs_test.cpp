#include "platform/host/file_dialogs.hpp"

#include "tools/testing/scoped_env.hpp"
#include "tools/testing/screenshot.hpp"
#include "tools/testing/xvfb.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#if defined(LUMO_SANITIZED)
// fontconfig's cache, which GTK fills the first time it lays out text, lives to the end of the
// process by design; it is not ours to free. (One definition for the whole test program.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
#endif

namespace lumo::host {
namespace {

namespace fs = std::filesystem;
using lumo::testing::ScopedEnv;
using lumo::testing::TempDir;
using namespace std::chrono_literals;

#if defined(LUMO_SANITIZED)
constexpr auto patience = 120s;
#else
constexpr auto patience = 40s;
#endif

// Turns the main loop until `ready` holds or the patience runs out.
template <class F>
bool spin_until(F ready) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

GtkFileChooserDialog* shown_dialog() {
    GList* windows = gtk_window_list_toplevels();
    GtkFileChooserDialog* found = nullptr;
    for (GList* w = windows; w; w = w->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
            found = GTK_FILE_CHOOSER_DIALOG(w->data);
    g_list_free(windows);
    return found;
}

GtkFileChooserDialog* wait_for_dialog() {
    GtkFileChooserDialog* dialog = nullptr;
    spin_until([&] { return (dialog = shown_dialog()) != nullptr; });
    return dialog;
}

DialogRequest request(DialogKind kind, std::string title = {}, std::vector<FileFilter> filters = {},
                      std::string proposed_name = {}) {
    DialogRequest r;
    r.kind = kind;
    r.title = std::move(title);
    r.filters = std::move(filters);
    r.proposed_name = std::move(proposed_name);
    return r;
}

bool filter_takes(GtkFileFilter* filter, const fs::path& file) {
    const std::string name = file.filename().string();
    const std::string path = file.string();
    GtkFileFilterInfo info{};
    info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME);
    info.filename = path.c_str();
    info.display_name = name.c_str();
    return gtk_file_filter_filter(filter, &info);
}

std::vector<std::string> filter_names(GtkFileChooser* chooser) {
    std::vector<std::string> names;
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* f = filters; f; f = f->next) names.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
    g_slist_free(filters);
    return names;
}

void touch(const fs::path& file, fs::perms perms) {
    std::ofstream(file) << "#!/bin/sh\n";
    fs::permissions(file, perms);
}

// A private X server, GTK on it, and fresh home folders so that the chooser's recent files and
// settings never reach the developer's.
class FileDialogsOnX : public ::testing::Test {
protected:
    void SetUp() override {
        LUMO_REQUIRE_PROGRAM("Xvfb");
        xvfb_.emplace("800x600x24");
        ASSERT_TRUE(xvfb_->ok()) << "Xvfb did not start";
        xvfb_->use_in_this_process();
        ASSERT_FALSE(home_.path().empty());
        for (const char* sub : {"config", "data", "cache", "runtime"}) fs::create_directories(home_.path() / sub);
        fs::permissions(home_.path() / "runtime", fs::perms::owner_all);
        env_.emplace_back(std::make_unique<ScopedEnv>("HOME", home_.path().string()));
        env_.emplace_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (home_.path() / "config").string()));
        env_.emplace_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", (home_.path() / "data").string()));
        env_.emplace_back(std::make_unique<ScopedEnv>("XDG_CACHE_HOME", (home_.path() / "cache").string()));
        env_.emplace_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", (home_.path() / "runtime").string()));
        env_.emplace_back(std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", std::nullopt));
        env_.emplace_back(std::make_unique<ScopedEnv>("GSETTINGS_BACKEND", "memory"));
        env_.emplace_back(std::make_unique<ScopedEnv>("NO_AT_BRIDGE", "1"));
        env_.emplace_back(std::make_unique<ScopedEnv>("GTK_USE_PORTAL", "0"));
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK did not start on " << xvfb_->display();
        g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);
    }

    TempDir home_;
    TempDir files_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    // Last, so the server goes first and nothing of GTK outlives the folders.
    std::optional<::lumo::testing::Xvfb> xvfb_;
};

enum class Answer { choose, cancel, close_window };

TEST_F(FileDialogsOnX, AFolderPickFromAWorkerWaitsForTheUsersAnswer) {
    const fs::path folder = files_.path() / "osu! 曲库";
    fs::create_directories(folder);
    const FileDialogs dialogs;

    struct Case {
        Answer answer;
        std::optional<std::string> expected;
    };
    for (const Case& c : {Case{Answer::choose, folder.string()}, Case{Answer::cancel, std::nullopt},
                          Case{Answer::close_window, std::nullopt}}) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        auto asked = std::async(std::launch::async, [&] { return dialogs.ask(request(DialogKind::folder)); });
        GtkFileChooserDialog* dialog = wait_for_dialog();
        ASSERT_NE(dialog, nullptr) << "no dialog was shown";
        // The worker is still waiting while the dialog is open.
        EXPECT_EQ(asked.wait_for(0s), std::future_status::timeout);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
        EXPECT_TRUE(filter_names(chooser).empty());
        switch (c.answer) {
        case Answer::choose:
            ASSERT_TRUE(gtk_file_chooser_set_current_folder(chooser, folder.c_str()));
            ASSERT_TRUE(spin_until([&] {
                char* now = gtk_file_chooser_get_current_folder(chooser);
                const bool there = now && folder == now;
                g_free(now);
                return there;
            }));
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
            break;
        case Answer::cancel: gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL); break;
        case Answer::close_window: gtk_window_close(GTK_WINDOW(dialog)); break;
        }
        ASSERT_TRUE(spin_until([&] { return asked.wait_for(0s) == std::future_status::ready; }));
        const DialogAnswer got = asked.get();
        ASSERT_TRUE(got.has_value()) << got.error().message();
        EXPECT_EQ(*got, c.expected);
        EXPECT_EQ(shown_dialog(), nullptr) << "the answered dialog is still on screen";
    }
}

TEST_F(FileDialogsOnX, TheLogSaveDialogProposesItsNameAndTypesAndAnswersOnTheMainLoop) {
    const FileDialogs dialogs;
    std::optional<DialogAnswer> answer;
    std::thread::id answered_on;
    dialogs.ask_async(request(DialogKind::save, {}, {{"日志", {"log", "txt"}}}, "lumo-log.log"),
                      [&](DialogAnswer a) {
                          answer = std::move(a);
                          answered_on = std::this_thread::get_id();
                      });
    GtkFileChooserDialog* dialog = wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    char* name = gtk_file_chooser_get_current_name(chooser);
    EXPECT_STREQ(name, "lumo-log.log");
    g_free(name);
    EXPECT_THAT(filter_names(chooser), ::testing::ElementsAre("日志"));
    GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
    ASSERT_NE(filter, nullptr);
    for (const auto& [file, taken] : std::vector<std::pair<std::string, bool>>{
             {"lumo-log.log", true}, {"OLD.LOG", true}, {"notes.txt", true}, {"shot.png", false}, {"log", false}})
        EXPECT_EQ(filter_takes(filter, files_.path() / file), taken) << file;

    ASSERT_TRUE(gtk_file_chooser_set_current_folder(chooser, files_.path().c_str()));
    ASSERT_TRUE(spin_until([&] {
        char* now = gtk_file_chooser_get_current_folder(chooser);
        const bool there = now && files_.path() == now;
        g_free(now);
        return there;
    }));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value()) << answer->error().message();
    EXPECT_EQ(**answer, (files_.path() / "lumo-log.log").string());
    EXPECT_EQ(answered_on, std::this_thread::get_id());
}

TEST_F(FileDialogsOnX, TheExecutableFilterShowsProgramsWithoutAnExtension) {
    const fs::path dir = files_.path();
    touch(dir / "ffmpeg", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    touch(dir / "notes", fs::perms::owner_read | fs::perms::owner_write);
    touch(dir / "ffmpeg.exe", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(dir / "bin");
    fs::create_symlink(dir / "ffmpeg", dir / "ffmpeg-link");
    fs::create_symlink(dir / "gone", dir / "dangling");

    const FileDialogs dialogs;
    std::optional<DialogAnswer> answer;
    dialogs.ask_async(request(DialogKind::open, "选择 ffmpeg.exe", {{"可执行文件", {"exe"}}}),
                      [&](DialogAnswer a) { answer = std::move(a); });
    GtkFileChooserDialog* dialog = wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "选择 ffmpeg.exe");
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
    EXPECT_THAT(filter_names(chooser), ::testing::ElementsAre("可执行文件"));
    GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
    ASSERT_NE(filter, nullptr);
    struct Case {
        const char* name;
        bool shown;
    };
    for (const Case& c : {Case{"ffmpeg", true}, Case{"ffmpeg-link", true}, Case{"notes", false},
                          Case{"ffmpeg.exe", false}, Case{"bin", false},
                          Case{"dangling", false}})
        EXPECT_EQ(filter_takes(filter, dir / c.name), c.shown) << c.name;

    ASSERT_TRUE(gtk_file_chooser_select_filename(chooser, (dir / "ffmpeg").c_str()));
    ASSERT_TRUE(spin_until([&] {
        char* now = gtk_file_chooser_get_filename(chooser);
        const bool there = now && dir / "ffmpeg" == now;
        g_free(now);
        return there;
    }));
    // For a person to look at: the listing under the filter, drawn by the real chooser.
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    fs::create_directories(fs::path(LUMO_BINARY_DIR) / "page-shots");
    ::lumo::testing::grab_screen_png(xvfb_->display(), 0, 0, 800, 600,
                                     (fs::path(LUMO_BINARY_DIR) / "page-shots" / "open-executable-dialog.png").string());
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value()) << answer->error().message();
    EXPECT_EQ(**answer, (dir / "ffmpeg").string());
}

TEST_F(FileDialogsOnX, AWaitingDialogAskedOnTheMainLoopIsRefusedInsteadOfHangingIt) {
    const FileDialogs dialogs;
    std::optional<DialogAnswer> got;
    g_idle_add(
        [](gpointer data) -> gboolean {
            std::unique_ptr<std::pair<const FileDialogs*, std::optional<DialogAnswer>*>> state(
                static_cast<std::pair<const FileDialogs*, std::optional<DialogAnswer>*>*>(data));
            *state->second = state->first->ask(request(DialogKind::folder));
            return G_SOURCE_REMOVE;
        },
        new std::pair<const FileDialogs*, std::optional<DialogAnswer>*>(&dialogs, &got));
    ASSERT_TRUE(spin_until([&] { return got.has_value(); }));
    EXPECT_FALSE(got->has_value());
    EXPECT_EQ(shown_dialog(), nullptr);
}

TEST(FileDialogAnswer, TurnsTheChoiceIntoTextOrAnError) {
    EXPECT_EQ(answer_of(nullptr), DialogAnswer(std::optional<std::string>{}));

    GFile* odd = g_file_new_for_path("/tmp/lumo \xff\xfe log.log");
    EXPECT_EQ(answer_of(odd), DialogAnswer(std::optional<std::string>{"/tmp/lumo \xEF\xBF\xBD\xEF\xBF\xBD log.log"}));
    g_object_unref(odd);

    GFile* chinese = g_file_new_for_path("/home/u/歌曲/日志.log");
    EXPECT_EQ(answer_of(chinese), DialogAnswer(std::optional<std::string>{"/home/u/歌曲/日志.log"}));
    g_object_unref(chinese);

    GFile* remote = g_file_new_for_uri("sftp://host.example/songs/");
    const DialogAnswer refused = answer_of(remote);
    g_object_unref(remote);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().root(), "所选位置不是本地路径：sftp://host.example/songs/");
}

} // namespace
} // namespace lumo::host
