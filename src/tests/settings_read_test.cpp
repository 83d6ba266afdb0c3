#include "src/settings/settings.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cfloat>
#include <string>

namespace {

using lumo::PlayMode;
using lumo::Settings;
using Json = nlohmann::ordered_json;

constexpr const char* required_keys = R"("fail":false,"speed":1.0,"autostart":false,"gameplay_hidden":false)";

std::string object_with(std::string_view extra) {
    std::string text = std::string("{") + required_keys;
    if (!extra.empty()) text += "," + std::string(extra);
    return text + "}";
}

// A record whose every value differs from the default, so that positions cannot be mixed up.
Settings distinct_record() {
    Settings s;
    s.path = "p";
    s.fail = true;
    s.speed = 1.5f;
    s.autostart = true;
    s.gameplay_hidden = true;
    s.render_mode = "off";
    s.monitor = "DP-1";
    s.playlist = {{"42", "abc", 8, "t", "a", 1.5}};
    s.playlist_pos = 7;
    return s;
}

// The first `count` values of the record in array form.
std::string array_of(std::size_t count, const Settings& s = distinct_record()) {
    const Json object = Json::parse(s.to_value());
    Json array = Json::array();
    for (const auto& [key, value] : object.items()) {
        if (array.size() == count) break;
        array.push_back(value);
    }
    while (array.size() < count) array.push_back(nullptr);
    return array.dump();
}

TEST(SettingsRead, ObjectFormAcceptsWhatItShould) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"only the required keys", object_with("")},
        {"keys in another order", R"({"gameplay_hidden":false,"autostart":false,"speed":1,"fail":false})"},
        {"blanks around", " \t\r\n" + object_with("") + " \n"},
        {"an unknown key with any JSON", object_with(R"("future":{"a":[1,{"b":null}],"c":"x"},"n":-1.5e3)")},
        {"an unknown key twice", object_with(R"("x":1,"x":2)")},
        {"play mode as a tagged null", object_with(R"("play_mode":{"random":null})")},
        {"text or null given null", object_with(R"("skin":null,"target_star":null)")},
    };
    for (const auto& c : cases) {
        const auto s = Settings::deserialize(c.text);
        ASSERT_TRUE(s.has_value()) << c.name << ": " << s.error().message();
        EXPECT_EQ(s->fail, false);
    }
    // The other keys take their defaults.
    EXPECT_EQ(Settings::deserialize(object_with("")).value(), Settings::defaults());
}

TEST(SettingsRead, RefusesMalformedAndIncompleteText) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"blanks only", "  \n\t "},
        {"byte-order mark", "\xEF\xBB\xBF" + object_with("")},
        {"empty object", "{}"},
        {"missing speed", R"({"fail":false,"autostart":false,"gameplay_hidden":false})"},
        {"missing gameplay_hidden", R"({"fail":false,"speed":1,"autostart":false})"},
        {"a field twice", object_with(R"("fail":true)")},
        {"a field twice, same value", object_with(R"("hud":true,"hud":true)")},
        {"a second value after the object", object_with("") + " {}"},
        {"trailing text", object_with("") + " x"},
        {"not an object or array", "true"},
        {"a string", R"("settings")"},
        {"unterminated", object_with("").substr(0, 20)},
        {"unknown key with malformed value", object_with(R"("x":[1,)")},
        {"invalid UTF-8 in a string", object_with("\"source\":\"\xFF\"")},
        {"invalid UTF-8 outside strings", object_with("") + "\xC3"},
        {"playlist null", object_with(R"("playlist":null)")},
        {"an entry without set_id", object_with(R"("playlist":[{"set_id":"1"},{"title":"x"}])")},
        {"an entry with set_id twice", object_with(R"("playlist":[{"set_id":"1","set_id":"2"}])")},
        {"an empty entry array", object_with(R"("playlist":[[]])")},
        {"an entry array of 7", object_with(R"("playlist":[["1",null,0,"","",0.0,1]])")},
        {"play mode in another case", object_with(R"("play_mode":"Random")")},
        {"play mode unknown", object_with(R"("play_mode":"shuffle")")},
        {"play mode tagged with a value", object_with(R"("play_mode":{"random":1})")},
        {"play mode with two tags", object_with(R"("play_mode":{"random":null,"list_order":null})")},
        {"fps negative", object_with(R"("fps":-1)")},
        {"fps fractional", object_with(R"("fps":1.5)")},
        {"fps whole but written as float", object_with(R"("fps":1.0)")},
        {"fps past u32", object_with(R"("fps":4294967296)")},
        {"playlist_pos past u64", object_with(R"("playlist_pos":18446744073709551616)")},
        {"a number past f64", object_with(R"("star_min":1e400)")},
        {"nesting deeper than 128", object_with(R"("x":)" + std::string(200, '[') + std::string(200, ']'))},
    };
    for (const auto& c : cases) {
        const auto s = Settings::deserialize(c.text);
        EXPECT_FALSE(s.has_value()) << c.name;
    }
}

