/*
 * Tests the play queue: a list of entries, a play order holding indices into that list, a position
 * in the order, and a mode that says how the position moves. Entries whose set is not in the
 * loaded library stay in the list but leave the order. Most cases restore a saved list of letters,
 * apply operations and compare the order, position and current entry, while one shared check
 * confirms after the steps that these parts still agree. Fixed seeds give known shuffles, and a
 * long random run looks for combinations the tables miss.
 */
#include "src/playlist/playlist.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using lumo::LibrarySet;
using lumo::PlayMode;
using lumo::Playlist;
using lumo::QueueEntry;
using lumo::SavedTrack;

// The expected random orders below belong to this value; another seed would need new tables.
constexpr std::uint64_t seed = 0x0123456789ABCDEFull;

// Saved tracks named by letters: set id "A", title "title A".
std::vector<SavedTrack> saved(std::string_view letters, std::optional<std::string> sha2 = std::nullopt) {
    std::vector<SavedTrack> out;
    for (const char c : letters) out.push_back({std::string(1, c), sha2, 0, std::string("title ") + c, "artist", 1000.0});
    return out;
}

// Only the id is filled in, which is enough to decide whether an entry's set is in the library.
std::vector<LibrarySet> library(std::string_view letters) {
    std::vector<LibrarySet> sets;
    for (const char c : letters) {
        LibrarySet set;
        set.id = std::string(1, c);
        sets.push_back(set);
    }
    return sets;
}

// Reads the sets in play order, not in list order, so hidden entries don't appear.
std::string order_letters(const Playlist& p) {
    std::string out;
    for (const auto& e : p.snapshot()) out += e.set_id;
    return out;
}

// The list is searched instead of the order, so hidden entries are found too. The fallback is a
// number far above any qid these short lists reach, which lets a table name an absent entry such
// as Z.
std::uint64_t qid_of(const Playlist& p, char letter) {
    for (const auto& e : p.entries()) {
        if (e.set_id == std::string(1, letter)) return e.qid;
    }
    return 999999;
}

// Invariants every operation keeps.
void expect_invariants(const Playlist& p, const std::string& where) {
    std::vector<int> seen(p.entries().size(), 0);
    std::size_t playable = 0;
    for (std::size_t i = 0; i < p.entries().size(); ++i) playable += p.playable(i);
    // With the checks in the loop and the count after it, this makes the order a rearrangement of
    // exactly the playable indices: the right number, all playable, none twice.
    ASSERT_EQ(p.order().size(), playable) << where;
    for (const auto i : p.order()) {
        ASSERT_LT(i, p.entries().size()) << where;
        ASSERT_TRUE(p.playable(i)) << where;
        ++seen[i];
    }
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_LE(seen[i], 1) << where;
    // Outside random, the play order is the list order with hidden entries left out, so its
    // indices rise.
    if (p.mode() != PlayMode::random) {
        ASSERT_TRUE(std::is_sorted(p.order().begin(), p.order().end())) << where;
    }
    // An empty order has no valid place, and 0 is the agreed value; otherwise pos must name a
    // place in the order.
    if (p.order().empty()) {
        ASSERT_EQ(p.pos(), 0u) << where;
    } else {
        ASSERT_LT(p.pos(), p.order().size()) << where;
    }
    std::unordered_set<std::uint64_t> qids;
    for (const auto& e : p.entries()) {
        ASSERT_TRUE(qids.insert(e.qid).second) << where;
        // next_qid lies above each qid in use, so the next entry added can't repeat one.
        ASSERT_LT(e.qid, p.next_qid()) << where;
    }
    // A xorshift generator never leaves zero, so every later shuffle would come out of the same
    // value.
    ASSERT_NE(p.shuffle_state(), 0u) << where;
    // A current entry outside the order is one of the list's entries the order lacks, at pos 0.
    if (p.current_outside_order()) {
        const auto current = p.current();
        ASSERT_TRUE(current) << where;
        // Without a match the distance equals the size of the list, and the bound below fails.
        const auto index = std::find(p.entries().begin(), p.entries().end(), *current) - p.entries().begin();
        ASSERT_LT(static_cast<std::size_t>(index), p.entries().size()) << where;
        ASSERT_FALSE(p.playable(static_cast<std::size_t>(index))) << where;
        ASSERT_EQ(p.pos(), 0u) << where;
    }
}

