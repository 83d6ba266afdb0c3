// The pump's line splitting: where lines end, what of them is kept, and the bound on one line.

#include "src/ctl/line_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumo::ctl {
namespace {

// Feeds the chunks in order and collects every line, the last one of finish() included.
std::vector<std::string> lines_of(const std::vector<std::string>& chunks) {
    LineReader reader;
    std::vector<std::string> lines;
    for (const auto& chunk : chunks) {
        reader.push(chunk);
        while (auto line = reader.next()) lines.push_back(*line);
    }
    if (auto last = reader.finish()) lines.push_back(*last);
    return lines;
}

TEST(PumpLineReader, SplitsAtLineFeedsDropsTheCrBeforeThemAndKeepsALastLineWithoutOne) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {"nothing", {}, {}},
        {"one line", {"a\n"}, {"a"}},
        {"CR LF", {"a\r\nb\r\n"}, {"a", "b"}},
        {"a CR elsewhere stays", {"a\rb\r\r\n"}, {"a\rb\r"}},
        {"empty lines are lines", {"\n\r\n\n"}, {"", "", ""}},
        {"last line without LF", {"a\nb"}, {"a", "b"}},
        {"last line a bare CR", {"a\n\r"}, {"a", ""}},
        {"split across reads", {"ab", "c\r", "\nd", "e\n"}, {"abc", "de"}},
        {"many in one read", {"1\n2\n3\n"}, {"1", "2", "3"}},
        {"bytes pass as they are", {std::string("\xff\0x\n", 4)}, {std::string("\xff\0x", 3)}},
    };
    for (const Case& c : cases) EXPECT_EQ(lines_of(c.chunks), c.lines) << c.name;
}

TEST(PumpLineReader, DropsALineLongerThanTheBoundWholeAndGoesOn) {
    const std::string overlong(LineReader::max_line + 1, 'x');
    const std::string longest(LineReader::max_line, 'y');
    // In one read, and in reads that each stay under the bound.
    EXPECT_EQ(lines_of({"a\n" + overlong + "\nb\n"}), (std::vector<std::string>{"a", "b"}));
    std::vector<std::string> pieces{"a\n"};
    for (std::size_t done = 0; done < overlong.size(); done += 8192) pieces.push_back(overlong.substr(done, 8192));
    pieces.push_back("tail of it\nb\n");
    EXPECT_EQ(lines_of(pieces), (std::vector<std::string>{"a", "b"}));
    // Without a line feed at the end of the output it is dropped too.
    EXPECT_EQ(lines_of({"a\n", overlong}), (std::vector<std::string>{"a"}));
    // A line of exactly the bound is kept.
    EXPECT_EQ(lines_of({longest + "\n"}), (std::vector<std::string>{longest}));
}

} // namespace
} // namespace lumo::ctl
