#pragma once
// A .osk skin archive unpacked into a folder of its own, which lives as long as the archive
// object: a skin read from it must not outlive it.

#include "platform/sys/error.hpp"
#include "quillon/lib/zip_extract.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace quillon::skin {

class SkinArchive {
public:
    SkinArchive(std::filesystem::path folder, ZipExtraction extraction)
        : folder_(std::move(folder)), extraction_(std::move(extraction)) {}
    SkinArchive(SkinArchive&& other) noexcept;
    SkinArchive& operator=(SkinArchive&& other) noexcept;
    SkinArchive(const SkinArchive&) = delete;
    SkinArchive& operator=(const SkinArchive&) = delete;
    // Removes the folder and everything in it.
    ~SkinArchive();

    const std::filesystem::path& folder() const { return folder_; }
    const ZipExtraction& extraction() const { return extraction_; }

private:
    std::filesystem::path folder_;
    ZipExtraction extraction_;
};

// The folder name of an archive: its file name before its first ".osk" in any letter case, or
// "skin" when that is empty. A skin.ini without a Name then names the skin after its archive.
std::string skin_archive_stem(const std::filesystem::path& archive);

// Unpacks the archive into {parent}/{stem}, a new folder; `parent` must be private to the caller.
// Each skipped entry gets a "skin: skipping {archive}: {entry}: {reason}" line. A cap passed, or
// an archive libzip cannot open, fails with "cannot open skin archive {path}: {reason}" and
// leaves nothing behind.
lumo::Result<SkinArchive> open_skin_archive(const std::filesystem::path& archive, const std::filesystem::path& parent,
                                            const ZipLimits& limits = {});

} // namespace quillon::skin
