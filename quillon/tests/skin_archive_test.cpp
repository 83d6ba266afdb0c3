// .osk archives: unpacking with contained names, skipped entries, caps and damaged data, the
// folder's life, and every real .osk of the test data loaded as a skin.

#include "quillon/skin/archive.hpp"
#include "quillon/skin/skin.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <fstream>

namespace quillon::skin::archive_test {
namespace {

using lumo::testing::fixture;
using lumo::testing::TempDir;
namespace fs = std::filesystem;

// Builds small zip files in a temporary folder, opens them with open_skin_archive and compares the
// unpacked folder, the list of skipped entries and the text on standard error with exact
// expectations. Bad entries are skipped one by one while the archive still opens; a broken limit
// or an unreadable file refuses the whole archive. The object that opening returns owns the
// folder, so the tests look at the disk while it lives and again once it is gone. Standard error
// is captured around the calls that may print, and collected before the checks that follow.
struct Entry {
    // A name ending in a slash makes a folder entry, and its content is then not used.
    std::string name;
    std::string content;
    // When set, the content is stored as the target of a symbolic link.
    bool link = false;
};

// Stored, not compressed, so a test can find and damage an entry's bytes.
void write_archive(const fs::path& path, const std::vector<Entry>& entries) {
    int error = 0;
    // Truncating drops what an older file at this path held. The ASSERT macros below return from
    // the enclosing function, so this helper has to return void, and a failure in it does not by
    // itself end the calling test.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& entry : entries) {
        zip_int64_t index = -1;
        if (entry.name.ends_with('/')) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The source refers to the entry's own bytes without copying them (the last argument 0
            // also means libzip won't free them). They are read when the archive is closed, so the
            // entries must stay alive and unchanged until then.
            zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            // A successful add hands the source to the archive; after a failed one it still
            // belongs to the caller and has to be freed here.
            if (index < 0) zip_source_free(source);
        }
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        if (entry.link) {
            // Unix file modes sit in the upper 16 bits of the external attributes: S_IFLNK | 0777
            // is 0xA1FF, stored as 0xA1FF0000. The system must be given as Unix for those bits to
            // be read as a mode.
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
        }
    }
    // Closing is what writes the file, so an unreadable source or a full disk shows up here and
    // not at the adds.
    ASSERT_EQ(zip_close(archive), 0);
}

// Lists paths relative to the folder, with a slash after directories. Directory iteration has no
// fixed order, so the list is sorted by bytes, which puts "Sub/" before "folder/".
std::vector<std::string> files_below(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        out.push_back(fs::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
    }
    std::ranges::sort(out);
    return out;
}

// Gives the permission bits as octal text without a leading zero, such as "700". lstat describes a
// link itself instead of following it to its target.
std::string mode_of(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    char text[8];
    std::snprintf(text, sizeof text, "%o", info.st_mode & 0777);
    return text;
}

TEST(SkinArchive, StemOfTheFileName) {
    // The cut falls at ".osk" in either letter case, even when more follows it. A name without it
    // stays whole, other dots survive, and an empty result becomes "skin".
    const std::pair<const char*, const char*> cases[] = {
        {"/d/My Skin.osk", "My Skin"}, {"Mine.OSK", "Mine"}, {"a.osk.osk", "a"},  {"x.Osk.zip", "x"},
        {".osk", "skin"},              {"plain.zip", "plain.zip"},                 {"/d/v1.2.osk", "v1.2"},
    };
    for (const auto& [path, stem] : cases) EXPECT_EQ(skin_archive_stem(path), stem) << path;
}

TEST(SkinArchive, ContainedNames) {
    // An empty result means the name is refused. Backslashes count as separators, and empty and
    // "." parts are dropped. A ".." part refuses the name even where the path would end inside, as
    // in "a\..\x.png", while "..png" and "a/..." are ordinary names.
    const std::pair<const char*, const char*> cases[] = {
        {"a.png", "a.png"},     {"Sub\\b.png", "Sub/b.png"}, {"./a//b/./c.png", "a/b/c.png"}, {"/etc/passwd", ""},
        {"\\x.png", ""},        {"C:/x.png", ""},            {"c:x.png", ""},                {"../x.png", ""},
        {"a/../../x.png", ""},  {"a\\..\\x.png", ""},        {"./", ""},                     {"", ""},
        {"..png", "..png"},     {"a/...", "a/..."},
    };
    for (const auto& [name, contained] : cases) EXPECT_EQ(quillon::contained_entry_name(name), contained) << name;
}

