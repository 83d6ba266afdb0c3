/*
 * Looks up sample bytes by a pair of texts: where the search took place, and which sample was
 * wanted. A miss goes to the loader, and its answer is stored even when it is empty. Pruning works
 * on the first text alone.
 */
#include "src/wall/sample_cache.hpp"

#include "quillon/hitsound/load_sample.hpp"

#include <fmt/format.h>

namespace lumo::wall {

std::string sample_context(std::string_view skin_folder, std::string_view beatmap_path, bool beatmap_source) {
    return fmt::format("{}/{}#bm{}", skin_folder, beatmap_path, beatmap_source);
}

void prune_sample_cache(SampleCache& cache, std::string_view beatmap_path) {
    if (cache.size() <= sample_cache_limit) return;
    // A substring test on the context, so the beatmap's entries survive under each skin folder and
    // with either value of the flag.
    std::erase_if(cache, [&](const auto& entry) { return entry.first.first.find(beatmap_path) == std::string::npos; });
}

SampleBytes cached_sample(SampleCache& cache, std::string_view skin_folder, std::string_view beatmap_path,
                          const SampleKey& key, const quillon::hitsound::SampleLookup* beatmap,
                          const quillon::skin::SkinProvider& skin) {
    // Whether the beatmap's own samples take part can change what is found, so it belongs to the
    // key.
    auto entry = std::pair{sample_context(skin_folder, beatmap_path, beatmap != nullptr), cache_text(key)};
    // A hit may hold no bytes: that is the remembered "not found", and it spares another search.
    if (auto it = cache.find(entry); it != cache.end()) return it->second;
    SampleBytes bytes;
    if (const auto* bank = std::get_if<SampleKey::Bank>(&key.value)) {
        bytes = quillon::hitsound::load_sample(bank->bank, bank->name, static_cast<std::int32_t>(bank->custom),
                                               std::nullopt, beatmap, skin);
    } else {
        // A file key has no bank, name or index, so fixed ones fill those arguments.
        bytes = quillon::hitsound::load_sample("normal", "hitnormal", 1, std::get<SampleKey::File>(key.value).filename,
                                               beatmap, skin);
    }
    cache.emplace(std::move(entry), bytes);
    return bytes;
}

} // namespace lumo::wall
