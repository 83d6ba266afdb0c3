// The command table against the page's list: every name, its argument keys and types, and where
// its body runs.

#include "src/commands/command_table.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lumo::commands {
namespace {

// "name key:type key:type?" with ? for "or null"; the kind after a bar.
std::string signature(const CommandRow& row) {
    static constexpr const char* types[] = {"boolean", "f32", "f64", "u32", "u64", "text", "u64_list", "batch_add_list"};
    std::string out(row.name);
    for (const auto& arg : row.args()) {
        out += ' ';
        out += arg.key;
        out += ':';
        out += types[static_cast<int>(arg.type)];
        if (arg.optional) out += '?';
    }
    out += row.kind == ExecKind::sync ? " |sync" : row.kind == ExecKind::async ? " |async" : " |pool";
    return out;
}

TEST(CommandsTable, HoldsTheEightyThreeCommandsOfThePage) {
    const auto table = command_table();
    ASSERT_EQ(table.size(), 83u);
    std::set<std::string_view> names;
    std::size_t sync = 0;
    for (const auto& row : table) {
        EXPECT_GE(row.name.size(), 4u) << row.name;
        EXPECT_LE(row.name.size(), 22u) << row.name;
        EXPECT_TRUE(names.insert(row.name).second) << "twice: " << row.name;
        EXPECT_FALSE(row.reply.empty()) << row.name;
        sync += row.is_sync();
    }
    EXPECT_EQ(sync, 60u);
    EXPECT_EQ(table.size() - sync, 23u);

    std::set<std::string_view> without_pool;
    for (const auto& row : table) {
        if (row.kind == ExecKind::async) without_pool.insert(row.name);
    }
    EXPECT_EQ(without_pool, (std::set<std::string_view>{"playlist_set", "playlist_clear", "playlist_remove_batch",
                                                         "playlist_remove", "playlist_reorder"}));
}

TEST(CommandsTable, RowsReadTheirKeysInTheBodiesOrder) {
    // Every row with arguments, and a few without; the order of the keys is the reading order.
    const std::set<std::string> expected = {
        "set_loop on:boolean |sync",
        "set_speed x:f32 |sync",
        "set_fps fps:u32 |sync",
        "set_audio_offset ms:f32 |sync",
        "set_audio_device id:text? |sync",
        "set_upscale mode:text quality:text? |sync",
        "set_render_mode mode:text |sync",
        "set_ffmpeg_bins ffmpeg:text? ffprobe:text? |sync",
        "set_star_min min:f64 |sync",
        "set_target_star star:f64? |sync",
        "set_close_action action:text? |sync",
        "set_quick_mods mods:u32 |sync",
        "set_monitor device:text? |sync",
        "seek ms:f32 |sync",
        "open_url url:text |sync",
        "close_window mode:text remember:boolean |sync",
        "export_log |pool",
        "get_status |sync",
        "audio_devices |pool",
        "source_set source:text |pool",
        "library_refresh refresh:boolean? source:text? |pool",
        "set_data_dir kind:text path:text? |pool",
        "pick_data_dir kind:text |pool",
        "set_cover setId:text |pool",
        "playlist_set mode:text collection:text? |async",
        "library_play setId:text sha2:text? |pool",
        "queue_set_diff qids:u64_list target:f64? |pool",
        "queue_set_mods qids:u64_list mods:u32 |pool",
        "queue_set_entry qid:u64 mods:u32 sha2:text? |pool",
        "playlist_remove_batch qids:u64_list |async",
        "playlist_remove qid:u64 |async",
        "playlist_add_batch items:batch_add_list |pool",
        "playlist_reorder from:u64 to:u64 |async",
        "playlist_add setId:text sha2:text? mods:u32 target:f64? |pool",
        "set_skin path:text? |pool",
    };
    std::set<std::string> actual;
    std::size_t boolean_setters = 0;
    for (const auto& row : command_table()) {
        const auto text = signature(row);
        if (text.starts_with("set_") && text.ends_with(" on:boolean |sync")) ++boolean_setters;
        if (expected.contains(text)) actual.insert(text);
    }
    EXPECT_EQ(actual, expected);
    // set_loop, set_fail, set_hitsound, … set_autostart: the 23 on/off settings.
    EXPECT_EQ(boolean_setters, 23u);
}

TEST(CommandsTable, MatchesNamesExactly) {
    for (const char* name : {"seek", "get_status", "set_force_skin_colours", "queue"}) {
        const CommandRow* row = find_command(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->name, name);
    }
    using namespace std::string_view_literals;
    for (const auto name : {"Seek"sv, "seek_"sv, ""sv, "see"sv, "SEEK"sv, " seek"sv, "seek\0"sv, "queues"sv}) {
        EXPECT_EQ(find_command(name), nullptr) << name;
    }
}

} // namespace
} // namespace lumo::commands
