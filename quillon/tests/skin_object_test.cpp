// The skin object with a folder: loading and its line, the atlas collection and its answers,
// animations, number fonts and switches.

#include "quillon/lib/png_write.hpp"
#include "quillon/skin/animation.hpp"
#include "quillon/skin/gameplay_elements.hpp"
#include "quillon/skin/legacy.hpp"
#include "quillon/skin/skin.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace quillon::skin::object_test {
namespace {

using lumo::testing::fixture;
using lumo::testing::TempDir;
namespace fs = std::filesystem;

// The buffer holds width * height * 4 bytes, four per pixel, all set to the same value, so a 4 by
// 4 image takes 64. Widening width to size_t first keeps the product out of 32-bit arithmetic. A
// failed ASSERT_TRUE here records the failure but returns from this helper alone; the calling test
// goes on.
void write_png(const fs::path& path, std::uint32_t width, std::uint32_t height, std::uint8_t value = 200) {
    fs::create_directories(path.parent_path());
    const std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4, value);
    ASSERT_TRUE(quillon::write_png(path, pixels, width, height));
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete before a skin is loaded from it. Binary mode keeps the newlines as given.
void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Loads a skin while holding back what it prints to stderr, and hands that text out through line
// when the caller asks for it. A failed load is recorded as a non-fatal failure and an empty Skin
// is returned, so the test can carry on. GoogleTest allows one stderr capture at a time, so a
// caller must not have one open here.
Skin load_quietly(const fs::path& folder, std::string* line = nullptr) {
    ::testing::internal::CaptureStderr();
    auto loaded = load_skin(folder);
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (line) *line = err;
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().message());
    return loaded ? std::move(*loaded) : Skin();
}

// Packs every collected image at its own size, as the atlas builder does, and hands it back.
std::vector<AtlasSkinImage> build_fake_atlas(Skin& skin) {
    auto images = skin.collect_atlas_textures();
    std::vector<AtlasSkinEntry> entries;
    for (std::uint32_t i = 0; i < images.size(); ++i) {
        // The key is the image's position in the returned list, which lets a test tell from a
        // texture's key which image answered. The scale is 1 here even for @2x images; the 2 that
        // tests see later comes from the skin itself.
        entries.push_back({images[i].name, {i, images[i].image.width, images[i].image.height, 1.0f}});
    }
    skin.accept_atlas_entries(entries);
    return images;
}

std::vector<std::string> names_of(const std::vector<AtlasSkinImage>& images) {
    std::vector<std::string> names;
    for (const auto& image : images) names.push_back(image.name);
    return names;
}

TEST(SkinLoad, LineAndVersionText) {
    // With no skin.ini, and for "latest", the version is 2.7. The number is printed without
    // trailing zeros: 1.0 becomes v1 and 2.50 becomes v2.5.
    const std::pair<std::string, std::string> cases[] = {
        {"", "(legacy v2.7, 1 texture files)"},
        {"Name: A\nVersion: 1.0", "(legacy v1, 1 texture files)"},
        {"Name: A\nVersion: latest", "(legacy v2.7, 1 texture files)"},
        {"Name: A\nVersion: 2.50", "(legacy v2.5, 1 texture files)"},
    };
    for (const auto& [ini, part] : cases) {
        TempDir dir;
        const auto folder = dir.path() / "Folder";
        // Two files that differ only in their extension count as one image, hence "1 texture
        // files" and an index of size 1. Their content is no image at all, yet loading prints just
        // the one line, because decoding waits until the atlas collection.
        write_text(folder / "hitcircle.png", "x");
        write_text(folder / "hitcircle.jpg", "x");
        if (!ini.empty()) write_text(folder / "skin.ini", ini);
        std::string line;
        const Skin skin = load_quietly(folder, &line);
        const std::string name = ini.empty() ? "Folder" : "A";
        EXPECT_EQ(line, "skin: \"" + name + "\" " + part + " - missing elements fall back to argon\n");
        EXPECT_TRUE(skin.is_legacy());
        EXPECT_EQ(skin.name(), name);
        EXPECT_EQ(skin.image_files().size(), 1u);
    }
    // An error is returned unchanged and nothing is printed.
    TempDir dir;
    {
        std::ofstream big(dir.path() / "skin.ini", std::ios::binary);
        // Seeking to the limit and putting one byte makes the file exactly one byte too large
        // without writing 16 MiB of data.
        big.seekp(static_cast<std::streamoff>(skin_ini_max_bytes));
        big.put('x');
    }
    ::testing::internal::CaptureStderr();
    // load_skin is called directly because load_quietly would count the expected error as a test
    // failure.
    const auto refused = load_skin(dir.path());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "cannot read " + (dir.path() / "skin.ini").string() + ": larger than 16 MiB");
    EXPECT_TRUE(Skin().image_files().empty());
}

