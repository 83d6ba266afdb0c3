// The game model built from small maps and from every real osu!standard map.

#include "quillon/game/game_model.hpp"
#include "quillon/skin/skin.hpp"
#include "quillon/tests/game_support.hpp"
#include "tarnwick/process.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

using pellory::HitResult;
using quillon::GameModel;
using quillon::ObjectKind;
using quillon::testing::map_text;

// Builds game models from short map texts and from fixture maps, then checks what can be read back
// from them: objects, judgements, timelines, interpolated snapshots, combo colours and the errors
// for refused input. Small maps come from map_text, which wraps hit object lines in a complete
// beatmap. Most of them pass through this helper, which records a non-fatal failure and hands back
// an empty model when the build is refused. Tests that expect a refusal, or that start from a
// path, call GameModel::build or GameModel::load themselves.
GameModel built(const std::string& text, tarnwick::Mods mods = 0, bool force_hidden = false) {
    auto model = GameModel::build(text, mods, force_hidden, false);
    EXPECT_TRUE(model) << model.error().message();
    return model ? std::move(*model) : GameModel{};
}

// The fields are x, y, time in ms, type and hitsound. Type 1 is a plain circle and type 5 adds the
// new combo bit (1 + 4), so the third circle starts a combo of its own.
const std::string three_circles = "100,100,1000,1,0\n200,100,1500,1,0\n300,100,2000,5,0";
const std::string one_slider = "100,100,1000,2,0,L|300:100,1,200";

TEST(GameModel, EveryRealStandardMapBuilds) {
    const auto maps = quillon::testing::standard_maps();
    if (maps.empty()) GTEST_SKIP() << "no fixtures";
    // Counts the maps that hold objects, so that the test cannot pass on a set of maps whose
    // models are all empty.
    std::size_t with_objects = 0;
    for (const auto& path : maps) {
        SCOPED_TRACE(path.string());
        auto model = GameModel::load(path, 0, false, false);
        ASSERT_TRUE(model) << model.error().message();
        with_objects += !model->objects.empty();
        EXPECT_EQ(model->player_name, "osu!");
        // Starting at 1 lets a list of none or one pass without a read. Equal neighbouring times
        // are allowed, but going back in time is not, as a lookup by time needs sorted snapshots.
        for (std::size_t i = 1; i < model->snapshots.size(); ++i) {
            ASSERT_LE(model->snapshots[i - 1].time, model->snapshots[i].time);
        }
        for (std::size_t i = 1; i < model->score_timeline.size(); ++i) {
            ASSERT_LE(model->score_timeline[i - 1].time, model->score_timeline[i].time);
        }
        // A play followed from time 0 must already be covered by the first snapshot, whether the
        // grid starts earlier or was padded.
        if (!model->snapshots.empty()) {
            EXPECT_LE(model->snapshots.front().time, 0.0);
        }
        EXPECT_GE(model->max_possible_combo, model->max_combo);
    }
    EXPECT_GT(with_objects, 10u);
}

// Between two grid points the cursor moves straight from one to the other: just before a grid
// point the lookup is already there, so drawing never jumps.
TEST(GameModel, SnapshotLookupIsContinuousOnARealMap) {
    const auto path = lumo::testing::fixture("ppy-osu/osu.Game.Tests/Resources/Soleily - Renatus (Gamu) [Insane].osu");
    LUMO_REQUIRE_FIXTURE(path);
    auto model = GameModel::load(path, tarnwick::mod::double_time, false, false);
    ASSERT_TRUE(model) << model.error().message();
    const auto& s = model->snapshots;
    ASSERT_GT(s.size(), 100u);
    float largest_step = 0.0f;
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        const double a = s[i].time;
        const double b = s[i + 1].time;
        // One billionth of a step before b: for a 25 ms step that is 0.000000025 ms. Interpolation
        // is then practically at b, whereas a lookup that held the earlier snapshot would be off
        // by the whole step's travel.
        const auto before = model->snapshot_at(b - (b - a) * 1e-9);
        const auto at = model->snapshot_at(b);
        ASSERT_TRUE(before && at);
        ASSERT_NEAR(before->cursor.x, at->cursor.x, 0.01f) << "at " << b;
        ASSERT_NEAR(before->cursor.y, at->cursor.y, 0.01f) << "at " << b;
        // Sampled finely, consecutive lookups move by a small part of a grid step's travel.
        const auto mid = model->snapshot_at((a + b) / 2);
        // Keeps the largest gap in x between the halfway lookup and the average of both ends. With
        // ends at 100 and 140 the lookup should read 120, so a gap near 0 shows that the path
        // between grid points is a straight line.
        largest_step = std::max(largest_step, std::abs(mid->cursor.x - (s[i].cursor.x + s[i + 1].cursor.x) / 2));
    }
    EXPECT_LT(largest_step, 0.01f);
}

