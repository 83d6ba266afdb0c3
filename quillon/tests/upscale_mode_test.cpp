/*
 * Pins down how upscaler settings written as text become a mode, how a separate quality text is
 * joined to them, and when two modes count as the same upscaler. The first two tests are tables of
 * exact strings, and a round trip feeds a joined text back to the parser. The last test compares
 * modes directly, including ones whose preset and size should not matter.
 */
#include "quillon/lib/upscale.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using quillon::Anime4kPreset;
using quillon::Anime4kSize;
using quillon::UpscaleMode;

// A default-built mode is the off state, which is also what unrecognised text parses to.
constexpr UpscaleMode off{};
constexpr UpscaleMode fsr{UpscaleMode::Kind::Fsr1};
constexpr UpscaleMode a4k(Anime4kPreset p, Anime4kSize s) { return UpscaleMode::anime4k(p, s); }

// The part after the last "-" is removed when it names a size; otherwise the whole text is looked
// up as the mode. So "anime4k-bb-vl" splits into "anime4k-bb" and Vl, while "anime4k-a" stays
// whole and takes size M. In "anime4k-l-l" one suffix is removed and the remaining "anime4k-l" is
// no mode, hence Off.
TEST(UpscaleMode, ParsesTheSizeSuffixThenTheModeByteForByte) {
    using P = Anime4kPreset;
    using S = Anime4kSize;
    const struct {
        // A std::string keeps the embedded NUL of the last row; a plain C string would end before
        // it and test "fsr" again.
        std::string text;
        UpscaleMode mode;
        const char* shown;
    } cases[] = {
        {"off", off, "Off"},
        {"", off, "Off"},
        {"fsr", fsr, "Fsr1"},
        {"fsr1", fsr, "Fsr1"},
        {"fsr-l", fsr, "Fsr1"},
        {"fsr1-vl", fsr, "Fsr1"},
        {"anime4k", a4k(P::A, S::M), "Anime4K(A, M)"},
        {"anime4k-l", a4k(P::A, S::L), "Anime4K(A, L)"}, // the suffix is a size, not a preset
        {"anime4k-s", a4k(P::A, S::S), "Anime4K(A, S)"},
        {"anime4k-a", a4k(P::A, S::M), "Anime4K(A, M)"},
        {"anime4k-a-m", a4k(P::A, S::M), "Anime4K(A, M)"},
        {"anime4k-aa-s", a4k(P::Aa, S::S), "Anime4K(Aa, S)"},
        {"anime4k-b-l", a4k(P::B, S::L), "Anime4K(B, L)"},
        {"anime4k-bb-vl", a4k(P::Bb, S::Vl), "Anime4K(Bb, Vl)"},
        {"anime4k-c", a4k(P::C, S::M), "Anime4K(C, M)"}, // "c" is no size: the whole text is the mode
        {"anime4k-ca-ul", a4k(P::Ca, S::Ul), "Anime4K(Ca, Ul)"},
        {"anime4k-", off, "Off"},      // an empty suffix is no size
        {"anime4k-xl", off, "Off"},
        {"anime4k-d", off, "Off"},
        {"anime4k-l-l", off, "Off"},   // only the last "-" is examined
        {"Anime4K", off, "Off"},       // case-sensitive
        {"FSR", off, "Off"},
        {" fsr", off, "Off"},          // no trimming
        {"fsr ", off, "Off"},
        {"-l", off, "Off"},            // an empty mode text
        {std::string("fsr\0", 4), off, "Off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const UpscaleMode mode = UpscaleMode::parse(c.text);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(to_string(mode), c.shown);
    }
}

// The quality is appended to lower-case "anime4k" texts if it is a known size other than "m",
// which parsing assumes anyway. Unknown or upper-case qualities, and other modes, leave the mode
// text unchanged.
TEST(UpscaleMode, JoinsModeAndQualityOnlyForAnime4k) {
    const struct {
        const char* mode;
        const char* quality;
        const char* joined;
    } cases[] = {
        {"anime4k-bb", "m", "anime4k-bb"}, {"anime4k", "vl", "anime4k-vl"}, {"anime4k-ca", "ul", "anime4k-ca-ul"},
        {"anime4k", "s", "anime4k-s"},     {"anime4k", "l", "anime4k-l"},   {"fsr", "ul", "fsr"},
        {"off", "l", "off"},               {"anime4k", "xl", "anime4k"},    {"anime4k", "", "anime4k"},
        {"anime4k", "L", "anime4k"},       {"Anime4k", "l", "Anime4k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " + " + c.quality);
        EXPECT_EQ(quillon::join_upscale_text(c.mode, c.quality), c.joined);
    }
    // The joined text must be readable by the parser: "anime4k-vl" comes back as preset A at size
    // Vl.
    EXPECT_EQ(UpscaleMode::parse(quillon::join_upscale_text("anime4k", "vl")), a4k(Anime4kPreset::A, Anime4kSize::Vl));
}

TEST(UpscaleMode, KeepsAnUpscalerOnlyForTheSameKindPresetAndSize) {
    // Presets and sizes of non-Anime4K modes are ignored; Anime4K needs both equal.
    const UpscaleMode fsr_with_junk{UpscaleMode::Kind::Fsr1, Anime4kPreset::Ca, Anime4kSize::Ul};
    // The differing preset and size here must not force a new upscaler, since this kind does not
    // use them.
    EXPECT_TRUE(same_upscaler(fsr, fsr_with_junk));
    EXPECT_TRUE(same_upscaler(off, UpscaleMode{UpscaleMode::Kind::Off, Anime4kPreset::B, Anime4kSize::S}));
    EXPECT_FALSE(same_upscaler(off, fsr));
    EXPECT_FALSE(same_upscaler(fsr, a4k(Anime4kPreset::A, Anime4kSize::M)));
    EXPECT_TRUE(same_upscaler(a4k(Anime4kPreset::B, Anime4kSize::L), a4k(Anime4kPreset::B, Anime4kSize::L)));
    // One pair differs in preset alone and the next in size alone, so dropping either comparison
    // would fail a check.
    EXPECT_FALSE(same_upscaler(a4k(Anime4kPreset::B, Anime4kSize::L), a4k(Anime4kPreset::Bb, Anime4kSize::L)));
    EXPECT_FALSE(same_upscaler(a4k(Anime4kPreset::B, Anime4kSize::L), a4k(Anime4kPreset::B, Anime4kSize::M)));
}

} // namespace
