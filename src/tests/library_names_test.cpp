/*
 * Checks the small text helpers of the library: cleaning and classifying file names, finding a
 * set's picture, reading the background name out of beatmap text, building the data URL of a
 * cover, and hex and trimming. Most tests run a table of inputs with expected results and print
 * the input or a label when one fails. The helpers form a chain in real use: a name parsed from a
 * beatmap is what find_set_file() looks up, and the bytes of the file found go to
 * cover_data_url(). Two tests also read real beatmap fixtures.
 */
#include "src/library/background_name.hpp"
#include "src/library/cover.hpp"
#include "src/library/file_names.hpp"
#include "src/library/hex.hpp"
#include "src/library/unicode_trim.hpp"

#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lumo::library {
namespace {

namespace fs = std::filesystem;

// The invariants every joined name relies on: nothing that climbs, no empty piece, no root.
void expect_safe(const std::string& path, const std::string& from) {
    // `from` is the original input and serves just as the failure message.
    EXPECT_FALSE(path.starts_with('/')) << from;
    EXPECT_EQ(path.find('\\'), std::string::npos) << from;
    EXPECT_EQ(path.find("//"), std::string::npos) << from;
    EXPECT_FALSE(path.ends_with('/')) << from;
    std::size_t start = 0;
    // An empty path is a legal result, as for "..", and has no pieces to check.
    while (!path.empty() && start <= path.size()) {
        // For the last piece find() gives npos, and min() turns that into the path's length.
        // Without it `end + 1` would wrap to 0 and the loop would start over for good.
        const auto end = std::min(path.find('/', start), path.size());
        EXPECT_NE(path.substr(start, end - start), "..") << from;
        start = end + 1;
    }
    for (const char c : path) {
        // Where char is signed, the bytes of "日本語" are negative and would count as below 0x20
        // without the cast.
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ':') << from;
    }
}

TEST(LibraryNames, NormaliseRelPathOfHostileNames) {
    struct Case {
        std::string in;
        std::string out;
    };
    // A ".." piece is dropped without taking its parent along, so "a/../b" gives "a/b" and not
    // "b". Single dots and "..." stay. Each forbidden character becomes one underscore, so the six
    // in the "q" case give six.
    const std::vector<Case> cases = {
        {"skin.ini", "skin.ini"},
        {"../../x.png", "x.png"},
        {"..\\..\\x.png", "x.png"},
        {"/etc/passwd", "etc/passwd"},
        {"A:B/C", "A_B/C"},
        {"a\\b\\c.wav", "a/b/c.wav"},
        {"a//b///c", "a/b/c"},
        {"./a/./b", "./a/./b"},
        {"..", ""},
        {"", ""},
        {"/", ""},
        {"...", "..."},
        {"a/../b", "a/b"},
        {"C:\\Windows\\x", "C_/Windows/x"},
        {"q*?\"<>|.png", "q______.png"},
        {std::string("nul\0cut.png", 11), "nul_cut.png"},
        {"tab\there\x1f\x7f.png", "tab_here__.png"},
        {"日本語/ёлка.png", "日本語/ёлка.png"},
    };
    for (const auto& c : cases) {
        const auto out = normalise_rel_path(c.in);
        EXPECT_EQ(out, c.out) << c.in;
        // Tests the general rules apart from the expected text, so a wrong expectation in the
        // table cannot hide a broken rule.
        expect_safe(out, c.in);
    }
}

TEST(LibraryNames, NormaliseNameAndFileKinds) {
    // Unlike normalise_rel_path(), this makes a form for comparing names: backslashes become
    // slashes and ASCII letters lower case.
    EXPECT_EQ(normalise_name("SB\\BG.JPG"), "sb/bg.jpg");
    EXPECT_EQ(normalise_name("Ä\\X"), "Ä/x");  // only ASCII letters change, the length stays

    struct Kind {
        const char* name;
        bool sb_or_video;
        bool audio;
        bool picture;
    };
    // The extension decides, in any letter case, and needs its dot: "mp4" is no video, while
    // ".mp3" with nothing before the dot is audio. "song.flac" does not count as audio.
    for (const Kind k : {Kind{"intro.WEBM", true, false, false}, Kind{"x.osb", true, false, false},
                         Kind{"a.wmv", true, false, false}, Kind{"song.ogg", false, true, false},
                         Kind{"song.flac", false, false, false}, Kind{"hit.WAV", false, true, false},
                         Kind{"bg.JPEG", false, false, true}, Kind{"bg.webp", false, false, true},
                         Kind{"mp4", false, false, false}, Kind{".mp3", false, true, false}}) {
        EXPECT_EQ(is_sb_or_video(k.name), k.sb_or_video) << k.name;
        EXPECT_EQ(is_audio_file(k.name), k.audio) << k.name;
        EXPECT_EQ(is_picture_name(k.name), k.picture) << k.name;
    }
}