TEST(PlaylistShuffle, MatchesValuesWorkedOutApart) {
    // Worked out with a few lines of Python: xorshift64* (12, 25, 27) from the seed gives the
    // outputs 0x7c9482472cb6708c, 0xd5705692bf1f28de, 0x88b71e3ba5e005c0 with the states below.
    struct Case {
        std::size_t n;
        std::vector<std::uint64_t> order;
        std::uint64_t state;
    };
    // The orders can be followed by hand as swaps from the last place down, each with the output
    // modulo the places left. For 3, the first output is 0 modulo 3, which swaps the ends to 2, 1,
    // 0; the second is 0 modulo 2, which swaps the first two to 1, 2, 0.
    const std::vector<Case> cases = {
        {2, {1, 0}, 0xa69cf1e9aa4d68fcull},
        {3, {1, 2, 0}, 0xebff37a39f313bf6ull},
        {4, {1, 2, 3, 0}, 0x4a3b99c8687bf0c0ull},
        {5, {3, 0, 4, 2, 1}, 0xa9d6c08a3025649eull},
    };
    for (const auto& c : cases) {
        Playlist p(seed);
        // The null pointer means that there is no entry to keep out of the first place.
        EXPECT_EQ(p.shuffle(c.n, nullptr), c.order) << c.n;
        EXPECT_EQ(p.shuffle_state(), c.state) << c.n;
    }
    for (const std::size_t n : {0u, 1u}) {
        Playlist p(seed);
        EXPECT_EQ(p.shuffle(n, nullptr).size(), n);
        EXPECT_EQ(p.shuffle_state(), seed) << "no step for " << n;
    }
    // n-1 steps: a shuffle of 3 leaves the state of the second step, and two shuffles of 2 in a
    // row the same.
    Playlist twice(seed);
    twice.shuffle(2, nullptr);
    twice.shuffle(2, nullptr);
    EXPECT_EQ(twice.shuffle_state(), 0xebff37a39f313bf6ull);

    Playlist a(0x5555);
    Playlist b(0x5555);
    // Equal seeds give equal orders, so nothing but the state feeds the shuffle.
    EXPECT_EQ(a.shuffle(50, nullptr), b.shuffle(50, nullptr));

    // The avoid rule: the order of 3 begins with entry 1; avoiding it swaps the first two.
    Playlist p(seed);
    p.restore(saved("ABC"), PlayMode::list_order, 0);
    // Taken from p but used with q: both were restored from the same list with fresh counters, so
    // their second entries are equal, qid included.
    const QueueEntry b_entry = p.entries()[1];
    Playlist q(seed);
    q.restore(saved("ABC"), PlayMode::list_order, 0);
    EXPECT_EQ(q.shuffle(3, &b_entry), (std::vector<std::uint64_t>{2, 1, 0}));
}

TEST(PlaylistShuffle, SeedAndNewPlaylist) {
    // An odd seed can't be zero, the one state the generator could not leave. A playlist given 0
    // has to replace it, as the last check shows.
    EXPECT_EQ(Playlist::clock_seed() & 1, 1u);
    const Playlist p(Playlist::clock_seed());
    EXPECT_EQ(p.pos(), 0u);
    EXPECT_EQ(p.next_qid(), 1u);
    EXPECT_EQ(p.mode(), PlayMode::list_order);
    EXPECT_TRUE(p.entries().empty());
    EXPECT_TRUE(p.order().empty());
    EXPECT_NE(Playlist(0).shuffle_state(), 0u);
}

// One operation and what must hold after it: order, pos and current are the expected results. Only
// reorder reads a and b, as indices into the list and not into the play order.
struct Step {
    std::string op;  // advance, add, remove, batch, reorder, mode, find, sync, back, forward, clear
    std::string arg;
    std::size_t a = 0;
    std::size_t b = 0;
    std::string order;
    std::uint64_t pos;
    char current;  // '-' for none
};

// A saved list with its mode and start place, then the steps applied to it in turn. If sha2 is
// given, all entries of the list carry it.
struct Row {
    const char* what;
    PlayMode mode;
    std::string list;
    std::uint64_t start;
    std::vector<Step> steps;
    std::optional<std::string> sha2 = std::nullopt;
};

