/*
 * Checks the text form of Event in both directions: events are serialized to a string, lines are
 * given to Event::deserialize, and the result is compared as a value or as an exact error message.
 * The rows of event_goldens serve both directions, while the other tables hold lines in forms the
 * goldens do not have, such as reordered keys, arrays and broken input. The tests share no state,
 * so they can run in any order. The printers header lets a failed comparison show an event as its
 * line.
 */
#include "src/protocol/event.hpp"
#include "src/tests/protocol_printers.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using lumo::Event;
using E = lumo::Event;

// The string starts empty, so the result is just this event's text. Unlike the command tests,
// nothing is asserted about the outcome of serialize, and a NaN still gives a line, as a test
// below shows.
std::string written(const Event& event) {
    std::string line;
    event.serialize(line);
    return line;
}

// A row works both ways: event must be written as exactly this line, and the line must read back
// equal to event.
struct EventGolden {
    Event event;
    std::string line;
};

// Row order matters: row i must hold the variant whose index() is i, so a new variant needs its
// row at its own place and a new count in the test below. Text is compared byte for byte, which
// also fixes the key order, the null for a missing diff and the ".0" on whole floats: 900.0f is
// written as 900.0, while the integer 60 stays 60.
std::vector<EventGolden> event_goldens() {
    return {
        {E::Ready{800, 600, 60}, R"({"event":"ready","width":800,"height":600,"refreshHz":60})"},
        {E::DiffList{"/a.osz", {"x [Hard].osu", "x [Easy].osu"}},
         R"({"event":"diff_list","path":"/a.osz","diffs":["x [Hard].osu","x [Easy].osu"]})"},
        {E::Loaded{"/a.osu", std::nullopt, 123456.5f, true, true, 64},
         R"({"event":"loaded","path":"/a.osu","diff":null,"durationMs":123456.5,"widescreen":true,"hasAudio":true,"mods":64})"},
        {E::Status{12.5f, 900.0f, true, 1.0f, 1.0f, false, 60},
         R"({"event":"status","tMs":12.5,"durationMs":900.0,"playing":true,"speed":1.0,"userSpeed":1.0,"looping":false,"fps":60})"},
        {E::Ended{}, R"({"event":"ended"})"},
        {E::Detached{}, R"({"event":"detached"})"},
        {E::Unloaded{}, R"({"event":"unloaded"})"},
        {E::Error{"无法打开谱面: \"x\""}, R"({"event":"error","message":"无法打开谱面: \"x\""})"},
        {E::Exited{}, R"({"event":"exited"})"},
    };
}

TEST(EventLines, WriteEveryVariantAndReadItBack) {
    const auto cases = event_goldens();
    // The index check in the loop would still pass if rows were dropped from the end, so the count
    // is fixed too.
    ASSERT_EQ(cases.size(), 9u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(c.event.index(), i);
        EXPECT_EQ(written(c.event), c.line);
        auto read = Event::deserialize(c.line);
        // ASSERT leaves the test here on failure, so the next line never dereferences a result
        // that holds no event.
        ASSERT_TRUE(read) << c.line << ": " << read.error().message();
        EXPECT_EQ(*read, c.event) << c.line;
    }
    // The goldens have neither an empty list nor a present diff. An empty list is written as [],
    // not left out.
    EXPECT_EQ(written(E::DiffList{"/b", {}}), R"({"event":"diff_list","path":"/b","diffs":[]})");
    EXPECT_EQ(written(E::Loaded{"/a.osu", "Hard", 1.0f, true, false, 0}),
              R"({"event":"loaded","path":"/a.osu","diff":"Hard","durationMs":1.0,"widescreen":true,"hasAudio":false,"mods":0})");
    // The name lookup must agree with the variant order: "exited" is the ninth name, so its index
    // is 8.
    EXPECT_EQ(lumo::event_variant_from_name("exited").value(), 8u);
}

TEST(EventLines, ReadWithTheirDefaultsAndIgnoreUnknownKeys) {
    struct Case {
        const char* line;
        Event expected;
    };
    // The tag may stand anywhere among the keys. A left-out userSpeed becomes 1.0 even when speed
    // is 2, so it is not copied from speed, and left-out mods become 0. For diff, null and absence
    // mean the same. In the array form the tag comes first and the fields follow by position, so
    // the loaded row with five values still gets mods 0.
    const Case cases[] = {
        {R"({"fps":60,"event":"status","tMs":1,"durationMs":2,"playing":false,"speed":1.5,"userSpeed":1,"looping":true})",
         E::Status{1.0f, 2.0f, false, 1.5f, 1.0f, true, 60}},
        {R"({"event":"status","tMs":60,"durationMs":2.5,"playing":true,"speed":2,"looping":false,"fps":30})",
         E::Status{60.0f, 2.5f, true, 2.0f, 1.0f, false, 30}},
        {R"({"event":"loaded","path":"p","durationMs":5,"widescreen":true,"hasAudio":false})",
         E::Loaded{"p", std::nullopt, 5.0f, true, false, 0}},
        {R"({"event":"loaded","path":"p","diff":null,"durationMs":5,"widescreen":true,"hasAudio":false,"mods":16})",
         E::Loaded{"p", std::nullopt, 5.0f, true, false, 16}},
        {R"(["loaded","p",null,5,true,false])", E::Loaded{"p", std::nullopt, 5.0f, true, false, 0}},
        {R"({"event":"ended","x":1})", E::Ended{}},
        {R"({"event":"ready","width":1,"height":1,"refreshHz":1,"scale":2})", E::Ready{1, 1, 1}},
        {R"(["ready",800,600,60])", E::Ready{800, 600, 60}},
        {R"(["status",1,2,true,1,1.25,false,60])", E::Status{1.0f, 2.0f, true, 1.0f, 1.25f, false, 60}},
        {R"(["diff_list","p",["a"]])", E::DiffList{"p", {"a"}}},
        {R"(["error","boom"])", E::Error{"boom"}},
    };
    for (const auto& c : cases) {
        auto read = Event::deserialize(c.line);
        ASSERT_TRUE(read) << c.line << ": " << read.error().message();
        EXPECT_EQ(*read, c.expected) << c.line;
    }
}