TEST(SkinArchive, UnpacksWhatIsSafeAndSkipsTheRest) {
    TempDir dir;
    const auto archive = dir.path() / "Hostile.osk";
    // The first and last hitcircle names become the same path once the backslash is turned, so the
    // last is a repeat. "sub/hitcircle.png" differs in letter case and counts as a file of its
    // own.
    write_archive(archive, {{"skin.ini", "[General]\nVersion: 2.5\n"},
                            {"Sub\\hitcircle.png", "png"},
                            {"folder/", ""},
                            {"../escape.png", "x"},
                            {"/abs.png", "x"},
                            {"C:\\drive.png", "x"},
                            {"link.png", "/etc/passwd", true},
                            {"./", ""},
                            {"sub/hitcircle.png", "second"},
                            {"Sub/hitcircle.png", "repeated"}});
    const auto parent = dir.path() / "private";
    fs::create_directory(parent);
    ::testing::internal::CaptureStderr();
    auto opened = open_skin_archive(archive, parent);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened) << opened.error().message();
    // A copy of the path, because it is still needed after the archive object has been moved and
    // destroyed.
    const fs::path folder = opened->folder();
    EXPECT_EQ(folder, parent / "Hostile");
    EXPECT_EQ(files_below(folder),
              (std::vector<std::string>{"Sub/", "Sub/hitcircle.png", "folder/", "skin.ini", "sub/", "sub/hitcircle.png"}));
    EXPECT_EQ(lumo::testing::read_file(folder / "Sub/hitcircle.png"), "png");
    // Folders and files are open to their owner alone, including "Sub", which has no folder entry
    // of its own in the archive.
    EXPECT_EQ(mode_of(folder), "700");
    EXPECT_EQ(mode_of(folder / "Sub"), "700");
    EXPECT_EQ(mode_of(folder / "skin.ini"), "600");
    // The archive, "private", "private/Hostile" and the six paths listed above make nine.
    EXPECT_EQ(files_below(dir.path()).size(), 9u);  // nothing written beside the folder
    // Skipped entries count too: four unpacked and six skipped.
    EXPECT_EQ(opened->extraction().entries, 10u);
    // Skips are kept in archive order under the names as stored, so the drive entry still shows
    // its backslash.
    const std::vector<quillon::SkippedEntry> skipped{{"../escape.png", "a name outside the folder"},
                                                     {"/abs.png", "a name outside the folder"},
                                                     {"C:\\drive.png", "a name outside the folder"},
                                                     {"link.png", "a symbolic link"},
                                                     {"./", "a name outside the folder"},
                                                     {"Sub/hitcircle.png", "a repeated name"}};
    EXPECT_EQ(opened->extraction().skipped, skipped);
    std::string lines;
    for (const auto& s : skipped) lines += "skin: skipping " + archive.string() + ": " + s.entry + ": " + s.reason + "\n";
    EXPECT_EQ(err, lines);

    // The skin read from the folder names itself after the archive; the folder goes with the object.
    ::testing::internal::CaptureStderr();
    // The skin.ini above gives a version but no name, so the name can come only from the folder.
    const auto skin = load_skin(folder);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(skin);
    EXPECT_EQ(skin->name(), "Hostile");
    EXPECT_TRUE(skin->image_files().contains("sub/hitcircle"));
    // Moving passes on the duty to remove the folder. The emptied object is still alive at the
    // next check and must not have deleted it.
    SkinArchive moved = std::move(*opened);
    EXPECT_TRUE(fs::exists(folder));
    { const SkinArchive gone = std::move(moved); }
    EXPECT_FALSE(fs::exists(folder));
}

