/*
 * Joins names taken from beatmap archives to a folder and checks which are refused. One table runs
 * through both join_inside and stays_inside, so the check and the join cannot drift apart: a
 * joined path must come back exactly where stays_inside says yes.
 */
#include "src/library/safe_join.hpp"

#include <gtest/gtest.h>

namespace lumo::library {
namespace {

TEST(SafeJoin, NamesFromOtherProgramsStayInsideTheFolder) {
    struct Case {
        std::string name;
        std::optional<std::string> joined;  // none: refused
    };
    // The split literals keep the hex escapes from swallowing the b as one more digit, and the
    // length 3 keeps the NUL inside the name.
    const std::vector<Case> cases = {
        {"bg.jpg", "/songs/bg.jpg"},
        {"sb\\bg.jpg", "/songs/sb/bg.jpg"},
        {"SB/Deep\\bg.png", "/songs/SB/Deep/bg.png"},
        {"1 Artist - Title", "/songs/1 Artist - Title"},
        {"..bg.jpg", "/songs/..bg.jpg"},
        {"a..b/c..", "/songs/a..b/c.."},
        {"./bg.jpg", "/songs/./bg.jpg"},
        {"名前.osu", "/songs/名前.osu"},
        {"", std::nullopt},
        {"..", std::nullopt},
        {"../x", std::nullopt},
        {"..\\x", std::nullopt},
        {"sb\\..\\..\\x", std::nullopt},
        {"sb/..", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\x", std::nullopt},
        {"C:\\Windows\\x.png", std::nullopt},
        {"c:x", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {"a\nb", std::nullopt},
        {"a\x1f" "b", std::nullopt},
        {"a\x7f" "b", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto joined = library::join_inside("/songs", c.name);
        EXPECT_EQ(library::stays_inside(c.name), c.joined.has_value()) << c.name;
        // A refused name ends here, as the lines below dereference both optionals.
        if (!c.joined) {
            EXPECT_FALSE(joined) << c.name;
            continue;
        }
        ASSERT_TRUE(joined) << c.name;
        EXPECT_EQ(joined->string(), *c.joined) << c.name;
    }
}

} // namespace
} // namespace lumo::library
