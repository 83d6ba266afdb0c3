// The library source commands through the dispatcher on the real osu!lazer and osu!stable
// folders (as the folders chosen by hand): the whole library of a source, switching sources and
// folders, the folder dialog, the covers and their cache, and the records' JSON forms.

#include "src/commands/library_status.hpp"
#include "src/commands/source_commands.hpp"
#include "src/ctl/library_cache.hpp"
#include "src/lazer/data_dir.hpp"
#include "src/stable/library_load.hpp"
#include "src/stable/manual_dir.hpp"
#include "src/tests/commands_support.hpp"
#include "src/tests/ctl_play_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>

namespace lumo::commands::test {
namespace {

using ctl::test::PlayWorld;
using json = nlohmann::ordered_json;

constexpr std::string_view stable_set_with_cover = "2402889 youman feat GUMI - Worst Regret (Sped Up & Cut Ver)";

// The real folders, the controller over a recording host, and the page's dispatcher.
struct SourcesApp {
    explicit SourcesApp(PlayWorld::Data data = PlayWorld::Data::read_only, Settings settings = Settings::defaults())
        : world(data), recorded(std::move(settings)) {}

    PlayWorld world;
    ctl::test::RecordedApp recorded;
    Runtime runtime;

    ctl::WallState& state() { return recorded.app->state(); }
    Answer call(std::string_view name, std::string_view args = "{}") {
        Replies replies;
        invoke(recorded.app, runtime, name, args, "main", replies.make());
        if (!replies.wait_count(1)) return rejected("no reply in time");
        return replies.answers().front();
    }
    json call_json(std::string_view name, std::string_view args = "{}") {
        const auto answer = call(name, args);
        EXPECT_TRUE(answer.ok) << answer.text;
        return answer.ok ? json::parse(answer.text) : json();
    }
    std::vector<std::string> sources_sent() { return recorded.emitted("wall://source"); }
    std::optional<std::string> cached_source() {
        std::lock_guard lock(state().library_lock);
        return state().library ? std::optional(state().library->source) : std::nullopt;
    }
    std::size_t covers() {
        std::lock_guard lock(state().covers_lock);
        return state().covers.size();
    }
};

TEST(CommandsSources, LibraryRefreshRepliesTheWholeLibraryOfEitherSource) {
    LUMO_REQUIRE_OSU_DATA();
    SourcesApp app;
    const auto stable = app.call_json("library_refresh", R"({"source":"stable"})");
    EXPECT_EQ(stable["source"], "stable");
    EXPECT_EQ(stable["realmPath"], (app.world.stable / "osu!.db").string());
    EXPECT_EQ(stable["lazerAvailable"], true);
    EXPECT_EQ(stable["stableAvailable"], true);
    const auto direct = stable::load_library(app.world.stable);
    ASSERT_TRUE(direct.has_value());
    ASSERT_EQ(stable["sets"].size(), direct->sets.size());
    EXPECT_EQ(stable["collections"].size(), direct->collections.size());
    for (std::size_t i = 0; i < direct->sets.size(); ++i) {
        EXPECT_EQ(stable["sets"][i], json::parse(library_set_json(direct->sets[i]))) << i;
        EXPECT_TRUE(stable["sets"][i].contains("root"));
    }
    std::vector<std::string> keys;
    for (const auto& item : stable.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"source", "realmPath", "lazerAvailable", "stableAvailable", "sets", "collections"}));
    // The source setting is not touched, nor is anything announced.
    EXPECT_EQ(app.state().settings.source, "lazer");
    EXPECT_TRUE(app.sources_sent().empty());

    // Any other text is osu!lazer's, and is replied as given.
    const auto other = app.call_json("library_refresh", R"({"source":"xyz","refresh":null})");
    EXPECT_EQ(other["source"], "xyz");
    EXPECT_EQ(other["realmPath"], (app.world.lazer / "client.realm").string());
    ASSERT_FALSE(other["sets"].empty());
    for (const auto& set : other["sets"]) EXPECT_FALSE(set.contains("root")) << set["id"];
    EXPECT_EQ(app.cached_source(), "xyz");