TEST(SettingsRead, ErrorsNameTheKey) {
    const auto dup = Settings::deserialize(object_with(R"("hud":true,"hud":false)"));
    ASSERT_FALSE(dup.has_value());
    EXPECT_EQ(dup.error().message(), "key \"hud\": the key occurs twice");
    const auto track = Settings::deserialize(object_with(R"("playlist":[{"set_id":"1"},{"set_id":2}])"));
    ASSERT_FALSE(track.has_value());
    EXPECT_EQ(track.error().message(), "key \"playlist\": entry 2: key \"set_id\": expected a string, found an integer");
    const auto missing = Settings::deserialize(R"({"fail":true})");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "missing key \"speed\"");
}

// Every key, given a value of a kind its type does not take, refuses the file.
TEST(SettingsRead, EveryKeyRefusesAWrongKind) {
    const Json base = Json::parse(distinct_record().to_value());
    const Json defaults = Json::parse(Settings::defaults().to_value());
    int checked = 0;
    for (const auto& [key, value] : base.items()) {
        std::vector<Json> wrong;
        if (value.is_boolean()) wrong = {1, "true", nullptr};
        else if (value.is_number_float()) wrong = {"1.0", true, nullptr};
        else if (value.is_number_unsigned()) wrong = {-1, 0.5, "1", nullptr};
        else if (value.is_string()) wrong = {1, false};
        else if (value.is_null()) wrong = {true, Json::array()};
        else if (value.is_array()) wrong = {nullptr, Json::object()};
        for (const auto& bad : wrong) {
            Json doc = base;
            doc[key] = bad;
            EXPECT_FALSE(Settings::deserialize(doc.dump()).has_value()) << key << " = " << bad.dump();
        }
        // Plain strings must not take null either (only the "or null" kinds, null by default, do).
        if (defaults[key].is_string()) {
            Json doc = base;
            doc[key] = nullptr;
            EXPECT_FALSE(Settings::deserialize(doc.dump()).has_value()) << key << " = null";
        }
        ++checked;
    }
    EXPECT_EQ(checked, 54);
}

TEST(SettingsRead, NumbersConvertToTheirWidth) {
    auto s = Settings::deserialize(object_with(R"("volume":0.6,"cursor_size":2,"hits_volume":1e39,"fps":4294967295,)"
                                               R"("playlist_pos":18446744073709551615,"star_min":-3,"target_star":6.25)"));
    ASSERT_TRUE(s.has_value()) << s.error().message();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s->volume), 0x3F19999Au);
    EXPECT_EQ(s->cursor_size, 2.0f);
    EXPECT_EQ(s->speed, 1.0f);
    // Beyond the largest float, the nearest float is the largest one (it can be written back).
    EXPECT_EQ(s->hits_volume, FLT_MAX);
    EXPECT_EQ(s->fps, 4294967295u);
    EXPECT_EQ(s->playlist_pos, 18446744073709551615u);
    EXPECT_EQ(s->star_min, -3.0);
    EXPECT_EQ(s->target_star, 6.25);
    // 1 + 2^-24 lies halfway between 1 and the next float; a hair above it must round up, which a
    // detour through a double (where the hair is lost) would not.
    EXPECT_EQ(Settings::deserialize(object_with(R"("bg_opacity":1.000000059604644775390626)"))->bg_opacity,
              std::nextafter(1.0f, 2.0f));
}

TEST(SettingsRead, ArrayFormNeedsThirtyToFiftyFourValues) {
    struct Case {
        std::size_t count;
        bool accepted;
    };
    const Case cases[] = {{0, false}, {29, false}, {30, true}, {53, true}, {54, true}, {55, false}};
    for (const auto& c : cases) {
        std::string text = array_of(std::min<std::size_t>(c.count, 54));
        if (c.count == 55) text = text.substr(0, text.size() - 1) + ",0]";
        const auto s = Settings::deserialize(text);
        EXPECT_EQ(s.has_value(), c.accepted) << c.count << (s ? "" : ": " + s.error().message());
    }
    // Thirty values: the first thirty fields set, the rest at their defaults.
    const Settings thirty = Settings::deserialize(array_of(30)).value();
    Settings expected = Settings::defaults();
    expected.path = "p";
    expected.fail = true;
    expected.speed = 1.5f;
    expected.autostart = true;
    expected.gameplay_hidden = true;
    EXPECT_EQ(thirty, expected);
    EXPECT_EQ(Settings::deserialize(array_of(54)).value(), distinct_record());
    // A wrong kind by position is refused like one by key.
    Json values = Json::parse(array_of(30));
    values[2] = 0;
    EXPECT_EQ(Settings::deserialize(values.dump()).error().message(), "value 3 (\"fail\"): expected a boolean, found an integer");
}

TEST(SettingsRead, SavedTrackArrayForm) {
    const auto one = Settings::deserialize(object_with(R"("playlist":[["9"],["8","h",64,"t","a",12],{"set_id":"7","extra":1}])"));
    ASSERT_TRUE(one.has_value()) << one.error().message();
    ASSERT_EQ(one->playlist.size(), 3u);
    EXPECT_EQ(one->playlist[0], (lumo::SavedTrack{"9", std::nullopt, 0, "", "", 0.0}));
    EXPECT_EQ(one->playlist[1], (lumo::SavedTrack{"8", "h", 64, "t", "a", 12.0}));
    EXPECT_EQ(one->playlist[2].set_id, "7");
}

} // namespace
