/*
 * Checks how the application's data folder is chosen from the environment. Each case sets or
 * clears XDG_CONFIG_HOME and HOME through scoped objects, asks for the folder, and compares the
 * full path. An empty XDG value counts the same as an unset one.
 */
#include "platform/sys/paths.hpp"

#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

namespace {

using lumo::testing::ScopedEnv;

TEST(AppDataDir, FollowsXdgConfigHomeThenHome) {
    struct Case {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::string expected;
    };
    const Case cases[] = {
        {"/x/config", "/home/u", "/x/config/com.velthar.lumo"},
        {std::nullopt, "/home/u", "/home/u/.config/com.velthar.lumo"},
        {"", "/home/u", "/home/u/.config/com.velthar.lumo"},
        // A relative XDG value is ignored, as the XDG rules say.
        {"relative/config", "/home/u", "/home/u/.config/com.velthar.lumo"},
    };
    for (const auto& c : cases) {
        // Both overrides must stay alive until app_data_dir has run, since it depends on the
        // environment at the time of the call.
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        const auto dir = lumo::sys::app_data_dir();
        ASSERT_TRUE(dir.has_value());
        EXPECT_EQ(dir->string(), c.expected) << c.xdg.value_or("(unset)");
    }
}

TEST(AppDataDir, WithoutHomeFallsBackToTheAccountsHome) {
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    const auto dir = lumo::sys::app_data_dir();
    // The account's home differs between machines, so only the shape of the path is checked, not
    // its start.
    ASSERT_TRUE(dir.has_value());
    EXPECT_TRUE(dir->is_absolute());
    EXPECT_EQ(dir->filename(), "com.velthar.lumo");
    EXPECT_EQ(dir->parent_path().filename(), ".config");
}

} // namespace
