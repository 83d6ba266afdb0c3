// The page's views in headless Chromium: the real page files with a recording stand-in for the
// host's transport, and the cases of one view; the cases print "ok" / "FAIL" lines into the page,
// which Chromium dumps once its virtual clock has run.

#include "tools/testing/child_process.hpp"
#include "tools/testing/require_tool.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace lumo::frontend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An unreadable file gives an empty string rather than an error.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The page's own files besides the document: its scripts, style sheets and icon.
std::vector<std::string> page_files() {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator("frontend")) {
        const auto ext = entry.path().extension();
        // The scan does not descend, so scripts under frontend/tests stay out; index.html is left
        // out too, since run_cases writes a changed copy of it.
        if (entry.is_regular_file() && (ext == ".js" || ext == ".css" || ext == ".png"))
            files.push_back(entry.path().filename().string());
    }
    return files;
}

// What one Chromium run printed. `done` stays false when the page stopped before its end line,
// which tells an aborted run from one with no failures.
struct PageRun {
    std::vector<std::string> passed;
    std::vector<std::string> failed;
    bool done = false;
};

// The real document with the stand-in host before the page's script and the cases before it too
// (they only register tests and fill reply tables).
PageRun run_cases(const std::string& cases, const std::string& query) {
    PageRun run;
    testing::TempDir dir;
    for (const auto& f : page_files()) fs::copy_file(fs::path("frontend") / f, dir.path() / f);
    for (const char* f : {"fake_host.js", cases.c_str()}) fs::copy_file(fs::path("frontend/tests/page") / f, dir.path() / f);
    std::string html = read_text("frontend/index.html");
    const std::string page_script = "<script src=\"main.js\"></script>";
    // The tag is searched for character by character. If index.html spelled it otherwise there
    // would be no place for the cases, so the empty run is returned with `done` false.
    const auto at = html.find(page_script);
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return run;
    html.insert(at, "<script src=\"fake_host.js\"></script>\n<script src=\"" + cases + "\"></script>\n");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Chromium opens it.
    std::ofstream(dir.path() / "index.html", std::ios::binary) << html;

    // A profile inside the temporary folder keeps stored page data from passing between runs.
    const fs::path profile = dir.path() / "profile";
    testing::ChildProcess chromium(testing::find_program("chromium"),
                                   {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                    "--user-data-dir=" + profile.string(), "--window-size=1180,760",
                                    "--virtual-time-budget=120000", "--dump-dom",
                                    "file://" + (dir.path() / "index.html").string() + query},
                                   testing::environment_with({}));
    EXPECT_TRUE(chromium.started());
    // This limit is real time, while the 120000 ms given to Chromium are on the page's virtual
    // clock.
    const auto out = chromium.read_to_end(240s);
    chromium.wait_exit(30s);
    EXPECT_TRUE(out.has_value()) << "chromium gave no page: " << chromium.stderr_text();
    if (!out) return run;
    std::istringstream lines(*out);
    // Only a prefix at the start of a line counts, so the same words inside markup are passed
    // over. "ok volume" is kept as "volume".
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("ok ")) run.passed.push_back(line.substr(3));
        if (line.starts_with("FAIL ")) run.failed.push_back(line.substr(5));
        if (line.starts_with("done ")) run.done = true;
    }
    return run;
}

// The number of passes has to match exactly, so a case that was dropped or did not register fails
// the test even without a "FAIL" line. Adding a case to a script means raising its count here.
void expect_all_pass(const std::string& cases, const std::string& query, std::size_t count) {
    LUMO_REQUIRE_PROGRAM("chromium");
    const PageRun run = run_cases(cases, query);
    EXPECT_TRUE(run.done) << cases << " did not finish";
    for (const auto& f : run.failed) ADD_FAILURE() << cases << query << ": " << f;
    EXPECT_EQ(run.passed.size(), count) << cases << query;
}

// The query decodes to {"mode":"light"}.
TEST(PageViews, SharedElementsWithAStoredLightMode) {
    expect_all_pass("shared_elements_cases.js", "?theme=%7B%22mode%22%3A%22light%22%7D", 6);
}

