#pragma once
// path-cache.json in the application data folder: per beatmap set, the paths a track needs, so
// that it can start without loading the library. Every call reads or writes the whole file; no
// copy is kept between calls. Nothing here fails: an unreadable file is an empty cache.

#include "src/path_cache/cached_set.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace lumo::path_cache {

// A put of a new key into a cache this full first gives up its oldest entry.
inline constexpr std::size_t max_entries = 400;

// The application data folder (that of settings.json) joined with path-cache.json.
std::optional<std::filesystem::path> file();

// The cache, or an empty map when the file is missing, unreadable, not UTF-8 or refused.
Map load();
// Writes the map as compact JSON through a temporary file renamed over the old one, creating the
// folder first. Failures are dropped.
void save(const Map& map);

// One process-wide lock is held through each of these, so that two threads changing the cache
// at once cannot each write a map without the other's entry.
std::optional<CachedSet> get(std::string_view key);
void put(std::string_view key, CachedSet set);
// Drops a stale entry; the file is written only when there was one.
void remove(std::string_view key);

// The same on a given file (the inspection tool, tests). They take no lock.
Map load_from(const std::filesystem::path& path);
void save_to(const std::filesystem::path& path, const Map& map);

} // namespace lumo::path_cache
