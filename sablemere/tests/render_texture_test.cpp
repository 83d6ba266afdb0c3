/*
 * Checks how TextureStore turns the image names written in storyboards into decoded images, first
 * through the naming helpers alone, then through a store reading either a folder or a provider
 * callback. A lookup goes from the written name to a normalised one, then to an ordered list of
 * candidates, then to bytes, pixels and a cache entry, which may also be a mark that the image is
 * missing. The tests watch that path from outside, through cpu_bytes(), cached(), the captured log
 * and the names a provider was asked for. The last test runs the same path over real beatmap sets.
 */
#include "sablemere/render/texture.hpp"
#include "sablemere/tests/image_files.hpp"

#include "tools/testing/log_capture.hpp"
#include "tarnwick/storyboard/loading.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using sablemere::render::TextureStore;
using lumo::testing::LogCapture;
using sablemere::testing::write_image;

// Goes through a file because write_image only writes to disk; the result is the encoded image, as
// a provider would hand it over, not its pixels.
std::vector<std::uint8_t> image_bytes(std::uint32_t w, std::uint32_t h) {
    lumo::testing::TempDir dir;
    write_image(dir.path() / "x.png", w, h);
    const std::string text = lumo::testing::read_file(dir.path() / "x.png");
    return {text.begin(), text.end()};
}

// These helpers are pure string work, so no file or store is involved. The order of the candidates
// matters, because the store takes the first one that exists.
TEST(TextureNames, NamesCandidatesAndFrameNames) {
    using sablemere::render::animation_frame_name;
    using sablemere::render::storyboard_texture_name;
    using sablemere::render::texture_candidates;
    // Outer white space goes, including a tab and the ideographic space U+3000, as do doubled
    // quotes, and backslashes become slashes. Letter case and inner spaces stay, and a name of
    // nothing but quotes ends up empty.
    const std::pair<const char*, const char*> names[] = {
        {" \"SB\\Star.PNG\" ", "SB/Star.PNG"}, {"\"\"a.png\"\"", "a.png"}, {"\t sb/x.png\u3000", "sb/x.png"},
        {"a b.png", "a b.png"}, {"\"\"", ""},
    };
    for (const auto& [written, name] : names) EXPECT_EQ(storyboard_texture_name(written), name) << written;

    using V = std::vector<std::string>;
    // The bare name comes first, then the three extensions. Only a "." in the last path component
    // counts as an extension: "sb/star.old" gets nothing added, while "a.b/c" does, since its dot
    // belongs to the folder.
    EXPECT_EQ(texture_candidates("sb/star"), (V{"sb/star", "sb/star.png", "sb/star.jpg", "sb/star.jpeg"}));
    EXPECT_EQ(texture_candidates("sb/star.old"), (V{"sb/star.old"}));
    EXPECT_EQ(texture_candidates("a.b/c"), (V{"a.b/c", "a.b/c.png", "a.b/c.jpg", "a.b/c.jpeg"}));

    // The index goes in front of the last extension, so frame 12 of "x.tar.gz" is "x.tar12.gz",
    // and at the end when the last component has none. Separators pass through unchanged: a
    // backslash is still one afterwards, so normalising is a separate step.
    const struct {
        const char* path;
        std::uint32_t index;
        const char* frame;
    } frames[] = {{"sb/star.png", 3, "sb/star3.png"}, {"sb/star", 3, "sb/star3"}, {"a.b/c", 0, "a.b/c0"},
                  {"x.tar.gz", 12, "x.tar12.gz"}, {"", 7, "7"}, {"sb\\a.png", 1, "sb\\a1.png"}};
    for (const auto& f : frames) EXPECT_EQ(animation_frame_name(f.path, f.index), f.frame) << f.path;
}

