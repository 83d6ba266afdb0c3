#include "src/library/file_names.hpp"

#include <array>
#include <vector>

namespace lumo::library {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_ascii_ci(std::string_view name, std::string_view ending) {
    if (name.size() < ending.size()) return false;
    const auto tail = name.substr(name.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i) {
        if (ascii_lower(tail[i]) != ending[i]) return false;
    }
    return true;
}

template <std::size_t N>
bool ends_with_any(std::string_view name, const std::array<std::string_view, N>& endings) {
    for (const auto ending : endings) {
        if (ends_with_ascii_ci(name, ending)) return true;
    }
    return false;
}

bool unsafe_in_piece(unsigned char c) {
    if (c < 0x20 || c == 0x7f) return true;
    switch (c) {
    case ':': case '*': case '?': case '"': case '<': case '>': case '|': return true;
    default: return false;
    }
}

std::string_view base_name(std::string_view name) {
    const auto slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool in_storyboard_folder(std::string_view normalised) {
    return normalised.starts_with("sb/") || normalised.starts_with("storyboard/");
}

// The largest picture, the latest of equal sizes; outside storyboard folders when any is.
const SetFile* largest(const std::vector<const SetFile*>& candidates) {
    const SetFile* best = nullptr;
    const SetFile* best_any = nullptr;
    for (const SetFile* file : candidates) {
        if (best_any == nullptr || file->size >= best_any->size) best_any = file;
        if (in_storyboard_folder(normalise_name(file->filename))) continue;
        if (best == nullptr || file->size >= best->size) best = file;
    }
    return best != nullptr ? best : best_any;
}

} // namespace

std::string normalise_name(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = c == '\\' ? '/' : ascii_lower(c);
    return out;
}

std::string normalise_rel_path(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && name[end] != '/' && name[end] != '\\') ++end;
        const auto piece = name.substr(start, end - start);
        if (!piece.empty() && piece != "..") {
            if (!out.empty()) out += '/';
            for (const char c : piece) out += unsafe_in_piece(static_cast<unsigned char>(c)) ? '_' : c;
        }
        start = end + 1;
    }
    return out;
}

bool is_sb_or_video(std::string_view name) {
    static constexpr std::array<std::string_view, 8> endings = {".osb", ".mp4", ".avi", ".flv",
                                                                ".m4v", ".mov", ".webm", ".wmv"};
    return ends_with_any(name, endings);
}

bool is_audio_file(std::string_view name) {
    static constexpr std::array<std::string_view, 3> endings = {".wav", ".mp3", ".ogg"};
    return ends_with_any(name, endings);
}

bool is_picture_name(std::string_view name) {
    static constexpr std::array<std::string_view, 4> endings = {".jpg", ".jpeg", ".png", ".webp"};
    return ends_with_any(name, endings);
}

const SetFile* find_set_file(std::span<const SetFile> files, std::optional<std::string_view> wanted) {
    std::vector<const SetFile*> candidates;
    for (const auto& file : files) {
        if (file.size > 0 && is_picture_name(file.filename)) candidates.push_back(&file);
    }
    if (candidates.empty()) return nullptr;

    if (wanted) {
        const std::string w = normalise_name(*wanted);
        for (const SetFile* file : candidates) {
            if (normalise_name(file->filename) == w) return file;
        }
        const auto base = base_name(w);
        const SetFile* first_match = nullptr;
        for (const SetFile* file : candidates) {
            const std::string name = normalise_name(file->filename);
            if (base_name(name) != base) continue;
            if (!in_storyboard_folder(name)) return file;
            if (first_match == nullptr) first_match = file;
        }
        if (first_match != nullptr) return first_match;
    }
    return largest(candidates);
}

} // namespace lumo::library
