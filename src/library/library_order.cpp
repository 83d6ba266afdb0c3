#include "src/library/library_order.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <utility>

namespace lumo::library {

bool is_favourites(std::string_view name) {
    static constexpr std::string_view word = "favourites";
    if (name.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

void order_collections(std::vector<Collection>& collections) {
    std::stable_partition(collections.begin(), collections.end(),
                          [](const Collection& c) { return is_favourites(c.name); });
}

std::string skin_sort_key(std::string_view name) {
    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
    text.toLower(icu::Locale::getRoot());
    std::string out;
    text.toUTF8String(out);
    return out;
}

void order_skins(std::vector<LazerSkin>& skins) {
    // Keys are made once per skin, not once per comparison.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(skins.size());
    for (std::size_t i = 0; i < skins.size(); ++i) keys.emplace_back(skin_sort_key(skins[i].name), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<LazerSkin> sorted;
    sorted.reserve(skins.size());
    for (const auto& [key, index] : keys) sorted.push_back(std::move(skins[index]));
    skins = std::move(sorted);
}

} // namespace lumo::library