TEST(LibraryNames, FindSetFile) {
    struct Case {
        const char* what;
        std::vector<SetFile> files;
        std::optional<std::string> wanted;
        std::optional<std::string> found;
    };
    // The order of preference is the full name, then the base name outside the storyboard folders,
    // then the base name inside them, then the largest picture. That last step also prefers files
    // outside those folders: b.jpg and c.jpg with 500 beat sb/a.png with 900, and c.jpg wins the
    // tie as the later one. Files of size 0 and files that are not pictures are no candidates.
    const std::vector<Case> cases = {
        {"letter case ignored", {{"bg.jpg", "", 10}}, "BG.JPG", "bg.jpg"},
        {"separators ignored, base name", {{"bg.jpg", "", 10}}, "sb\\bg.jpg", "bg.jpg"},
        {"base name outside sb", {{"sb/bg.jpg", "", 10}, {"art/bg.jpg", "", 5}}, "bg.jpg", "art/bg.jpg"},
        {"only sb matches", {{"SB/bg.jpg", "", 10}, {"c.png", "", 50}}, "bg.jpg", "SB/bg.jpg"},
        {"largest, latest of ties", {{"sb/a.png", "", 900}, {"b.jpg", "", 500}, {"c.jpg", "", 500}}, std::nullopt,
         "c.jpg"},
        {"no match falls back", {{"a.png", "", 1}, {"b.png", "", 2}}, "missing.png", "b.png"},
        {"all in sb: largest of all", {{"sb/a.png", "", 3}, {"storyboard/b.png", "", 3}}, std::nullopt,
         "storyboard/b.png"},
        {"size 0 is no picture", {{"bg.jpg", "", 0}, {"x.osu", "", 90}}, "bg.jpg", std::nullopt},
        {"exact name wins over earlier base match", {{"sb/bg.jpg", "", 1}, {"BG.jpg", "", 1}}, "bg.jpg", "BG.jpg"},
        {"no files", {}, "bg.jpg", std::nullopt},
    };
    for (const auto& c : cases) {
        const SetFile* found = find_set_file(c.files, c.wanted);
        if (!c.found) {
            EXPECT_EQ(found, nullptr) << c.what;
        } else {
            // ASSERT and not EXPECT, because the next line dereferences the pointer.
            ASSERT_NE(found, nullptr) << c.what;
            EXPECT_EQ(found->filename, *c.found) << c.what;
        }
    }
}

TEST(LibraryNames, ParseBackgroundName) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> name;
    };
    // A background is a line starting with "0,0," inside [Events], and the first one with a name
    // left after trimming wins. So `0,0,""` is passed over for alt.jpg, and `0,0,"  "` gives
    // nothing. An unclosed quote runs to the end of its line. The header may have an extra bracket
    // but no extra characters in its name, as "[Events2]" shows.
    const std::vector<Case> cases = {
        {"quoted with a blank", "[Events]\n0,0,\"bg 1.jpg\",0,0\n", "bg 1.jpg"},
        {"unquoted", "[Events]\r\n0,0,bg.png,0,0\r\n", "bg.png"},
        {"empty quoted, then another", "[Events]\n0,0,\"\",0,0\n0,0,alt.jpg\n", "alt.jpg"},
        {"outside events", "[General]\n0,0,bg.png\n", std::nullopt},
        {"before any header", "0,0,bg.png\n[Events]\n", std::nullopt},
        {"Background form", "[Events]\nBackground,0,\"bg.png\"\n", std::nullopt},
        {"header case and brackets", "[eVeNtS]]\n0,0,x.jpg", "x.jpg"},
        {"header with more", "[Events2]\n0,0,x.jpg\n", std::nullopt},
        {"closed by next header", "[Events]\n[Colours]\n0,0,x.jpg\n", std::nullopt},
        {"BOM and indented line", "\xef\xbb\xbf[Events]\n   0,0,\"a.jpg\"  \n", "a.jpg"},
        {"comment skipped", "[Events]\n//0,0,no.jpg\n0,0,yes.jpg\n", "yes.jpg"},
        {"unterminated quote", "[Events]\n0,0,\"open name.jpg\n", "open name.jpg"},
        {"0,0 with no comma after", "[Events]\n0,0\n0,0,\"  \"\n", std::nullopt},
        {"no-break spaces trimmed", "[Events]\n0,0,\xc2\xa0pic.png\xc2\xa0,0\n", "pic.png"},
        {"first of two", "[Events]\n0,0,a.png\n0,0,b.png\n", "a.png"},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_background_name(c.text), c.name) << c.what;
}