TEST(SkinLoad, AtlasCollectionAndAnswers) {
    TempDir dir;
    const auto& folder = dir.path();
    write_png(folder / "cursortrail@2x.png", 4, 4);
    write_png(folder / "approachcircle.png", 8, 8);
    // Four pixels wider than the 4096 that the collected image is expected to have.
    write_png(folder / "hitcircle.png", 4100, 8);
    write_text(folder / "cursor.png", "not a png");
    // This file and sliderb1.png below are valid images, but neither is a name the collection asks
    // for, so they must be absent from the list without a warning.
    write_png(folder / "cursor-ripple.png", 2, 2);
    write_png(folder / "sliderb1.png", 2, 2);
    write_png(folder / "followpoint-0.png", 2, 2);
    write_png(folder / "followpoint-1@2x.png", 2, 2);
    write_png(folder / "Fonts/Score-0.png", 2, 2);
    // The prefix uses a backslash and capitals while the file lies under Fonts/; both have to meet
    // at the collected name "fonts/score-0".
    write_text(folder / "skin.ini", "[Fonts]\nScorePrefix: Fonts\\Score\n");
    Skin skin = load_quietly(folder);
    EXPECT_FALSE(skin.texture("cursortrail"));  // nothing before an atlas build

    ::testing::internal::CaptureStderr();
    const auto images = build_fake_atlas(skin);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The search starts at 6 to step over the colon of "skin:" at index 4, so the text is cut at
    // the colon after the path and the decoder's own reason is not compared. This holds as long as
    // the temporary path has no colon.
    EXPECT_EQ(err.substr(0, err.find(':', 6) + 1), "skin: skipping " + (folder / "cursor.png").string() + ":");
    EXPECT_EQ(std::ranges::count(err, '\n'), 1);
    // The folder's images sorted, then the built-ins the folder does not replace by name.
    EXPECT_EQ(names_of(images),
              (std::vector<std::string>{"approachcircle", "cursortrail@2x", "followpoint-0", "followpoint-1@2x",
                                        "fonts/score-0", "hitcircle", "cursortrail", "repeat-edge-piece"}));
    EXPECT_EQ(images[5].image.width, 4096u);
    EXPECT_EQ(images[5].image.height, 8u);
    EXPECT_EQ(images[0].image.width, 8u);  // the folder's approach circle, not the built-in one

    // Key 1 rather than 6 shows that the folder's @2x image wins over the built-in image of the
    // plain name. Width and height stay in real pixels; the density is carried by the scale alone.
    EXPECT_EQ(skin.texture("cursortrail"), (SkinTexture{1, 4, 4, 2.0f}));  // the folder's @2x
    EXPECT_EQ(skin.legacy()->texture("repeat-edge-piece"), std::nullopt);
    EXPECT_EQ(skin.texture("repeat-edge-piece")->key, 7u);  // built-in, exact name
    EXPECT_FALSE(skin.texture("Repeat-Edge-Piece"));
    EXPECT_FALSE(skin.texture("cursor"));
    EXPECT_FALSE(skin.texture("cursor-ripple"));
    // Folder names are matched without regard to case, unlike the built-in names checked above.
    EXPECT_EQ(skin.texture("HitCircle"), (SkinTexture{5, 4096, 8, 1.0f}));

    // Each frame finds its own density: frame 0 is a plain file and frame 1 exists only as @2x.
    // Two frames sharing one second give 1000 / 2 = 500 ms.
    const auto followpoint = load_animation(*skin.legacy(), "followpoint", true, true, true, "-");
    ASSERT_TRUE(followpoint);
    EXPECT_EQ(followpoint->frames.size(), 2u);
    EXPECT_EQ(followpoint->frames[1].scale, 2.0f);
    EXPECT_EQ(followpoint->frame_duration, 500.0);  // no AnimationFramerate: one second in all
    // Frames are counted from 0, so a lone sliderb1 starts no animation, and there is no plain
    // sliderb to fall back on.
    EXPECT_FALSE(load_animation(*skin.legacy(), "sliderb", true, true, false, ""));
}