TEST(EventLines, RefuseLinesThatAreNotWholeEvents) {
    struct Case {
        const char* line;
        const char* error;
    };
    // Unknown keys are skipped, so "refreshhz" shows up as a missing `refreshHz`. A repeated key
    // is reported while reading, before absent fields are looked for: the line with two tMs also
    // lacks durationMs, yet the duplicate is named. Array lengths leave out the tag, so
    // ["ready",800,600] has length 2. Faults in the tag or in the JSON itself carry a position: in
    // {"event":"Ready"} column 16 is the closing quote of the value.
    const Case cases[] = {
        {R"({"event":"status","tMs":1,"durationMs":2,"playing":true,"speed":1,"looping":false})", "missing field `fps`"},
        {R"({"event":"ready","width":1,"height":1})", "missing field `refreshHz`"},
        {R"({"event":"ready","width":1,"height":1,"refreshhz":60})", "missing field `refreshHz`"},
        {R"({"event":"ready","width":60.0,"height":1,"refreshHz":60})",
         "invalid type: floating point `60.0`, expected u32"},
        {R"({"event":"ready","width":-1,"height":1,"refreshHz":60})", "invalid value: integer `-1`, expected u32"},
        {R"({"event":"status","tMs":1,"tMs":2})", "duplicate field `tMs`"},
        {R"({"event":"status","tMs":null,"durationMs":2,"playing":true,"speed":1,"looping":false,"fps":1})",
         "invalid type: null, expected f32"},
        {R"({"event":"loaded","path":"p","diff":3,"durationMs":5,"widescreen":true,"hasAudio":false})",
         "invalid type: integer `3`, expected a string"},
        {R"({"event":"diff_list","path":"p","diffs":["a",1]})", "invalid type: integer `1`, expected a string"},
        {R"({"event":"diff_list","path":"p","diffs":"a"})", R"(invalid type: string "a", expected a sequence)"},
        {R"({"event":"error"})", "missing field `message`"},
        {R"(["ended",1])", "invalid length 1, expected 0 elements in sequence"},
        {R"(["ready",800,600])", "invalid length 2, expected struct variant Event::Ready with 3 elements"},
        {R"(["ready",800,600,60,1])", "invalid length 4, expected 3 elements in sequence"},
        {R"(["loaded","p",5,true,false])", "invalid type: integer `5`, expected a string"},
        {R"(["loaded","p",null,5,true])", "invalid length 4, expected struct variant Event::Loaded with 6 elements"},
        {R"(["status",1,2,true,1])", "invalid length 5, expected struct variant Event::Status with 7 elements"},
        {R"(["error"])", "invalid length 0, expected struct variant Event::Error with 1 element"},
        {R"(["diff_list","p"])", "invalid length 1, expected struct variant Event::DiffList with 2 elements"},
        {R"({"event":"Ready"})",
         "unknown variant `Ready`, expected one of `ready`, `diff_list`, `loaded`, `status`, `ended`, `detached`, "
         "`unloaded`, `error`, `exited` at line 1 column 16"},
        {R"({"cmd":"pause"})", "missing field `event` at line 1 column 15"},
        {R"("ended")", R"(invalid type: string "ended", expected internally tagged enum Event at line 1 column 7)"},
        {R"({"event":"ended","event":"ended"})", "duplicate field `event` at line 1 column 24"},
        {R"({"event":1})", "invalid type: integer `1`, expected variant identifier at line 1 column 10"},
        {"not json", "expected ident at line 1 column 2"},
        {"<html>", "expected value at line 1 column 1"},
    };
    for (const auto& c : cases) {
        auto read = Event::deserialize(c.line);
        ASSERT_FALSE(read) << c.line;
        // The whole message is compared, so a change of wording or column in the reader fails
        // here.
        EXPECT_EQ(read.error().message(), c.error) << c.line;
    }
}

TEST(EventLines, NonFiniteFloatsAreWrittenAsNullAndTheLineIsDropped) {
    // JSON has no NaN, so the writer puts null in its place. A plain float field does not accept
    // null, which makes the reader refuse the whole line instead of inventing a time.
    const Event status = E::Status{std::numeric_limits<float>::quiet_NaN(), 1.0f, true, 1.0f, 1.0f, false, 0};
    const std::string line = written(status);
    EXPECT_EQ(line, R"({"event":"status","tMs":null,"durationMs":1.0,"playing":true,"speed":1.0,"userSpeed":1.0,"looping":false,"fps":0})");
    EXPECT_FALSE(Event::deserialize(line));
}

TEST(EventLines, TextThatIsNotUtf8StillMakesALineThatReads) {
    // The dot after \xfe is not a hex digit and so ends the escape; a letter from a to f there
    // would be taken into it. Each of the two bad bytes becomes its own U+FFFD, written as EF BF
    // BD, so the message reads back with the replacements and not with the original bytes.
    const std::string line = written(E::Error{"无法打开 /songs/\xff\xfe.osz"});
    EXPECT_EQ(line, "{\"event\":\"error\",\"message\":\"无法打开 /songs/\xef\xbf\xbd\xef\xbf\xbd.osz\"}");
    auto read = Event::deserialize(line);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->get_if<E::Error>()->message, "无法打开 /songs/\xef\xbf\xbd\xef\xbf\xbd.osz");
}

} // namespace