TEST(LibraryNames, BackgroundNamesOfRealBeatmaps) {
    const auto songs = lumo::testing::fixture("mezleca-osu-stuff/data/osu/Songs");
    LUMO_REQUIRE_FIXTURE(songs);
    std::size_t read = 0;
    // Walks all the fixtures, not just `songs`, and drops the results: this part shows that real
    // files are read without an exception or crash.
    for (const auto& entry : fs::recursive_directory_iterator(lumo::testing::fixtures_dir())) {
        if (entry.path().extension() != ".osu") continue;
        (void)parse_background_name(lumo::testing::read_file(entry.path()));
        ++read;
    }
    // Keeps the loop from passing when it found next to nothing to read.
    EXPECT_GT(read, 100u);

    const auto worst = songs / "2402889 youman feat GUMI - Worst Regret (Sped Up & Cut Ver)" /
                       "youman feat. GUMI - Worst Regret (Sped Up & Cut Ver.) (Omekyu) [Hard].osu";
    EXPECT_EQ(parse_background_name(lumo::testing::read_file(worst)), "bg.jpg");
    const auto neon = songs / "2190181 glass beach - neon glow" / "glass beach - neon glow (Shiny Braixen) [hard].osu";
    EXPECT_EQ(parse_background_name(lumo::testing::read_file(neon)), "by your side.png");
}

// The reverse of base64(), written separately so that the encoder is not checked against itself.
// The text may hold just the alphabet and closing '=' signs, since find() has no valid index for
// anything else.
std::string decode_base64(std::string_view text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') break;
        bits = bits << 6 | static_cast<std::uint32_t>(alphabet.find(c));
        count += 6;
        // Each character adds 6 bits and a byte is taken from the top once 8 are there. For "Zg=="
        // the values 25 and 32 make 1632 in 12 bits; shifted right by 4 that is 102, the letter
        // "f". Older bits left in `bits` are masked off.
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>(bits >> count & 0xff);
        }
    }
    return out;
}

TEST(LibraryNames, CoverDataUrl) {
    struct Case {
        std::string bytes;
        std::optional<std::string> url;
    };
    // The leading bytes decide the type: two suffice for JPEG and four are needed for PNG. WebP
    // needs "RIFF" and, after four bytes that are not looked at, "WEBP", so the 11-byte text and
    // the WAVE one fail. The lengths are explicit because the texts contain NULs.
    const std::vector<Case> cases = {
        {"\xff\xd8", "data:image/jpeg;base64,/9g="},
        {"\x89PNG", "data:image/png;base64,iVBORw=="},
        {"\x89PN", std::nullopt},
        {std::string("RIFF\0\0\0\0WEB", 11), std::nullopt},
        {std::string("RIFF\0\0\0\0WEBPx", 13), "data:image/webp;base64,UklGRgAAAABXRUJQeA=="},
        {std::string("RIFF\0\0\0\0WAVE", 12), std::nullopt},
        {"GIF89a", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cover_data_url(c.bytes), c.url) << c.bytes.size();
    // RFC 4648's test vectors.
    for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
             {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"}}) {
        // The bytes ff fe fd split into 63, 63, 59 and 61, so that pair also reaches '/', the last
        // letter of the alphabet.
        EXPECT_EQ(base64(in), out);
    }

    const auto bg = lumo::testing::fixture(
        "mezleca-osu-stuff/data/osu/Songs/2402889 youman feat GUMI - Worst Regret (Sped Up & Cut Ver)/bg.jpg");
    LUMO_REQUIRE_FIXTURE(bg);
    const std::string bytes = lumo::testing::read_file(bg);
    const auto url = cover_data_url(bytes);
    ASSERT_TRUE(url);
    constexpr std::string_view prefix = "data:image/jpeg;base64,";
    ASSERT_TRUE(url->starts_with(prefix));
    // Decoding has to give back each byte of a real picture, which also covers lengths far beyond
    // the short vectors.
    EXPECT_EQ(decode_base64(std::string_view(*url).substr(prefix.size())), bytes);
}

TEST(LibraryNames, HexLowerAndTrim) {
    std::string out = "id:";
    // Appends to what `out` holds, and each byte gives two digits, so 00 and 0f keep their leading
    // zeros.
    hex_lower(std::string("\x00\x0f\xab\xff", 4), out);
    EXPECT_EQ(out, "id:000fabff");

    // Blanks go from both ends, including U+3000, U+00A0 and U+2028, while the one between x and y
    // stays.
    EXPECT_EQ(trim_unicode_space(" \t\u3000x y\u00a0\u2028\r"), "x y");
    EXPECT_EQ(trim_unicode_space("\u3000"), "");
    EXPECT_EQ(trim_unicode_space("\xe2\x80"), "\xe2\x80");  // a cut sequence is no blank
    // c2 is the first byte of U+00A0, but alone it is kept.
    EXPECT_EQ(trim_unicode_space("\xc2"), "\xc2");
}

} // namespace
} // namespace lumo::library
