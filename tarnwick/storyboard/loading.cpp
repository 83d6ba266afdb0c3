/*
 * Loads a beatmap's storyboard from the .osu file and at most one .osb script in the same folder.
 * read_folder_scripts finds and reads the files, then hands their texts to parse_pair, which
 * parses each one and joins the results. The .osu file must be readable, while the .osb is
 * optional. Reading goes through POSIX descriptors, and the result carries the folder along with
 * the storyboard.
 */
#include "tarnwick/storyboard/loading.hpp"

#include "tarnwick/storyboard/parser.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace tarnwick::storyboard {
namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        // n is the number of bytes that follow the lead byte, and lo..hi the range allowed for the
        // first of them. Narrowing that range for four lead bytes is what excludes overlong forms,
        // surrogates and values past the maximum: ED A0 80 would be U+D800 and fails because A0 is
        // above 9F.
        std::size_t n = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) n = 1;
        else if (b == 0xE0) n = 2, lo = 0xA0;
        else if (b >= 0xE1 && b <= 0xEC) n = 2;
        else if (b == 0xED) n = 2, hi = 0x9F;
        else if (b >= 0xEE && b <= 0xEF) n = 2;
        else if (b == 0xF0) n = 3, lo = 0x90;
        else if (b >= 0xF1 && b <= 0xF3) n = 3;
        else if (b == 0xF4) n = 3, hi = 0x8F;
        else return false;
        // i + n is the index of the last byte of the sequence, so a sequence cut off by the end of
        // the text is refused before it is read.
        if (i + n >= s.size()) return false;
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        if (b1 < lo || b1 > hi) return false;
        for (std::size_t k = 2; k <= n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n + 1;
    }
    return true;
}

// The whole of a regular file as UTF-8 text, read no further than its size.
std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> result;
    // The checks use the open descriptor, not the path, so they describe the very file that is
    // read below even if the name is replaced meanwhile. Directories and devices are refused.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
        std::string text(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        while (got < text.size()) {
            const auto r = ::read(fd, text.data() + got, text.size() - got);
            // A read interrupted by a signal is tried again; end of file or another error ends the
            // loop.
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        // A file that shrank while read is taken as it was found.
        text.resize(got);
        if (got == static_cast<std::size_t>(st.st_size) && is_valid_utf8(text)) result = std::move(text);
    }
    ::close(fd);
    return result;
}

bool has_osb_extension(const std::string& name) {
    const auto dot = name.rfind('.');
    // A name that merely begins with its only dot, such as ".osb", has no extension.
    if (dot == std::string::npos || dot == 0) return false;
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    // Setting bit 0x20 turns an upper-case ASCII letter into its lower-case form, so "OSB" matches
    // too.
    return ext.size() == 3 && (ext[0] | 0x20) == 'o' && (ext[1] | 0x20) == 's' && (ext[2] | 0x20) == 'b';
}

// The set's script: of the folder's .osb entries, the one whose name sorts first byte by byte.
std::optional<std::filesystem::path> choose_set_script(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    std::optional<std::filesystem::path> best;
    std::string best_name;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (!has_osb_extension(name)) continue;
        // Directory entries come in no fixed order, so the smallest name is tracked to make the
        // choice repeatable.
        if (!best || name < best_name) {
            best = it->path();
            best_name = name;
        }
    }
    return best;
}

} // namespace

std::optional<Storyboard> parse_pair(std::string_view osu_text, std::optional<std::string_view> osb_text,
                                     bool drop_background_sprites, const Limits& limits) {
    Storyboard sb = parse_text(osu_text, limits);
    if (osb_text) {
        Storyboard other = parse_text(*osb_text, limits);
        // Elements of the .osb go behind those of the .osu, and each script keeps its own order.
        std::move(other.elements.begin(), other.elements.end(), std::back_inserter(sb.elements));
        std::move(other.videos.begin(), other.videos.end(), std::back_inserter(sb.videos));
        std::move(other.samples.begin(), other.samples.end(), std::back_inserter(sb.samples));
        if (!sb.widescreen) sb.widescreen = other.widescreen;
    }
    if (drop_background_sprites) {
        // Must come before the emptiness test, so that a storyboard made of background sprites
        // alone counts as empty once they are dropped.
        std::erase_if(sb.elements, [](const StoryboardElement& e) { return e.is_background; });
    }
    // Samples alone do not make a storyboard; without an element or video the result is nothing.
    if (sb.elements.empty() && sb.videos.empty()) return std::nullopt;
    if (!sb.widescreen) sb.widescreen = true;
    return sb;
}

std::optional<LoadedStoryboard> read_folder_scripts(const std::filesystem::path& osu_path,
                                                    bool drop_background_sprites, const Limits& limits) {
    std::filesystem::path folder = osu_path.parent_path();
    // A bare file name has an empty parent path, which cannot be listed as a directory.
    if (folder.empty()) folder = ".";
    const auto osu_text = read_text_file(osu_path);
    if (!osu_text) return std::nullopt;
    std::optional<std::string> osb_text;
    // When the chosen script cannot be read, no other .osb is tried and the .osu text is used by
    // itself.
    if (const auto script = choose_set_script(folder)) osb_text = read_text_file(*script);
    // parse_pair gets views into both strings, which stay alive here until it has returned.
    auto sb = parse_pair(*osu_text, osb_text ? std::optional<std::string_view>(*osb_text) : std::nullopt,
                         drop_background_sprites, limits);
    if (!sb) return std::nullopt;
    return LoadedStoryboard{std::move(*sb), std::move(folder)};
}

} // namespace tarnwick::storyboard
