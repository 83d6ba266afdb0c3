/*
 * Pins down the library's data model: the exact JSON text of sets and collections, the order of
 * collections and skins, the lock that reports a holder's failure, and the sharing of one library
 * between readers. hand_made_set() supplies the set for the JSON and sharing tests, and
 * page_json() turns a set into text through write_record(). The JSON is compared as a whole
 * string, so a change in key order, number form or escaping fails a test.
 */
#include "src/library/guarded.hpp"
#include "src/library/library_json.hpp"
#include "src/library/library_order.hpp"

#include "src/protocol/json_writer.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace lumo {
namespace {

// The writer appends to `out`, which therefore has to be declared first and outlive it.
std::string page_json(const LibrarySet& set) {
    std::string out;
    protocol::JsonWriter writer(out);
    write_record(writer, set);
    return out;
}

// Holds values that are easy to write wrongly: a negative id, a time beyond 32 bits, a quote in
// the title, an empty source and a file name with a byte that is not UTF-8.
LibrarySet hand_made_set() {
    LibrarySet set;
    set.id = "0123456789abcdef0123456789abcdef";
    set.online_id = -1;
    set.date_added_ms = 1700000000123;
    set.artist = "Artist";
    set.artist_unicode = "アーティスト";
    set.title = "Ti\"tle";
    set.title_unicode = "Заголовок";
    set.creator = "mapper";
    set.tags = "a b";
    set.source = "";
    set.sb_video = true;
    set.beatmaps.push_back({"ff00", "d41d8cd98f00b204e9800998ecf8427e", "Hard", "osu", 5.25, 90000.0, 9.0, 4.0, 8.5, 6.0,
                            180.0, 42});
    set.files.push_back({"bg.jpg", "ab12", 1234});
    set.files.push_back({"sb/\xff.png", "", 0});
    return set;
}

TEST(LibraryModel, PageJsonOfASet) {
    LibrarySet set = hand_made_set();
    // Doubles keep a fraction, as in 90000.0, while integers such as 42 do not. The empty source
    // is written, but an empty root gets no key at all.
    EXPECT_EQ(page_json(set),
              R"({"id":"0123456789abcdef0123456789abcdef","onlineId":-1,"dateAddedMs":1700000000123,)"
              R"("artist":"Artist","artistUnicode":"アーティスト","title":"Ti\"tle","titleUnicode":"Заголовок",)"
              R"("creator":"mapper","tags":"a b","source":"","sbVideo":true,)"
              R"("beatmaps":[{"sha2":"ff00","md5":"d41d8cd98f00b204e9800998ecf8427e","name":"Hard","ruleset":"osu",)"
              R"("starRating":5.25,"lengthMs":90000.0,"ar":9.0,"cs":4.0,"od":8.5,"hp":6.0,"bpm":180.0,"onlineId":42}],)"
              R"("files":[{"filename":"bg.jpg","hash":"ab12","size":1234},{"filename":"sb/�.png","hash":"","size":0}]})");

    set.root = "/songs/1 a";
    set.beatmaps.clear();
    set.files.clear();
    const auto json = page_json(set);
    // A root that is set appears between source and sbVideo, and empty lists are written as []
    // instead of being left out.
    EXPECT_NE(json.find(R"("source":"","root":"/songs/1 a","sbVideo":true,"beatmaps":[],"files":[]})"),
              std::string::npos)
        << json;

    std::string out;
    protocol::JsonWriter writer(out);
    write_record(writer, Collection{"favourites", {"a", "b"}});
    EXPECT_EQ(out, R"({"name":"favourites","md5s":["a","b"]})");
}

TEST(LibraryModel, FavouritesSortFirst) {
    std::vector<Collection> collections;
    for (const char* name : {"mine", "Favourites", "favourite", "favouritess", "FAVOURITES", "other"}) {
        collections.push_back({name, {}});
    }
    // Whole names equal to "favourites" in any ASCII case move to the front, so "favourite" and
    // "favouritess" do not. Both groups keep their original order: "Favourites" stays ahead of
    // "FAVOURITES", and "mine" ahead of "other".
    library::order_collections(collections);
    std::vector<std::string> names;
    for (const auto& c : collections) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Favourites", "FAVOURITES", "mine", "favourite", "favouritess", "other"}));
}

TEST(LibraryModel, SkinsSortByFullLowerCase) {
    std::vector<LazerSkin> skins;
    // "İ" lower-cases to "i̇" (two code points) in the root locale; Greek lower case sorts after
    // every ASCII letter byte-wise.
    for (const char* name : {"beta", "Alpha", "alpha", "Ω", "İx", "alph", "ΣΑΣ", "", "Beta"}) {
        skins.push_back({"", name, "", {}});
    }
    // Names with equal keys keep the order they were added in: "Alpha" before "alpha", but "beta"
    // before "Beta".
    library::order_skins(skins);
    std::vector<std::string> names;
    for (const auto& s : skins) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"", "alph", "Alpha", "alpha", "beta", "Beta", "İx", "ΣΑΣ", "Ω"}));
    EXPECT_EQ(library::skin_sort_key("İ"), "i\u0307");
    EXPECT_EQ(library::skin_sort_key("STRASSE Ǆ"), "strasse ǆ");
    // A byte that is not UTF-8 becomes U+FFFD, so such a name still has a key to sort by.
    EXPECT_EQ(library::skin_sort_key("\xff"), "\ufffd");
}

TEST(LibraryModel, GuardedLockBreaksWhenAHolderThrows) {
    library::Guarded<int> guarded(1);
    {
        // The enclosing block ends this access before lock() is called again.
        auto access = guarded.lock();
        EXPECT_FALSE(access.broken());
        access.value() = 2;
    }
    EXPECT_THROW(
        {
            auto access = guarded.lock();
            access.value() = 3;
            throw std::runtime_error("holder fails");
        },
        std::runtime_error);
    // The access above was destroyed as the exception left its block, which freed the lock and
    // marked it broken. Locking still works; the holder has to ask broken().
    auto access = guarded.lock();
    EXPECT_TRUE(access.broken());
    EXPECT_EQ(access.value(), 3);  // the half-done change is there: that is why it is reported
}

TEST(LibraryModel, SharedLibraryIsOneValue) {
    Library library;
    library.sets.push_back(hand_made_set());
    const SharedLibrary shared = share(std::move(library));
    const SharedLibrary reader = shared;
    // Equal addresses show that copying a SharedLibrary copies a handle and not the sets.
    EXPECT_EQ(&reader->sets, &shared->sets);
    EXPECT_EQ(reader->sets.front().id, "0123456789abcdef0123456789abcdef");
}

} // namespace
} // namespace lumo