TEST(GameModel, SnapshotLookupCases) {
    GameModel model;
    // With no snapshots there is nothing to hold or blend, so the lookup gives no value.
    EXPECT_FALSE(model.snapshot_at(0.0));
    quillon::Snapshot a;
    a.time = 100.0;
    a.cursor = {0.0f, 0.0f};
    a.key1 = true;
    a.sliders = {{3, true}};
    quillon::Snapshot b;
    b.time = 116.67;
    b.cursor = {10.0f, 20.0f};
    model.snapshots = {a, b};

    // 108.335 is 100 + 16.67 / 2, exactly halfway, so the cursor is half of (10, 20).
    const auto mid = model.snapshot_at(108.335);
    ASSERT_TRUE(mid);
    EXPECT_NEAR(mid->cursor.x, 5.0f, 1e-4f);
    EXPECT_NEAR(mid->cursor.y, 10.0f, 1e-4f);
    // The result carries the time that was asked for, not that of a stored snapshot.
    EXPECT_EQ(mid->time, 108.335);
    // Only the cursor is blended. Keys and sliders come from the earlier snapshot, since b has
    // neither and both still show at the halfway point.
    EXPECT_TRUE(mid->key1);
    ASSERT_EQ(mid->sliders.size(), 1u);

    // Before the first snapshot its whole state is held, keys included, and nothing is
    // extrapolated.
    const auto before = model.snapshot_at(50.0);
    EXPECT_EQ(before->time, 50.0);
    EXPECT_EQ(before->cursor, a.cursor);
    EXPECT_TRUE(before->key1);

    EXPECT_EQ(model.snapshot_at(100.0)->cursor, a.cursor);
    EXPECT_EQ(model.snapshot_at(116.67)->cursor, b.cursor);
    // Past the end the last snapshot is held, so key1 reads as released, as it is in b.
    const auto after = model.snapshot_at(5000.0);
    EXPECT_EQ(after->cursor, b.cursor);
    EXPECT_FALSE(after->key1);
    // NaN compares false with every time, so a search by time cannot place it. The expected answer
    // is the first snapshot's cursor.
    EXPECT_EQ(model.snapshot_at(std::nan(""))->cursor, a.cursor);
}

TEST(GameModel, MapWithoutObjects) {
    const auto model = built(map_text(""));
    EXPECT_TRUE(model.objects.empty());
    EXPECT_TRUE(model.snapshots.empty());
    EXPECT_TRUE(model.score_timeline.empty());
    EXPECT_TRUE(model.judgement_marks.empty());
    EXPECT_TRUE(model.key_press_counts.empty());
    // The index is 0 although there is no object 0, so objects must be checked before it is used.
    EXPECT_EQ(model.first_playable_index, 0u);
    // With nothing judged, accuracy is full rather than 0 or the NaN of a division by zero.
    EXPECT_EQ(model.accuracy, 1.0);
    EXPECT_EQ(model.max_combo, 0u);
    EXPECT_EQ(model.max_possible_combo, 0u);
    EXPECT_FALSE(model.snapshot_at(1000.0));
}