// Turns a table row into a call. Return values are dropped, since the table judges an operation by
// the state it leaves.
void run_step(Playlist& p, const Step& s) {
    if (s.op == "advance") {
        p.advance();
    } else if (s.op == "add") {
        p.add(s.arg, std::nullopt, 0, "t", "a", 1.0);
    } else if (s.op == "remove") {
        // A letter that is not in the list becomes an unknown qid, so the same step also checks
        // that such a removal changes nothing.
        p.remove(qid_of(p, s.arg[0]));
    } else if (s.op == "batch") {
        std::vector<std::uint64_t> qids;
        for (const char c : s.arg) qids.push_back(qid_of(p, c));
        p.remove_batch(qids);
    } else if (s.op == "reorder") {
        p.reorder(s.a, s.b);
    } else if (s.op == "mode") {
        p.set_mode(*lumo::parse_play_mode(s.arg));
    } else if (s.op == "find") {
        // The first letter is the set and the rest the hash: "Cxyz" asks for set C with hash
        // "xyz", and "B" asks without a hash.
        p.find(s.arg.substr(0, 1), s.arg.size() > 1 ? std::optional<std::string>(s.arg.substr(1)) : std::nullopt);
    } else if (s.op == "sync") {
        p.sync_with_library(library(s.arg));
    } else if (s.op == "back") {
        p.step_back();
    } else if (s.op == "forward") {
        p.step_forward();
    } else if (s.op == "clear") {
        p.clear();
    } else {
        FAIL() << "unknown op " << s.op;
    }
}

