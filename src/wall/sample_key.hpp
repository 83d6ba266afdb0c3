#pragma once
// The reference to one hitsound sample, its text forms, and the sorted set of keys of a play.

#include "quillon/hitsound/loops.hpp"
#include "quillon/hitsound/schedule.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace lumo::wall {

struct SampleKey {
    // A sample file the beatmap names itself.
    struct File {
        std::string filename;
        bool operator==(const File&) const = default;
    };
    // A sample of a set: "normal", "soft" or "drum", a name such as "hitnormal", the custom index.
    struct Bank {
        std::string bank;
        std::string name;
        std::uint32_t custom = 0;
        bool operator==(const Bank&) const = default;
    };
    std::variant<Bank, File> value;
    bool operator==(const SampleKey&) const = default;
};

// The key a one-shot or a looping sound plays.
SampleKey sample_key_of(const quillon::hitsound::HitsoundEvent& event);
SampleKey sample_key_of(const quillon::hitsound::LoopingSound& loop);

// The sort form: the variant name, then its fields by name, texts quoted, `custom` in decimal.
std::string sort_text(const SampleKey& key);
// Byte order of the sort form: every Bank before every File, custom 10 before 2.
bool sort_before(const SampleKey& a, const SampleKey& b);
// The cache's key text: "file:{name}", or "{bank}-{name}@{custom}".
std::string cache_text(const SampleKey& key);
// Removes each key equal to the one before it.
void dedup_sample_keys(std::vector<SampleKey>& keys);
// One key per one-shot and per looping sound, sorted and without repeats.
std::vector<SampleKey> sample_keys_of(std::span<const quillon::hitsound::HitsoundEvent> events,
                                      std::span<const quillon::hitsound::LoopingSound> loops);

// Keys in a map, in their sort order.
struct SampleKeyOrder {
    bool operator()(const SampleKey& a, const SampleKey& b) const { return sort_before(a, b); }
};

} // namespace lumo::wall
