// The skin folder: its file index, skin.ini loading, textures, samples and the lookup table.

#include "quillon/skin/legacy.hpp"
#include "quillon/skin/resize_rgba.hpp"
#include "quillon/tests/skin_folder_load.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace quillon::skin::legacy_test {
namespace {

using lumo::testing::fixture;
using lumo::testing::TempDir;
using quillon::testing::load_skin_folder;
namespace fs = std::filesystem;

// Parent folders are created first, so a name such as "a/b/deep.mp3" works on its own. Binary mode
// keeps "\r\n" and odd bytes as given. The temporary stream closes at the end of its statement, so
// the content is on disk before a skin is loaded. The default "x" is enough where only the file's
// presence counts.
void write(const fs::path& path, std::string_view content = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Gives the name of the file that won a key, or "<absent>" instead of dereferencing the end
// iterator. The file name keeps its original case, which shows which of several rivals was chosen.
std::string key_of(const FileIndex& index, std::string_view key) {
    const auto found = index.find(key);
    return found == index.end() ? "<absent>" : found->second.filename().string();
}

// The order number tells apart entries whose names lead to the same key, so a comparison also
// shows that duplicates and their sequence are kept.
struct Candidate {
    std::string name;
    int order;
    friend bool operator==(const Candidate&, const Candidate&) = default;
};

TEST(SkinFolder, IndexesImagesAndSoundsByFileKey) {
    TempDir dir;
    const auto& root = dir.path();
    // Several names compete for one key: png beats jpg, jpg beats jpeg and wav beats ogg. Others
    // must give no key at all: "readme.txt", "noext", "x.png.bak", and ".png", which
    // std::filesystem treats as a stem without an extension. Keys are lower case, keep the
    // sub-folder, and lose only the last extension.
    for (const char* name : {"hitcircle.jpg", "hitcircle.png", "cursor.jpeg", "cursor.JPG", "sound.ogg", "sound.wav",
                             "soft-hitclap.ogg", "HitCircleOverlay@2X.PNG", "Gameplay/Normal-HitNormal.WAV",
                             "a/b/deep.mp3", "readme.txt", "noext", ".png", "Twin.png", "twin.png",
                             "dots.in.name.png", "x.png.bak"}) {
        write(root / name);
    }
    fs::create_directories(root / "outside");
    write(root / "outside" / "linked.png");
    fs::create_directory_symlink(root / "outside", root / "link");  // a link to a folder: not followed
    fs::create_symlink(root / "missing.png", root / "dangling.png");  // a file entry all the same
    write(root / "skin.ini" / "inner.png");                           // a folder named skin.ini

    const auto skin = load_skin_folder(root);
    EXPECT_EQ(key_of(skin.images(), "hitcircle"), "hitcircle.png");
    EXPECT_EQ(key_of(skin.images(), "cursor"), "cursor.JPG");  // jpg beats jpeg, in any case
    EXPECT_EQ(key_of(skin.sounds(), "sound"), "sound.wav");
    EXPECT_EQ(key_of(skin.sounds(), "soft-hitclap"), "soft-hitclap.ogg");
    EXPECT_EQ(key_of(skin.images(), "hitcircleoverlay@2x"), "HitCircleOverlay@2X.PNG");
    EXPECT_EQ(key_of(skin.sounds(), "gameplay/normal-hitnormal"), "Normal-HitNormal.WAV");
    EXPECT_EQ(key_of(skin.sounds(), "a/b/deep"), "deep.mp3");
    EXPECT_EQ(key_of(skin.images(), "twin"), "Twin.png");  // byte order: "T" before "t"
    EXPECT_EQ(key_of(skin.images(), "dots.in.name"), "dots.in.name.png");
    EXPECT_EQ(key_of(skin.images(), "dangling"), "dangling.png");
    EXPECT_EQ(key_of(skin.images(), "skin.ini/inner"), "inner.png");
    EXPECT_EQ(key_of(skin.images(), "outside/linked"), "linked.png");
    EXPECT_EQ(key_of(skin.images(), "link/linked"), "<absent>");
    // The eight are hitcircle, cursor, hitcircleoverlay@2x, twin, dots.in.name, outside/linked,
    // dangling and skin.ini/inner. An exact count also catches stray keys from files that should
    // be ignored.
    EXPECT_EQ(skin.images().size(), 8u);
    EXPECT_EQ(skin.sounds().size(), 4u);
    // The directory named skin.ini is no skin.ini: the defaults and the folder's name.
    EXPECT_FALSE(skin.skin_ini());
    EXPECT_EQ(skin.config().version, 2.7);
    EXPECT_EQ(skin.name(), root.filename().string());
}

TEST(SkinFolder, ShouldReplaceFile) {
    // The third argument below is the new file's rank in image_extensions, where a lower rank
    // wins. The existing "a.jpg" has rank 1, so rank 0 replaces it, while 1 and 2 do not: on a tie
    // the earlier file stays. An absent key, or a file whose extension is missing or not in the
    // list, gives way even to rank 2.
    FileIndex index{{"a", "/s/a.jpg"}, {"b", "/s/b"}, {"c", "/s/c.gif"}};
    EXPECT_TRUE(should_replace_file(index, "new", 2, image_extensions));
    EXPECT_TRUE(should_replace_file(index, "a", 0, image_extensions));
    EXPECT_FALSE(should_replace_file(index, "a", 1, image_extensions));
    EXPECT_FALSE(should_replace_file(index, "a", 2, image_extensions));
    EXPECT_TRUE(should_replace_file(index, "b", 2, image_extensions));
    EXPECT_TRUE(should_replace_file(index, "c", 2, image_extensions));
}

TEST(SkinFolder, SkinIniIsFoundAndNamed) {
    struct Case {
        std::string file;     // the skin.ini's name, or empty for none
        std::string content;
        std::string name;     // the expected name; "{folder}" for the folder's
    };
    // The file name matches in any mixture of case. A Name that is empty or blank falls back to
    // the folder's name, and the last row shows that U+3000, the ideographic space, counts as
    // blank.
    const Case cases[] = {
        {"", "", "{folder}"},
        {"skin.ini", "Name: Mine", "Mine"},
        {"Skin.ini", "Name: Mine", "Mine"},
        {"SKIN.INI", "Name: Mine", "Mine"},
        {"Skin.INI", "Name: Mine", "Mine"},
        {"sKiN.iNi", "Name: Mine", "Mine"},
        {"skin.ini", "Name:\nAuthor: a", "{folder}"},
        {"skin.ini", "Name: \xE3\x80\x80", "{folder}"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto folder = dir.path() / "My Skin";
        fs::create_directories(folder);
        if (!c.file.empty()) write(folder / c.file, c.content);
        const auto skin = load_skin_folder(folder);
        EXPECT_EQ(skin.name(), c.name == "{folder}" ? "My Skin" : c.name) << c.file << " " << c.content;
        // The fallback name is also written into the configuration, so both ways of reading it
        // agree.
        EXPECT_EQ(skin.config().name, skin.name());
        EXPECT_EQ(skin.skin_ini().has_value(), !c.file.empty()) << c.file;
        if (!c.file.empty()) {
            EXPECT_EQ(skin.skin_ini()->file.filename(), c.file);
        }
        // A path ending in a separator names the same folder.
        if (c.file.empty()) {
            // std::filesystem gives an empty filename() for a path ending in a separator, so the
            // name has to come from the part before it.
            EXPECT_EQ(load_skin_folder(folder.string() + "/").name(), "My Skin");
        }
    }
    // A root or ".." has no folder name to offer, and a byte that is not UTF-8 cannot be used as
    // one, so all three give "user skin". A closing "." is skipped, which leaves "a" for
    // "skins/a/.".
    EXPECT_EQ(folder_skin_name("/"), "user skin");
    EXPECT_EQ(folder_skin_name("skins/a/."), "a");
    EXPECT_EQ(folder_skin_name(".."), "user skin");
    EXPECT_EQ(folder_skin_name("skins/\xFF"), "user skin");
}

TEST(SkinFolder, SkinIniOfTwoSpellingsPrefersTheUsualOne) {
    TempDir dir;
    // In byte order "SKIN.ini" comes before "Skin.ini", so taking the first entry of a sorted
    // listing would give "other". The choice rests on a preference between spellings instead.
    write(dir.path() / "SKIN.ini", "Name: other");
    write(dir.path() / "Skin.ini", "Name: usual");
    EXPECT_EQ(load_skin_folder(dir.path()).name(), "usual");
}

TEST(SkinFolder, SkinIniTextThatIsNotUtf8) {
    TempDir dir;
    write(dir.path() / "skin.ini", "Name: Caf\xE9\r\nVersion: 2.2\r\n[Mania]\r\nKeys: 4\r\n");
    ::testing::internal::CaptureStderr();
    const auto skin = load_skin_folder(dir.path());
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The lone E9 becomes U+FFFD, and the lines after it, the [Mania] block included, are read as
    // usual.
    EXPECT_EQ(skin.name(), "Caf\xEF\xBF\xBD");
    EXPECT_EQ(skin.config().version, 2.2);
    EXPECT_EQ(skin.mania().size(), 1u);
    EXPECT_EQ(skin.skin_ini()->replaced, 1u);
    // The whole message is compared, so its wording, the path and the count are all fixed here,
    // and a second line on stderr would fail too.
    EXPECT_EQ(err, "skin: " + (dir.path() / "skin.ini").string() + " is not UTF-8 text; 1 unreadable bytes were replaced\n");

    TempDir clean;
    write(clean.path() / "skin.ini", "Name: ok");
    ::testing::internal::CaptureStderr();
    // Only the silence matters here: readable UTF-8 must load without a notice.
    load_skin_folder(clean.path());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(SkinFolder, LoadFailures) {
    TempDir dir;
    // Larger than 16 MiB: refused without being read.
    const auto big = dir.path() / "big";
    fs::create_directories(big);
    {
        std::ofstream out(big / "skin.ini", std::ios::binary);
        // Seeking to the limit and putting one byte makes a file exactly one byte too large
        // without writing the content before it. The surrounding block closes the stream, so the
        // full size is visible when load checks it.
        out.seekp(static_cast<std::streamoff>(skin_ini_max_bytes));
        out.put('x');
    }
    // The loader is called directly because the error itself is wanted; load_skin_folder hands
    // back a skin.
    const auto refused = LegacySkin::load(big);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "cannot read " + (big / "skin.ini").string() + ": larger than 16 MiB");

    // A file where the folder should be: loads with nothing in it, and says why.
    const auto file = dir.path() / "not-a-folder";
    write(file);
    ::testing::internal::CaptureStderr();
    const auto skin = load_skin_folder(file);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "skin: cannot list " + file.string() + ": Not a directory\n");
    // Even without a listing the skin gets its name from the path, so callers still have a usable,
    // empty skin.
    EXPECT_EQ(skin.name(), "not-a-folder");
    EXPECT_TRUE(skin.images().empty());

    // An unreadable sub-folder (here a dangling link) stays silent.
    const auto quiet = dir.path() / "quiet";
    write(quiet / "a.png");
    // The link's target never exists. It also has no image extension, so it adds no key and the
    // count stays at one.
    fs::create_directory_symlink(dir.path() / "gone", quiet / "sub");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(load_skin_folder(quiet).images().size(), 1u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(SkinFolder, TexturesSamplesAndImageFiles) {
    // Indexes built by hand need no files on disk, since the calls below work on keys and paths
    // alone.
    FileIndex images{{"hitcircle@2x", "/s/hitcircle@2x.png"}, {"cursor", "/s/cursor.png"}, {"star2", "/s/star2.png"}};
    FileIndex sounds{{"normal-hitnormal", "/s/normal-hitnormal.wav"}, {"gameplay/soft-hitclap", "/s/g/s.ogg"},
                     {"drum\\x", "/s/back.wav"}};
    LegacySkin skin({}, images, sounds, {});
    EXPECT_EQ(skin.name(), "user skin");
    EXPECT_FALSE(skin.texture("cursor"));  // nothing before an atlas build
    // Entries are stored under file keys with a scale of 1; texture() sets the 2 itself when it
    // finds the "@2x" key.
    skin.replace_textures({{"hitcircle@2x", {0, 128, 128, 1.0f}},
                           {"cursor", {1, 64, 64, 1.0f}},
                           {"star2", {2, 8, 8, 1.0f}},
                           {"welcome_text", {3, 4, 4, 1.0f}}});
    // The name is lower-cased and "@2x" is removed wherever it stands, then the "@2x" key is tried
    // before the plain one. "HitCircle" finds "hitcircle@2x" with scale 2, while "CURSOR@2x" ends
    // at plain "cursor" with scale 1. Two names lead to other keys: "Menu/fountain-star" to
    // "star2", and "Intro/Welcome/welcome_text" to its last part. They match only in that exact
    // case, so the lower-case spelling of the second finds nothing.
    const std::pair<std::string, std::optional<SkinTexture>> textures[] = {
        {"HitCircle", SkinTexture{0, 128, 128, 2.0f}},
        {"hitcircle@2x", SkinTexture{0, 128, 128, 2.0f}},
        {"hit@2xcircle", SkinTexture{0, 128, 128, 2.0f}},
        {"hitcircle@2X", SkinTexture{0, 128, 128, 1.0f}},  // "@2X" stays, then matches the key as it is
        {"cursor", SkinTexture{1, 64, 64, 1.0f}},
        {"CURSOR@2x", SkinTexture{1, 64, 64, 1.0f}},
        {"Menu/fountain-star", SkinTexture{2, 8, 8, 1.0f}},
        {"Intro/Welcome/welcome_text", SkinTexture{3, 4, 4, 1.0f}},
        {"intro/welcome/welcome_text", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const auto& [name, want] : textures) EXPECT_EQ(skin.texture(name), want) << name;
    // The new table replaces the old one completely; passing an empty one removes every texture
    // rather than adding nothing.
    skin.replace_textures({});
    EXPECT_FALSE(skin.texture("cursor"));

    // The name is lower-cased and tried as a full key, then by its last part after "/".
    // "Gameplay/Soft-HitClap" matches in full, "Gameplay/normal-hitnormal" only by its end.
    EXPECT_EQ(skin.sample("Normal-HitNormal"), fs::path("/s/normal-hitnormal.wav"));
    EXPECT_EQ(skin.sample("Gameplay/normal-hitnormal"), fs::path("/s/normal-hitnormal.wav"));
    EXPECT_EQ(skin.sample("Gameplay/Soft-HitClap"), fs::path("/s/g/s.ogg"));
    EXPECT_EQ(skin.sample("drum\\x"), fs::path("/s/back.wav"));
    // A backslash is not treated as a slash here, so "drum\x" matches only when asked for as it is
    // written.
    EXPECT_FALSE(skin.sample("drum/x"));
    // Keys carry no extension, and none is removed from the name asked for.
    EXPECT_FALSE(skin.sample("normal-hitnormal.wav"));

    EXPECT_TRUE(skin.has_image_file("HitCircle@2x"));
    // Unlike texture(), there is no step from the plain name to the "@2x" file.
    EXPECT_FALSE(skin.has_image_file("hitcircle"));
    EXPECT_FALSE(skin.has_image_file("cursor.png"));
    EXPECT_TRUE(normalize_asset_name(images, "CURSOR"));
    EXPECT_FALSE(normalize_asset_name({}, "cursor"));
}

TEST(SkinFolder, CollectsCandidatesThatExist) {
    const FileIndex files{{"hitcircle", "/s/hitcircle.png"}, {"gameplay/normal-hitnormal", "/s/g/n.wav"}};
    const std::vector<Candidate> candidates{
        {"HitCircle", 0}, {"hitcircle.png", 1}, {"Gameplay\\Normal-HitNormal", 2}, {"missing", 3}, {"hitcircle", 4}};
    EXPECT_EQ(collect_existing_skin_files<Candidate>(candidates, files),
              (std::vector<Candidate>{{"HitCircle", 0}, {"Gameplay\\Normal-HitNormal", 2}, {"hitcircle", 4}}));
    EXPECT_TRUE(collect_existing_skin_files<Candidate>(candidates, {}).empty());

    std::vector<Candidate> list{{"a", 0}};
    // Entries are appended after those already in the list.
    collect_skin_entries(list, std::vector<Candidate>{{"b", 1}, {"c", 2}});
    EXPECT_EQ(list, (std::vector<Candidate>{{"a", 0}, {"b", 1}, {"c", 2}}));
}

TEST(SkinFolder, SettingPathAndNamedSettings) {
    SkinConfig config;
    config.version = 2.0;
    config.raw_values = {{"HitCirclePrefix", "Numbers\\Default"}, {"CursorExpand", "1"}, {"ComboPrefix", ""}};
    LegacySkin skin(config, {}, {}, {});
    // A configured path is lower-cased and its backslashes become slashes, which gives it the form
    // of a file key.
    EXPECT_EQ(skin.setting_path(SkinSetting::HitCirclePrefix, "default"), "numbers/default");
    // The fallback goes through the same lower-casing as a configured value.
    EXPECT_EQ(skin.setting_path(SkinSetting::ScorePrefix, "Score"), "score");
    // A prefix that is present but empty is an answer in itself and does not bring in the
    // fallback.
    EXPECT_EQ(skin.setting_path(SkinSetting::ComboPrefix, "score"), "");
    EXPECT_EQ(skin.setting_path(SkinSetting::Version, "v"), "v");  // a Number, not text
    EXPECT_EQ(lookup_named_setting(config, lookup::NamedSetting{"CursorExpand"}), SkinValue(value::RawText{"1"}));
    // The name exists among the raw values, but a colour lookup is not a setting lookup and gets
    // nothing from them.
    EXPECT_FALSE(lookup_named_setting(config, lookup::CustomColour{"CursorExpand"}));
    EXPECT_EQ(skin_setting_name(lookup::Setting{SkinSetting::AnimationFramerate}), "AnimationFramerate");
    EXPECT_EQ(skin_setting_name(lookup::NamedSetting{"X"}), "X");
    // Only the setting kinds carry a setting name; a combo colour has just an index.
    EXPECT_FALSE(skin_setting_name(lookup::ComboColour{1}));
    EXPECT_EQ(skin_value_into_text(value::Text{"t"}), "t");
    EXPECT_FALSE(skin_value_into_text(SkinValue(1.0f)));
}

TEST(SkinLookupTable, Answers) {
    SkinConfig config;
    config.version = 2.5;
    config.combo_colours = {colour_from_bytes(1, 1, 1), colour_from_bytes(2, 2, 2), colour_from_bytes(3, 3, 3)};
    config.custom_colours = {{"MenuGlow", colour_from_bytes(9, 9, 9)}, {"SliderBorder", colour_from_bytes(8, 8, 8)}};
    config.raw_values = {{"ComboPrefix", "combo"}, {"CursorExpand", "0"}};
    ManiaConfig four = default_mania_config(4);
    // The NaN sits between usable widths so that the minimum, 5, shows whether it is passed over.
    four.column_width = {10, std::nanf(""), 5, 20};
    four.column_spacing = {1, 2, 3};
    // A zero means no width of its own: column 0 then uses its column width, 10 / 48, while column
    // 1 gives 96 / 48 = 2.
    four.lighting_n_width = {0, 96, 0, 0};
    // Image names count columns from 0 but colour names count from 1, so column 3 reads
    // "NoteImage3T" and "ColourLight4".
    four.images = {{"KeyImage0", "k0"}, {"NoteImage3T", "n3t"}, {"StageLight", "sl"}, {"Hit300g", "g"}};
    four.colours = {{"Colour1", colour_from_bytes(4, 4, 4)}, {"ColourLight4", colour_from_bytes(5, 5, 5)}};
    four.note_body_style = 2;
    // With no columns there is nothing to take a minimum of, so the minimum width stays at the
    // largest float.
    ManiaConfig zero = default_mania_config(0);
    zero.width_for_note_height_scale = std::nanf("");
    LegacySkin skin(config, {}, {}, std::vector{four, zero});

    using M = ManiaLookupKind;
    const auto mania = [](std::optional<std::size_t> column, std::size_t keys, M kind) {
        return SkinLookup(lookup::Mania{column, keys, kind});
    };
    // Adding 1 to this column wraps to 0, so a right-hand lookup that adds before checking the
    // range would answer with the first entry instead of nothing.
    constexpr auto big = std::numeric_limits<std::size_t>::max();
    constexpr float largest = std::numeric_limits<float>::max();
    const std::vector<Colour> combos = config.combo_colours;
    // Combo colours wrap round: index 4 of three colours is 4 % 3 = 1, the second. A gap is shared
    // by its two columns, so the gap of 2 between columns 1 and 2 gives 1 to each, and the outer
    // edges give 0. Four columns have five lines, so the left line of column 4 still answers while
    // its right line does not. Per-column kinds need a column in range. A key count above 64 gets
    // no record and no answer.
    const std::pair<SkinLookup, std::optional<SkinValue>> table[] = {
        {lookup::GlobalColour{GlobalSkinColour::ComboColours}, combos},
        {lookup::GlobalColour{GlobalSkinColour::MenuGlow}, colour_from_bytes(9, 9, 9)},
        {lookup::ComboColour{4}, combos[1]},
        {lookup::ComboColour{big}, combos[big % 3]},
        {lookup::CustomColour{"SliderBorder"}, colour_from_bytes(8, 8, 8)},
        {lookup::CustomColour{"sliderborder"}, std::nullopt},
        {lookup::Setting{SkinSetting::Version}, 2.5},
        {lookup::Setting{SkinSetting::InputOverlayText}, Colour{0, 0, 0, 1}},
        {lookup::CustomColour{"InputOverlayText"}, std::nullopt},
        {lookup::Setting{SkinSetting::ComboPrefix}, value::RawText{"combo"}},
        {lookup::Setting{SkinSetting::ScorePrefix}, std::nullopt},
        {lookup::NamedSetting{"CursorExpand"}, value::RawText{"0"}},
        {mania(0, 4, M::ColumnWidth), 10.0f},
        {mania(4, 4, M::ColumnWidth), std::nullopt},
        {mania(std::nullopt, 4, M::ColumnWidth), std::nullopt},
        {mania(big, 4, M::ColumnWidth), std::nullopt},
        {mania(std::nullopt, 4, M::StageLight), value::Text{"sl"}},
        {mania(std::nullopt, 4, M::StageHint), std::nullopt},
        {mania(std::nullopt, 4, M::HitPosition), four.hit_position},
        {mania(std::nullopt, 4, M::ExplosionImage), std::nullopt},
        {mania(std::nullopt, 4, M::ExplosionScale), std::nullopt},
        {mania(std::nullopt, 4, M::JudgementLine), true},
        {mania(0, 4, M::KeyImage), value::Text{"k0"}},
        {mania(1, 4, M::KeyImage), std::nullopt},
        {mania(3, 4, M::NoteImageTail), value::Text{"n3t"}},
        {mania(std::nullopt, 4, M::Hit300g), value::Text{"g"}},
        {mania(0, 4, M::ColumnColour), colour_from_bytes(4, 4, 4)},
        {mania(3, 4, M::ColumnLightColour), colour_from_bytes(5, 5, 5)},
        {mania(std::nullopt, 4, M::MinimumColumnWidth), 5.0f},  // NaN passed over
        {mania(std::nullopt, 4, M::WidthForNoteHeightScale), 5.0f},
        {mania(std::nullopt, 0, M::MinimumColumnWidth), largest},
        {mania(std::nullopt, 4, M::NoteBodyStyle), value::NoteBodyStyle{2}},
        {mania(std::nullopt, 4, M::LightFramePerSecond), std::int64_t{60}},
        {mania(0, 4, M::LeftColumnSpacing), 0.0f},
        {mania(2, 4, M::LeftColumnSpacing), 1.0f},
        {mania(4, 4, M::LeftColumnSpacing), std::nullopt},
        {mania(1, 4, M::RightColumnSpacing), 1.0f},
        {mania(3, 4, M::RightColumnSpacing), 0.0f},
        {mania(4, 4, M::RightColumnSpacing), std::nullopt},
        {mania(big, 4, M::RightColumnSpacing), std::nullopt},
        {mania(4, 4, M::LeftLineWidth), 2.0f},
        {mania(5, 4, M::LeftLineWidth), std::nullopt},
        {mania(3, 4, M::RightLineWidth), 2.0f},
        {mania(4, 4, M::RightLineWidth), std::nullopt},
        {mania(big, 4, M::RightLineWidth), std::nullopt},
        {mania(std::nullopt, 4, M::RightLineWidth), std::nullopt},
        {mania(0, 4, M::LightingNWidth), 10.0f / 48.0f},
        {mania(1, 4, M::LightingNWidth), 2.0f},
        {mania(0, 4, M::LightingLWidth), 10.0f / 48.0f},
        {mania(3, 7, M::ColumnWidth), 48.0f},  // a default record
        {mania(0, 65, M::ColumnWidth), std::nullopt},
        {mania(0, big, M::ColumnWidth), std::nullopt},
    };
    for (const auto& [key, want] : table) {
        const auto got = skin.lookup(key);
        // std::get throws when the variant holds another alternative, hence the index check before
        // it. The 4 depends on the order of the alternatives in SkinLookup.
        EXPECT_EQ(got, want) << "variant " << key.index()
                             << (key.index() == 4 ? " kind " + std::string(mania_lookup_kind_name(
                                                                   std::get<lookup::Mania>(key).kind))
                                                  : "");
    }
    // A value that is not a number is answered as configured.
    const auto nan_scale = skin.lookup(mania(std::nullopt, 0, M::WidthForNoteHeightScale));
    // NaN never equals itself, so this answer cannot be a table row. The type is checked first
    // because std::get needs a float.
    ASSERT_TRUE(nan_scale && std::holds_alternative<float>(*nan_scale));
    EXPECT_TRUE(std::isnan(std::get<float>(*nan_scale)));
    // The default record for 7 keys stays; nothing was added for the counts past the cap.
    const auto table_now = skin.mania();
    // The three are the two given records, for 4 and 0 keys, and the one made for 7.
    EXPECT_EQ(table_now.size(), 3u);
    EXPECT_TRUE(table_now.contains(7));
}

TEST(SkinLookupTable, VersionRules) {
    struct Case {
        std::optional<double> version;
        std::uint8_t body_style;
        float lighting;
    };
    // The skin has no mania record, so a default one is made and the version decides the style: 0
    // up to 2.4, 3 from 2.5. An absent version behaves as 2.7. The lighting width is 1 on both
    // sides of the limit, since 48 / 48 is also 1.
    const Case cases[] = {{2.0, 0, 1.0f}, {2.4, 0, 1.0f}, {2.5, 3, 1.0f}, {std::nullopt, 3, 1.0f}};
    for (const auto& c : cases) {
        SkinConfig config;
        config.version = c.version;
        LegacySkin skin(config, {}, {}, {});
        EXPECT_EQ(skin.lookup(lookup::Mania{std::nullopt, 4, ManiaLookupKind::NoteBodyStyle}),
                  SkinValue(value::NoteBodyStyle{c.body_style}));
        // 2.5 and later: the column width over 48, 48 by default.
        EXPECT_EQ(skin.lookup(lookup::Mania{0, 4, ManiaLookupKind::LightingNWidth}), SkinValue(c.lighting));
        EXPECT_EQ(skin.lookup(lookup::Setting{SkinSetting::Version}), SkinValue(c.version.value_or(2.7)));
    }
}

TEST(ResizeRgba, TruncatesAfterClamping) {
    quillon::RgbaImage image{{0, 0, 0, 0, 255, 255, 255, 255}, 2, 1};
    const auto wider = quillon::resize_rgba(image, 1.5f);
    // Sizes are rounded with halves going up: 2 * 1.5 is 3, and 1 * 1.5 = 1.5 becomes 2.
    ASSERT_EQ(wider.width, 3u);
    ASSERT_EQ(wider.height, 2u);
    // The middle pixel samples halfway: 127.5 becomes 127, not 128.
    EXPECT_EQ(wider.rgba[4], 127);
    EXPECT_EQ(wider.rgba[0], 0);
    EXPECT_EQ(wider.rgba[8], 255);
    // 12.5 becomes 13, so halves do not go to the even number. 0.1 would round to 0, but a side is
    // at least 1.
    const std::tuple<std::uint32_t, float, std::uint32_t> sizes[] = {{10, 0.9f, 9}, {10, 1.25f, 13}, {10, 0.01f, 1}};
    for (const auto& [side, factor, want] : sizes) {
        const quillon::RgbaImage square{std::vector<std::uint8_t>(side * side * 4, 7), side, side};
        const auto out = quillon::resize_rgba(square, factor);
        EXPECT_EQ(out.width, want);
        EXPECT_EQ(out.height, want);
        // Blending equal values must give back exactly 7: a sum of 6.999 would be cut to 6, since
        // results are truncated. The comparison also checks the buffer's length.
        EXPECT_EQ(out.rgba, std::vector<std::uint8_t>(want * want * 4, 7));
    }
}

} // namespace
} // namespace quillon::skin::legacy_test