    // With neither key: the source in force, the library held reused.
    const auto held = ctl::cached_library(*app.recorded.app);
    const auto lazer = app.call_json("library_refresh");
    EXPECT_EQ(lazer["source"], "lazer");
    EXPECT_EQ(lazer["sets"], other["sets"]);
    EXPECT_NE(ctl::cached_library(*app.recorded.app), held);  // "xyz" is another source text
    const auto again = ctl::cached_library(*app.recorded.app);
    EXPECT_EQ(app.call_json("library_refresh", R"({"refresh":false})")["source"], "lazer");
    EXPECT_EQ(ctl::cached_library(*app.recorded.app), again);
    EXPECT_TRUE(app.call("library_refresh", R"({"refresh":true})").ok);
    EXPECT_NE(ctl::cached_library(*app.recorded.app), again);
}

TEST(CommandsSources, LibraryRefreshOfAMissingSourceRepliesTheLoadsText) {
    LUMO_REQUIRE_OSU_DATA();
    SourcesApp app;
    ASSERT_TRUE(lazer::set_manual_dir(std::nullopt));
    EXPECT_EQ(app.call("library_refresh", R"({"source":"lazer"})"), rejected(std::string(ctl::no_lazer_realm_text)));
    const auto stable = app.call_json("library_refresh", R"({"source":"stable"})");
    EXPECT_EQ(stable["lazerAvailable"], false);
    EXPECT_EQ(stable["stableAvailable"], true);
}

TEST(CommandsSources, SourceSetChecksItsTextThenStartsAfreshAndAnnouncesAfterTheReload) {
    LUMO_REQUIRE_OSU_DATA();
    Settings settings = Settings::defaults();
    settings.lazer_set = "2402889";
    settings.lazer_sha2 = "abc";
    SourcesApp app(PlayWorld::Data::read_only, settings);
    ASSERT_TRUE(app.call("library_refresh").ok);
    ASSERT_TRUE(app.call("set_cover", R"({"setId":"nope"})").ok);
    ASSERT_EQ(app.covers(), 1u);
    const auto before = ctl::cached_library(*app.recorded.app);

    for (const auto* bad : {R"({"source":"Stable"})", R"({"source":"LAZER"})", R"({"source":""})"}) {
        const auto text = json::parse(bad)["source"].get<std::string>();
        EXPECT_EQ(app.call("source_set", bad), rejected("未知曲库源：" + text));
    }
    // Refused: nothing changed.
    EXPECT_EQ(app.covers(), 1u);
    EXPECT_EQ(ctl::cached_library(*app.recorded.app), before);
    EXPECT_EQ(app.state().settings.lazer_set, "2402889");
    EXPECT_TRUE(app.sources_sent().empty());

    // The source already in force still starts afresh.
    EXPECT_EQ(app.call("source_set", R"({"source":"lazer"})"), resolved("null"));
    EXPECT_EQ(app.sources_sent(), std::vector<std::string>{"\"lazer\""});
    EXPECT_EQ(app.covers(), 0u);
    const auto reloaded = ctl::cached_library(*app.recorded.app);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(reloaded, before);
    EXPECT_EQ(app.state().settings.lazer_set, std::nullopt);
    EXPECT_EQ(app.state().settings.lazer_sha2, std::nullopt);
    const auto saved = app.world.saved_settings();
    EXPECT_EQ(saved.source, "lazer");
    EXPECT_EQ(saved.lazer_set, std::nullopt);

    EXPECT_EQ(app.call("source_set", R"({"source":"stable"})"), resolved("null"));
    EXPECT_EQ(app.sources_sent().back(), "\"stable\"");
    EXPECT_EQ(app.cached_source(), "stable");
    EXPECT_EQ(app.world.saved_settings().source, "stable");

    // Without an osu!stable folder "stable" is refused and "lazer" still goes (its load fails
    // quietly; the next refresh tells).
    ASSERT_TRUE(stable::set_manual_dir(std::nullopt));
    ASSERT_TRUE(lazer::set_manual_dir(std::nullopt));
    EXPECT_EQ(app.call("source_set", R"({"source":"stable"})"), rejected(std::string(ctl::no_stable_install_text)));
    EXPECT_EQ(app.state().settings.source, "stable");
    EXPECT_EQ(app.call("source_set", R"({"source":"lazer"})"), resolved("null"));
    EXPECT_EQ(app.sources_sent().back(), "\"lazer\"");
    EXPECT_EQ(app.cached_source(), std::nullopt);
    EXPECT_EQ(app.call("library_refresh"), rejected(std::string(ctl::no_lazer_realm_text)));
}