TEST(SkinLoad, AllImagesBrokenStillLoads) {
    TempDir dir;
    write_text(dir.path() / "cursortrail.png", "broken");
    write_text(dir.path() / "hitcircle.png", "broken");
    Skin skin = load_quietly(dir.path());
    ::testing::internal::CaptureStderr();
    const auto images = build_fake_atlas(skin);
    EXPECT_EQ(std::ranges::count(::testing::internal::GetCapturedStderr(), '\n'), 2);
    // A folder image that fails to decode does not displace the built-in of the same name, so all
    // three built-ins are here in their own order, and the trail gets key 0.
    EXPECT_EQ(names_of(images), (std::vector<std::string>{"cursortrail", "repeat-edge-piece", "approachcircle"}));
    EXPECT_EQ(skin.texture("cursortrail"), (SkinTexture{0, 10, 10, 1.0f})) << "the built-in trail";
}

TEST(SkinLoad, PixelBudgetStopsTheCollection) {
    TempDir dir;
    write_png(dir.path() / "hit0.png", 10, 10);
    write_png(dir.path() / "hit100.png", 10, 10);
    write_png(dir.path() / "hit300.png", 5, 5);
    const auto loaded = LegacySkin::load(dir.path());
    ASSERT_TRUE(loaded);
    ::testing::internal::CaptureStderr();
    // hit0 takes 10 * 10 = 100 of the 130 pixels. hit100 would bring the total to 200 and is
    // skipped without being counted, so hit300 still fits with 100 + 25 = 125. One image over the
    // budget does not end the collection.
    const auto images = load_gameplay_elements(*loaded, 130);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(names_of(images), (std::vector<std::string>{"hit0", "hit300"}));
    EXPECT_EQ(err, "skin: skipping " + (dir.path() / "hit100.png").string() +
                       ": the skin's images pass 130 decoded pixels in all\n");
}

TEST(SkinLoad, CandidatesProbeFramesInTheIndex) {
    FileIndex images;
    // All entries share a dummy path, since finding candidates needs just the names in the index.
    // The 100 frames go past the limit of 64, so the last one expected is number 63.
    for (int i = 0; i < 100; ++i) images.emplace("followpoint-" + std::to_string(i), "/f.png");
    images.emplace("hit300-0@2x", "/f.png");
    images.emplace("sliderb1", "/f.png");
    const LegacySkin skin({}, images, {}, {});
    const auto names = gameplay_element_candidates(skin);
    EXPECT_TRUE(std::ranges::binary_search(names, "followpoint-63"));
    EXPECT_FALSE(std::ranges::binary_search(names, "followpoint-64"));
    // The index has this frame only as @2x, yet both spellings become candidates. scoreentry-9@2x
    // below is not in the index at all and is still listed, so being a candidate does not mean
    // that a file exists.
    EXPECT_TRUE(std::ranges::binary_search(names, "hit300-0"));
    EXPECT_TRUE(std::ranges::binary_search(names, "hit300-0@2x"));
    EXPECT_FALSE(std::ranges::binary_search(names, "sliderb1"));
    EXPECT_TRUE(std::ranges::binary_search(names, "scoreentry-9@2x"));
    // The binary searches above are valid only for a sorted list, and sorted order also puts
    // duplicates side by side, where adjacent_find would see them.
    EXPECT_TRUE(std::ranges::is_sorted(names));
    EXPECT_EQ(std::ranges::adjacent_find(names), names.end());
}

