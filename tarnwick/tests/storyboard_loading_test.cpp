/*
 * Checks how a beatmap's own storyboard and the script shared by its set become one storyboard.
 * The pair tests hand both texts over directly and look at merging and at what counts as a
 * storyboard at all. The folder tests write small files into a temporary folder and look at which
 * script is picked, what happens when it cannot be read, and which folder is reported. Each folder
 * test has its own temporary folder, so leftovers of one cannot change the choice in another.
 */
#include "tarnwick/storyboard/loading.hpp"
#include "tarnwick/storyboard/timeline.hpp"

#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace tarnwick::storyboard;
namespace fs = std::filesystem;

// Owns a fresh folder with a unique name for the length of one test. The destructor removes it
// with its contents, also when a failed ASSERT leaves the test early.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "lumo-sb-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    // Binary mode keeps the bytes exactly as given, which the invalid UTF-8 cases need. The stream
    // closes before the return, so the file can be read at once. Writing an existing name replaces
    // its content.
    fs::path write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
        return path_ / name;
    }

private:
    fs::path path_;
};

// Ends inside the Events section, so text appended to it is read as event lines until another
// section header follows.
const std::string osu_head = "osu file format v14\n\n[General]\nMode: 0\n\n[Events]\n";

TEST(StoryboardPair, MergesScripts) {
    const auto sb = parse_pair(osu_head + "Sprite,Centre,own.png,0,0\nSample,0,0,a.wav\n[General]\nUseSkinSprites: 1\n",
                               "Sprite,Centre,set.png,0,0\nVideo,0,v.mp4\nSample,0,0,b.wav\n[General]\nUseSkinSprites:0\n"
                               "WidescreenStoryboard:0\n",
                               true);
    ASSERT_TRUE(sb);
    // Both scripts contribute, the beatmap first: own.png comes before set.png, and a.wav before
    // b.wav.
    ASSERT_EQ(sb->elements.size(), 2u);
    EXPECT_EQ(sb->elements[0].path, "own.png");
    EXPECT_EQ(sb->elements[1].path, "set.png");
    EXPECT_EQ(sb->videos.size(), 1u);
    ASSERT_EQ(sb->samples.size(), 2u);
    EXPECT_EQ(sb->samples[1].path, "b.wav");
    EXPECT_TRUE(sb->use_skin_sprites); // the beatmap's value only
    EXPECT_EQ(sb->widescreen, false);  // taken from the set's script
}

TEST(StoryboardPair, WhatMakesAStoryboard) {
    // A background image alone is not a storyboard. With true as the last argument the pair gives
    // no result; with false the same text is kept, with the background as its one element.
    const std::string bg_only = osu_head + "0,0,\"bg.jpg\",0,0\n";
    EXPECT_FALSE(parse_pair(bg_only, std::nullopt, true));
    const auto kept = parse_pair(bg_only, std::nullopt, false);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->elements.size(), 1u);
    EXPECT_TRUE(kept->elements[0].is_background);

    const auto video = parse_pair(osu_head + "Video,0,v.mp4\n", std::nullopt, true);
    ASSERT_TRUE(video);
    EXPECT_TRUE(video->elements.empty());
    EXPECT_EQ(video->videos.size(), 1u);
    EXPECT_EQ(video->widescreen, true); // neither script set it

    // Sound samples alone do not make a storyboard either, whereas the single video above was
    // enough.
    EXPECT_FALSE(parse_pair(osu_head + "Sample,0,0,a.wav\n", std::nullopt, true));
    EXPECT_EQ(parse_pair("[General]\nWidescreenStoryboard: 0\n" + osu_head + "Video,0,v.mp4\n",
                         "WidescreenStoryboard:1\n", true)->widescreen,
              false);
}

TEST(StoryboardFolder, ChoosesTheSmallestScriptName) {
    // Names compare by byte value, so 'A' comes before 'a' and 'b'. Both '.' and '0' sort before
    // 'A', so ".osb" or "0.osbx" would win if it were accepted as a script. The test needs a file
    // system that tells A.osb from a.OSB.
    TempFolder dir;
    const auto osu = dir.write("map.osu", osu_head);
    dir.write("b.osb", "Sprite,Centre,b.png,0,0\n");
    dir.write("A.osb", "Sprite,Centre,A.png,0,0\n");
    dir.write("a.OSB", "Sprite,Centre,a.png,0,0\n");
    dir.write(".osb", "Sprite,Centre,dot.png,0,0\n");     // no extension
    dir.write("0.osbx", "Sprite,Centre,x.png,0,0\n");
    const auto loaded = read_folder_scripts(osu, true);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->storyboard.elements.size(), 1u);
    EXPECT_EQ(loaded->storyboard.elements[0].path, "A.png");
    EXPECT_EQ(loaded->folder, dir.path());
}

TEST(StoryboardFolder, UnreadableChoicesFallBackToTheBeatmap) {
    TempFolder dir;
    const auto osu = dir.write("map.osu", osu_head + "Sprite,Centre,own.png,0,0\n");
    fs::create_directory(dir.path() / "0 folder.osb"); // chosen, and cannot be read
    // A readable script that sorts later. It must not be used: once the first choice fails, only
    // the beatmap's own elements remain.
    dir.write("z.osb", "Sprite,Centre,z.png,0,0\n");
    auto loaded = read_folder_scripts(osu, true);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->storyboard.elements.size(), 1u);
    EXPECT_EQ(loaded->storyboard.elements[0].path, "own.png");

    fs::remove(dir.path() / "0 folder.osb");
    dir.write("0 bad.osb", "Sprite,Centre,\xFF.png,0,0\n"); // not UTF-8
    loaded = read_folder_scripts(osu, true);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->storyboard.elements.size(), 1u);

    // The byte C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one. When the beatmap
    // itself is unreadable there is nothing to fall back to, so the result is empty even though
    // z.osb is still there.
    dir.write("map.osu", osu_head + "Sprite,Centre,\xC3\x28.png,0,0\n");
    EXPECT_FALSE(read_folder_scripts(osu, true));
    EXPECT_FALSE(read_folder_scripts(dir.path() / "missing.osu", true));
}

TEST(StoryboardFolder, BareFileNameListsTheCurrentFolder) {
    TempFolder dir;
    dir.write("map.osu", osu_head);
    dir.write("set.osb", "Sprite,Centre,set.png,0,0\n");
    const auto previous = fs::current_path();
    // The current folder belongs to the whole process. It is put back right after the read, before
    // an assertion can leave the test and before the temporary folder is removed.
    fs::current_path(dir.path());
    const auto loaded = read_folder_scripts("map.osu", true);
    fs::current_path(previous);
    ASSERT_TRUE(loaded);
    // A bare name has an empty parent path, which cannot be listed, so the current folder is
    // reported as ".".
    EXPECT_EQ(loaded->folder, fs::path("."));
    EXPECT_EQ(loaded->storyboard.elements.at(0).path, "set.png");
}

} // namespace
