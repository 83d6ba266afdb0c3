/*
 * Checks the osu!.db reader from three sides. Sample databases are built in memory, turned into
 * bytes by the test writer and read back in each record layout, by the read that keeps the records
 * and by the one that hands them to a callback. Such bytes, cut short or patched, must then fail
 * with a message naming the cause. Last, real databases are read from the fixtures where they are
 * present, and values of their first beatmaps are compared.
 */
#include "src/stable/osu_db.hpp"

#include "src/tests/stable_db_writer.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace {

namespace stable = lumo::stable;
using lumo::testing::DbWriter;
using lumo::testing::fixture;

// Builds a record that this version can store without loss: a field the layout lacks has to stay
// at its default, or the record read back would not equal this one.
stable::OsuDbBeatmap sample_beatmap(std::int32_t version) {
    stable::OsuDbBeatmap b;
    b.artist = "Artist";
    b.artist_unicode = "アーティスト";
    b.title = "Title";
    b.creator = "mapper";
    b.difficulty = "Insane";
    b.audio_file = "audio.mp3";
    b.md5 = "8e66c5e88adb59774e4eccca702fe242";
    b.osu_file = "Artist - Title (mapper) [Insane].osu";
    b.ranked_status = 4;
    b.hit_circles = 432;
    b.sliders = 322;
    b.spinners = 2;
    b.modified_ticks = 638000000000000000;
    // Whole numbers, since versions before the float layout keep these four difficulty values in a
    // byte each; 9.5 would not come back.
    b.approach_rate = 9;
    b.circle_size = 4;
    b.hp_drain = 5;
    b.overall_difficulty = 8;
    b.slider_velocity = 1.4;
    if (version >= stable::osu_db_float_difficulty_version) {
        b.approach_rate = 9.5f;
        b.circle_size = 3.9f;
        // 4.5, 6.25 and 2.75 are exact in binary, so they read back equal whether the layout
        // stores f64 or f32.
        b.star_ratings[0] = {{0, 4.5}, {64, 6.25}};
        b.star_ratings[3] = {{0, 2.75}};
    }
    b.drain_time_s = 120;
    b.total_time_ms = 130000;
    b.preview_time_ms = 45000;
    b.timing_points = {{500, 100, true}, {-50, 2000, false}};
    b.beatmap_id = 5213929;
    b.beatmap_set_id = 2403850;
    b.grades = {1, 9, 9, 9};
    b.local_offset = -5;
    b.stack_leniency = 0.7f;
    b.source = "";
    b.tags = "tag1 tag2";
    b.online_offset = 3;
    b.unplayed = true;
    b.folder_name = "2403850 Artist - Title";
    b.disable_video = true;
    if (version < stable::osu_db_float_difficulty_version) b.old_unknown = 7;
    if (version >= stable::osu_db_entry_size_from && version < stable::osu_db_entry_size_until) {
        const auto bytes = lumo::testing::beatmap_bytes(b, version);
        // The size counts what follows its own four bytes at the head of the record.
        // mania_scroll_speed can be set after this because its value does not change the length.
        b.entry_size = static_cast<std::int32_t>(bytes.size() - 4);
    }
    b.mania_scroll_speed = 20;
    return b;
}

stable::OsuDb sample_db(std::int32_t version, int beatmaps = 2) {
    stable::OsuDb db;
    db.version = version;
    db.folder_count = 1;
    db.account_unlocked = true;
    db.player_name = "player";
    for (int i = 0; i < beatmaps; ++i) db.beatmaps.push_back(sample_beatmap(version));
    db.user_permissions = 5;
    return db;
}