TEST(CommandsSources, SetDataDirChecksTheFolderStoresItAndReloadsTheSourceInForce) {
    LUMO_REQUIRE_OSU_DATA();
    Settings settings = Settings::defaults();
    settings.source = "stable";
    settings.lazer_dir = "/old/lazer";
    SourcesApp app(PlayWorld::Data::read_only, settings);
    ASSERT_TRUE(app.call("library_refresh").ok);
    ASSERT_TRUE(app.call("set_cover", R"({"setId":"nope"})").ok);
    const auto before = ctl::cached_library(*app.recorded.app);

    // Bad kinds and folders change nothing but the check's own slot.
    EXPECT_EQ(app.call("set_data_dir", R"({"kind":"skins","path":null})"), rejected("未知数据目录类型：skins"));
    EXPECT_EQ(app.call("set_data_dir", R"({"kind":"Lazer","path":null})"), rejected("未知数据目录类型：Lazer"));
    EXPECT_EQ(lazer::manual_dir(), app.world.lazer);
    const auto empty = app.world.dir.path() / "empty";
    std::filesystem::create_directories(empty);
    EXPECT_EQ(app.call("set_data_dir", json{{"kind", "stable"}, {"path", empty.string()}}.dump()),
              rejected("所选目录中没有 osu!.db:" + empty.string()));
    EXPECT_EQ(app.call("set_data_dir", json{{"kind", "lazer"}, {"path", empty.string()}}.dump()),
              rejected("解析后的目录中没有 client.realm:" + empty.string()));
    EXPECT_EQ(app.state().settings.lazer_dir, "/old/lazer");
    EXPECT_EQ(app.covers(), 1u);
    EXPECT_EQ(ctl::cached_library(*app.recorded.app), before);
    EXPECT_TRUE(app.sources_sent().empty());
    ASSERT_TRUE(lazer::set_manual_dir(app.world.lazer));
    ASSERT_TRUE(stable::set_manual_dir(app.world.stable));

    // Clearing osu!lazer's folder reloads osu!stable, the source in force.
    EXPECT_EQ(app.call("set_data_dir", R"({"kind":"lazer","path":null})"), resolved("null"));
    EXPECT_EQ(lazer::manual_dir(), std::nullopt);
    EXPECT_EQ(app.state().settings.lazer_dir, std::nullopt);
    EXPECT_EQ(app.world.saved_settings().lazer_dir, std::nullopt);
    EXPECT_EQ(app.covers(), 0u);
    EXPECT_EQ(app.cached_source(), "stable");
    EXPECT_NE(ctl::cached_library(*app.recorded.app), before);
    EXPECT_EQ(app.sources_sent(), std::vector<std::string>{"\"stable\""});

    EXPECT_EQ(app.call("set_data_dir", json{{"kind", "stable"}, {"path", app.world.stable.string()}}.dump()), resolved("null"));
    EXPECT_EQ(app.world.saved_settings().stable_dir, app.world.stable.string());
    EXPECT_EQ(stable::manual_dir(), app.world.stable);
}

