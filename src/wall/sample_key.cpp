/*
 * Reduces hitsound events and loops to keys that say which sample they play, and gives each key
 * two texts. One text defines the order, for the sorted list and for maps using `SampleKeyOrder`;
 * the other identifies the sample in the byte cache. The list is sorted before repeats are
 * removed, since removal compares neighbours only.
 */
#include "src/wall/sample_key.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace lumo::wall {
namespace {

// Shared by both sound types, which only need the same field names. A file name wins over the set,
// name and index.
template <class Sound>
SampleKey key_of(const Sound& sound) {
    if (sound.file_name) return SampleKey{SampleKey::File{*sound.file_name}};
    return SampleKey{SampleKey::Bank{std::string(sound.sample_set), std::string(sound.sample_name),
                                     static_cast<std::uint32_t>(sound.custom_index)}};
}

} // namespace

SampleKey sample_key_of(const quillon::hitsound::HitsoundEvent& event) { return key_of(event); }
SampleKey sample_key_of(const quillon::hitsound::LoopingSound& loop) { return key_of(loop); }

// This text decides the order, so changing its format reorders the lists and maps built on it.
// "Bank" sorts before "File", and `custom:10` before `custom:2` because the digits compare as
// characters. Doubled braces print as single ones.
std::string sort_text(const SampleKey& key) {
    if (const auto* bank = std::get_if<SampleKey::Bank>(&key.value)) {
        return fmt::format("Bank{{bank:\"{}\",name:\"{}\",custom:{}}}", bank->bank, bank->name, bank->custom);
    }
    return fmt::format("File{{filename:\"{}\"}}", std::get<SampleKey::File>(key.value).filename);
}

// Forms both texts anew at each call, which `sample_keys_of` avoids by sorting on stored texts.
bool sort_before(const SampleKey& a, const SampleKey& b) { return sort_text(a) < sort_text(b); }

std::string cache_text(const SampleKey& key) {
    if (const auto* bank = std::get_if<SampleKey::Bank>(&key.value)) {
        return fmt::format("{}-{}@{}", bank->bank, bank->name, bank->custom);
    }
    return "file:" + std::get<SampleKey::File>(key.value).filename;
}

// Needs sorted input to remove every repeat: A, A, B becomes A, B, but A, B, A stays as it is.
void dedup_sample_keys(std::vector<SampleKey>& keys) { keys.erase(std::unique(keys.begin(), keys.end()), keys.end()); }

std::vector<SampleKey> sample_keys_of(std::span<const quillon::hitsound::HitsoundEvent> events,
                                      std::span<const quillon::hitsound::LoopingSound> loops) {
    std::vector<SampleKey> keys;
    keys.reserve(events.size() + loops.size());
    for (const auto& event : events) keys.push_back(key_of(event));
    for (const auto& loop : loops) keys.push_back(key_of(loop));
    // Texts formed once per key, not once per comparison: a long map has thousands of events.
    std::vector<std::pair<std::string, SampleKey>> sorted;
    sorted.reserve(keys.size());
    // The move is only a cast here: the text is complete before the pair takes the key's strings.
    for (auto& key : keys) sorted.emplace_back(sort_text(key), std::move(key));
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    keys.clear();
    for (auto& entry : sorted) keys.push_back(std::move(entry.second));
    // Equal keys have equal texts, so the sort has put them side by side.
    dedup_sample_keys(keys);
    return keys;
}

} // namespace lumo::wall