// The folder mode's search order and its refusals, over one small folder and a file put
// outside it that no name may reach.
TEST(TextureStore, FolderModeFindsNamesAndRefusesEscapes) {
    lumo::testing::TempDir dir;
    // The store's root is a subfolder, which leaves room beside it for a real file that an
    // escaping name would hit.
    const fs::path root = dir.path() / "set";
    // Each image in the folder has a width of its own and a height of 1, so the width alone tells
    // which file a name led to.
    write_image(root / "sb/star.png", 2, 1);
    write_image(root / "sb/star.old.png", 3, 1);
    write_image(root / "sb/moon.jpg", 4, 1); // a PNG under a .jpg name: the bytes decide
    write_image(root / "only-in-sb.png", 5, 1);
    write_image(root / "sb/prefixed.png", 6, 1);
    write_image(root / "1/2/3/4/5/6/deep.png", 7, 1);   // six levels down: indexed
    write_image(root / "1/2/3/4/5/6/7/deeper.png", 8, 1); // seven: not listed
    // This file is found but cannot be decoded, and must give the same null result as a name with
    // no file.
    std::ofstream(root / "broken.png") << "not an image";
    write_image(dir.path() / "outside/secret.png", 9, 1);
    const std::string secret = (dir.path() / "outside/secret.png").string();
    std::string backslashed = secret;
    // Written with backslashes, the absolute path only becomes one again after the name is
    // normalised, so a refusal made before that step would miss it.
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');

    // The refused names point at a file that does exist, so a null result means refusal and not
    // absence. The name with an embedded null is built with an explicit length; from a plain C
    // string it would end at "sb/star.png", which loads.
    const struct {
        std::string name;
        std::uint32_t width; // 0: missing
    } cases[] = {
        {" \"SB\\Star.PNG\" ", 2}, // through the index: SB/Star.PNG and sb/SB/Star.PNG do not exist
        {"sb/star", 2},            // extension added
        {"sb/star.old", 0},        // no extension added to a name with a "."
        {"sb/moon", 4},
        {"only-in-sb.png", 5},
        {"prefixed.png", 6},       // found as "sb/" + name
        {"1/2/3/4/5/6/DEEP.PNG", 7},
        {"1/2/3/4/5/6/7/DEEPER.png", 0},
        {"broken.png", 0},
        {secret, 0},
        {backslashed, 0},
        {"../outside/secret.png", 0},
        {"sb/../../outside/secret.png", 0},
        {"..\\outside\\secret", 0},
        {std::string("sb/star.png\0/../../outside/secret.png", 38), 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case keeps cpu_bytes() to the one image: 4 bytes for each pixel of
        // a single row, so 8 for width 2.
        TextureStore store = TextureStore::from_folder(root);
        const auto image = store.load(c.name);
        if (c.width == 0) {
            EXPECT_EQ(image, nullptr);
        } else {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width, c.width);
            EXPECT_EQ(store.cpu_bytes(), c.width * 4u);
        }
    }
}

TEST(TextureStore, AMissingNameIsReportedOnceAndDecodedPixelsCanBeTaken) {
    lumo::testing::TempDir dir;
    write_image(dir.path() / "a.png", 2, 2);
    LogCapture log;
    TextureStore store = TextureStore::from_folder(dir.path());
    // The name is asked for in quotes but logged without them: the report and the missing mark
    // both go by the normalised name.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(store.load("\"gone.png\""), nullptr);
    EXPECT_EQ(log.count("缺少贴图: gone.png"), 1u);
    // An ASSERT, because the next two lines index the first record. It also shows that the three
    // loads logged nothing besides the one report.
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].target, "sablemere::render::texture");
    EXPECT_EQ(log.records[0].level, lumo::log::Level::Warn);

    const auto first = store.load("a.png");
    ASSERT_NE(first, nullptr);
    // 2 × 2 pixels at 4 bytes each.
    EXPECT_EQ(store.cpu_bytes(), 16u);
    // Taking drops the store's own reference and its byte count, so the name is no longer cached.
    // A missing mark has no pixels to take and is left alone; losing it would bring a second
    // search and a second report.
    store.take_decoded("a.png");
    store.take_decoded("gone.png"); // stays missing
    EXPECT_EQ(store.cpu_bytes(), 0u);
    EXPECT_FALSE(store.cached("a.png"));
    EXPECT_TRUE(store.cached("gone.png"));
    EXPECT_EQ(first->width, 2u); // still held by its taker
    // Once taken, an image is not treated as missing: the next load reads the file again and
    // counts its 16 bytes anew.
    EXPECT_NE(store.load("a.png"), nullptr);
    EXPECT_EQ(store.cpu_bytes(), 16u);
    // A default-constructed store has neither folder nor provider, so it finds nothing.
    EXPECT_EQ(TextureStore().load("a.png"), nullptr);
}

