// Opening beatmap sets: archives made here with libzip (and hostile ones patched by hand), the
// fixtures' real archives, the difficulty choice and the process-wide cache.

#include "src/loader/folder_key.hpp"
#include "src/loader/open_source.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <fmt/format.h>

#include <fstream>

namespace lumo::loader {
namespace {

using lumo::testing::TempDir;
using Names = std::vector<std::string>;

// A name ending in a slash becomes a folder entry and its data is ignored. For a symlink the data
// is the path it points to.
struct Entry {
    std::string name;
    std::string data;
    bool symlink = false;
};

// Writes a stored (uncompressed) zip, so tests can patch its bytes.
void make_zip(const std::filesystem::path& path, const std::vector<Entry>& entries) {
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // A failed ASSERT returns from this function alone, and needs it to return void; the calling
    // test is marked failed but runs on.
    ASSERT_NE(zip, nullptr);
    for (const auto& e : entries) {
        // The 0 leaves the buffer owned by the caller. libzip reads it as late as zip_close, so
        // the entries must outlive the whole function body, which the reference parameter ensures.
        zip_source_t* source = zip_source_buffer(zip, e.data.data(), e.data.size(), 0);
        const zip_int64_t index = e.name.ends_with('/') ? zip_dir_add(zip, e.name.c_str(), ZIP_FL_ENC_UTF_8)
                                                        : zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << zip_strerror(zip);
        // zip_file_add takes over the source when it succeeds, but zip_dir_add never sees it, so
        // for a folder it has to be freed here.
        if (e.name.ends_with('/')) zip_source_free(source);
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        // With Unix as the system, the upper 16 bits of the external attributes hold the file
        // mode; S_IFLNK there is what makes the entry a link.
        if (e.symlink) {
            zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
        }
    }
    ASSERT_EQ(zip_close(zip), 0);
}

std::string slurp(const std::filesystem::path& p) { return lumo::testing::read_file(p); }
// The stream is a temporary, so it is closed and flushed at the end of the statement and the file
// can be read straight after. What the file held before is replaced.
void spit(const std::filesystem::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

// Archives are made in inputs and extracted under root, so a test can look at what was written
// without meeting its own input. The cache lives as long as the fixture: openings within one test
// share it, and no test sees another's.
struct Fixture {
    TempDir root;     // the private temporary folder
    TempDir inputs;   // where archives are made
    SourceCache cache;

    std::filesystem::path zip(const std::string& name, const std::vector<Entry>& entries) {
        const auto path = inputs.path() / name;
        make_zip(path, entries);
        return path;
    }
    // The name comes from the archive's path, not its content, so a test can ask for the folder
    // before anything is extracted and plant files in it.
    std::filesystem::path folder_of(const std::filesystem::path& archive) {
        return root.path() / "lumo" / extraction_folder_name(archive.string());
    }
    Result<OpenedSource> open(const std::filesystem::path& p) { return open_source(cache, p.string(), root.path()); }
    Result<PlayableBeatmap> play(const std::filesystem::path& p, std::optional<std::string> diff) {
        return load_playable(cache, p.string(), diff, root.path());
    }
};

// The fixed value pins the algorithm: another hash or marker would give the same archive another
// folder. A 64-bit hash in hex is 16 digits, even for an empty path, and paths that differ in case
// alone stay apart.
TEST(FolderKey, IsSipHashOneThreeOfThePathAndAMarker) {
    EXPECT_EQ(extraction_folder_name("abc"), "ef09e0f4895a251d");
    EXPECT_NE(extraction_folder_name("/a/b.osz"), extraction_folder_name("/A/b.osz"));
    EXPECT_EQ(extraction_folder_name("").size(), 16u);
}

TEST(OpenSource, ChoosesDifficultiesByExactNameThenByTheOneContainingIt) {
    Fixture f;
    const auto set = f.zip("set.osz", {{"A [Easy].osu", "e"}, {"A [Hard].osu", "h"}, {"bg.png", "p"}});
    // x.osu is contained in xx.osu too, so asking for X.OSU succeeds only if the exact match,
    // blind to case, is tried before the search by part. The upper-case OSZ must still count as an
    // archive.
    const auto twins = f.zip("twins.OSZ", {{"x.osu", "1"}, {"xx.osu", "2"}});
    // No name and an empty name both take the first difficulty. "osu" is part of both file names
    // and equal to neither, so it is refused as ambiguous, while "hard" is part of just one.
    const struct {
        std::filesystem::path input;
        std::optional<std::string> diff;
        Result<PlayableBeatmap> want;
    } cases[] = {
        {set, "hard", PlayableBeatmap{f.folder_of(set) / "A [Hard].osu", "A [Hard].osu"}},
        {set, "a [easy].osu", PlayableBeatmap{f.folder_of(set) / "A [Easy].osu", "A [Easy].osu"}},
        {set, std::nullopt, PlayableBeatmap{f.folder_of(set) / "A [Easy].osu", "A [Easy].osu"}},
        {set, "", PlayableBeatmap{f.folder_of(set) / "A [Easy].osu", "A [Easy].osu"}},
        {set, "osu", fail("难度 “osu” 匹配到多个文件,请用更长的名称")},
        {set, "Insane", fail("未找到难度 “Insane”,可用难度: A [Easy].osu / A [Hard].osu")},
        {twins, "X.OSU", PlayableBeatmap{f.folder_of(twins) / "x.osu", "x.osu"}},
    };
    for (const auto& c : cases) EXPECT_EQ(f.play(c.input, c.diff), c.want) << c.input << " " << c.diff.value_or("-");
    EXPECT_EQ(slurp(f.folder_of(set) / "A [Hard].osu"), "h");
    EXPECT_EQ(f.open(set)->osu_names, (Names{"A [Easy].osu", "A [Hard].osu"}));
}

// A plain .osu is used where it lies and lists no difficulties, so asking for one fails with
// nothing after the colon. An archive named .zip is handed on as it is, without being unpacked,
// which is why no lumo folder may appear at the end.
TEST(OpenSource, OtherFilesStandForTheirFolder) {
    Fixture f;
    const auto osu = f.inputs.path() / "map.osu";
    const auto osb = f.inputs.path() / "story.OSB";
    const auto renamed = f.inputs.path() / "set.zip";
    spit(osu, "x");
    spit(osb, "x");
    make_zip(renamed, {{"a.osu", "x"}});
    EXPECT_EQ(f.open(osu), (OpenedSource{f.inputs.path(), osu, {}, false}));
    EXPECT_EQ(f.play(osu, std::nullopt), (PlayableBeatmap{osu, std::nullopt}));
    EXPECT_EQ(f.play(osu, "hard"), fail("未找到难度 “hard”,可用难度: "));
    EXPECT_EQ(f.open(osb)->osb_only, true);
    EXPECT_EQ(f.play(osb, std::nullopt), fail("播放模式需要 .osz / .osu(纯 .osb 没有可游玩内容)"));
    EXPECT_EQ(f.play(renamed, std::nullopt), (PlayableBeatmap{renamed, std::nullopt}));
    EXPECT_FALSE(std::filesystem::exists(f.root.path() / "lumo"));
    EXPECT_EQ(open_source(f.cache, "relative.osu", f.root.path()).error().message(),
              "解析 relative.osu: 文件不存在: relative.osu");
}

TEST(OpenSource, ArchivesOfStoryboardsFoldersAndNothing) {
    Fixture f;
    const auto story = f.zip("story.osz", {{"a.osb", "1"}, {"b.osb", "2"}});
    // The .osu wins as the main file although it lies in a subfolder and a .osb lies at the top.
    // Names in subfolders keep their path relative to the set.
    const auto nested = f.zip("nested.osz", {{"sub/", ""}, {"sub/a.osu", "x"}, {"b.osb", "y"}});
    const auto empty = f.zip("empty.osz", {{"readme.txt", "x"}});
    EXPECT_EQ(f.open(story), (OpenedSource{f.folder_of(story), f.folder_of(story) / "a.osb", {}, true}));
    EXPECT_EQ(f.play(story, std::nullopt), fail("播放模式需要 .osz / .osu(纯 .osb 没有可游玩内容)"));
    EXPECT_EQ(f.open(nested), (OpenedSource{f.folder_of(nested), f.folder_of(nested) / "sub/a.osu", {"sub/a.osu"}, false}));
    EXPECT_EQ(slurp(f.folder_of(nested) / "sub" / "a.osu"), "x");
    const auto none = f.open(empty);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().chain(), (Names{"解析 " + empty.string(), empty.string() + " 中未找到 .osb/.osu 文件"}));
    // A failed opening must not be remembered, or an archive replaced by a good one would keep
    // failing.
    EXPECT_FALSE(f.cache.contains(empty.string()));
    // The folder exists, yet it is reported as a missing file: a directory is no input.
    const auto folder = f.open(f.inputs.path());
    EXPECT_EQ(folder.error().chain(), (Names{"解析 " + f.inputs.path().string(), "文件不存在: " + f.inputs.path().string()}));
}

TEST(OpenSource, ASecondOpenIsServedFromTheCacheEvenAfterTheArchiveIsGone) {
    Fixture f;
    const auto set = f.zip("set.osz", {{"a.osu", "x"}});
    const auto first = f.open(set);
    ASSERT_TRUE(first.has_value());
    // With both the archive and its folder gone, an equal result can come from nowhere but the
    // cache. The last check shows that nothing was extracted again, so a cached result does not
    // promise that its files exist.
    std::filesystem::remove(set);
    std::filesystem::remove_all(f.folder_of(set));
    EXPECT_EQ(f.open(set), first);
    EXPECT_FALSE(std::filesystem::exists(f.folder_of(set)));
}

// The offsets of every header of a stored zip's entries, found by their signatures.
std::vector<std::size_t> find_all(const std::string& bytes, std::string_view signature) {
    // The search goes by bytes and does not parse the zip, so a signature inside a name or the
    // data would be taken for a header. The test entries must not contain one.
    std::vector<std::size_t> at;
    for (std::size_t i = bytes.find(signature); i != std::string::npos; i = bytes.find(signature, i + 1)) at.push_back(i);
    return at;
}
// Overwrites four bytes in place, lowest first as zip stores numbers; the string must already
// reach at + 4.
void put_u32(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
}

TEST(OpenSource, HostileArchivesWriteNothingOutsideTheirFolder) {
    Fixture f;
    // Four entries would land outside the folder or are links. They are skipped without failing
    // the set, so ok.osu is still opened.
    const auto escape = f.zip("escape.osz", {{"../x.osu", "1"}, {"/abs.osu", "2"}, {"C:\\win.osu", "3"},
                                             {"link.osu", "/etc/passwd", true}, {"ok.osu", "4"}});
    const auto opened = f.open(escape);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_EQ(opened->osu_names, (Names{"ok.osu"}));
    EXPECT_EQ(lumo::testing::file_names(f.folder_of(escape)), (Names{"ok.osu"}));
    EXPECT_FALSE(std::filesystem::exists(f.root.path() / "lumo" / "x.osu"));
    EXPECT_FALSE(std::filesystem::exists("/abs.osu"));

    // A link planted where a file of the set goes is refused, not followed.
    const auto planted = f.zip("planted.osz", {{"a.osu", "x"}});
    // The folder is made before the first opening so that the link is waiting where a.osu will be
    // written. Unlike a bad entry name, this fails the whole opening, and the victim's text shows
    // that nothing was written through the link.
    std::filesystem::create_directories(f.folder_of(planted));
    const auto victim = f.inputs.path() / "victim";
    spit(victim, "keep");
    std::filesystem::create_symlink(victim, f.folder_of(planted) / "a.osu");
    const auto refused = f.open(planted);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().chain().size(), 2u);
    EXPECT_EQ(slurp(victim), "keep");
}

TEST(OpenSource, DeclaredSizesAndChecksumsAreHeldToTheData) {
    Fixture f;
    // Two entries declaring 3 GiB each.
    auto huge = f.zip("huge.osz", {{"a.osu", "x"}, {"b.osu", "y"}});
    std::string bytes = slurp(huge);
    // The uncompressed size lies 24 bytes into a central directory record and 22 into a local
    // header; both are changed so that they agree. One entry of 3 GiB would fit under the 4 GiB
    // cap, the two together, 6 GiB, do not.
    for (const std::size_t at : find_all(bytes, "PK\x01\x02")) put_u32(bytes, at + 24, 3u << 30);
    for (const std::size_t at : find_all(bytes, "PK\x03\x04")) put_u32(bytes, at + 22, 3u << 30);
    spit(huge, bytes);
    const auto too_big = f.open(huge);
    ASSERT_FALSE(too_big.has_value());
    EXPECT_EQ(too_big.error().chain().back(), huge.string() + " 解压后总大小超过 4 GiB 上限");
    EXPECT_FALSE(std::filesystem::exists(f.folder_of(huge) / "a.osu"));

    // A data byte changed: the CRC no longer holds.
    auto bad = f.zip("bad.osz", {{"a.osu", "0123456789"}});
    bytes = slurp(bad);
    // The entry is stored uncompressed, so its text can be found in the file and changed without
    // touching the recorded checksum.
    bytes[bytes.find("0123456789")] = 'X';
    spit(bad, bytes);
    const auto crc = f.open(bad);
    ASSERT_FALSE(crc.has_value());
    EXPECT_NE(crc.error().message().find("CRC"), std::string::npos) << crc.error().message();

    // More data than the entry declares.
    auto longer = f.zip("longer.osz", {{"a.osu", "0123456789"}});
    bytes = slurp(longer);
    // The compressed size stays 10 while the declared size becomes 4, so the reader meets more
    // bytes than promised and must stop.
    for (const std::size_t at : find_all(bytes, "PK\x01\x02")) put_u32(bytes, at + 24, 4);
    for (const std::size_t at : find_all(bytes, "PK\x03\x04")) put_u32(bytes, at + 22, 4);
    spit(longer, bytes);
    const auto overrun = f.open(longer);
    ASSERT_FALSE(overrun.has_value());
    EXPECT_EQ(overrun.error().chain().front(), "解析 " + longer.string());
    EXPECT_EQ(overrun.error().chain().back(), "a.osu 的数据超过声明的大小 4");
    EXPECT_FALSE(std::filesystem::exists(f.folder_of(longer) / "a.osu"));
}

// A zip written byte by byte, so an entry can declare any 64-bit size (through the zip64 extra
// field) whatever data it holds. Names repeat if the test asks.
struct RawEntry {
    std::string name;
    std::string data;
    std::optional<std::uint64_t> declared;  // the uncompressed size; the data's own by default
    bool deflated = false;
};

std::string raw_deflate(const std::string& data) {
    z_stream z{};
    // The negative window bits give a bare deflate stream without the zlib header and trailer, as
    // a zip entry needs it.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound is the worst case for this input, so a single Z_FINISH call can reach the end
    // of the stream; the string is cut to the real length afterwards.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Appends the low bytes of v, lowest first, whereas put_u32 overwrites. Bits above the given width
// are dropped silently.
void put_le(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// Builds two strings side by side: body takes each local header with its data, directory the
// matching central record. They are joined at the end and closed by the end record, which says
// where the directory starts.
std::string raw_zip(const std::vector<RawEntry>& entries) {
    std::string body;
    std::string directory;
    for (const auto& e : entries) {
        const std::uint64_t size = e.declared.value_or(e.data.size());
        const std::string packed = e.deflated ? raw_deflate(e.data) : e.data;
        // 0xffffffff itself means "see the extra field", so a size of exactly that value needs the
        // wide form as well.
        const bool wide = size >= 0xffffffffu;
        const auto crc = static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                                            static_cast<uInt>(e.data.size())));
        std::string extra;
        if (wide) {
            // The zip64 field has id 1 and 16 bytes of content: the uncompressed size, then the
            // compressed one. Both are given because header marks both 32-bit sizes as moved here.
            put_le(extra, 1, 2);
            put_le(extra, 16, 2);
            put_le(extra, size, 8);
            put_le(extra, packed.size(), 8);
        }
        // These fields follow in the same order in the local header and the central record, so one
        // lambda writes both and they cannot disagree.
        const auto header = [&](std::string& out) {
            put_le(out, wide ? 45 : 20, 2);  // version needed
            put_le(out, 0x0800, 2);          // UTF-8 name
            put_le(out, e.deflated ? 8 : 0, 2);
            put_le(out, 0, 4);               // time and date
            put_le(out, crc, 4);
            put_le(out, wide ? 0xffffffffu : packed.size(), 4);
            put_le(out, wide ? 0xffffffffu : size, 4);
            put_le(out, e.name.size(), 2);
            put_le(out, extra.size(), 2);
        };
        // Taken before the local header is appended, since the central record must point at that
        // header's first byte.
        const std::uint64_t offset = body.size();
        put_le(body, 0x04034b50, 4);
        header(body);
        body += e.name + extra + packed;
        put_le(directory, 0x02014b50, 4);
        put_le(directory, (3 << 8) | 45, 2);  // made on Unix
        header(directory);
        put_le(directory, 0, 2);  // comment
        put_le(directory, 0, 2);  // disk
        put_le(directory, 0, 2);  // internal attributes
        // A regular file's mode in the upper half, so the entry is not taken for a link.
        put_le(directory, 0100644u << 16, 4);
        put_le(directory, offset, 4);
        directory += e.name + extra;
    }
    std::string out = body + directory;
    // The end record: two disk numbers written as one zero, the entry count for this disk and in
    // total, the directory's size and start, and an empty comment. The counts have 16 bits, so
    // this writer is for at most 65535 entries.
    put_le(out, 0x06054b50, 4);
    put_le(out, 0, 4);
    put_le(out, entries.size(), 2);
    put_le(out, entries.size(), 2);
    put_le(out, directory.size(), 4);
    put_le(out, body.size(), 4);
    put_le(out, 0, 2);
    return out;
}

TEST(OpenSource, TheSizeCapCannotBeWrappedAroundAndAFailedExtractionLeavesNothing) {
    Fixture f;
    // 400 bytes declared by one entry and 2^64 - 303 by the next add up, wrapped, to 97; the
    // second holds 8 MiB that deflate to 8 KiB.
    const auto wrapped = f.inputs.path() / "wrapped.osz";
    // ~0 is 2^64 - 1, and 302 less is 2^64 - 303. A running total kept in 64 bits must be compared
    // with the cap before adding, or the sum of 97 would pass.
    spit(wrapped, raw_zip({{"b.osu", std::string(400, 'b'), std::nullopt},
                           {"a.osu", std::string(8u << 20, '\0'), ~std::uint64_t{0} - 302, true}}));
    const auto refused = f.open(wrapped);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().chain().back(), wrapped.string() + " 解压后总大小超过 4 GiB 上限");
    EXPECT_FALSE(std::filesystem::exists(f.folder_of(wrapped)));