TEST(StableOsuDb, EveryLayoutReadsBackWhatWasWritten) {
    // Byte difficulty with the old i16; float difficulty with f64 stars; the entry size on both
    // sides of its range; f32 stars; a version newer than any known.
    for (std::int32_t version : {20121008, 20140608, 20140609, 20160407, 20160408, 20191105, 20191106, 20250106,
                                 20250107, 20991231}) {
        const auto db = sample_db(version);
        auto read = stable::read_osu_db(lumo::testing::osu_db_bytes(db));
        ASSERT_TRUE(read) << version << ": " << read.error().message();
        EXPECT_EQ(*read, db) << version;
        // The range is half open: of the ten versions 20160408 and 20191105 carry a size, while
        // their neighbours 20160407 and 20191106 do not.
        EXPECT_EQ(read->beatmaps[0].entry_size.has_value(), version >= 20160408 && version < 20191106) << version;
    }
}

// The texts and every other field of a kept record and of one read in passing, as one type.
template <class Record>
auto fields_of(const Record& b) {
    // Texts are copied into std::string, as the two record types hold them differently and the
    // tuples must have one type to compare. An absent text stays nullopt, apart from an empty one.
    std::vector<std::optional<std::string>> texts;
    for (const auto* text : {&b.artist, &b.artist_unicode, &b.title, &b.title_unicode, &b.creator, &b.difficulty,
                             &b.audio_file, &b.md5, &b.osu_file, &b.source, &b.tags, &b.title_font, &b.folder_name})
        texts.push_back(*text ? std::optional<std::string>(std::string(**text)) : std::nullopt);
    // Lists the fields by hand: one added to the records has to be added here too, or a difference
    // in it goes unseen.
    return std::tuple(texts, b.entry_size, b.ranked_status, b.hit_circles, b.sliders, b.spinners, b.modified_ticks,
                      b.approach_rate, b.circle_size, b.hp_drain, b.overall_difficulty, b.slider_velocity, b.star_ratings,
                      b.drain_time_s, b.total_time_ms, b.preview_time_ms, b.timing_points, b.beatmap_id, b.beatmap_set_id,
                      b.thread_id, b.grades, b.local_offset, b.stack_leniency, b.mode, b.online_offset, b.unplayed,
                      b.last_played_ticks, b.osz2, b.last_checked_ticks, b.ignore_sound, b.ignore_skin,
                      b.disable_storyboard, b.disable_video, b.visual_override, b.old_unknown, b.last_modified,
                      b.mania_scroll_speed);
}

TEST(StableOsuDb, ReadInPassingHandsOnWhatIsKept) {
    for (std::int32_t version : {20121008, 20140609, 20160408, 20250107, 20251102}) {
        auto db = sample_db(version, 3);
        // The record after a longer one: its room is used again, none of the earlier one's stays.
        auto& second = db.beatmaps[1];
        second.timing_points.resize(1);
        second.star_ratings[0].clear();
        second.tags = std::nullopt;
        // Bytes that are not UTF-8, here and in the next record's lone lead byte 0xC3, so that the
        // two reads must mend texts alike.
        second.creator = "bad\xff\xfe";
        db.beatmaps[2].artist = "bad\xc3";
        const auto bytes = lumo::testing::osu_db_bytes(db);
        // The two reads are compared with each other and not with db, which no longer equals its
        // bytes read back: bad text comes out mended, and at 20160408 the entry_size in db still
        // counts the record before it was shortened.
        auto kept = stable::read_osu_db(bytes);
        ASSERT_TRUE(kept) << version << ": " << kept.error().message();
        std::size_t n = 0;
        auto passed = stable::read_osu_db(bytes, [&](const stable::OsuDbBeatmapView& record) {
            // A failed ASSERT returns from the lambda alone, so the read goes on; it keeps a
            // surplus record from indexing past the kept ones.
            ASSERT_LT(n, kept->beatmaps.size());
            EXPECT_EQ(fields_of(record), fields_of(kept->beatmaps[n])) << version << " record " << n;
            ++n;
        });
        ASSERT_TRUE(passed) << version << ": " << passed.error().message();
        EXPECT_EQ(n, 3u);
        EXPECT_TRUE(passed->beatmaps.empty());
        EXPECT_EQ(passed->player_name, kept->player_name);
        EXPECT_EQ(passed->user_permissions, kept->user_permissions);
        // A file that fails in passing fails as the kept read does.
        const auto cut = bytes.substr(0, bytes.size() - 3);
        auto kept_cut = stable::read_osu_db(cut);
        auto passed_cut = stable::read_osu_db(cut, [](const stable::OsuDbBeatmapView&) {});
        ASSERT_FALSE(kept_cut);
        ASSERT_FALSE(passed_cut);
        EXPECT_EQ(passed_cut.error().message(), kept_cut.error().message());
    }
}