// A provider that serves a fixed set of files and records every name it is asked for.
struct Provider {
    std::map<std::string, std::vector<std::uint8_t>> files;
    // Shared with the callable, which outlives the call to callable() inside the store; the test
    // reads through this pointer what the store asked later.
    std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();
    sablemere::render::TextureFileProvider callable() const {
        return [files = files, asked = asked](std::string_view name) -> std::optional<std::vector<std::uint8_t>> {
            // Recorded before the lookup, so that names without a file are in the list too.
            asked->emplace_back(name);
            const auto it = files.find(std::string(name));
            if (it == files.end()) return std::nullopt;
            return it->second;
        };
    }
};

TEST(TextureStore, ProviderModeAsksLowerCaseNamesInOrderAndOnce) {
    using V = std::vector<std::string>;
    const auto png = image_bytes(3, 2);
    const std::vector<std::uint8_t> junk{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    // The asked lists are exact, in order and length. "Star" tries its four lower-case candidates,
    // then the same four under "sb/", and stops at the seventh, so "sb/star.jpeg" is never asked
    // for. "../pic.png" is refused before the provider hears of it, although the provider has a
    // file by that very name.
    const struct {
        const char* name;
        std::map<std::string, std::vector<std::uint8_t>> files;
        bool found;
        V asked;
    } cases[] = {
        {"\"SB\\Star.PNG\"", {{"sb/star.png", png}}, true, {"sb/star.png"}},
        {"Star", {{"sb/star.jpg", png}}, true, {"star", "star.png", "star.jpg", "star.jpeg", "sb/star", "sb/star.png", "sb/star.jpg"}},
        // The first file found decides: not an image, so nothing, though a later one would do.
        {"pic", {{"pic", junk}, {"pic.png", png}}, false, {"pic"}},
        {"../pic.png", {{"../pic.png", png}}, false, {}},
        {"gone.png", {}, false, {"gone.png", "sb/gone.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Provider provider{c.files};
        LogCapture log;
        // The store gets copies of the file map and of the pointer to the list, so provider.asked
        // keeps growing while the store works.
        TextureStore store = TextureStore::from_provider(provider.callable());
        EXPECT_EQ(store.load(c.name) != nullptr, c.found);
        EXPECT_EQ(*provider.asked, c.asked);
        // A second load asks nothing and reports nothing.
        EXPECT_EQ(store.load(c.name) != nullptr, c.found);
        EXPECT_EQ(*provider.asked, c.asked);
        // Each failing case leaves one record over both loads, whether the name was refused, had
        // no file or held no image.
        EXPECT_EQ(log.records.size(), c.found ? 0u : 1u);
    }

    // Taken pixels are read again on the next load.
    Provider provider{{{"a.png", png}}};
    TextureStore store = TextureStore::from_provider(provider.callable());
    ASSERT_NE(store.load("a.png"), nullptr);
    store.take_decoded("a.png");
    ASSERT_NE(store.load("a.png"), nullptr);
    // The second request comes from take_decoded() between the loads; with the image still cached
    // the list would hold one name.
    EXPECT_EQ(*provider.asked, (V{"a.png", "a.png"}));
}

TEST(TextureStore, KeepsToThreeQuartersOfItsBudgetSparingTheNewestImage) {
    const auto png = image_bytes(500, 200); // 400,000 bytes decoded
    Provider provider{{{"a.png", png}, {"b.png", png}, {"c.png", png}}};
    LogCapture log;
    TextureStore store = TextureStore::from_provider(provider.callable());
    // Eviction starts above the full budget but then goes down to three quarters of it, here
    // 750,000 bytes.
    store.set_cpu_budget(1'000'000);
    EXPECT_EQ(store.load("missing.png"), nullptr);
    const auto a = store.load("a.png");
    ASSERT_NE(store.load("b.png"), nullptr);
    // Two images make 800,000 bytes, above the three-quarter mark but within the budget, so both
    // stay.
    EXPECT_EQ(store.cpu_bytes(), 800'000u);
    const auto c = store.load("c.png");
    ASSERT_NE(c, nullptr);
    // The third image brings the total to 1,200,000, over the budget. Dropping one leaves 800,000,
    // still above 750,000, so a second goes too and only the newest remains.
    EXPECT_EQ(store.cpu_bytes(), 400'000u);
    EXPECT_FALSE(store.cached("a.png"));
    EXPECT_FALSE(store.cached("b.png"));
    EXPECT_TRUE(store.cached("c.png"));
    EXPECT_TRUE(store.cached("missing.png")); // missing marks are never evicted
    EXPECT_EQ(a->rgba.size(), 400'000u);      // an evicted image stays valid for its holder

    // With a budget of 0 no image fits, which isolates the rule that the one just loaded is
    // spared: "c.png" goes, "a.png" stays.
    store.set_cpu_budget(0);
    ASSERT_NE(store.load("a.png"), nullptr); // over any budget, the image just loaded stays
    EXPECT_FALSE(store.cached("c.png"));
    EXPECT_EQ(store.cpu_bytes(), 400'000u);
}

// A load in its halves, the decode on a thread of its own: the same image, cached, counted and
// reported as a load does it; the size announced before decoding.
TEST(TextureStore, FilesFoundHereDecodeElsewhereAndAreAdoptedAsLoadsAre) {
    lumo::testing::TempDir dir;
    write_image(dir.path() / "sb/star.png", 5, 3);
    std::ofstream(dir.path() / "junk.png", std::ios::binary) << "not an image";
    Provider provider{{{"sb/star.png", image_bytes(5, 3)}, {"junk.png", {'n', 'o', 'p', 'e'}}}};
    // The size is 5 × 3 pixels at 4 bytes. A file whose size cannot be read announces nullopt,
    // while a name with no file announces 0, so a caller can tell the two apart before decoding.
    const struct {
        const char* name;
        std::optional<std::uint64_t> announced;
        bool decodes;
    } cases[] = {{"star.png", 5 * 3 * 4, true}, {"junk.png", std::nullopt, false}, {"gone.png", 0, false}};
    for (const bool from_folder : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (from_folder ? " in the folder" : " from the provider"));
            LogCapture log;
            TextureStore store = from_folder ? TextureStore::from_folder(dir.path()) : TextureStore::from_provider(provider.callable());
            // Finding a file leaves the cache as it was; the entry appears only with adopt().
            // "star.png" is found here as "sb/star.png".
            const sablemere::render::TextureFile file = store.find_file(c.name);
            EXPECT_EQ(file.announced_bytes(), c.announced);
            EXPECT_FALSE(store.cached(c.name));
            sablemere::render::TexturePtr decoded;
            // The join comes before decoded is read, which is what makes the write from the other
            // thread visible here without a lock.
            std::jthread([&] { decoded = file.decode(); }).join();
            EXPECT_EQ(decoded != nullptr, c.decodes);
            // Adopting a null result stores the missing mark, so a failed decode is remembered and
            // reported as a failed load would be.
            const auto adopted = store.adopt(c.name, decoded);
            EXPECT_EQ(adopted, decoded);
            EXPECT_EQ(store.cpu_bytes(), c.decodes ? 60u : 0u);
            EXPECT_EQ(log.records.size(), c.decodes ? 0u : 1u);
            // Cached now: the entry stays, whatever comes after it.
            EXPECT_EQ(store.load(c.name), adopted);
            // A late result for a name that already has an entry is dropped and the existing entry
            // returned, a missing mark included: there the answer stays null.
            EXPECT_EQ(store.adopt(c.name, std::make_shared<const quillon::RgbaImage>()), adopted);
            EXPECT_EQ(store.cpu_bytes(), c.decodes ? 60u : 0u);
            EXPECT_EQ(log.records.size(), c.decodes ? 0u : 1u);
        }
    }
}

// Every image name of a storyboard (animation frames expanded), as the layer asks for them.
std::vector<std::string> storyboard_names(const fs::path& osu) {
    // Scripts that cannot be read give an empty list, so callers check that they got names;
    // otherwise their loops would pass without testing anything.
    auto loaded = tarnwick::storyboard::read_folder_scripts(osu, false);
    std::vector<std::string> names;
    if (!loaded) return names;
    for (const auto& e : loaded->storyboard.elements) {
        if (e.kind == tarnwick::storyboard::ElementKind::Animation) {
            // Frames are capped at 64, which bounds the work for a script that declares a huge
            // count.
            for (std::uint32_t i = 0; i < std::min<std::uint32_t>(e.frame_count, 64); ++i)
                names.push_back(sablemere::render::animation_frame_name(sablemere::render::storyboard_texture_name(e.path), i));
        } else {
            // Pushed as written, quotes and backslashes included, since load() does its own
            // normalising.
            names.push_back(e.path);
        }
    }
    return names;
}

TEST(TextureStore, RealSets) {
    const fs::path nekodex = lumo::testing::fixture(
        "Susul-1312-my-osu-gamefiles/Songs/1011011 nekodex - new beginnings/nekodex - new beginnings (pishifat) [tutorial].osu");
    const fs::path neon = lumo::testing::fixture(
        "mezleca-osu-stuff/data/osu/Songs/2190181 glass beach - neon glow/glass beach - neon glow (Shiny Braixen) [insane].osu");
    const fs::path megalovania = lumo::testing::fixture("Natic-osu/Songs/375201 toby fox + RichaadEB - MEGALOVANIA ~Dual Mix~");
    LUMO_REQUIRE_FIXTURE(nekodex);
    LUMO_REQUIRE_FIXTURE(neon);
    LUMO_REQUIRE_FIXTURE(megalovania);

    {
        SCOPED_TRACE("nekodex: the names written SB/K/... exist only as SB/k/...");
        LogCapture log;
        TextureStore store = TextureStore::from_folder(nekodex.parent_path());
        std::set<std::string> k_names;
        for (const auto& name : storyboard_names(nekodex)) {
            const std::string n = sablemere::render::storyboard_texture_name(name);
            if (n.starts_with("SB/K/")) k_names.insert(n);
            EXPECT_NE(store.load(name), nullptr) << name;
        }
        EXPECT_EQ(k_names.size(), 10u);
        // None of these paths exists as spelled on a case-sensitive file system, so the loads
        // above can only have succeeded through the case-insensitive index.
        for (const auto& n : k_names) EXPECT_FALSE(fs::exists(nekodex.parent_path() / n)) << n;
        EXPECT_TRUE(log.records.empty());
    }
    {
        SCOPED_TRACE("neon glow: everything decodes but one background name with no file");
        LogCapture log;
        TextureStore store = TextureStore::from_folder(neon.parent_path());
        const auto names = storyboard_names(neon);
        EXPECT_GT(names.size(), 10u);
        // Repeated rounds show that cached images and the missing name alike add nothing to the
        // log after the first.
        for (int round = 0; round < 3; ++round) {
            for (const auto& name : names) {
                const auto image = store.load(name);
                if (sablemere::render::storyboard_texture_name(name) != "by your side.png") {
                    EXPECT_NE(image, nullptr) << name;
                }
            }
        }
        EXPECT_EQ(store.load("by your side.png"), nullptr);
        EXPECT_EQ(log.count("缺少贴图: by your side.png"), 1u);
        // The only record is the one counted above, so no other name in the set failed.
        EXPECT_EQ(log.records.size(), 1u);
    }
    {
        SCOPED_TRACE("MEGALOVANIA: scripts without their images");
        for (const auto& entry : fs::directory_iterator(megalovania)) {
            if (entry.path().extension() != ".osu") continue;
            LogCapture log;
            TextureStore store = TextureStore::from_folder(megalovania);
            const auto names = storyboard_names(entry.path());
            // Several written names can normalise to the same one, and reports are made for each
            // normalised name, so the log is compared with this set and not with names.
            std::set<std::string> distinct;
            for (const auto& name : names) {
                distinct.insert(sablemere::render::storyboard_texture_name(name));
                EXPECT_EQ(store.load(name), nullptr);
                EXPECT_EQ(store.load(name), nullptr);
            }
            EXPECT_FALSE(distinct.empty());
            EXPECT_EQ(log.records.size(), distinct.size());
            for (const auto& n : distinct) EXPECT_EQ(log.count("缺少贴图: " + n), 1u) << n;
            break; // one difficulty shows it; the scripts are shared
        }
    }
}

} // namespace