// A provider of fixed textures and one setting answer, for the operations that take any provider.
class FakeProvider final : public SkinProvider {
public:
    // The transparent comparator lets texture() search with a string_view without building a
    // string.
    std::map<std::string, SkinTexture, std::less<>> textures;
    std::map<SkinSetting, SkinValue> settings;
    SkinConfig empty;

    std::string name() const override { return "fake"; }
    const SkinConfig& config() const override { return empty; }
    bool is_legacy() const override { return true; }
    std::optional<SkinTexture> texture(std::string_view name) const override {
        const auto found = textures.find(name);
        return found == textures.end() ? std::nullopt : std::optional(found->second);
    }
    // Answers settings alone; any other kind of lookup, and a setting that was not put in the map,
    // gives nullopt, which callers see as "not configured".
    std::optional<SkinValue> lookup(SkinLookup key) const override {
        const auto* setting = std::get_if<lookup::Setting>(&key);
        if (setting == nullptr || !settings.contains(setting->setting)) return std::nullopt;
        return settings.at(setting->setting);
    }
    std::optional<std::filesystem::path> sample(std::string_view) const override { return std::nullopt; }
};

TEST(SkinAnimation, LoadAnimation) {
    FakeProvider provider;
    for (std::uint32_t i = 0; i < 10; ++i) provider.textures["followpoint-" + std::to_string(i)] = {i, 1, 1, 1.0f};
    provider.textures["sliderb"] = {20, 1, 1, 1.0f};
    // A positive rate gives 1000 / rate, so 20 gives 50 ms and 40 gives 25 ms. Without a usable
    // rate the ten frames share one second, 100 ms each; that covers a missing, negative or
    // unreadable value and a bool. Raw text may have spaces around the number.
    const std::pair<std::optional<SkinValue>, double> rates[] = {
        {std::nullopt, 100.0},
        {SkinValue(value::RawText{" 20 "}), 50.0},
        {SkinValue(value::RawText{"-1"}), 100.0},
        {SkinValue(value::RawText{"fast"}), 100.0},
        {SkinValue(20.0), 50.0},
        {SkinValue(std::int64_t{40}), 25.0},
        {SkinValue(true), 100.0},
    };
    for (const auto& [rate, duration] : rates) {
        // The old rate has to go first, because emplace leaves an existing entry as it is.
        provider.settings.erase(SkinSetting::AnimationFramerate);
        if (rate) provider.settings.emplace(SkinSetting::AnimationFramerate, *rate);
        const auto animation = load_animation(provider, "followpoint", true, true, true, "-");
        ASSERT_TRUE(animation);
        EXPECT_EQ(animation->frames.size(), 10u);
        EXPECT_EQ(animation->frame_duration, duration);
    }
    // With the third flag false neither the setting nor the one-second rule applies, and frames
    // run at 60 per second. The second flag is passed on as looping.
    const auto fixed = load_animation(provider, "followpoint", true, false, false, "-");
    EXPECT_EQ(fixed->frame_duration, 1000.0 / 60.0);
    EXPECT_FALSE(fixed->looping);
    // There is no sliderb0, so the plain name is used as a single frame.
    const auto single = load_animation(provider, "sliderb", true, true, false, "");
    ASSERT_TRUE(single);
    EXPECT_EQ(single->frames, std::vector<SkinTexture>{provider.textures["sliderb"]});
    EXPECT_EQ(single->frame_duration, 1000.0 / 60.0);
    // With the first flag false no frame numbers are tried and the name is looked up as it stands.
    EXPECT_EQ(load_animation(provider, "followpoint-3", false, false, true, "-")->frames.size(), 1u);
    EXPECT_FALSE(load_animation(provider, "missing", true, true, true, "-"));
}

