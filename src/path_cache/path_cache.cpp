/*
 * Keeps the cache in one JSON file, parsed whole into a Map and written back whole. put and remove
 * hold the lock from the read to the write, while get goes through load, so its lock ends once the
 * file is parsed and the search runs on a map of its own. load_from and save_to do the file work
 * beneath all of them.
 */
#include "src/path_cache/path_cache.hpp"

#include "platform/sys/file.hpp"
#include "platform/sys/paths.hpp"
#include "platform/sys/private_folder.hpp"
#include "src/path_cache/path_cache_json.hpp"

#include <mutex>

namespace lumo::path_cache {
namespace {

// Not recursive: code that holds it must use the _unlocked helpers, as load or save would lock it
// again.
std::mutex& file_lock() {
    static std::mutex lock;
    return lock;
}

Map load_unlocked() {
    const auto path = file();
    if (!path) return {};
    return load_from(*path);
}

void save_unlocked(const Map& map) {
    if (const auto path = file()) save_to(*path, map);
}

} // namespace

std::optional<std::filesystem::path> file() {
    auto folder = sys::app_data_dir();
    if (!folder) return std::nullopt;
    return *folder / "path-cache.json";
}

Map load_from(const std::filesystem::path& path) {
    // sys::read_file is bounded by the size at open; the JSON tree refuses text that is not UTF-8.
    const auto text = sys::read_file(path);
    if (!text) return {};
    auto map = parse(*text);
    if (!map) return {};
    return std::move(*map);
}

void save_to(const std::filesystem::path& path, const Map& map) {
    const std::string text = serialize(map);
    if (!sys::make_private_folder(path.parent_path())) return;
    (void)sys::replace_file(path, text);
}

Map load() {
    const std::lock_guard lock(file_lock());
    return load_unlocked();
}

void save(const Map& map) {
    const std::lock_guard lock(file_lock());
    save_unlocked(map);
}

std::optional<CachedSet> get(std::string_view key) {
    const Map map = load();
    if (const CachedSet* set = map.find(key)) return *set;
    return std::nullopt;
}

void put(std::string_view key, CachedSet set) {
    const std::lock_guard lock(file_lock());
    Map map = load_unlocked();
    // Replacing a known key does not grow the map, so nothing is given up for it. One entry goes
    // per new key: a file that already holds 450 stays at 450.
    if (map.size() >= max_entries && map.find(key) == nullptr) map.erase_first();
    map.assign(std::string(key), std::move(set));
    save_unlocked(map);
}

void remove(std::string_view key) {
    const std::lock_guard lock(file_lock());
    Map map = load_unlocked();
    if (map.erase(key)) save_unlocked(map);
}

} // namespace lumo::path_cache