// Each row's steps build on one another, so a wrong state shows at the step that caused it. Most
// rows follow the current entry through a change: removing B from ABCD at place 1 leaves place 1,
// now C, while removing C from the end of ABC steps back to B.
TEST(PlaylistOrder, Table) {
    // A current entry that leaves the library stays current with pos 0, but takes no place in the
    // order. With B current in ABCD, syncing to ACD gives order ACD and current B. Moving list
    // index 0 to 3 makes the list BCDA and the order CDA. Once the library holds B again, the
    // order is BCDA with B at place 0. After a sync to CD, stepping back from B lands on D, the
    // end of the order.
    const std::vector<Row> rows = {
        {"list_order wraps", PlayMode::list_order, "ABC", 1,
         {{"advance", "", 0, 0, "ABC", 2, 'C'}, {"advance", "", 0, 0, "ABC", 0, 'A'}, {"advance", "", 0, 0, "ABC", 1, 'B'}}},
        {"list_order with one entry", PlayMode::list_order, "A", 0,
         {{"advance", "", 0, 0, "A", 0, 'A'}, {"advance", "", 0, 0, "A", 0, 'A'}}},
        {"single_loop stays; the tray still steps", PlayMode::single_loop, "ABC", 1,
         {{"advance", "", 0, 0, "ABC", 1, 'B'},
          {"forward", "", 0, 0, "ABC", 2, 'C'},
          {"forward", "", 0, 0, "ABC", 0, 'A'},
          {"back", "", 0, 0, "ABC", 2, 'C'},
          {"back", "", 0, 0, "ABC", 1, 'B'}}},
        {"restore lowers pos; add of a listed set keeps its place", PlayMode::list_order, "ABC", 9,
         {{"add", "A", 0, 0, "ABC", 2, 'C'}, {"add", "D", 0, 0, "ABCD", 2, 'C'}}},
        {"random: shuffled, current kept, add appended", PlayMode::random, "ABC", 0,
         {{"add", "D", 0, 0, "BCAD", 2, 'A'}, {"add", "B", 0, 0, "BCAD", 2, 'A'}, {"mode", "list_order", 0, 0, "ABCD", 0, 'A'}}},
        {"remove the current", PlayMode::list_order, "ABCD", 1, {{"remove", "B", 0, 0, "ACD", 1, 'C'}}},
        {"remove the last and current", PlayMode::list_order, "ABC", 2, {{"remove", "C", 0, 0, "AB", 1, 'B'}}},
        {"remove an earlier entry", PlayMode::list_order, "ABC", 2,
         {{"remove", "A", 0, 0, "BC", 1, 'C'}, {"remove", "Z", 0, 0, "BC", 1, 'C'}}},
        {"remove everything", PlayMode::list_order, "AB", 1,
         {{"remove", "B", 0, 0, "A", 0, 'A'}, {"remove", "A", 0, 0, "", 0, '-'}, {"advance", "", 0, 0, "", 0, '-'}}},
        {"remove_batch with an unknown qid", PlayMode::list_order, "ABCDE", 3,
         {{"batch", "BDZ", 0, 0, "ACE", 2, 'E'}, {"batch", "", 0, 0, "ACE", 2, 'E'}}},
        {"reorder 0 to 2", PlayMode::list_order, "ABC", 0,
         {{"reorder", "", 0, 2, "BCA", 2, 'A'},
          {"reorder", "", 1, 1, "BCA", 2, 'A'},
          {"reorder", "", 3, 0, "BCA", 2, 'A'},
          {"reorder", "", 0, 3, "BCA", 2, 'A'},
          {"reorder", "", 2, 0, "ABC", 0, 'A'}}},
        {"reorder in random keeps the sequence", PlayMode::random, "ABC", 0, {{"reorder", "", 0, 2, "BCA", 2, 'A'}}},
        {"sync without the current set, random: it stays current; the order then plays from its start",
         PlayMode::random, "ABCD", 2, {{"sync", "ABD", 0, 0, "ABD", 0, 'C'}, {"advance", "", 0, 0, "ABD", 0, 'A'}}},
        {"another source's current entry is current again when its library is back", PlayMode::list_order, "ABCD", 1,
         {{"sync", "ACD", 0, 0, "ACD", 0, 'B'},
          {"mode", "list_order", 0, 0, "ACD", 0, 'B'},
          {"reorder", "", 0, 3, "CDA", 0, 'B'},
          {"sync", "ABCD", 0, 0, "BCDA", 0, 'B'},
          {"sync", "CD", 0, 0, "CD", 0, 'B'},
          {"back", "", 0, 0, "CD", 1, 'D'},
          {"sync", "ABCD", 0, 0, "BCDA", 2, 'D'}}},
        {"outside the order: find, forward and removal end it", PlayMode::list_order, "ABC", 1,
         {{"sync", "AC", 0, 0, "AC", 0, 'B'},
          {"forward", "", 0, 0, "AC", 0, 'A'},
          {"sync", "B", 0, 0, "B", 0, 'A'},
          {"find", "B", 0, 0, "B", 0, 'B'},
          {"sync", "C", 0, 0, "C", 0, 'B'},
          {"remove", "B", 0, 0, "C", 0, 'C'}}},
        {"sync keeps the current entry", PlayMode::list_order, "ABCD", 3,
         {{"sync", "BD", 0, 0, "BD", 1, 'D'}, {"sync", "ABCD", 0, 0, "ABCD", 3, 'D'}}},
        {"find: a sha2 matches an entry without one", PlayMode::list_order, "ABC", 0,
         {{"find", "Cxyz", 0, 0, "ABC", 2, 'C'}, {"find", "Z", 0, 0, "ABC", 2, 'C'}, {"find", "B", 0, 0, "ABC", 1, 'B'}}},
        {"find: differing sha2 does not match", PlayMode::list_order, "ABC", 0,
         {{"find", "Cother", 0, 0, "ABC", 0, 'A'}, {"find", "Bs", 0, 0, "ABC", 1, 'B'}},
         "s"},
        {"clear keeps qids counting", PlayMode::list_order, "ABC", 2,
         {{"clear", "", 0, 0, "", 0, '-'}, {"back", "", 0, 0, "", 0, '-'}, {"add", "A", 0, 0, "A", 0, 'A'}}},
        {"step back from 0, no reshuffle in random", PlayMode::random, "ABC", 0,
         {{"back", "", 0, 0, "BCA", 1, 'C'}, {"back", "", 0, 0, "BCA", 0, 'B'}, {"back", "", 0, 0, "BCA", 2, 'A'}}},
    };
    for (const auto& row : rows) {
        Playlist p(seed);
        // A start past the end is lowered to the last entry: 9 with three entries becomes 2. In
        // random the order for ABC is BCA, so start 0, which is A, gives pos 2.
        p.restore(saved(row.list, row.sha2), row.mode, row.start);
        // Checks the restored state first, so a fault there is not blamed on step 0.
        expect_invariants(p, row.what);
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            const Step& s = row.steps[i];
            const std::string where = std::string(row.what) + ", step " + std::to_string(i) + " (" + s.op + ")";
            run_step(p, s);
            expect_invariants(p, where);
            EXPECT_EQ(order_letters(p), s.order) << where;
            EXPECT_EQ(p.pos(), s.pos) << where;
            const auto current = p.current();
            // The dash stands for no current entry, as in the tables.
            EXPECT_EQ(current ? current->set_id[0] : '-', s.current) << where;
        }
    }
}

