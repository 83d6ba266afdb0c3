#pragma once
// A skin folder loaded as a folder skin in a test.

#include "quillon/skin/legacy.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

namespace quillon::testing {

// The folder's skin; a folder that does not load fails the case and gives an empty skin.
inline skin::LegacySkin load_skin_folder(const std::filesystem::path& folder) {
    auto loaded = skin::LegacySkin::load(folder);
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().message());
    return loaded ? std::move(*loaded) : skin::LegacySkin({}, {}, {}, {});
}

} // namespace quillon::testing