    // A cap smaller than the archive: what was written before it was reached goes again.
    const auto big = f.zip("big.osz", {{"a.osu", std::string(3000, 'a')}, {"b.osu", std::string(3000, 'b')}});
    // One entry of 3000 bytes fits into 4096, both with 6000 do not. The message follows the limit
    // passed in, here 4 KiB.
    const auto capped = open_source(f.cache, big.string(), f.root.path(), ExtractLimits{.max_bytes = 4096});
    ASSERT_FALSE(capped.has_value());
    EXPECT_EQ(capped.error().chain().back(), big.string() + " 解压后总大小超过 4 KiB 上限");
    EXPECT_FALSE(std::filesystem::exists(f.folder_of(big)));

    // The first entry is written whole, the second fails its checksum: the first goes too, and
    // so do the files an earlier extraction left in the folder.
    auto bad = f.zip("bad.osz", {{"a.osu", "good"}, {"b.osu", "0123456789"}});
    std::string bytes = slurp(bad);
    bytes[bytes.find("0123456789")] = 'X';
    spit(bad, bytes);
    // The leftover is planted before the opening, so the missing folder afterwards shows that a
    // failure removes the whole folder and not just the files it wrote.
    std::filesystem::create_directories(f.folder_of(bad));
    spit(f.folder_of(bad) / "left.png", "x");
    ASSERT_FALSE(f.open(bad).has_value());
    EXPECT_FALSE(std::filesystem::exists(f.folder_of(bad)));
    EXPECT_FALSE(f.cache.contains(bad.string()));
    // An archive without beatmaps wrote its files before it could tell.
    const auto empty = f.zip("empty.osz", {{"readme.txt", "x"}});
    ASSERT_FALSE(f.open(empty).has_value());
    EXPECT_FALSE(std::filesystem::exists(f.folder_of(empty)));
}

