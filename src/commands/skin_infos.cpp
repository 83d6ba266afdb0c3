#include "src/commands/skin_infos.hpp"

#include "platform/sys/utf8.hpp"
#include "src/library/library_order.hpp"
#include "src/protocol/json_writer.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace lumo::commands {
namespace {

constexpr std::string_view archive_mark = ".osk";

// Where ".osk" first begins in the name, ASCII letters compared in either case; the cut is made
// in the name as it stands.
std::size_t archive_mark_at(std::string_view name) {
    for (std::size_t i = 0; i + archive_mark.size() <= name.size(); ++i) {
        bool same = true;
        for (std::size_t j = 0; j < archive_mark.size() && same; ++j) {
            char c = name[i + j];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == archive_mark[j];
        }
        if (same) return i;
    }
    return std::string_view::npos;
}

} // namespace

void scan_skin_folder(const std::filesystem::path& folder, std::string_view source, std::vector<SkinInfo>& list) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return;
        const auto& path = it->path();
        const std::string name = utf8::make_valid(path.filename().native());
        if (name.empty()) continue;
        std::error_code status_ec;
        const auto status = std::filesystem::status(path, status_ec);
        if (status_ec) continue;
        if (std::filesystem::is_directory(status)) {
            list.push_back({name, utf8::make_valid(path.native()), std::string(source)});
            continue;
        }
        if (!std::filesystem::is_regular_file(status)) continue;
        const auto mark = archive_mark_at(name);
        if (mark == std::string_view::npos || mark == 0) continue;
        list.push_back({name.substr(0, mark), utf8::make_valid(path.native()), std::string(source)});
    }
}

void order_skin_infos(std::vector<SkinInfo>& list) {
    // Keys are made once per entry, not once per comparison.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) keys.emplace_back(library::skin_sort_key(list[i].name), i);
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const auto& sa = list[a.second].source;
        const auto& sb = list[b.second].source;
        if (sa != sb) return sa < sb;
        return a.first < b.first;
    });
    std::vector<SkinInfo> sorted;
    sorted.reserve(list.size());
    for (const auto& [key, index] : keys) sorted.push_back(std::move(list[index]));
    list = std::move(sorted);
}

std::string skin_infos_json(std::span<const SkinInfo> list) {
    std::string out;
    protocol::JsonWriter json(out);
    json.raw("[");
    bool first = true;
    for (const auto& skin : list) {
        if (!first) json.raw(",");
        first = false;
        json.raw("{");
        json.key("name", true);
        json.string(skin.name);
        json.key("path", false);
        json.string(skin.path);
        json.key("source", false);
        json.string(skin.source);
        json.raw("}");
    }
    json.raw("]");
    return out;
}

} // namespace lumo::commands
