#include "platform/host/bridge_message.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace lumo::host {
namespace {

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(HostBridgeMessage, ACallGivesItsIdNameAndArgumentsText) {
    const auto call = read_bridge_message(R"({"id":7,"cmd":"set_fps","args":{"fps":60,"s":"{[x"}})");
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->id, 7u);
    EXPECT_EQ(call->cmd, "set_fps");
    EXPECT_EQ(nlohmann::json::parse(call->args_json), nlohmann::json::parse(R"({"fps":60,"s":"{[x"})"));

    const auto bare = read_bridge_message(R"({"id":0,"cmd":"get_status"})");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->args_json, "{}");

    // Nesting of exactly the limit is still a call; brackets inside strings do not count.
    const auto deep = read_bridge_message(R"({"id":1,"cmd":"x","args":{"a":)" + nested(126) + "}}");
    EXPECT_TRUE(deep.has_value());
    const auto quoted = read_bridge_message(R"({"id":1,"cmd":"x","args":{"a":")" + std::string(300, '[') + R"(\"["}})");
    EXPECT_TRUE(quoted.has_value());
}

TEST(HostBridgeMessage, BadMessagesAreRefusedAndAnsweredOnlyWhenTheirIdIsKnown) {
    struct Case {
        std::string text;
        std::optional<std::uint64_t> id;
    };
    const std::vector<Case> cases = {
        {"", std::nullopt},
        {"not json", std::nullopt},
        {"[1,2]", std::nullopt},
        {R"("text")", std::nullopt},
        {"null", std::nullopt},
        {R"({"cmd":"get_status","args":{}})", std::nullopt},
        {R"({"id":-1,"cmd":"get_status","args":{}})", std::nullopt},
        {R"({"id":1.5,"cmd":"get_status","args":{}})", std::nullopt},
        {R"({"id":"1","cmd":"get_status","args":{}})", std::nullopt},
        {R"({"id":3,"args":{}})", 3},
        {R"({"id":3,"cmd":12,"args":{}})", 3},
        {R"({"id":3,"cmd":null,"args":{}})", 3},
        {R"({"id":4,"cmd":"set_fps","args":[60]})", 4},
        {R"({"id":4,"cmd":"set_fps","args":"{}"})", 4},
        {R"({"id":4,"cmd":"set_fps","args":null})", 4},
        {R"({"id":5,"cmd":"x","args":{"a":)" + nested(127) + "}}", std::nullopt},
        {nested(100000), std::nullopt},
        {R"({"id":6,"cmd":"x","args":{"a":")" + std::string(max_message_bytes, 'a') + R"("}})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto call = read_bridge_message(c.text);
        ASSERT_FALSE(call.has_value()) << c.text.substr(0, 80);
        EXPECT_EQ(call.error().id, c.id) << c.text.substr(0, 80);
        EXPECT_FALSE(call.error().reason.empty());
    }
}

TEST(HostBridgeMessage, RepliesAreJsonThatCarriesTheIdBack) {
    EXPECT_EQ(nlohmann::json::parse(reply_value(9, R"({"a":[1,2]})")),
              nlohmann::json::parse(R"({"id":9,"ok":true,"value":{"a":[1,2]}})"));
    EXPECT_EQ(nlohmann::json::parse(reply_value(9, "")), nlohmann::json::parse(R"({"id":9,"ok":true,"value":null})"));
    const auto err = nlohmann::json::parse(reply_error(18446744073709551615u, "未找到 \"x\"\n\xff"));
    EXPECT_EQ(err["id"].get<std::uint64_t>(), 18446744073709551615u);
    EXPECT_EQ(err["ok"], false);
    EXPECT_EQ(err["error"], "未找到 \"x\"\n\xEF\xBF\xBD");
}

} // namespace
} // namespace lumo::host