TEST(StableOsuDb, StringsAbsentEmptyLongAndMended) {
    auto db = sample_db(20251102, 1);
    auto& b = db.beatmaps[0];
    b.title = std::nullopt;
    b.source = "";
    // Lengths are stored in groups of seven bits, low group first: 300 = 2 * 128 + 44 gives 0xAC
    // (44 with the continue bit) and 0x02.
    b.tags = std::string(300, 't'); // a two-byte length
    b.creator = "bad\xff";
    auto read = stable::read_osu_db(lumo::testing::osu_db_bytes(db));
    ASSERT_TRUE(read) << read.error().message();
    const auto& r = read->beatmaps[0];
    EXPECT_EQ(r.title, std::nullopt);
    EXPECT_EQ(r.source, "");
    EXPECT_EQ(r.tags, std::string(300, 't'));
    // The stray byte becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(r.creator, "bad\xef\xbf\xbd");
}

TEST(StableOsuDb, TruncatedAnywhereFailsWithWhere) {
    for (std::int32_t version : {20140101, 20171106, 20251102}) {
        const auto bytes = lumo::testing::osu_db_bytes(sample_db(version));
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            auto read = stable::read_osu_db(std::string_view(bytes).substr(0, n));
            ASSERT_FALSE(read) << version << " at " << n;
            EXPECT_TRUE(read.error().message().starts_with("osu!.db")) << read.error().message();
        }
    }
    // The header takes 29 bytes (4 + 4 + 1 + 8, then 8 for the tag, length and six letters of the
    // player name, then 4 for the count), so a cut at 200 falls 171 bytes into the first record.
    auto read = stable::read_osu_db(lumo::testing::osu_db_bytes(sample_db(20251102, 1)).substr(0, 200));
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().message().starts_with("osu!.db ends inside beatmap 0 at byte 0x")) << read.error().message();
}

