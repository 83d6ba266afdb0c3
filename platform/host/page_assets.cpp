#include "platform/host/page_assets.hpp"

#include <brotli/decode.h>

#include <memory>

namespace lumo::host {

const PageAsset* PageAssets::find(std::string_view path) const {
    for (const auto& f : files)
        if (f.path == path) return &f;
    return nullptr;
}

Result<std::string> unpack_asset(const PackedAsset& asset) {
    const auto broken = [&](std::string_view why) {
        return fail("embedded page file " + std::string(asset.path) + " " + std::string(why));
    };
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return broken("cannot be unpacked (no memory)");
    // One byte of room past the recorded size tells a blob that would make more from one that
    // fits exactly.
    std::string out(asset.plain_size + 1, '\0');
    std::size_t in_left = asset.packed.size();
    const std::uint8_t* in = asset.packed.data();
    std::size_t out_left = out.size();
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data());
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &in_left, &in, &out_left, &next_out, nullptr);
    const std::size_t made = out.size() - out_left;
    if (result == BROTLI_DECODER_RESULT_ERROR) return broken("is damaged");
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return broken("is truncated");
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT || made != asset.plain_size)
        return broken("does not unpack to its recorded size");
    if (in_left != 0) return broken("has bytes past its end");
    out.resize(made);
    return out;
}

Result<PageAssets> unpack_assets(const PackedAssetTable& table) {
    PageAssets assets;
    assets.content_security_policy = std::string(table.content_security_policy);
    for (const auto& a : table.assets) {
        auto bytes = unpack_asset(a);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        assets.files.push_back(PageAsset{std::string(a.path), std::string(a.media_type), std::move(*bytes)});
    }
    return assets;
}

} // namespace lumo::host
