/*
 * Unpacks a skin archive into a fresh folder and ties that folder's life to one movable object.
 * `open_skin_archive` names the folder, makes it, extracts into it and only then hands it to a
 * `SkinArchive`, whose destructor or move assignment deletes it.
 */
#include "quillon/skin/archive.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace quillon::skin {
namespace {

void remove_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}

} // namespace

// A moved-from path has no specified value, so the exchange empties it; otherwise the old object's
// destructor could delete the folder now owned here.
SkinArchive::SkinArchive(SkinArchive&& other) noexcept
    : folder_(std::exchange(other.folder_, {})), extraction_(std::move(other.extraction_)) {}

SkinArchive& SkinArchive::operator=(SkinArchive&& other) noexcept {
    if (this != &other) {
        remove_folder(folder_);
        folder_ = std::exchange(other.folder_, {});
        extraction_ = std::move(other.extraction_);
    }
    return *this;
}

SkinArchive::~SkinArchive() { remove_folder(folder_); }

std::string skin_archive_stem(const std::filesystem::path& archive) {
    const std::string name = archive.filename().string();
    std::string lower = name;
    // Changing only ASCII letters keeps every byte offset, so a position found in `lower` also
    // cuts `name`: "Neon.OSK" gives "Neon".
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    const auto at = lower.find(".osk");
    std::string stem = at == std::string::npos ? name : name.substr(0, at);
    return stem.empty() ? "skin" : stem;
}

lumo::Result<SkinArchive> open_skin_archive(const std::filesystem::path& archive, const std::filesystem::path& parent,
                                            const ZipLimits& limits) {
    const auto refuse = [&](std::string_view reason) {
        return lumo::fail(fmt::format("cannot open skin archive {}: {}", archive.string(), reason));
    };
    const auto folder = parent / skin_archive_stem(archive);
    // mkdir fails on an existing path, so the cleanup after a failed extraction is reached only
    // for a folder made by this call.
    if (::mkdir(folder.c_str(), 0700) != 0) return refuse(fmt::format("cannot make {}: {}", folder.string(), std::strerror(errno)));
    auto extraction = extract_zip(archive, folder, limits);
    if (!extraction) {
        remove_folder(folder);
        return refuse(extraction.error().message());
    }
    for (const auto& skipped : extraction->skipped) {
        fmt::print(stderr, "skin: skipping {}: {}: {}\n", archive.string(), skipped.entry, skipped.reason);
    }
    return SkinArchive(folder, std::move(*extraction));
}

} // namespace quillon::skin
