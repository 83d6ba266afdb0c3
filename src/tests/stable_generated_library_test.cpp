#include "src/stable/library_load.hpp"

#include "tools/testing/child_process.hpp"
#include "tools/testing/require_tool.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using lumo::testing::TempDir;

// The generated folder is read by the real loader with the texts it was given, in every field.
TEST(StableGeneratedLibrary, TheRealLoaderReadsTheSetsWithTheGivenTexts) {
    const fs::path tool = lumo::testing::built_program("make-stable-library");
    if (!fs::exists(tool)) GTEST_SKIP() << "make-stable-library is not built";
    TempDir dir;
    const std::vector<std::string> texts{"日志 曲名", "a/b ..\\ <x>", "Ünïcödé — 🎵", "plain"};
    {
        std::ofstream strings(dir.path() / "strings.txt");
        for (const auto& t : texts) strings << t << "\n";
    }
    const fs::path out = dir.path() / "osu";
    lumo::testing::ChildProcess make(tool, {out.string(), "--sets", "30", "--strings", (dir.path() / "strings.txt").string()},
                                     {});
    ASSERT_TRUE(make.started());
    ASSERT_EQ(make.wait_exit(std::chrono::seconds(60)), 0);

    const auto library = lumo::stable::load_library(out);
    ASSERT_TRUE(library.has_value()) << library.error().message();
    ASSERT_EQ(library->sets.size(), 30u);
    for (std::size_t s = 0; s < library->sets.size(); ++s) {
        const auto& set = library->sets[s];
        SCOPED_TRACE(set.id);
        EXPECT_THAT(texts, ::testing::Contains(set.title));
        EXPECT_THAT(texts, ::testing::Contains(set.artist));
        EXPECT_THAT(texts, ::testing::Contains(set.creator));
        EXPECT_THAT(texts, ::testing::Contains(set.source));
        EXPECT_THAT(texts, ::testing::Contains(set.tags));
        ASSERT_EQ(set.beatmaps.size(), 1u);
        ASSERT_TRUE(set.root.has_value());
        EXPECT_TRUE(fs::exists(fs::path(*set.root) / "bg.png"));
    }
    ASSERT_EQ(library->collections.size(), texts.size());
    for (std::size_t c = 0; c < texts.size(); ++c) EXPECT_EQ(library->collections[c].name, texts[c]);
    EXPECT_TRUE(fs::is_directory(out / "Skins" / "plain"));
}

} // namespace
