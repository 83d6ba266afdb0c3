/*
 * Checks the osu!stable folder picked by hand: which folders pass as holding osu!.db, and how the
 * slot that keeps the choice is set, read and cleared. Each test builds its own tree in a TempDir,
 * and the slot tests work on a local ManualSlot, so no state passes between them. The last one
 * breaks the slot's lock with an exception and shows that reads and sets answer differently from
 * then on.
 */
#include "src/stable/manual_dir.hpp"

#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
namespace stable = lumo::stable;
using lumo::testing::TempDir;

void write(const fs::path& file) {
    // ofstream creates no folders, so the parents must exist first; the temporary stream closes at
    // the end of its statement, so the file is complete on return.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "db";
}

TEST(StableManualDir, WhatHoldsOsuDb) {
    TempDir dir;
    const auto root = dir.path();
    write(root / "file/osu!.db");
    // Right name, wrong kind: the entry has to be a file, or a link that leads to one, so
    // existence alone is not enough.
    fs::create_directories(root / "folder/osu!.db");
    write(root / "target/osu!.db");
    fs::create_directories(root / "link");
    fs::create_symlink(root / "target/osu!.db", root / "link/osu!.db");
    fs::create_directories(root / "dangling");
    fs::create_symlink(root / "nowhere/osu!.db", root / "dangling/osu!.db");
    write(root / "nested/Songs/osu!.db");
    struct Case {
        const char* folder;
        bool holds;
    };
    for (const auto& c : std::vector<Case>{{"file", true}, {"folder", false}, {"link", true}, {"dangling", false},
                                           {"nested", false}, {"missing", false}})
        EXPECT_EQ(stable::holds_osu_db(root / c.folder), c.holds) << c.folder;
}

TEST(StableManualDir, SetFailedCleared) {
    TempDir dir;
    const auto chosen = dir.path() / "chosen";
    write(chosen / "osu!.db");
    stable::detail::ManualSlot slot;

    ASSERT_TRUE(stable::detail::set_manual_dir(slot, chosen));
    EXPECT_EQ(stable::detail::manual_dir(slot), chosen);

    const auto empty = dir.path() / "empty";
    fs::create_directories(empty);
    const auto failed = stable::detail::set_manual_dir(slot, empty);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().root(), "所选目录中没有 osu!.db:" + empty.string());
    EXPECT_EQ(stable::detail::manual_dir(slot), std::nullopt) << "a failed set leaves the folder unset";

    ASSERT_TRUE(stable::detail::set_manual_dir(slot, chosen));
    EXPECT_TRUE(stable::detail::set_manual_dir(slot, std::nullopt));
    EXPECT_EQ(stable::detail::manual_dir(slot), std::nullopt);
}

TEST(StableManualDir, BrokenLock) {
    TempDir dir;
    const auto chosen = dir.path() / "chosen";
    write(chosen / "osu!.db");
    stable::detail::ManualSlot slot;
    ASSERT_TRUE(stable::detail::set_manual_dir(slot, chosen));

    // The exception unwinds access while it holds the lock, which marks the slot as poisoned;
    // manual_dir then reads as unset, whereas a set, even one that clears, is refused.
    EXPECT_THROW(
        {
            auto access = slot.lock();
            throw std::runtime_error("test hook");
        },
        std::runtime_error);

    EXPECT_EQ(stable::detail::manual_dir(slot), std::nullopt);
    const auto refused = stable::detail::set_manual_dir(slot, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().root(), "配置锁中毒");
    EXPECT_EQ(slot.lock().value(), chosen) << "a refused set changes nothing";
}

} // namespace
