#pragma once
// The page's files as the host serves them: a table of brotli-compressed files, each with the size
// it has when unpacked, and the Content-Security-Policy sent with every one. Unpacking is bounded
// by that recorded size, so a damaged blob can never make more than it promised.

#include "platform/sys/error.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::host {

struct PackedAsset {
    std::string_view path;  // "/index.html"
    std::string_view media_type;
    std::size_t plain_size = 0;
    std::span<const unsigned char> packed;
};

struct PackedAssetTable {
    std::span<const PackedAsset> assets;
    std::string_view content_security_policy;
};

struct PageAsset {
    std::string path;
    std::string media_type;
    std::string bytes;
};

struct PageAssets {
    std::vector<PageAsset> files;
    std::string content_security_policy;

    // The file at exactly this path ("/main.js"); none for every other text.
    const PageAsset* find(std::string_view path) const;
};

// The unpacked bytes, exactly `plain_size` of them; an error for a blob that is damaged,
// truncated, or unpacks to any other size.
Result<std::string> unpack_asset(const PackedAsset& asset);
Result<PageAssets> unpack_assets(const PackedAssetTable& table);

} // namespace lumo::host