// With two entries, a new pass that began with the entry just played would play it twice running.
// The order therefore has to begin with the other one, whatever the seed.
TEST(PlaylistOrder, RandomWithTwoEntriesNeverRepeatsAcrossPasses) {
    for (const std::uint64_t s : {seed, std::uint64_t{1}, std::uint64_t{0xdeadbeef}, std::uint64_t{12345}}) {
        Playlist p(s);
        p.restore(saved("AB"), PlayMode::random, 0);
        std::string last_ended;
        for (int pass = 0; pass < 20; ++pass) {
            const std::string order = order_letters(p);
            if (!last_ended.empty()) {
                EXPECT_NE(order.substr(0, 1), last_ended) << "pass " << pass;
            }
            // Taken from the order, since the second of two entries is the one that ends the pass.
            last_ended = order.substr(1, 1);
            // On to the end of the pass and over it into a new one.
            do {
                // Advances at least once, because a later pass starts at place 0, where the loop's
                // condition would already stop it. Such a pass takes two steps, to 1 and back to
                // 0.
                ASSERT_TRUE(p.advance());
            } while (p.pos() != 0);
        }
    }
}

TEST(PlaylistOrder, AddChangesTheListedEntry) {
    Playlist p(seed);
    p.restore(saved("ABC", "old"), PlayMode::list_order, 0);
    const auto qid = p.entries()[1].qid;
    // Adding a listed set returns false and overwrites its details, even clearing the old hash,
    // but keeps its place and qid. Whoever holds that qid still refers to the same entry.
    EXPECT_FALSE(p.add("B", std::nullopt, 72, "new title", "new artist", 5.0));
    EXPECT_EQ(p.entries()[1], (QueueEntry{"B", "new title", "new artist", std::nullopt, qid, 5.0, 72}));
    EXPECT_TRUE(p.add("D", "d", 8, "t", "a", 1.0));
    // A new entry takes the next free number, so it is one below next_qid afterwards.
    EXPECT_EQ(p.entries()[3].qid, p.next_qid() - 1);
    EXPECT_EQ(p.index_of_set("D"), 3u);
}

TEST(PlaylistOrder, SetMods) {
    Playlist p(seed);
    p.restore(saved("ABC"), PlayMode::list_order, 1);
    // The third number belongs to no entry and is passed over, without stopping the change to the
    // other two.
    const std::vector<std::uint64_t> others = {qid_of(p, 'A'), qid_of(p, 'C'), 4242};
    EXPECT_EQ(p.set_mods(others, 16), std::nullopt);
    EXPECT_EQ(p.entries()[0].mods, 16u);
    EXPECT_EQ(p.entries()[1].mods, 0u);
    const std::vector<std::uint64_t> with_current = {qid_of(p, 'B')};
    // A result comes back only when the current entry is among those named, which tells the caller
    // that the playing track is affected.
    const auto changed = p.set_mods(with_current, 64);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->set_id, "B");
    EXPECT_EQ(changed->mods, 64u);
}