TEST(OpenSource, AnArchiveHoldsAtMostTenThousandEntries) {
    Fixture f;
    std::vector<Entry> many;
    // The loop includes 10,000 and so makes 10,001 images; with a.osu there are 10,002 entries,
    // past the limit.
    for (int i = 0; i <= 10'000; ++i) many.push_back({fmt::format("{}.png", i), ""});
    many.push_back({"a.osu", "x"});
    const auto crowded = f.zip("crowded.osz", many);
    const auto refused = f.open(crowded);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().chain(), (Names{"解析 " + crowded.string(), crowded.string() + " 的条目超过 10000 个"}));
    EXPECT_FALSE(std::filesystem::exists(f.folder_of(crowded)));

    // Cutting to 9,999 also drops the earlier a.osu, so it is added again. That makes exactly
    // 10,000 entries, the largest count allowed.
    many.resize(9'999);
    many.push_back({"a.osu", "x"});
    const auto full = f.zip("full.osz", many);
    const auto opened = f.open(full);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_EQ(opened->osu_names, (Names{"a.osu"}));
}

TEST(OpenSource, ARepeatedEntryNameIsNamedWithItsArchive) {
    Fixture f;
    const auto twice = f.inputs.path() / "twice.osz";
    // Written by raw_zip because libzip refuses to add a second entry under a name already taken.
    spit(twice, raw_zip({{"a.osu", "1", std::nullopt}, {"bg.png", "2", std::nullopt}, {"bg.png", "3", std::nullopt}}));
    const auto refused = f.open(twice);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().chain(), (Names{"解析 " + twice.string(), "读取 .osz 压缩包 " + twice.string(),
                                              "重复的条目: bg.png"}));
    EXPECT_FALSE(std::filesystem::exists(f.folder_of(twice)));
}

