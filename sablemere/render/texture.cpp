/*
 * Turns the image names written in a storyboard into decoded RGBA images, cached in main memory
 * under a byte budget. A written name is normalised into the cache key, expanded into candidate
 * file names and looked up through a provider or below a root folder. Finding, decoding and
 * caching are separate steps: load runs all three, while a caller may take the result of
 * find_file, decode it elsewhere and hand the image to adopt. A missing or undecodable image is
 * cached as null, so later loads of that name do not search again.
 */
#include "sablemere/render/texture.hpp"

#include "platform/sys/log.hpp"
#include "platform/sys/utf8.hpp"
#include "quillon/lib/image_decode.hpp"
#include "quillon/lib/image_file.hpp"

#include <algorithm>
#include <system_error>

namespace sablemere::render {

namespace fs = std::filesystem;

namespace {

// Levels below the root whose folders are listed into the index (the root is level 0).
constexpr int max_index_depth = 6;

// Unicode White_Space, as a script's names are trimmed.
bool white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at `i` and its length in bytes; a byte that starts no valid sequence
// counts as itself (and is never white space).
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return {b, 1};
    const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    // Here a length of 1 means a stray continuation byte. Answering with length 1 for every bad
    // sequence keeps the caller within the string.
    if (n == 1 || i + n > s.size() || !lumo::utf8::is_valid(s.substr(i, n))) return {0xFFFD, 1};
    // The shift leaves just the payload bits of the lead byte. For E3 80 80 the mask is 0x0F,
    // giving 3, and two rounds of six bits make 0x3000, the ideographic space.
    char32_t c = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return {c, n};
}

std::string_view trim_white_space(std::string_view s) {
    while (!s.empty()) {
        const auto [c, n] = decode_at(s, 0);
        if (!white_space(c)) break;
        s.remove_prefix(n);
    }
    while (!s.empty()) {
        // Step back to the start of the last code point.
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4) --start;
        const auto [c, n] = decode_at(s, start);
        // A broken sequence decodes as one byte and may end short of the string's end; trimming
        // then stops rather than cutting into it.
        if (start + n != s.size() || !white_space(c)) break;
        s.remove_suffix(n);
    }
    return s;
}

std::uint64_t image_bytes(const quillon::RgbaImage& image) {
    return static_cast<std::uint64_t>(image.width) * image.height * 4;
}

} // namespace