TEST(SkinArchive, RefusalsLeaveNothingBehind) {
    TempDir dir;
    const auto parent = dir.path() / "private";
    fs::create_directory(parent);
    const auto refused = [&](const fs::path& archive, const quillon::ZipLimits& limits) {
        ::testing::internal::CaptureStderr();
        auto opened = open_skin_archive(archive, parent, limits);
        ::testing::internal::GetCapturedStderr();
        // Checked while the result is still in scope, so a folder left by a failed or an
        // unexpectedly successful opening is seen.
        EXPECT_TRUE(fs::is_empty(parent)) << archive;
        return opened ? std::string("opened") : opened.error().message();
    };
    const auto prefix = [&](const fs::path& archive) { return "cannot open skin archive " + archive.string() + ": "; };

    const auto many = dir.path() / "many.osk";
    write_archive(many, {{"a.png", "1"}, {"b.png", "2"}, {"c.png", "3"}});
    // The limits are entry count, bytes per entry and bytes in all. Three one-byte entries can
    // break only the first.
    EXPECT_EQ(refused(many, {2, 100, 100}), prefix(many) + "more than 2 entries");
    const auto large = dir.path() / "large.osk";
    write_archive(large, {{"a.png", std::string(100, 'a')}, {"b.png", std::string(100, 'b')}});
    EXPECT_EQ(refused(large, {10, 99, 1000}), prefix(large) + "a.png: larger than 99 bytes");
    // An entry of exactly 100 bytes passes a limit of 100, but the two together reach 200 and
    // break the total of 150.
    EXPECT_EQ(refused(large, {10, 100, 150}), prefix(large) + "more than 150 bytes in all");

    const auto text = dir.path() / "text.osk";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // file is opened as an archive.
    std::ofstream(text) << "not a zip";
    EXPECT_EQ(refused(text, {}), prefix(text) + "Not a zip archive");
    const auto half = fixture("CPCPADMIN-osu-/osu!/Downloads/789374 Pulse - LP.osz");
    if (fs::exists(half)) {
        EXPECT_EQ(refused(half, {}), prefix(half) + "Not a zip archive");
    }
    EXPECT_EQ(refused(dir.path() / "missing.osk", {}), prefix(dir.path() / "missing.osk") + "No such file");
}

TEST(SkinArchive, DamagedEntryIsSkipped) {
    TempDir dir;
    const auto archive = dir.path() / "damaged.osk";
    write_archive(archive, {{"good.png", "GOODGOODGOOD"}, {"bad.png", "BADBADBADBAD"}});
    std::string bytes = lumo::testing::read_file(archive);
    const auto at = bytes.find("BADBADBADBAD");
    ASSERT_NE(at, std::string::npos);
    // One byte changes and the length stays, so offsets and sizes still hold and only the stored
    // checksum disagrees.
    bytes[at] = 'X';
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
    const auto parent = dir.path() / "private";
    fs::create_directory(parent);
    ::testing::internal::CaptureStderr();
    auto opened = open_skin_archive(archive, parent);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened) << opened.error().message();
    // The damaged entry leaves no partial file, and the good one is still unpacked.
    EXPECT_EQ(files_below(opened->folder()), std::vector<std::string>{"good.png"});
    EXPECT_EQ(err, "skin: skipping " + archive.string() + ": bad.png: CRC error\n");
}

TEST(SkinArchiveFixtures, EveryOskOpensAndLoads) {
    const auto folder = fixture("ppy-osu/osu.Game.Tests/Resources/Archives");
    LUMO_REQUIRE_FIXTURE(folder);
    TempDir dir;
    std::map<std::string, std::string> names;
    std::size_t archives = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".osk") continue;
        ++archives;
        ::testing::internal::CaptureStderr();
        auto opened = open_skin_archive(entry.path(), dir.path());
        // Carries an opening error over into the skin's result, so one check below reports either
        // failure.
        auto skin = opened ? load_skin(opened->folder()) : lumo::Result<Skin>(std::unexpected(opened.error()));
        ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(skin) << skin.error().message();
        EXPECT_TRUE(skin->is_legacy());
        names[entry.path().filename().string()] = skin->name();
        // An image and a sound share a base name here; neither may hide the other.
        if (entry.path().filename() == "conflicting-filenames-skin.osk") {
            EXPECT_TRUE(skin->image_files().contains("spinner-osu"));
            EXPECT_TRUE(skin->sound_files().contains("spinner-osu"));
        }
        if (entry.path().filename() == "skin-with-subfolder-zip-entries.osk") {
            EXPECT_TRUE(fs::is_directory(opened->folder() / "Fun Folder Full of Fun Features"));
        }
    }
    // A fixed count keeps a loop that found too few archives from passing.
    EXPECT_EQ(archives, 33u);
    EXPECT_TRUE(fs::is_empty(dir.path()));  // every folder went with its archive object
    EXPECT_EQ(names["modified-argon-20231108.osk"], "modified-argon-20231108");
    EXPECT_EQ(names["modified-classic-20240724.osk"],
              "osu! \"classic\" (2013) (modified) (1) [modified-classic-20240724 - \xE5\x89\xAF\xE6\x9C\xAC]");
    EXPECT_EQ(names["skin-with-subfolder-zip-entries.osk"], "Totally fully features skin [Real Skin with Real Features]");
    EXPECT_EQ(names["ogg-skin.osk"], "ogg-skin");
}

} // namespace
} // namespace quillon::skin::archive_test