TEST(PlaylistOrder, ALibraryLoadHidesEntriesButKeepsTheSavedList) {
    // Entries of both sources: osu!lazer ids are hex, osu!stable ids are folder names.
    Playlist p(seed);
    std::vector<SavedTrack> list;
    for (const char* id : {"aa11", "1 stable one", "bb22", "2 stable two", "cc33"}) list.push_back({id, std::nullopt, 0, id, "", 0.0});
    p.restore(list, PlayMode::list_order, 2);
    std::vector<LibrarySet> lazer(3);
    lazer[0].id = "aa11";
    lazer[1].id = "bb22";
    lazer[2].id = "cc33";
    std::vector<LibrarySet> stable(2);
    stable[0].id = "1 stable one";
    stable[1].id = "2 stable two";

    const auto ids = [](const Playlist& pl) {
        std::vector<std::string> out;
        for (const auto& e : pl.snapshot()) out.push_back(e.set_id);
        return out;
    };
    p.sync_with_library(lazer);
    // The saved form is the whole list in its own order, whichever library is loaded, so switching
    // between sources loses nothing.
    EXPECT_EQ(p.to_saved(), list);
    EXPECT_EQ(ids(p), (std::vector<std::string>{"aa11", "bb22", "cc33"}));
    EXPECT_EQ(p.current()->set_id, "bb22");
    p.sync_with_library(stable);
    EXPECT_EQ(p.to_saved(), list);
    EXPECT_EQ(ids(p), (std::vector<std::string>{"1 stable one", "2 stable two"}));
    // The osu!lazer track plays on: it stays the current entry and the saved place.
    EXPECT_TRUE(p.current_outside_order());
    EXPECT_EQ(p.current()->set_id, "bb22");
    // Index 2 of the full list, although the current entry is not in the play order at all; pos
    // would be 0 here.
    EXPECT_EQ(p.saved_pos(), 2u);
    p.sync_with_library(lazer);
    EXPECT_EQ(p.to_saved(), list);
    EXPECT_EQ(ids(p), (std::vector<std::string>{"aa11", "bb22", "cc33"}));
    EXPECT_FALSE(p.current_outside_order());
    EXPECT_EQ(p.current()->set_id, "bb22");

    // A hidden entry is still the user's to delete, and the saved place names the list entry.
    p.find("cc33", std::nullopt);
    // cc33 is third in the play order but fifth in the list, and the saved place counts in the
    // list.
    EXPECT_EQ(p.saved_pos(), 4u);
    // Index 1 is "1 stable one", hidden while the osu!lazer library is loaded. Its removal
    // shortens the saved list from 5 to 4 and leaves the play order alone.
    p.remove(p.entries()[1].qid);
    EXPECT_EQ(p.to_saved().size(), 4u);
    EXPECT_EQ(p.current()->set_id, "cc33");
    EXPECT_EQ(ids(p), (std::vector<std::string>{"aa11", "bb22", "cc33"}));
    EXPECT_FALSE(p.find("2 stable two", std::nullopt)) << "not in the play order";
}