TEST(StableOsuDb, HostileCountsAndTagsAreRefused) {
    const std::int32_t version = 20251102;
    // Starts a file up to and including the beatmap count, which is written as given, whether or
    // not records follow. This version stores no entry size, so a patched record is not refused
    // for its size first, and its offset 0 is the tag of the first string.
    auto header = [&](std::int32_t count) {
        DbWriter w;
        w.i32(version).i32(0).boolean(false).i64(0).string("p").i32(count);
        return w;
    };
    const auto one = lumo::testing::beatmap_bytes(sample_beatmap(version), version);
    // Offsets into one beatmap record: the first star-rating count follows nine strings and
    // the fixed fields up to the slider velocity.
    std::size_t strings = 0;
    {
        DbWriter w;
        const auto b = sample_beatmap(version);
        for (const auto* s : {&b.artist, &b.artist_unicode, &b.title, &b.title_unicode, &b.creator, &b.difficulty,
                              &b.audio_file, &b.md5, &b.osu_file})
            w.string(*s);
        strings = w.str().size();
    }
    // After the strings come the status byte, three two-byte object counts, the eight-byte
    // modified ticks, four floats and the eight-byte slider velocity: 39 bytes.
    const std::size_t stars_at = strings + 1 + 6 + 8 + 16 + 8;
    // Overwrites bytes in place without changing the length, so everything behind the patch keeps
    // its offset.
    auto patched = [&](std::size_t at, std::string_view with) {
        std::string b = one;
        b.replace(at, with.size(), with);
        return header(1).bytes(b).i32(0).str();
    };
    // The two overlong-length cases hold no real record; the padding keeps the file large enough
    // for a count of one, so the string length is what gets refused.
    const std::string padding(400, '\0');
    auto i32_bytes = [](std::int32_t v) { return DbWriter().i32(v).str(); };
    struct Case {
        const char* what;
        std::string bytes;
        const char* message_part;
    };
    // Offsets from stars_at: the count takes 4 bytes, so the first pair's mods tag is at +4; that
    // tag and its i32 take 5 more, which puts the value tag at +9. The length FF FF 7F is 21 set
    // bits, 2097151 bytes. A ten-byte length may carry only one bit in its last byte, as nine
    // bytes already give 63; 0x02 there is one bit too far.
    const std::vector<Case> cases = {
        {"negative beatmap count", header(-1).str(), "negative beatmap count -1"},
        {"beatmap count past the bytes left", header(1000).bytes(one).i32(0).str(), "beatmap count 1000 passes"},
        {"huge beatmap count", header(0x7fffffff).str(), "beatmap count 2147483647 passes"},
        {"star-rating count past the end", patched(stars_at, i32_bytes(0x10000000)), "star rating count 268435456"},
        {"negative star-rating count", patched(stars_at, i32_bytes(-2)), "negative star rating count"},
        {"unknown mods tag", patched(stars_at + 4, "\x09"), "unknown star-rating mods tag 0x09"},
        {"f64 tag where f32 is due", patched(stars_at + 9, "\x0d"), "unknown star-rating value tag 0x0D"},
        {"unknown string tag", patched(0, "\x0c"), "unknown string tag 0x0C in beatmap 0"},
        {"string length past the end", patched(1, "\xff\xff\x7f"), "passes the"},
        {"string length of 11 bytes", header(1).bytes("\x0b\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x00").bytes(padding).str(),
         "longer than 10 bytes"},
        {"string length past 64 bits", header(1).bytes("\x0b\x80\x80\x80\x80\x80\x80\x80\x80\x80\x02").bytes(padding).str(),
         "past 64 bits"},
        {"bytes after the permissions", header(1).bytes(one).i32(0).u8(0).str(), "1 bytes after the end"},
    };
    for (const auto& c : cases) {
        auto read = stable::read_osu_db(c.bytes);
        ASSERT_FALSE(read) << c.what;
        EXPECT_NE(read.error().message().find(c.message_part), std::string::npos)
            << c.what << ": " << read.error().message();
    }
}

TEST(StableOsuDb, EntrySizeMustMatch) {
    const std::int32_t version = 20171106;
    auto b = lumo::testing::beatmap_bytes(sample_beatmap(version), version);
    struct Case {
        std::int32_t size_delta;
        const char* message_part;
    };
    for (const auto& c : std::vector<Case>{{-1, "but the entry took"}, {1, "but the entry took"},
                                           {1 << 20, "passes the"}}) {
        std::string changed = b;
        // One less and one more must both fail, as the fields decide where the record ends. One
        // more still lies inside the file, thanks to the four permission bytes behind the record,
        // so it meets the comparison; 1 << 20 is refused against the bytes left.
        const auto size = static_cast<std::int32_t>(b.size() - 4) + c.size_delta;
        changed.replace(0, 4, DbWriter().i32(size).str());
        DbWriter w;
        w.i32(version).i32(0).boolean(false).i64(0).string(std::nullopt).i32(1).bytes(changed).i32(0);
        auto read = stable::read_osu_db(w.str());
        ASSERT_FALSE(read) << c.size_delta;
        EXPECT_NE(read.error().message().find(c.message_part), std::string::npos) << read.error().message();
    }
}

struct FixtureCase {
    const char* path;
    std::int32_t version;
};