TEST(GameModel, PlaysASmallMapPerfectly) {
    // The slider's 2 is its number of passes over the 200 unit path, which puts a repeat among its
    // parts.
    const auto model = built(map_text(three_circles + "\n" + "100,100,3000,2,0,L|300:100,2,200"));
    ASSERT_EQ(model.objects.size(), 4u);
    EXPECT_EQ(model.metadata.title, "t");
    EXPECT_EQ(model.accuracy, 1.0);
    EXPECT_EQ(model.max_combo, model.max_possible_combo);
    for (const auto& o : model.objects) {
        // For a slider any hit will do, while a circle must be exactly Great. The slider's head is
        // held to Great separately below.
        if (o.kind == ObjectKind::Slider) EXPECT_TRUE(pellory::is_hit(o.judgement.result)) << o.index;
        else EXPECT_EQ(o.judgement.result, pellory::to_byte(HitResult::Great)) << o.index;
    }
    const auto& slider = model.objects[3];
    EXPECT_EQ(slider.kind, ObjectKind::Slider);
    EXPECT_EQ(slider.head_judgement.result, pellory::to_byte(HitResult::Great));
    ASSERT_FALSE(slider.parts.empty());
    // Ticks and repeats take their judgements; the head's is the object's own and the tail shows none.
    for (const auto& part : slider.parts) {
        const bool nested = part.kind == quillon::PartKind::Tick || part.kind == quillon::PartKind::Repeat;
        EXPECT_EQ(part.result != pellory::not_judged, nested);
    }
    EXPECT_NEAR(slider.path_length, 200.0, 1e-3);
    EXPECT_EQ(model.objects[2].combo_number, 1);  // new combo on the third circle
    EXPECT_EQ(model.judgement_records.size(), 4u);  // three circles and the slider head
    // The first record has no earlier object to measure from, so its previous position is empty.
    EXPECT_FALSE(model.judgement_records.front().previous_position);
    EXPECT_TRUE(model.judgement_records.back().previous_position);
    EXPECT_TRUE(model.miss_times.empty());
    // One error for each judged press: three circles and the slider head. Ticks, the repeat and
    // the tail add none.
    EXPECT_EQ(model.hit_errors.size(), 4u);
    EXPECT_EQ(model.player_name, "osu!");
    EXPECT_FALSE(model.performance);
    // NaN stands for a rating that was not worked out. It is unequal even to itself, so it has to
    // be tested with isnan.
    EXPECT_TRUE(std::isnan(model.star_rating));
    // The automatic player alternates no keys here: each press is counted once.
    ASSERT_FALSE(model.key_press_counts.empty());
    // The counts are running totals, so the last entry covers the whole play. Adding both keys
    // keeps the check independent of which key took which press.
    const auto& last = model.key_press_counts.back();
    EXPECT_EQ(last.key1_presses + last.key2_presses, 4u);
}

TEST(GameModel, ModsChangeTheDifficulty) {
    struct Case {
        tarnwick::Mods mods;
        float expected_cs;
    };
    // The third row fixes the order of steps: 9 * 1.3 = 11.7 is capped to 10 and halved to 5.
    // Halving first would give 4.5 * 1.3 = 5.85.
    const Case cases[] = {
        {0, 9.0f},
        {tarnwick::mod::hard_rock, 10.0f},                    // 11.7 capped
        {tarnwick::mod::hard_rock | tarnwick::mod::easy, 5.0f},  // cap first, then halved
        {tarnwick::mod::easy, 4.5f},
        {1 | 0x400, 9.0f},                                    // No Fail and Flashlight are ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mods);
        const auto model = built(map_text(three_circles, "CircleSize:9"), c.mods);
        // The expected scale comes from the library's own function, so this checks which circle
        // size the mods lead to, not the formula behind the scale.
        const float scale = tarnwick::scale_for(c.expected_cs);
        EXPECT_FLOAT_EQ(model.objects[0].scale, scale);
        EXPECT_FLOAT_EQ(model.objects[0].radius, 64.0f * scale);
    }
    // Hard Rock flips the playfield.
    const auto flipped = built(map_text(three_circles), tarnwick::mod::hard_rock);
    // The playfield is 384 units high, so a circle at y = 100 lands at 284.
    EXPECT_FLOAT_EQ(flipped.objects[0].position.y, 384.0f - 100.0f);
    EXPECT_TRUE(flipped.mods.hard_rock);
}

TEST(GameModel, ClockRateSpacesSnapshots) {
    const auto model = built(map_text(three_circles), tarnwick::mod::double_time);
    EXPECT_EQ(model.clock_rate, 1.5);
    ASSERT_GT(model.snapshots.size(), 10u);
    // The judge's grid begins before the first object's lead-in (here below 0), so no padding is
    // needed; the spacing is 25 ms of beatmap time throughout.
    EXPECT_LT(model.snapshots.front().time, 0.0);
    // At a clock rate of 1.5, 25 ms of beatmap time last 16.67 ms of real time, which makes 60
    // snapshots per real second.
    for (std::size_t i = 1; i < model.snapshots.size(); ++i) {
        EXPECT_NEAR(model.snapshots[i].time - model.snapshots[i - 1].time, 25.0, 1e-6);
    }
}

