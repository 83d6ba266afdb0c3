// The commands that edit and list the playlist: the plain edits and what they save, adding one
// set or a batch with the difficulty each gets, the reload of a changed current entry, and the
// rows of `queue` with and without a library.

#include "src/commands/playlist_commands.hpp"
#include "src/tests/commands_queue_support.hpp"

#include <gtest/gtest.h>

namespace lumo::commands {
namespace {

using test::Answer;
using test::json_text;
using test::QueueWorld;
using test::rejected;
using test::resolved;

TEST(CommandsPlaylist, ThePlainEditsSaveAlwaysAndKeepTheCurrentEntry) {
    LUMO_REQUIRE_OSU_DATA();
    const struct {
        std::string name;
        std::string_view letters;
        std::uint64_t pos;
        std::string_view command;
        std::string_view args;
        std::string order_after;
        std::uint64_t saved_pos;
    } cases[] = {
        {"clear an empty playlist", "", 0, "playlist_clear", "{}", "", 0},
        {"clear", "ABC", 2, "playlist_clear", "{}", "", 0},
        {"remove an unknown qid", "ABC", 1, "playlist_remove", R"({"qid":9})", "A[B]C", 1},
        {"remove one before the current", "ABC", 1, "playlist_remove", R"({"qid":1})", "[B]C", 0},
        {"remove the current", "ABC", 1, "playlist_remove", R"({"qid":2})", "A[C]", 1},
        {"remove the current at the end", "ABC", 2, "playlist_remove", R"({"qid":3})", "A[B]", 1},
        {"remove the only entry", "A", 0, "playlist_remove", R"({"qid":1})", "", 0},
        {"remove none in a batch", "ABC", 1, "playlist_remove_batch", R"({"qids":[]})", "A[B]C", 1},
        {"remove a batch with the current", "ABCD", 1, "playlist_remove_batch", R"({"qids":[4,2,2,7]})", "A[C]", 1},
        {"reorder onto itself", "ABC", 0, "playlist_reorder", R"({"from":1,"to":1})", "[A]BC", 0},
        {"reorder to the length", "ABC", 0, "playlist_reorder", R"({"from":0,"to":3})", "[A]BC", 0},
        {"reorder from far past the end", "ABC", 0, "playlist_reorder", R"({"from":18446744073709551615,"to":0})",
         "[A]BC", 0},
        {"reorder the current", "ABC", 0, "playlist_reorder", R"({"from":0,"to":2})", "BC[A]", 2},
        {"reorder around the current", "ABC", 1, "playlist_reorder", R"({"from":2,"to":0})", "CA[B]", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueueWorld q;
        q.fill(c.letters, PlayMode::list_order, c.pos);
        EXPECT_EQ(q.call(c.command, c.args), resolved("null"));
        EXPECT_EQ(q.order(), c.order_after);
        ASSERT_TRUE(q.saved());
        const auto saved = q.world.saved_settings();
        std::string saved_letters;
        for (const auto& track : saved.playlist) saved_letters += q.letter_of(track.set_id);
        std::string expected_letters = c.order_after;
        std::erase(expected_letters, '[');
        std::erase(expected_letters, ']');
        EXPECT_EQ(saved_letters, expected_letters);
        EXPECT_EQ(saved.playlist_pos, c.saved_pos);
        // The renderer plays on whatever it plays.
        EXPECT_TRUE(q.sent().empty());
    }
}

TEST(CommandsPlaylist, BesideAnotherSourcesEntriesTheRowsAreWhatMovesAndWhatIsCleared) {
    LUMO_REQUIRE_OSU_DATA();
    const struct {
        std::string name;
        std::string_view command;
        std::string_view args;
        std::string rows_after;  // the play order, current in brackets
        std::string list_after;  // what is saved
    } cases[] = {
        {"the last row to the top", "playlist_reorder", R"({"from":2,"to":0})", "C[A]B", "xCAyBzw"},
        {"the top row to the end", "playlist_reorder", R"({"from":0,"to":2})", "BC[A]", "xyBzCAw"},
        {"a row down by one", "playlist_reorder", R"({"from":0,"to":1})", "B[A]C", "xyBAzCw"},
        {"past the rows", "playlist_reorder", R"({"from":3,"to":0})", "[A]BC", "xAyBzCw"},
        {"clear deletes the rows only", "playlist_clear", "{}", "", "xyzw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueueWorld q;
        q.fill_beside("xAyBzCw", 1);
        ASSERT_EQ(q.order(), "[A]BC");
        EXPECT_EQ(q.call(c.command, c.args), resolved("null"));
        EXPECT_EQ(q.order(), c.rows_after);
        EXPECT_EQ(q.list(), c.list_after);
        std::string saved;
        for (const auto& track : q.world.saved_settings().playlist) saved += q.list_letter(track.set_id);
        EXPECT_EQ(saved, c.list_after);
        // The rows the page lists are the play order.
        const auto rows = q.call("queue");
        ASSERT_TRUE(rows.ok);
        std::string listed;
        for (std::size_t at = rows.text.find("\"setId\":\""); at != std::string::npos;
             at = rows.text.find("\"setId\":\"", at + 1)) {
            const auto start = at + 9;
            listed += q.letter_of(rows.text.substr(start, rows.text.find('"', start) - start));
        }
        std::string order = c.rows_after;
        std::erase(order, '[');
        std::erase(order, ']');
        EXPECT_EQ(listed, order);
    }
}

TEST(CommandsPlaylist, AnAddedSetFixesTheDifficultyGivenOrChosenByTheTarget) {
    LUMO_REQUIRE_OSU_DATA();
    const struct {
        std::string name;
        std::optional<double> target_star;
        std::string args;  // after the set id
        std::string_view diff;
    } cases[] = {
        {"the hardest without a target", std::nullopt, R"(,"sha2":null,"mods":0})", "stay with me"},
        {"the easiest for -1", -1.0, R"(,"mods":0})", "normal"},
        {"the nearest to 5.2", 5.2, R"(,"mods":0})", "insane"},
        {"the nearest to 6.0", 6.0, R"(,"mods":0})", "extra"},
        // The add dialog's own choice decides over the setting.
        {"the dialog's easiest", std::nullopt, R"(,"mods":0,"target":-1})", "normal"},
        {"the dialog's hardest", -1.0, R"(,"mods":0,"target":null})", "stay with me"},
        {"the dialog's star", -1.0, R"(,"mods":0,"target":3.9})", "hard"},
        {"a key given", std::nullopt, R"(,"sha2":"{hard}","mods":0,"target":-1})", "hard"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings = test::stable_settings();
        settings.target_star = c.target_star;
        QueueWorld q(settings);
        q.fill("AB", PlayMode::list_order, 0);
        std::string args = R"({"setId":)" + json_text(q.id('I')) + c.args;
        if (const auto at = args.find("{hard}"); at != std::string::npos) args.replace(at, 6, q.key('I', "hard"));
        EXPECT_EQ(q.call("playlist_add", args), resolved("true"));
        EXPECT_EQ(q.order(), "[A]BI");
        const auto entry = q.state().playlist.entries().back();
        EXPECT_EQ(entry.qid, 3u);
        ASSERT_TRUE(entry.sha2.has_value());
        EXPECT_EQ(q.diff_name('I', *entry.sha2), c.diff);
        EXPECT_EQ(entry.title, "neon glow");
        EXPECT_EQ(entry.artist, "glass beach");
        EXPECT_EQ(entry.length_ms, 217599.0);
        ASSERT_TRUE(q.saved());
        EXPECT_EQ(q.world.saved_settings().playlist.size(), 3u);
        EXPECT_TRUE(q.sent().empty());
    }
}

TEST(CommandsPlaylist, AddingAListedSetChangesItsEntryInPlaceAndReloadsItWhenCurrent) {
    LUMO_REQUIRE_OSU_DATA();
    const struct {
        std::string name;
        std::uint64_t pos;
        std::vector<std::string> sent;
    } cases[] = {
        {"the current entry", 1, {"load L@4321 mods=64 magic love"}},
        {"another entry", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueueWorld q;
        q.fill("ALB", PlayMode::list_order, c.pos);
        {
            std::lock_guard lock(q.state().last_event_lock);
            q.state().last_event = Event::Status{4321.0f, 60000.0f, true, 1.0f, 1.0f, false, 60};
        }
        const std::string args = R"({"setId":)" + json_text(q.id('L')) + R"(,"sha2":)" +
                                 json_text(q.key('L', "magic love")) + R"(,"mods":64})";
        EXPECT_EQ(q.call("playlist_add", args), resolved("false"));
        const auto entry = q.state().playlist.entries()[1];
        EXPECT_EQ(entry.qid, 2u);
        EXPECT_EQ(entry.mods, 64u);
        EXPECT_EQ(entry.sha2, q.key('L', "magic love"));
        // The Unicode title when the set has one.
        EXPECT_EQ(entry.title, "ノンファンタジー");
        EXPECT_EQ(entry.length_ms, 237779.0);
        EXPECT_EQ(q.sent(), c.sent);
        ASSERT_TRUE(q.saved());
        EXPECT_EQ(q.world.saved_settings().playlist.at(1).mods, 64u);
    }
}

TEST(CommandsPlaylist, AnAddOfASetTheLibraryLacksChangesNothing) {
    LUMO_REQUIRE_OSU_DATA();
    QueueWorld q;
    q.fill("AB", PlayMode::list_order, 0);
    EXPECT_EQ(q.call("playlist_add", R"({"setId":"1 nobody - nothing","mods":0})"), rejected("谱面集不在曲库中"));
    EXPECT_EQ(q.order(), "[A]B");
    EXPECT_FALSE(q.saved());
}

TEST(CommandsPlaylist, ABatchCountsTheEntriesItCreatedAndSavesWhenASetWasFound) {
    LUMO_REQUIRE_OSU_DATA();
    const struct {
        std::string name;
        std::string items;  // letters stand for their set ids: "{A}"
        Answer answer;
        std::string order_after;
        bool saved;
    } cases[] = {
        {"all sets missing", R"([{"setId":"gone"},["gone too",null]])", resolved("0"), "[A]B", false},
        {"all listed", R"([{"setId":"{B}","mods":8},["{A}",null,2,-1]])", resolved("0"), "[A]B", true},
        {"new and listed, one twice", R"([["{C}",null],{"setId":"{B}"},{"setId":"{C}","mods":1},{"setId":"x"}])",
         resolved("1"), "[A]BC", true},
        {"an empty batch", "[]", resolved("0"), "[A]B", false},
        {"a null mods", R"([{"setId":"{C}","mods":null}])",
         rejected("invalid args `items` for command `playlist_add_batch`: item 0: mods is null"), "[A]B", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueueWorld q;
        q.fill("AB", PlayMode::list_order, 0);
        std::string items = c.items;
        for (const char letter : {'A', 'B', 'C'}) {
            const std::string mark = std::string("{") + letter + "}";
            for (auto at = items.find(mark); at != std::string::npos; at = items.find(mark)) items.replace(at, 3, q.id(letter));
        }
        const auto answer = q.call("playlist_add_batch", R"({"items":)" + items + "}");
        if (c.answer.ok) {
            EXPECT_EQ(answer, c.answer);
        } else {
            EXPECT_FALSE(answer.ok) << answer;
        }
        EXPECT_EQ(q.order(), c.order_after);
        EXPECT_EQ(q.saved(), c.saved);
        EXPECT_TRUE(q.sent().empty());
    }

    // What the batch gave each entry: the item's target without a key (null the hardest), mods
    // 0 without mods, and the later item of one set over the earlier.
    QueueWorld q;
    q.fill("A", PlayMode::list_order, 0);
    const std::string items = R"([[")" + q.id('A') + R"(",null,5,-1],{"setId":")" + q.id('I') + R"("},[")" +
                              q.id('H') + R"(",null,3],[")" + q.id('H') + R"(",null,9,2.5]])";
    EXPECT_EQ(q.call("playlist_add_batch", R"({"items":)" + items + "}"), resolved("2"));
    const auto entries = q.state().playlist.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(q.diff_name('A', entries[0].sha2.value()), "insane");
    EXPECT_EQ(entries[0].mods, 5u);
    EXPECT_EQ(q.diff_name('I', entries[1].sha2.value()), "stay with me");
    EXPECT_EQ(entries[1].mods, 0u);
    EXPECT_EQ(q.diff_name('H', entries[2].sha2.value()), "Normal");
    EXPECT_EQ(entries[2].mods, 9u);
    EXPECT_EQ(entries[2].title, "Mr. Brightside");
}

TEST(CommandsPlaylist, QueueListsTheEntriesInPlayOrderFromTheLibraryOrFromThemselves) {
    LUMO_REQUIRE_OSU_DATA();
    QueueWorld q;
    // Before any load the entries are listed as they were saved.
    {
        std::lock_guard lock(q.state().library_lock);
        q.state().library.reset();
    }
    EXPECT_EQ(q.call("queue"), resolved("[]"));
    {
        std::lock_guard lock(q.state().playlist_lock);
        q.state().playlist.restore(std::vector<SavedTrack>{{"x", std::nullopt, 3, "T", "Ar", 180000.0},
                                                           {"y", "k.osu", 0, "", "", 0.0}},
                                   PlayMode::list_order, 1);
    }
    EXPECT_EQ(q.call("queue"),
              resolved(R"([{"qid":1,"setId":"x","sha2":"","mods":3,"locked":false,"title":"T","artist":"Ar","diff":"",)"
                       R"("star":0.0,"lengthMs":180000.0,"current":false},)"
                       R"({"qid":2,"setId":"y","sha2":"k.osu","mods":0,"locked":true,"title":"","artist":"","diff":"",)"
                       R"("star":0.0,"lengthMs":0.0,"current":true}])"));
    EXPECT_FALSE(q.saved());

    // With the library: the set's texts and the difficulty shown; a fixed difficulty gone from
    // its set shows the rule's pick, still locked; an entry whose set is gone gives no row.
    QueueWorld w;
    {
        std::lock_guard lock(w.state().playlist_lock);
        w.state().playlist.restore(std::vector<SavedTrack>{{w.id('L'), std::nullopt, 0, "", "", 0.0},
                                                           {"gone", std::nullopt, 0, "", "", 0.0},
                                                           {w.id('O'), "gone.osu", 72, "", "", 0.0}},
                                   PlayMode::list_order, 2);
    }
    const auto& l = w.set('L');
    const auto& o = w.set('O');
    const auto* magic = &l.beatmaps[3];
    const auto* maple = &o.beatmaps[1];
    ASSERT_EQ(magic->name, "magic love");
    ASSERT_EQ(maple->name, "Maple");
    std::string expected = R"([{"qid":1,"setId":")" + l.id + R"(","sha2":")" + magic->sha2 +
                           R"(","mods":0,"locked":false,"title":"ノンファンタジー","artist":")" + l.artist_unicode +
                           R"(","diff":"magic love","star":5.817000865936279,"lengthMs":237779.0,"current":false},)";
    expected += R"({"qid":3,"setId":")" + o.id + R"(","sha2":")" + maple->sha2 +
                R"(","mods":72,"locked":true,"title":"Step for Joy","artist":"FRAM","diff":"Maple",)"
                R"("star":5.820261478424072,"lengthMs":216823.0,"current":true}])";
    EXPECT_EQ(w.call("queue"), resolved(expected));
    EXPECT_FALSE(w.saved());

    // A library that lacks every entry: nothing is listed and nothing is current.
    {
        std::lock_guard lock(w.state().playlist_lock);
        w.state().playlist.restore(std::vector<SavedTrack>{{"gone", std::nullopt, 0, "", "", 0.0}}, PlayMode::random, 0);
        w.state().playlist.sync_with_library(w.library->sets);
    }
    EXPECT_EQ(w.call("queue"), resolved("[]"));
}

} // namespace
} // namespace lumo::commands