// Between them these cover files before, within and after the range with an entry size. None is
// older than 20140609, so byte difficulties are tested on sample data alone.
const FixtureCase fixture_cases[] = {
    {"Geardung-osu/osu!.db", 20160403},
    {"kien8995-osu-win/osu!.db", 20171106},
    {"Natic-osu/osu!.db", 20180811},
    {"BeamPoints-OSU_BeatMaps/osu!.db", 20181231},
    {"CPCPADMIN-osu-/osu!/osu!.db", 20191122},
    {"cdwcgt-osucuttingedge-ver-backup/osu!.db", 20200518},
    {"Susul-1312-my-osu-gamefiles/osu!.db", 20200811},
    {"CTRL-dv-Osu-comunity-verison/osu!.db", 20210130},
    {"SongGiaHao-osu/osu!.db", 20221208},
    {"mezleca-osu-stuff/data/osu/osu!.db", 20251102},
};

// A failed read is reported here and gives an empty database, because ASSERT needs a function that
// returns void; callers that index beatmaps therefore check its size first.
stable::OsuDb read_fixture(const char* path) {
    const auto file = fixture(path);
    auto read = stable::read_osu_db(lumo::testing::read_file(file));
    EXPECT_TRUE(read) << path << ": " << read.error().message();
    return read ? *read : stable::OsuDb{};
}

// Success alone means the whole file was used, since the reader refuses bytes left after the
// permissions.
TEST(StableOsuDb, EveryFixtureReadsToItsLastByte) {
    for (const auto& c : fixture_cases) {
        if (!std::filesystem::exists(fixture(c.path))) continue;
        const auto db = read_fixture(c.path);
        EXPECT_EQ(db.version, c.version) << c.path;
        for (const auto& b : db.beatmaps) {
            // A misread field shifts every later one; the MD5s and modes show it.
            if (b.md5 && !b.md5->empty()) {
                EXPECT_EQ(b.md5->size(), 32u) << c.path;
            }
            EXPECT_LE(b.mode, 3) << c.path;
        }
        const bool empty = c.version == 20191122 || c.version == 20200518;
        EXPECT_EQ(db.beatmaps.empty(), empty) << c.path;
    }
}

// Looks only in the first list, the one for mode 0, for the pair without mods. -1 stands for none,
// so a table can state a missing rating as a number.
double no_mod_stars(const stable::OsuDbBeatmap& b) {
    for (const auto& pair : b.star_ratings[0])
        if (pair.mods == 0) return pair.rating;
    return -1;
}