TEST(SkinAnimation, FrameAt) {
    const auto frames = [](std::uint32_t n) {
        std::vector<SkinTexture> out;
        for (std::uint32_t i = 0; i < n; ++i) out.push_back({i, 1, 1, 1.0f});
        return out;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::uint32_t count;
        double duration;
        bool looping;
        double t;
        std::uint32_t frame;
    };
    // Without looping the frame is clamped to the ends: 1000 ms is far past four frames and gives
    // 3. With looping it wraps, also below zero: -10 in a 200 ms cycle is 190, frame 3. NaN gives
    // 0. The looped results for infinite and huge times agree with a frame number clamped to a
    // signed integer's limits before wrapping: the largest modulo 4 is 3, the smallest is 0, and
    // the smallest modulo 3 is 1.
    const Case cases[] = {
        {4, 1000.0 / 60.0, false, 20, 1}, {4, 1000.0 / 60.0, false, 1000, 3}, {4, 1000.0 / 60.0, false, -5, 0},
        {4, 50, true, -10, 3},            {4, 50, true, 200, 0},              {4, 50, true, nan, 0},
        {4, 50, true, inf, 3},            {4, 50, true, -inf, 0},             {4, 50, false, inf, 3},
        {4, 0, true, 10, 3},              {4, 0, false, 0, 0},                {4, 0, false, -1, 0},
        {3, 50, true, -1e300, 1},         {1, 50, true, 12345, 0},
    };
    for (const auto& c : cases) {
        const AnimatedTexture animation{frames(c.count), c.duration, c.looping};
        EXPECT_EQ(animation.frame_at(c.t).key, c.frame) << c.count << " " << c.duration << " " << c.t;
    }
}