TEST(OpenSource, AFileOfTheRightSizeButOtherContentIsRewritten) {
    Fixture f;
    const auto set = f.zip("set.osz", {{"a.osu", "right"}, {"b.osu", "short"}});
    std::filesystem::create_directories(f.folder_of(set));
    // "wrong" is as long as "right", so comparing sizes alone would keep the old file; "sh" covers
    // the case where the size differs too.
    spit(f.folder_of(set) / "a.osu", "wrong");
    spit(f.folder_of(set) / "b.osu", "sh");
    ASSERT_TRUE(f.open(set).has_value());
    EXPECT_EQ(slurp(f.folder_of(set) / "a.osu"), "right");
    EXPECT_EQ(slurp(f.folder_of(set) / "b.osu"), "short");
    struct stat st {};
    ASSERT_EQ(::stat((f.folder_of(set) / "a.osu").c_str(), &st), 0);
    // The extracted beatmap is readable and writable by its owner and nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(OpenSource, RealArchives) {
    const auto renatus = lumo::testing::fixture("ppy-osu/osu.Game.Tests/Resources/Archives/241526 Soleily - Renatus_virtual.osz");
    const auto partial = lumo::testing::fixture("CPCPADMIN-osu-/osu!/Downloads/789374 Pulse - LP.osz");
    LUMO_REQUIRE_FIXTURE(renatus);
    LUMO_REQUIRE_FIXTURE(partial);
    Fixture f;
    const auto opened = f.open(renatus);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_EQ(opened->osu_names.size(), 12u);
    // The lower-case name must single out one of the twelve difficulties, whatever the case in its
    // file name.
    const auto insane = f.play(renatus, "insane");
    ASSERT_TRUE(insane.has_value()) << insane.error().message();
    EXPECT_TRUE(std::filesystem::is_regular_file(insane->path));
    const auto refused = f.open(partial);
    ASSERT_FALSE(refused.has_value());
    // The first two links of the chain are compared, the deeper cause is left open.
    EXPECT_EQ(refused.error().chain().front(), "解析 " + partial.string());
    EXPECT_EQ(refused.error().chain()[1], "读取 .osz 压缩包 " + partial.string()) << refused.error().message();
}

} // namespace
} // namespace lumo::loader
