// path-cache.json at its bound: get and put on a cache of 400 osu!lazer-shaped entries (5
// difficulties, 20 manifest files each), each call reading (and put rewriting) the whole file.
// Goal: a get under 20 ms, a put under 50 ms.

#include "src/path_cache/path_cache.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Builds synthetic cache entries, saves a full cache of them under a temporary configuration
// folder, and times single get and put calls against that file. FullCache ties the folder to a
// scope: each benchmark creates one before its loop, so filling is not timed, and its destructor
// deletes the folder afterwards.
lumo::CachedSet lazer_set(std::size_t n) {
    const std::string data = "/home/user/.local/share/osu/files";
    lumo::CachedSet set;
    for (std::size_t d = 0; d < 5; ++d) {
        // The factor 31 exceeds the five difficulties, so no two sets share a difficulty hash: n =
        // 1, d = 4 gives 35, and n = 2 starts at 62. The manifest's factor 1000 does the same for
        // its 20 files.
        const auto hash = fmt::format("{:064x}", n * 31 + d);
        set.diffs.push_back({hash, fmt::format("Difficulty {}", d), 4.5 + static_cast<double>(d) * 0.37,
                             183456.0 + static_cast<double>(n),
                             fmt::format("{}/{}/{}/{}", data, hash.substr(0, 1), hash.substr(0, 2), hash)});
    }
    // The manifest is optional and has to be engaged before files are pushed into it.
    set.manifest.emplace();
    for (std::size_t f = 0; f < 20; ++f) {
        const auto hash = fmt::format("{:064x}", n * 1000 + f);
        set.manifest->push_back({fmt::format("sb/element {}.png", f),
                                 fmt::format("{}/{}/{}/{}", data, hash.substr(0, 1), hash.substr(0, 2), hash)});
    }
    return set;
}

// A temporary XDG_CONFIG_HOME holding a full cache.
struct FullCache {
    std::filesystem::path root;
    FullCache() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumo-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        lumo::path_cache::Map map;
        // Keys are the indices as 32 hex digits; BM_Get must format its key the same way to hit an
        // entry.
        for (std::size_t i = 0; i < lumo::path_cache::max_entries; ++i) map.assign(fmt::format("{:032x}", i), lazer_set(i));
        lumo::path_cache::save(map);
    }
    ~FullCache() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

void BM_Get(benchmark::State& state) {
    const FullCache cache;
    const auto key = fmt::format("{:032x}", 200);
    for (auto _ : state) benchmark::DoNotOptimize(lumo::path_cache::get(key));
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(*lumo::path_cache::file()));
}
BENCHMARK(BM_Get)->Unit(benchmark::kMillisecond);

void BM_Put(benchmark::State& state) {
    const FullCache cache;
    // Starts above the indices used to fill the cache, so the puts bring new keys and do not
    // overwrite filled ones.
    std::size_t n = 1000;
    for (auto _ : state) lumo::path_cache::put(fmt::format("{:032x}", n), lazer_set(n++));
}
BENCHMARK(BM_Put)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