TEST(SkinSettings, NumberFontsAndSwitches) {
    FakeProvider provider;
    EXPECT_EQ(Skin::setting_text(provider, NumberFont::HitCircle), "default");
    EXPECT_EQ(Skin::setting_text(provider, NumberFont::Combo), "score");
    EXPECT_EQ(Skin::setting_text(provider, NumberFont::ScoreEntry), "scoreentry");
    EXPECT_EQ(Skin::setting_number(provider, NumberFont::HitCircle), -2.0f);
    EXPECT_EQ(Skin::setting_number(provider, NumberFont::ScoreEntry), 1.0f);
    provider.settings.emplace(SkinSetting::HitCirclePrefix, value::RawText{"Numbers\\Default"});
    // A number is no answer for a text setting, so the Score prefix below stays at its default.
    provider.settings.emplace(SkinSetting::ScorePrefix, 3.0);
    EXPECT_EQ(Skin::setting_text(provider, NumberFont::HitCircle), "Numbers\\Default");
    EXPECT_EQ(Skin::setting_text(provider, NumberFont::Score), "score");

    // An answer that is present but cannot be read as a number gives 0. Raw text is parsed, while
    // value::Text is not, even when it holds "3". Values beyond the range of float become infinity
    // with the right sign.
    const std::pair<SkinValue, float> overlaps[] = {
        {value::RawText{" 3 "}, 3.0f},
        {value::RawText{"x"}, 0.0f},
        {2.5, 2.5f},
        {1.5f, 1.5f},
        {std::int64_t{-4}, -4.0f},
        {value::Text{"3"}, 0.0f},
        {true, 0.0f},
        {value::RawText{"1e300"}, std::numeric_limits<float>::infinity()},
        {-1e300, -std::numeric_limits<float>::infinity()},
    };
    for (const auto& [answer, want] : overlaps) {
        // insert_or_assign is needed because emplace would keep the first answer for every later
        // case.
        provider.settings.insert_or_assign(SkinSetting::ScoreOverlap, answer);
        EXPECT_EQ(Skin::setting_number(provider, NumberFont::Score), want) << answer.index();
    }

    // Raw text counts as a switch when, after trimming, it is true or false in any case, or a
    // whole number, where anything but 0 is true. "1.0" and "+" are not whole numbers and give no
    // answer, which is distinct from false.
    const std::pair<std::optional<SkinValue>, std::optional<bool>> switches[] = {
        {value::RawText{"TRUE"}, true}, {value::RawText{" false "}, false}, {value::RawText{"1"}, true},
        {value::RawText{"0"}, false},   {value::RawText{"-3"}, true},       {value::RawText{""}, std::nullopt},
        {value::RawText{"maybe"}, std::nullopt}, {value::RawText{"1.0"}, std::nullopt},
        {value::RawText{"+"}, std::nullopt},     {SkinValue(true), true},   {value::Text{"1"}, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [answer, want] : switches) EXPECT_EQ(skin_value_as_bool(answer), want);
}

TEST(SkinLoadFixtures, JuliansCustomSkin) {
    const auto folder = fixture("Natic-osu/Skins/~Julian's-Custom-Skin~");
    LUMO_REQUIRE_FIXTURE(folder);
    std::string line;
    Skin skin = load_quietly(folder, &line);
    EXPECT_EQ(line, "skin: \"Miraie III\" (legacy v2.7, 89 texture files) - missing elements fall back to argon\n");
    const auto images = build_fake_atlas(skin);
    // The folder has cursortrail and approachcircle: only the repeat-edge piece is added.
    EXPECT_EQ(images.back().name, "repeat-edge-piece");
    EXPECT_EQ(std::ranges::count(names_of(images), std::string("repeat-edge-piece")), 1);
    // Asking the folder's part directly keeps the built-in images from answering in its place.
    const auto& folder_part = *skin.legacy();
    const auto followpoint = load_animation(folder_part, "followpoint", true, true, true, "-");
    ASSERT_TRUE(followpoint);
    EXPECT_EQ(followpoint->frames.size(), 3u);  // 0, 1, 2; frame 3 is missing
    EXPECT_EQ(followpoint->frame_duration, 1000.0 / 3.0);
    EXPECT_EQ(folder_part.texture("sliderb")->scale, 2.0f);  // only as @2x
    EXPECT_TRUE(std::ranges::count(names_of(images), std::string("sliderb@2x")));
    EXPECT_FALSE(std::ranges::count(names_of(images), std::string("sliderb")));
}

TEST(SkinLoadFixtures, SpecialSkin) {
    const auto folder = fixture("ppy-osu/osu.Game.Rulesets.Osu.Tests/Resources/special-skin");
    LUMO_REQUIRE_FIXTURE(folder);
    Skin skin = load_quietly(folder);
    // The skin is passed as its own provider here. The prefix differs from the default "default",
    // and it also decides which digit images are collected, so display-0@2x must be in the list
    // below.
    EXPECT_EQ(Skin::setting_text(skin, NumberFont::HitCircle), "display");
    const auto names = names_of(build_fake_atlas(skin));
    EXPECT_TRUE(std::ranges::count(names, std::string("display-0@2x")));
    EXPECT_TRUE(std::ranges::count(names, std::string("approachcircle@2x")));
    EXPECT_TRUE(std::ranges::count(names, std::string("approachcircle")));  // the built-in one beside it
    const auto burst = load_animation(*skin.legacy(), "hit300", true, false, false, "-");
    ASSERT_TRUE(burst);
    EXPECT_EQ(burst->frames.size(), 2u);
    EXPECT_EQ(burst->frames[0].scale, 2.0f);
}

} // namespace
} // namespace quillon::skin::object_test