// A list of both sources: upper-case sets are in the loaded library, lower-case ones are
// another source's and stay in the list out of the play order.
TEST(PlaylistAcrossSources, Table) {
    // Reads the whole list, hidden entries included, to set beside the play order.
    const auto list_letters = [](const Playlist& p) {
        std::string out;
        for (const auto& e : p.entries()) out += e.set_id;
        return out;
    };
    struct Case {
        const char* what;
        PlayMode mode;
        std::uint64_t saved_pos;
        std::string op;  // "", rows, clear
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        std::string list;   // afterwards, list order
        std::string order;  // afterwards, play order
        char current = '-';
    };
    // In xAyBzCw the shown entries sit at list indices 1, 3 and 5. A saved place of 2 names y, so
    // the next shown entry B becomes current; 6 names w, with nothing shown after it, so it goes
    // round to A. Row moves count shown places: moving 2 to 0 puts C directly before A, giving
    // xCAyBzw, and the hidden letters keep their own sequence.
    const std::vector<Case> cases = {
        {"restore takes the library's entries only", PlayMode::list_order, 3, "", 0, 0, "xAyBzCw", "ABC", 'B'},
        {"a saved place on a hidden entry: the next shown one", PlayMode::list_order, 2, "", 0, 0, "xAyBzCw", "ABC", 'B'},
        {"hidden at the end: the first", PlayMode::list_order, 6, "", 0, 0, "xAyBzCw", "ABC", 'A'},
        {"single loop", PlayMode::single_loop, 5, "", 0, 0, "xAyBzCw", "ABC", 'C'},
        {"last row to the top", PlayMode::list_order, 1, "rows", 2, 0, "xCAyBzw", "CAB", 'A'},
        {"top row to the end", PlayMode::list_order, 1, "rows", 0, 2, "xyBzCAw", "BCA", 'A'},
        {"middle row up", PlayMode::list_order, 5, "rows", 1, 0, "xBAyzCw", "BAC", 'C'},
        {"a row onto itself or past the end", PlayMode::list_order, 1, "rows", 1, 1, "xAyBzCw", "ABC", 'A'},
        {"past the rows", PlayMode::list_order, 1, "rows", 3, 0, "xAyBzCw", "ABC", 'A'},
        {"clear deletes the shown entries only", PlayMode::list_order, 3, "clear", 0, 0, "xyzw", "", '-'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Playlist p(seed);
        p.restore(saved("xAyBzCw"), c.mode, c.saved_pos, library("ABC"));
        // A failed assertion inside the helper only leaves the helper; the wrapper ends the test
        // as well.
        ASSERT_NO_FATAL_FAILURE(expect_invariants(p, c.what));
        // reorder_places takes places in the play order, as the user sees the rows, where reorder
        // takes list indices.
        if (c.op == "rows") p.reorder_places(c.from, c.to);
        if (c.op == "clear") p.clear();
        ASSERT_NO_FATAL_FAILURE(expect_invariants(p, c.what));
        EXPECT_EQ(list_letters(p), c.list);
        EXPECT_EQ(order_letters(p), c.order);
        const auto current = p.current();
        EXPECT_EQ(current ? current->set_id[0] : '-', c.current);
    }

    // In random the shuffle is of the shown entries, the saved current one kept; every pass
    // after it too.
    Playlist r(seed);
    r.restore(saved("xAyBzCw"), PlayMode::random, 5, library("ABC"));
    EXPECT_EQ(r.current()->set_id, "C");
    // Twelve steps over three entries go past the end of the order four times, so four new passes
    // are checked to hold A, B and C and no hidden entry.
    for (int step = 0; step < 12; ++step) {
        std::string sorted = order_letters(r);
        std::ranges::sort(sorted);
        ASSERT_EQ(sorted, "ABC") << "step " << step;
        ASSERT_TRUE(r.advance());
    }
    // What clear kept comes back with its library.
    Playlist k(seed);
    k.restore(saved("xAyB"), PlayMode::list_order, 0, library("AB"));
    // Clearing removes A and B and leaves no current entry, so when x and y come into the library,
    // the first of them becomes current.
    k.clear();
    k.sync_with_library(library("xy"));
    EXPECT_EQ(order_letters(k), "xy");
    EXPECT_EQ(k.current()->set_id, "x");
}

TEST(PlaylistRestore, FromTheSavedList) {
    Playlist p(seed);
    p.restore(saved("ABCDE"), PlayMode::list_order, 9);
    EXPECT_EQ(p.current()->set_id, "E");
    EXPECT_EQ(p.pos(), 4u);
    EXPECT_EQ(p.to_saved(), saved("ABCDE"));
    // The five entries took qids 1 to 5.
    EXPECT_EQ(p.next_qid(), 6u);

    Playlist r(seed);
    r.restore(saved("ABCDE"), PlayMode::random, 1);
    EXPECT_EQ(r.mode(), PlayMode::random);
    EXPECT_EQ(r.current()->set_id, "B");
    // Shuffling changes only the play order. With this seed five entries come out as 3, 0, 4, 2,
    // 1, while the saved form below still gives the list as it was.
    EXPECT_NE(order_letters(r), "ABCDE");
    EXPECT_EQ(r.to_saved(), saved("ABCDE"));
    EXPECT_NE(r.shuffle_state(), seed);

    Playlist e(seed);
    // With nothing to restore, the requested mode is not taken over, and the playlist stays in
    // list_order.
    e.restore({}, PlayMode::random, 3);
    EXPECT_EQ(e.mode(), PlayMode::list_order);
    EXPECT_TRUE(e.entries().empty());
    EXPECT_EQ(e.pos(), 0u);

    // Restoring again gives fresh qids and replaces the entries.
    p.restore(saved("XY"), PlayMode::single_loop, 0);
    // Counting goes on from the first restore, so a qid kept from the old list can't name an entry
    // of the new one.
    EXPECT_EQ(p.entries()[0].qid, 6u);
    EXPECT_EQ(order_letters(p), "XY");

    // A saved list that repeats a set: the index names the first entry.
    Playlist d(seed);
    d.restore(saved("ABA"), PlayMode::list_order, 0);
    EXPECT_EQ(d.index_of_set("A"), 0u);
    // The add finds the first A through the index and changes that one; the repeated A at the end
    // keeps its mods of 0.
    EXPECT_FALSE(d.add("A", std::nullopt, 1, "", "", 0));
    EXPECT_EQ(d.entries()[0].mods, 1u);
    EXPECT_EQ(d.entries()[2].mods, 0u);
}

// Applies random operations and checks the invariants after each one. Both seeds are fixed, so a
// failure comes back at the same operation number when the same program runs again.
TEST(PlaylistRandomised, TenThousandOperations) {
    std::mt19937_64 rng(20261215);
    // Gives 0 to n - 1. n must not be 0, since it is used as a divisor, so callers that pass the
    // size of the list check it first.
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    Playlist p(0x9999);
    const std::string sets = "ABCDEFGHIJKLMNOP";
    for (int op = 0; op < 10000; ++op) {
        const std::string where = "operation " + std::to_string(op);
        const std::size_t n = p.entries().size();
        switch (pick(13)) {
        case 0: p.advance(); break;
        case 1:
        // Adding has two of the thirteen draws, which helps the list to refill after removals.
        // With 16 ids many adds hit a listed set and take the path that updates it.
        case 2: {
            const std::string id(1, sets[pick(sets.size())]);
            const auto sha2 = pick(2) ? std::optional<std::string>("s" + std::to_string(pick(3))) : std::nullopt;
            p.add(id, sha2, static_cast<std::uint32_t>(pick(100)), "t", "a", 1.0);
            break;
        }
        case 3:
            if (n > 0) p.remove(p.entries()[pick(n)].qid);
            break;
        case 4: {
            std::vector<std::uint64_t> qids;
            // Up to three qids, possibly repeated; about one in four is unknown. Values from
            // 100000 up can't be in use, because 10000 operations add at most one entry each.
            for (std::size_t k = pick(4); k > 0; --k) qids.push_back(n > 0 && pick(4) ? p.entries()[pick(n)].qid : 100000 + pick(9));
            // The copy is the yardstick: removing a batch must end in the same list, order and
            // position as removing its qids one after another.
            Playlist one_by_one = p;
            for (const auto q : qids) one_by_one.remove(q);
            p.remove_batch(qids);
            ASSERT_EQ(p.entries(), one_by_one.entries()) << where;
            ASSERT_EQ(p.order(), one_by_one.order()) << where;
            ASSERT_EQ(p.pos(), one_by_one.pos()) << where;
            break;
        }
        case 5:
            if (pick(2)) {
                // Indices run up to n + 1, so moves from or to a place past the end are tried as
                // well and have to do no harm to the invariants.
                p.reorder(pick(n + 2), pick(n + 2));
            } else {
                // As the page names rows: the moved entry lands at the place asked for.
                const std::size_t places = p.order().size();
                const std::size_t from = pick(places + 2);
                const std::size_t to = pick(places + 2);
                // Noted before the move, because afterwards the same place holds another entry. A
                // from past the end names no entry and is not checked.
                const auto moved = from < places ? std::optional(p.entries()[p.order()[from]].qid) : std::nullopt;
                p.reorder_places(from, to);
                // In random a list move leaves the play sequence as it is, so the moved entry need
                // not appear at the place asked for.
                if (moved && to < places && p.mode() != PlayMode::random) {
                    ASSERT_EQ(p.entries()[p.order()[to]].qid, *moved) << where;
                }
            }
            break;
        case 6: p.set_mode(static_cast<PlayMode>(pick(3))); break;
        case 7: p.find(std::string(1, sets[pick(sets.size())]), pick(2) ? std::optional<std::string>("s1") : std::nullopt); break;
        case 8: {
            std::string ids;
            for (const char c : sets) {
                // Each set stays in the library with a chance of two in three, so entries keep
                // going hidden and coming back, the current one included.
                if (pick(3)) ids += c;
            }
            p.sync_with_library(library(ids));
            break;
        }
        case 9: p.step_back(); break;
        case 10: p.step_forward(); break;
        case 11: {
            // Copied before the call, so the expected answer comes from the entry that was current
            // when the mods were set.
            const auto before = p.current();
            std::vector<std::uint64_t> qids;
            for (std::size_t k = pick(3); k > 0 && n > 0; --k) qids.push_back(p.entries()[pick(n)].qid);
            const auto changed = p.set_mods(qids, 8);
            // A result is due exactly when the current entry was among the qids; an empty list of
            // qids or no current entry must give none.
            const bool named = before && std::find(qids.begin(), qids.end(), before->qid) != qids.end();
            ASSERT_EQ(changed.has_value(), named) << where;
            break;
        }
        case 12:
            // Clears on about one in 650 operations; if each draw of 12 did so, the list would
            // seldom grow long enough to test much.
            if (pick(50) == 0) p.clear();
            break;
        }
        ASSERT_NO_FATAL_FAILURE(expect_invariants(p, where));
        // The index beside the entries agrees with a scan.
        for (const char c : sets) {
            // Stops at the first match, since the index has to name the first entry of a set, and
            // stays empty when the set is not listed.
            std::optional<std::size_t> scanned;
            for (std::size_t i = 0; i < p.entries().size(); ++i) {
                if (p.entries()[i].set_id[0] == c) {
                    scanned = i;
                    break;
                }
            }
            ASSERT_EQ(p.index_of_set(std::string(1, c)), scanned) << where;
        }
    }
}

} // namespace