// The query decodes to "{not json", and the same six cases have to pass as with a readable theme.
TEST(PageViews, SharedElementsWithAStoredThemeThatIsNoJson) {
    expect_all_pass("shared_elements_cases.js", "?theme=%7Bnot%20json", 6);
}

TEST(PageViews, PlayerBar) {
    expect_all_pass("player_bar_cases.js", "", 13);
}

// The query decodes to a master_volume of 0 and a play_mode of "random"; zero is a stored value
// here, not a missing one.
TEST(PageViews, PlayerBarWithAStoredVolumeOfZero) {
    expect_all_pass("volume_zero_cases.js", "?settings=%7B%22master_volume%22%3A0%2C%22play_mode%22%3A%22random%22%7D", 1);
}

TEST(PageViews, SettingsThatFailToLoad) {
    expect_all_pass("settings_failure_cases.js", "?fail=get_settings", 1);
}

TEST(PageViews, ModsDialogAndDifficultyRules) {
    expect_all_pass("mods_cases.js", "", 8);
}

TEST(PageViews, LibraryView) {
    expect_all_pass("library_cases.js", "", 9);
}

TEST(PageViews, SidePanelAndCovers) {
    expect_all_pass("side_panel_cases.js", "", 5);
}

TEST(PageViews, SettingsView) {
    expect_all_pass("settings_cases.js", "", 11);
}

// The decoded settings include a render_mode of "bogus", a monitor "HDMI-9", a fractional audio
// offset of 12.4 and the string "yes" for storyboard.
TEST(PageViews, SettingsViewWithStoredValuesTheListsLack) {
    expect_all_pass("settings_stored_cases.js", "?settings=%7B%22upscale%22%3A%22anime4k%22%2C%22render_mode%22%3A%22bogus%22%2C%22fps%22%3A144%2C%22monitor%22%3A%22HDMI-9%22%2C%22audio_offset_ms%22%3A12.4%2C%22hitsound%22%3Afalse%2C%22volume%22%3A0%2C%22bg_opacity%22%3A1%2C%22close_action%22%3A%22tray%22%2C%22audio_device%22%3A%22pulse%3Agone%22%2C%22skin%22%3A%22%2Fstable%2FSkins%2FGone%22%2C%22storyboard%22%3A%22yes%22%2C%22autostart%22%3Atrue%2C%22quick_mods%22%3A72%2C%22stable_dir%22%3A%22%2Fmy%2Fstable%22%2C%22ffprobe%22%3A%22%2Fmy%2Fffprobe%22%7D", 2);
}

TEST(PageViews, AboutLinksAndCloseDialog) {
    expect_all_pass("about_close_cases.js", "", 2);
}

// Host text is third-party and a page script can make the host run programs: the page never
// parses markup from text, runs text as code, or writes style attributes.
TEST(PageViews, ThePageScriptUsesNoMarkupOrCodeFromText) {
    for (const auto& name : page_files()) {
        if (!name.ends_with(".js")) continue;
        const std::string script = read_text("frontend/" + name);
        // An empty text would pass each search below without having been looked at.
        ASSERT_FALSE(script.empty()) << name;
        // The search is over plain text, so a banned word in a script's comment or string fails as
        // well. The prefix setAttribute("on stands for the whole family of event attributes.
        for (const char* banned : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "eval(",
                                   "new Function", "setAttribute(\"on", "setAttribute(\"style", ".onclick",
                                   "cssText", "srcdoc"})
            EXPECT_EQ(script.find(banned), std::string::npos) << name << ": " << banned;
    }
    const std::string html = read_text("frontend/index.html");
    // The leading space keeps names that merely end in the word, such as data-style, from
    // matching.
    for (const char* banned : {" style=\"", " onclick=", " onload=", " onerror=", " onchange="})
        EXPECT_EQ(html.find(banned), std::string::npos) << banned;
}

} // namespace
} // namespace lumo::frontend