TEST(GameModel, SnapshotsArePaddedUpToALateFirstSnapshot) {
    // The first object at 10 s: the judge's grid starts at about 8 s, and the model leads in from 0.
    const auto model = built(map_text("256,192,10000,1,0"), tarnwick::mod::double_time);
    ASSERT_FALSE(model.snapshots.empty());
    std::size_t padded = 0;
    // Counts the leading snapshots up to 7 s, about a second short of the judge's own grid, and
    // stops early at a key press. At 25 ms each that is 280 snapshots, from 0 to 6975 ms. The
    // first condition keeps the index in range.
    while (padded + 1 < model.snapshots.size() && model.snapshots[padded].key1 == false &&
           model.snapshots[padded].time < 7000.0) {
        ++padded;
    }
    ASSERT_GT(padded, 100u);
    for (std::size_t i = 0; i < padded; ++i) {
        const auto& s = model.snapshots[i];
        EXPECT_NEAR(s.time, 25.0 * static_cast<double>(i), 1e-6);
        EXPECT_TRUE(s.sliders.empty() && s.spinners.empty());
        EXPECT_FALSE(s.key1 || s.key2 || s.flag);
        // The cursor waits centred in the 512 unit width and below the 384 unit high playfield
        // until the judged play takes over.
        EXPECT_EQ(s.cursor.x, 256.0f);
        EXPECT_EQ(s.cursor.y, 500.0f);
    }
}

TEST(GameModel, HiddenFromTheModOrTheCaller) {
    EXPECT_FALSE(built(map_text(three_circles)).hidden);
    EXPECT_TRUE(built(map_text(three_circles), tarnwick::mod::hidden).hidden);
    // The caller's flag hides on its own, without the mod being set.
    EXPECT_TRUE(built(map_text(three_circles), 0, true).hidden);
}

TEST(GameModel, SpinnersOnly) {
    // Type 12 is a spinner (8) with a new combo (4), and the sixth field is its end time, so the
    // first one lasts 3000 - 1000 = 2000 ms.
    const auto model = built(map_text("256,192,1000,12,0,3000\n256,192,4000,12,0,6000"));
    ASSERT_EQ(model.objects.size(), 2u);
    EXPECT_EQ(model.first_playable_index, 0u);
    EXPECT_EQ(model.objects[0].kind, ObjectKind::Spinner);
    EXPECT_EQ(model.objects[0].duration, 2000.0);
    EXPECT_GT(model.objects[0].spins_required, 0.0);
    // Fails only when both lists are empty; marks of either kind are enough.
    EXPECT_FALSE(model.spinner_bonus_marks.empty() && model.spinner_max_marks.empty());
    const auto mixed = built(map_text("256,192,1000,12,0,3000\n100,100,4000,1,0"));
    // The leading spinner is passed over, and the circle at index 1 is the first playable object.
    // A map of spinners alone, as above, leaves the index at 0.
    EXPECT_EQ(mixed.first_playable_index, 1u);
}

TEST(GameModel, RefusesUnplayableAndUnreadableInput) {
    // A play longer than a day.
    auto long_play = GameModel::build(map_text("100,100,1000,1,0\n100,100,100000000000,1,0"), 0, false, false);
    ASSERT_FALSE(long_play);
    EXPECT_NE(long_play.error().message().find("more than a day"), std::string::npos);
    // Another game mode: the reader's own error, unchanged.
    auto taiko = GameModel::build("osu file format v14\n[General]\nMode: 1\n[HitObjects]\n", 0, false, false);
    EXPECT_FALSE(taiko);

    auto missing = GameModel::load("/nonexistent/map.osu", 0, false, false);
    ASSERT_FALSE(missing);
    // Only the start is compared, because the rest is the system's own wording of the error.
    EXPECT_TRUE(missing.error().message().starts_with("cannot read beatmap /nonexistent/map.osu: "));

    const auto bad = std::filesystem::temp_directory_path() / "lumo-game-model-not-utf8.osu";
    // The bytes 0xff and 0xfe never occur in UTF-8. The unnamed stream closes at the end of this
    // statement, so the file is complete before it is loaded.
    std::ofstream(bad, std::ios::binary) << map_text(three_circles) << "\xff\xfe";
    auto not_utf8 = GameModel::load(bad, 0, false, false);
    // Removed before the assertions, so that a failing one does not leave the file behind.
    std::filesystem::remove(bad);
    ASSERT_FALSE(not_utf8);
    EXPECT_EQ(not_utf8.error().message(),
              "cannot read beatmap " + bad.string() + ": stream did not contain valid UTF-8");
}

