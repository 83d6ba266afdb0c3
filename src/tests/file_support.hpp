#pragma once
// The files a test lays out before it runs the code under test.

#include <filesystem>
#include <fstream>
#include <string_view>

namespace lumo::testing {

// Writes the bytes as the whole file, making the folders on the way.
inline void write_file(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

} // namespace lumo::testing
