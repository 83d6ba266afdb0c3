// Any bytes as a sequence of playlist operations (the queue commands the page sends can name any
// qid, index or set): no operation crashes, the invariants hold after each, and a batch removal
// gives what removing one qid at a time gives.

#include "src/playlist/playlist.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void check_invariants(const lumo::Playlist& p) {
    std::vector<char> seen(p.entries().size(), 0);
    std::size_t playable = 0;
    for (std::size_t i = 0; i < p.entries().size(); ++i) playable += p.playable(i);
    check(p.order().size() == playable);
    for (const auto i : p.order()) {
        check(i < p.entries().size() && p.playable(i) && !seen[i]);
        seen[i] = 1;
    }
    if (p.mode() != lumo::PlayMode::random) {
        for (std::size_t k = 1; k < p.order().size(); ++k) check(p.order()[k - 1] < p.order()[k]);
    }
    check(p.order().empty() ? p.pos() == 0 : p.pos() < p.order().size());
    for (std::size_t i = 0; i < p.entries().size(); ++i) {
        check(p.entries()[i].qid < p.next_qid());
        const auto first = p.index_of_set(p.entries()[i].set_id);
        check(first && *first <= i && p.entries()[*first].set_id == p.entries()[i].set_id);
    }
    check(p.shuffle_state() != 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::Playlist p(0x9E3779B97F4A7C15ull);
    std::size_t at = 0;
    const auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    const auto set_of = [](std::uint8_t b) { return std::string(1, static_cast<char>('A' + b % 12)); };
    while (at < size) {
        const std::uint8_t op = next();
        const std::uint8_t arg = next();
        const std::size_t n = p.entries().size();
        switch (op % 14) {
        case 0: p.advance(); break;
        case 1: p.add(set_of(arg), arg & 0x80 ? std::optional<std::string>(std::string(1, static_cast<char>('a' + arg % 3))) : std::nullopt, arg, "t", "a", arg); break;
        case 2: p.remove(arg); break;
        case 3: {
            std::vector<std::uint64_t> qids;
            for (int k = arg % 5; k > 0; --k) qids.push_back(next());
            lumo::Playlist one_by_one = p;
            for (const auto q : qids) one_by_one.remove(q);
            p.remove_batch(qids);
            check(p.entries() == one_by_one.entries() && p.order() == one_by_one.order() && p.pos() == one_by_one.pos());
            break;
        }
        case 4:
            if (arg & 1) {
                p.reorder(arg % (n + 2), next() % (n + 2));
            } else {
                p.reorder_places(next() % (p.order().size() + 2), next() % (p.order().size() + 2));
            }
            break;
        case 5: p.set_mode(static_cast<lumo::PlayMode>(arg % 3)); break;
        case 6: p.find(set_of(arg), arg & 0x80 ? std::optional<std::string>("a") : std::nullopt); break;
        case 7: {
            std::vector<lumo::LibrarySet> sets;
            for (int k = 0; k < 12; ++k) {
                if (arg >> (k % 8) & 1) sets.emplace_back().id = set_of(static_cast<std::uint8_t>(k));
            }
            p.sync_with_library(sets);
            break;
        }
        case 8: p.step_back(); break;
        case 9: p.step_forward(); break;
        case 10:
            if (arg == 0) p.clear();
            break;
        case 11: {
            const auto before = p.current();
            const std::vector<std::uint64_t> qids = {arg, next()};
            const auto changed = p.set_mods(qids, 8);
            check(changed.has_value() == (before && (before->qid == qids[0] || before->qid == qids[1])));
            break;
        }
        case 12: {
            std::vector<lumo::SavedTrack> saved;
            for (int k = arg % 6; k > 0; --k) saved.push_back({set_of(next()), std::nullopt, 0, "", "", 0.0});
            const auto mode = static_cast<lumo::PlayMode>(next() % 3);
            const std::uint8_t shown = next();
            std::vector<lumo::LibrarySet> sets;
            for (int k = 0; k < 12; ++k) {
                if (shown >> (k % 8) & 1) sets.emplace_back().id = set_of(static_cast<std::uint8_t>(k));
            }
            if (shown & 0x80) {
                p.restore(saved, mode, next(), std::span<const lumo::LibrarySet>(sets));
            } else {
                p.restore(saved, mode, next());
            }
            if (!saved.empty()) check(p.to_saved() == saved);
            break;
        }
        case 13: (void)p.shuffle(arg % 8, nullptr); break;
        }
        check_invariants(p);
    }
    return 0;
}