TEST(CommandsSources, PickDataDirRepliesTheChosenFolderOrNull) {
    SourcesApp app;
    EXPECT_EQ(app.call("pick_data_dir", R"({"kind":"lazer"})"), resolved("null"));
    app.recorded.host->answer_next_dialog(std::filesystem::path("/home/u/osu \"lazer\""));
    EXPECT_EQ(app.call("pick_data_dir", R"({"kind":"anything"})"), resolved(R"("/home/u/osu \"lazer\"")"));
    EXPECT_EQ(app.recorded.host->dialogs(), (std::vector<std::string>{"folder", "folder"}));
}

TEST(CommandsSources, SetCoverIsCachedUpToEightyEntriesAbsenceIncluded) {
    LUMO_REQUIRE_OSU_DATA();
    SourcesApp app(PlayWorld::Data::copied);
    // osu!lazer's complete set has its background in the store.
    const auto lazer_cover = app.call("set_cover", R"({"setId":"f2751d03410540328b553f7057cc87e4"})");
    ASSERT_TRUE(lazer_cover.ok);
    EXPECT_TRUE(lazer_cover.text.starts_with("\"data:image/")) << lazer_cover.text.substr(0, 40);

    for (int i = 0; i < 79; ++i) {
        EXPECT_EQ(app.call("set_cover", json{{"setId", "unknown-" + std::to_string(i)}}.dump()), resolved("null"));
    }
    EXPECT_EQ(app.covers(), 80u);
    // A hit is answered from the cache.
    EXPECT_EQ(app.call("set_cover", R"({"setId":"f2751d03410540328b553f7057cc87e4"})"), lazer_cover);
    EXPECT_EQ(app.covers(), 80u);
    // The 81st distinct set empties the cache first.
    EXPECT_EQ(app.call("set_cover", R"({"setId":"unknown-80"})"), resolved("null"));
    EXPECT_EQ(app.covers(), 1u);

    // osu!stable: a real image, then the same set with bytes that are no known image.
    ASSERT_TRUE(app.call("source_set", R"({"source":"stable"})").ok);
    const std::string stable_args = json{{"setId", stable_set_with_cover}}.dump();
    const auto stable_cover = app.call("set_cover", stable_args);
    ASSERT_TRUE(stable_cover.ok);
    EXPECT_TRUE(stable_cover.text.starts_with("\"data:image/")) << stable_cover.text.substr(0, 40);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(app.world.stable / "Songs" / stable_set_with_cover)) {
        const auto ext = entry.path().extension().string();
        if (ext == ".jpg" || ext == ".png" || ext == ".jpeg" || ext == ".JPG" || ext == ".PNG") {
            std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << "GIF89a not one of ours";
        }
    }
    ASSERT_TRUE(app.call("source_set", R"({"source":"stable"})").ok);
    EXPECT_EQ(app.call("set_cover", stable_args), resolved("null"));
}

TEST(CommandsSources, TheRecordsJsonFormsKeepTheirKeysAndWriteNonFiniteNumbersAsNull) {
    LibrarySet set;
    set.id = "abc";
    set.online_id = -1;
    set.date_added_ms = 1734307200123;
    set.artist = "A \"B\"";
    set.title_unicode = "タイトル";
    set.sb_video = true;
    LibraryBeatmap beatmap;
    beatmap.sha2 = "s";
    beatmap.md5 = "m";
    beatmap.name = "Insane";
    beatmap.ruleset = "osu";
    beatmap.star_rating = std::numeric_limits<double>::quiet_NaN();
    beatmap.length_ms = 90125.5;
    beatmap.ar = 9.3;
    beatmap.cs = 4;
    beatmap.od = std::numeric_limits<double>::infinity();
    beatmap.hp = 0.1;
    beatmap.bpm = 185;
    beatmap.online_id = 9007199254740993;
    set.beatmaps = {beatmap};
    set.files = {{"bg.jpg", "", 18446744073709551615ull}};
    EXPECT_EQ(library_set_json(set),
              R"({"id":"abc","onlineId":-1,"dateAddedMs":1734307200123,"artist":"A \"B\"","artistUnicode":"","title":"",)"
              R"("titleUnicode":"タイトル","creator":"","tags":"","source":"","sbVideo":true,"beatmaps":[{"sha2":"s","md5":"m",)"
              R"("name":"Insane","ruleset":"osu","starRating":null,"lengthMs":90125.5,"ar":9.3,"cs":4.0,"od":null,"hp":0.1,)"
              R"("bpm":185.0,"onlineId":9007199254740993}],"files":[{"filename":"bg.jpg","hash":"","size":18446744073709551615}]})");
    set.root = "/osu/Songs/1 a";
    set.beatmaps.clear();
    set.files.clear();
    EXPECT_NE(library_set_json(set).find(R"("source":"","root":"/osu/Songs/1 a","sbVideo":true,"beatmaps":[],"files":[]})"),
              std::string::npos);
    EXPECT_EQ(collection_json({"Коллекция", {"m1", "m2"}}), R"({"name":"Коллекция","md5s":["m1","m2"]})");

    LibraryStatus status;
    status.source = "stable";
    EXPECT_EQ(library_status_json(status),
              R"({"source":"stable","realmPath":null,"lazerAvailable":false,"stableAvailable":false,"sets":[],"collections":[]})");
}

} // namespace
} // namespace lumo::commands::test