// A skin folder stand-in that answers combo colours.
class ColourSkin final : public quillon::skin::LegacyPart {
public:
    explicit ColourSkin(std::vector<quillon::skin::Colour> colours) { config_.combo_colours = std::move(colours); }
    std::string name() const override { return "test"; }
    const quillon::skin::SkinConfig& config() const override { return config_; }
    bool is_legacy() const override { return true; }
    std::optional<quillon::skin::SkinTexture> texture(std::string_view) const override { return std::nullopt; }
    std::optional<quillon::skin::SkinValue> lookup(quillon::skin::SkinLookup key) const override {
        // Any global colour key gets the list; which one was asked for is not looked at. The
        // value's alternative is picked by position, index 1 being the one that holds a list of
        // colours.
        if (std::holds_alternative<quillon::skin::lookup::GlobalColour>(key)) {
            return quillon::skin::SkinValue{std::in_place_index<1>, config_.combo_colours};
        }
        return std::nullopt;
    }
    std::optional<std::filesystem::path> sample(std::string_view) const override { return std::nullopt; }
    bool has_image_file(std::string_view) const override { return false; }
    std::vector<quillon::skin::AtlasSkinImage> gameplay_elements() const override { return {}; }
    void replace_textures(std::vector<quillon::skin::AtlasSkinEntry>) override {}

private:
    quillon::skin::SkinConfig config_;
};

// Puts a ColourSkin together with the argon skin. The new Skin takes ownership of the ColourSkin
// through the unique_ptr.
quillon::skin::Skin skin_with(std::vector<quillon::skin::Colour> colours) {
    return quillon::skin::Skin(quillon::skin::argon_skin(), std::make_unique<ColourSkin>(std::move(colours)));
}

TEST(GameModel, ComboColoursFromTheMapTheDefaultsOrTheSkin) {
    // Eight new combos: combo indices 0..7.
    std::string objects;
    // Type 5 opens a new combo on each circle, so object i has combo index i + 1, as the check on
    // object 6 below shows.
    for (int i = 0; i < 8; ++i) objects += "100,100," + std::to_string(1000 + 600 * i) + ",5,0\n";
    const std::string colours = "[Colours]\nCombo1:10,0,0\nCombo2:20,0,0\nCombo3:30,0,0\n";

    auto mapped = built(map_text(objects, "", colours));
    ASSERT_EQ(mapped.objects.size(), 8u);
    EXPECT_TRUE(mapped.has_map_colours);
    // The first object opens combo 1.
    EXPECT_EQ(mapped.objects[6].combo_index, 7u);
    EXPECT_FLOAT_EQ(mapped.objects[6].colour[0], 20.0f / 255.0f);  // 7 mod 3 = 1

    auto plain = built(map_text(objects));
    EXPECT_FALSE(plain.has_map_colours);
    EXPECT_EQ(plain.combo_colours, quillon::default_combo_colours());
    // Object 5 has combo index 6, which wraps round to the first default colour.
    EXPECT_EQ(plain.objects[5].colour, quillon::default_combo_colours()[0]);

    const quillon::skin::Colour skin_red{1.0f, 0.0f, 0.0f, 1.0f};
    const quillon::skin::Colour skin_blue{0.0f, 0.0f, 1.0f, 1.0f};
    const auto skin = skin_with({skin_red, skin_blue});
    // A map without colours takes the skin's even when they are not forced.
    plain.apply_combo_colours(skin, false);
    // Object 2 has combo index 3, and 3 mod 2 = 1 picks the second skin colour.
    EXPECT_EQ(plain.objects[2].colour, skin_blue);
    // A map with colours keeps them unless the skin's are forced; forcing can be undone.
    mapped.apply_combo_colours(skin, false);
    EXPECT_FLOAT_EQ(mapped.objects[6].colour[0], 20.0f / 255.0f);
    mapped.apply_combo_colours(skin, true);
    // Combo index 7 with two colours gives 7 mod 2 = 1, blue again.
    EXPECT_EQ(mapped.objects[6].colour, skin_blue);
    // The map's colours come back because the model keeps its own list apart from the colours it
    // last gave to the objects.
    mapped.apply_combo_colours(quillon::skin::Skin(), false);
    EXPECT_FLOAT_EQ(mapped.objects[6].colour[0], 20.0f / 255.0f);
    // A skin that answers an empty list leaves the model's own colours.
    plain.apply_combo_colours(skin_with({}), true);
    // Object 2 was blue from the earlier skin. It returns to the default for combo index 3 instead
    // of keeping the last colour applied.
    EXPECT_EQ(plain.objects[2].colour, quillon::default_combo_colours()[3]);
}

} // namespace