TEST(StableOsuDb, FirstEntriesOfTheFixtures) {
    {
        const char* path = "mezleca-osu-stuff/data/osu/osu!.db";
        LUMO_REQUIRE_FIXTURE(fixture(path));
        const auto db = read_fixture(path);
        ASSERT_FALSE(db.beatmaps.empty());
        const auto& b = db.beatmaps[0];
        EXPECT_EQ(b.artist, "FRAM");
        EXPECT_EQ(b.title, "Step for Joy");
        EXPECT_EQ(b.difficulty, "crax4ra's Insane");
        EXPECT_EQ(b.creator, "dal4ra");
        EXPECT_EQ(b.md5, "8e66c5e88adb59774e4eccca702fe242");
        EXPECT_FLOAT_EQ(b.approach_rate, 9);
        EXPECT_FLOAT_EQ(b.circle_size, 3.9f);
        EXPECT_FLOAT_EQ(b.hp_drain, 4.5f);
        EXPECT_FLOAT_EQ(b.overall_difficulty, 8);
        EXPECT_EQ(b.hit_circles, 432);
        EXPECT_EQ(b.sliders, 322);
        EXPECT_EQ(b.spinners, 2);
        EXPECT_NEAR(no_mod_stars(b), 4.7075, 1e-4);
        EXPECT_EQ(b.beatmap_id, 5213929);
        EXPECT_EQ(b.beatmap_set_id, 2403850);
        EXPECT_FALSE(b.entry_size);
    }
    {
        const char* path = "BeamPoints-OSU_BeatMaps/osu!.db";
        LUMO_REQUIRE_FIXTURE(fixture(path));
        const auto db = read_fixture(path);
        ASSERT_FALSE(db.beatmaps.empty());
        const auto& b = db.beatmaps[0];
        EXPECT_EQ(b.title, "Sayonara Cosmonaut [Long ver.]");
        EXPECT_EQ(b.difficulty, "Cosmos");
        EXPECT_EQ(b.hit_circles, 885);
        EXPECT_EQ(b.sliders, 353);
        EXPECT_EQ(b.spinners, 4);
        EXPECT_NEAR(no_mod_stars(b), 5.8765, 1e-4);
        EXPECT_EQ(b.beatmap_id, 1818097);
        EXPECT_EQ(b.beatmap_set_id, 869960);
        EXPECT_EQ(b.entry_size, 4858);
    }
    {
        const char* path = "Geardung-osu/osu!.db";
        LUMO_REQUIRE_FIXTURE(fixture(path));
        const auto db = read_fixture(path);
        ASSERT_FALSE(db.beatmaps.empty());
        const auto& b = db.beatmaps[0];
        EXPECT_EQ(b.artist, "Chasers");
        EXPECT_EQ(b.title, "Lost");
        EXPECT_EQ(b.difficulty, "Hard");
        EXPECT_EQ(b.creator, "ktgster");
        EXPECT_EQ(b.beatmap_id, 374113);
        EXPECT_EQ(b.beatmap_set_id, 151878);
        // This file stores no ratings in any mode's list; the reader has to give empty lists and
        // still find the fields behind them, such as the ids above.
        for (const auto& list : b.star_ratings) EXPECT_TRUE(list.empty());
    }
}

TEST(StableOsuDb, FirstEntriesOfTheOtherFixtures) {
    struct Case {
        const char* path;
        std::size_t beatmaps;
        const char* title;
        const char* difficulty;
        std::uint16_t circles, sliders, spinners;
        std::int32_t beatmap_id, set_id;
        double stars; // -1: no no-mod rating stored
    };
    const Case cases[] = {
        {"kien8995-osu-win/osu!.db", 715, "Pompadour", "Cow", 978, 0, 0, 1480360, 699039, -1},
        {"Natic-osu/osu!.db", 331, "Encampment of the ghost hunters", "Easy", 24, 33, 3, 256586, 95568, 1.18255},
        {"Susul-1312-my-osu-gamefiles/osu!.db", 89, "Runengon", "Easy", 435, 57, 0, 2034200, 971561, -1},
        {"CTRL-dv-Osu-comunity-verison/osu!.db", 103, "Runengon", "Easy", 435, 57, 0, 2034200, 971561, -1},
        {"SongGiaHao-osu/osu!.db", 238, "Dancin (Remix by KRONO)", "Easy", 67, 52, 1, 2336858, 966190, 1.42325},
    };
    for (const auto& c : cases) {
        if (!std::filesystem::exists(fixture(c.path))) continue;
        const auto db = read_fixture(c.path);
        // Stops on a wrong count, and since each expected count is above zero, beatmaps[0] exists
        // from here on.
        ASSERT_EQ(db.beatmaps.size(), c.beatmaps) << c.path;
        const auto& b = db.beatmaps[0];
        EXPECT_EQ(b.title, c.title) << c.path;
        EXPECT_EQ(b.difficulty, c.difficulty) << c.path;
        EXPECT_EQ(b.hit_circles, c.circles) << c.path;
        EXPECT_EQ(b.sliders, c.sliders) << c.path;
        EXPECT_EQ(b.spinners, c.spinners) << c.path;
        EXPECT_EQ(b.beatmap_id, c.beatmap_id) << c.path;
        EXPECT_EQ(b.beatmap_set_id, c.set_id) << c.path;
        EXPECT_NEAR(no_mod_stars(b), c.stars, 1e-4) << c.path;
    }
}

} // namespace