// White space goes before the quotes, so blanks inside the quotes stay part of the name. Case is
// kept as well: names differing only in case are separate cache entries, even if they lead to the
// same file.
std::string storyboard_texture_name(std::string_view written) {
    std::string_view s = trim_white_space(written);
    while (!s.empty() && s.front() == '"') s.remove_prefix(1);
    while (!s.empty() && s.back() == '"') s.remove_suffix(1);
    std::string name(s);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

std::vector<std::string> texture_candidates(std::string_view name) {
    std::vector<std::string> out{std::string(name)};
    const std::size_t slash = name.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    // Only a dot in the last component counts as an extension, so "a.b/bg" is also tried as
    // "a.b/bg.png", "a.b/bg.jpg" and "a.b/bg.jpeg", in that order after the bare name.
    if (last.find('.') == std::string_view::npos) {
        for (const char* ext : {".png", ".jpg", ".jpeg"}) out.push_back(std::string(name) + ext);
    }
    return out;
}

bool safe_relative_name(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        // Whole components are compared, so "a/../b" is refused while "a..b" passes. Backslashes
        // must already have become slashes, as storyboard_texture_name does.
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string animation_frame_name(std::string_view path, std::uint32_t index) {
    const std::size_t slash = path.rfind('/');
    const std::size_t f = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // The number goes before the extension: "sb/fire.png" with index 3 gives "sb/fire3.png". A dot
    // in a folder name is ignored, so "a.b/fire" gives "a.b/fire3".
    if (dot != std::string_view::npos && dot >= f) {
        return std::string(path.substr(0, dot)) + std::to_string(index) + std::string(path.substr(dot));
    }
    return std::string(path) + std::to_string(index);
}

TextureStore TextureStore::from_folder(fs::path root) {
    TextureStore store;
    store.root_ = std::move(root);
    return store;
}

TextureStore TextureStore::from_provider(TextureFileProvider provider) {
    TextureStore store;
    store.provider_ = std::move(provider);
    return store;
}

bool TextureStore::cached(std::string_view name) const {
    return cache_.find(storyboard_texture_name(name)) != cache_.end();
}

TexturePtr TextureStore::load(std::string_view written) {
    if (const auto it = cache_.find(storyboard_texture_name(written)); it != cache_.end()) return it->second;
    return adopt(written, find_file(written).decode());
}

TextureFile TextureStore::find_file(std::string_view written) {
    std::vector<std::string> candidates = texture_candidates(storyboard_texture_name(written));
    // An unsafe name is missing, whatever a file system or provider would make of it.
    std::erase_if(candidates, [](const std::string& c) { return !safe_relative_name(c); });
    if (candidates.empty()) return {};
    if (provider_) return find_in_provider(candidates);
    if (root_) return find_in_folder(candidates);
    return {};
}

TexturePtr TextureStore::adopt(std::string_view written, TexturePtr image) {
    std::string name = storyboard_texture_name(written);
    // The entry already present wins and the image passed in is dropped, so its bytes are not
    // counted twice.
    if (const auto it = cache_.find(name); it != cache_.end()) return it->second;
    if (image) {
        cpu_bytes_ += image_bytes(*image);
    } else {
        lumo::log::warn(texture_log_target, "缺少贴图: {}", name);
    }
    const auto entry = cache_.emplace(name, image).first;
    if (image) keep_to_budget(entry->first);
    return image;
}

TextureFile TextureStore::find_in_provider(const std::vector<std::string>& candidates) const {
    std::vector<std::string> lowered;
    for (const auto& c : candidates) lowered.push_back(lumo::utf8::to_lower(c));
    // Every candidate is tried without the prefix before any is tried under "sb/". The provider is
    // asked for lower-case names only.
    for (const char* prefix : {"", "sb/"}) {
        for (const auto& c : lowered) {
            std::string asked = prefix + c;
            auto bytes = provider_(asked);
            // The first file found decides, decodable or not.
            if (bytes) return {ProvidedFile{std::move(asked), std::move(*bytes)}};
        }
    }
    return {};
}

TextureFile TextureStore::find_in_folder(const std::vector<std::string>& candidates) {
    for (const char* prefix : {"", "sb/"}) {
        for (const auto& c : candidates) {
            fs::path path = *root_ / (prefix + c);
            std::error_code ec;
            if (fs::is_regular_file(path, ec)) return {std::move(path)};
        }
    }
    // The exact spelling has failed by now, so the index is built on this first need and searched
    // without regard to case.
    build_index();
    for (const char* prefix : {"", "sb/"}) {
        for (const auto& c : candidates) {
            const auto hit = index_->find(prefix + lumo::utf8::to_lower(c));
            if (hit != index_->end()) return {hit->second};
        }
    }
    return {};
}

// Zero means there is no file, and no value means that there is one whose size could not be read.
// A 1920 × 1080 image announces 8,294,400 bytes.
std::optional<std::uint64_t> TextureFile::announced_bytes() const {
    std::optional<quillon::ImageSize> size;
    if (const auto* path = std::get_if<fs::path>(&source)) {
        size = quillon::read_image_file_size(*path);
    } else if (const auto* provided = std::get_if<ProvidedFile>(&source)) {
        size = quillon::encoded_image_size(provided->bytes, provided->asked.ends_with(".tga"));
    } else {
        return 0;
    }
    if (!size) return std::nullopt;
    return std::uint64_t{size->width} * size->height * 4;
}

// Reads only this object's source and touches neither the cache nor its byte count. A missing file
// and a failed decode both come back as null.
TexturePtr TextureFile::decode() const {
    auto decoded = [this]() -> lumo::Result<quillon::RgbaImage> {
        if (const auto* path = std::get_if<fs::path>(&source)) return quillon::load_image_file(*path);
        if (const auto* provided = std::get_if<ProvidedFile>(&source))
            return quillon::decode_image(provided->bytes, provided->asked);
        return lumo::fail("missing");
    }();
    if (!decoded) return nullptr;
    return std::make_shared<const quillon::RgbaImage>(std::move(*decoded));
}

void TextureStore::build_index() {
    if (index_) return;
    // The index exists from here on even if the walk fails, so the folder is walked at most once
    // per store and files added later are not indexed.
    index_.emplace();
    std::error_code ec;
    fs::recursive_directory_iterator it(*root_, fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            // An unreadable entry is skipped; the walk goes on with the next one.
            ec.clear();
            continue;
        }
        const fs::directory_entry& entry = *it;
        std::error_code type_ec;
        const bool real_folder = entry.is_directory(type_ec) && !entry.is_symlink(type_ec);
        // Entries directly in the root have depth 0. A folder at depth 5 is level 6 and still
        // listed; one at depth 6 would be level 7 and is not entered.
        if (real_folder) {
            // A folder at level depth()+1; those deeper than the last indexed level are not listed.
            if (it.depth() + 1 > max_index_depth) it.disable_recursion_pending();
            continue;
        }
        // Everything else is indexed, a link to a folder included (it is not walked, and
        // decoding it fails like any unreadable file).
        const fs::path relative = entry.path().lexically_relative(*root_);
        // Keys are lower-case with forward slashes; of two paths that differ only in case, the one
        // walked later takes the key.
        if (relative.empty()) continue;
        (*index_)[lumo::utf8::to_lower(relative.generic_string())] = entry.path();
    }
}

void TextureStore::keep_to_budget(const std::string& just_loaded) {
    if (cpu_bytes_ <= cpu_budget_) return;
    // Evicting down to three quarters leaves room for further loads before the next sweep: a
    // budget of 100 exceeded at 110 shrinks to 75 or less. Dividing first keeps a huge budget from
    // overflowing.
    const std::uint64_t target = (cpu_budget_ / 4) * 3;
    for (auto it = cache_.begin(); it != cache_.end() && cpu_bytes_ > target;) {
        // Null entries hold no bytes and still spare a repeated search, so they stay. The newest
        // image stays too, even if it alone exceeds the budget. Other victims fall in the map's
        // own order, not by last use.
        if (!it->second || it->first == just_loaded) {
            ++it;
            continue;
        }
        cpu_bytes_ -= image_bytes(*it->second);
        it = cache_.erase(it);
    }
}

void TextureStore::take_decoded(std::string_view written) {
    const auto it = cache_.find(storyboard_texture_name(written));
    // A remembered miss is kept; only a real image is dropped, and a later load of that name has
    // to find and decode it again.
    if (it == cache_.end() || !it->second) return;
    cpu_bytes_ -= image_bytes(*it->second);
    cache_.erase(it);
}

} // namespace sablemere::render
