#pragma once
// Whole-file reads and writes for the small files the application keeps (settings, caches, log).

#include "platform/sys/error.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace lumo::sys {

// Reads a regular file whole. The read is bounded by the size the file has when it is opened, so
// a file that grows meanwhile (a log being appended to) is read up to that point.
Result<std::string> read_file(const std::filesystem::path& path);

// Replaces the file's content: the text goes to a temporary file in the same folder, is flushed
// to disk and renamed over the old file, so a crash mid-write leaves either the old content or the
// new, never a torn file. The folder must exist.
Result<void> replace_file(const std::filesystem::path& path, std::string_view content);

} // namespace lumo::sys
