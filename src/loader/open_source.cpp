/*
 * Resolves a path to a beatmap set and picks the difficulty to play from it. A request asks the
 * cache first; on a miss an `.osz` is unpacked below the temporary root, while another file just
 * describes its own folder. Extraction works through open directory descriptors, adds up the
 * declared sizes before the first write, and leaves alone files that already have the right
 * content. Errors travel up as results, and a failed extraction takes its folder with it.
 * Successes alone are cached, so a path that failed is tried afresh next time.
 */
#include "src/loader/open_source.hpp"

#include "platform/sys/utf8.hpp"
#include "src/loader/folder_key.hpp"
#include "src/loader/zip_archive.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace lumo::loader {
namespace {

// Call this straight after the failing call, since later library calls may overwrite `errno`.
std::unexpected<Error> system_error() { return fail(std::strerror(errno)); }

// Owns one descriptor and closes it on destruction; a negative value stands for none. Declaring
// the moves removes the copies, so two objects cannot close the same descriptor.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // The swap leaves the old descriptor with `other`, whose destructor closes it. When the folder
    // walk below assigns a subfolder to `dir`, the parent is closed that way.
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// Opens (making it when missing) the folder `name` inside `parent`, never through a link: the
// extraction folder lies in a place others may have prepared.
Result<Fd> open_folder(int parent, const std::string& name) {
    // EEXIST may also mean a plain file or a link of that name; O_DIRECTORY and O_NOFOLLOW make
    // the open below refuse both.
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return system_error();
    Fd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return system_error();
    return fd;
}

// Only the text after the last dot counts: `a.b.OSZ` gives `osz`. A name whose only dot comes
// first, such as `.osz`, has no extension.
std::string extension_lower(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The folder parts and the file name of an entry, or none for a name that could leave the
// extraction folder (a ".." part, an absolute name, a drive or other prefix).
std::optional<std::vector<std::string>> safe_parts(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The loop runs one step past the end so that the last part is closed like the others. Both
    // slashes separate parts, and empty and `.` parts are dropped: `a\b//./c.osu` gives `a`, `b`
    // and `c.osu`.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '/' && name[i] != '\\') continue;
        const std::string_view part = name.substr(start, i - start);
        start = i + 1;
        if (part == "..") return std::nullopt;
        if (part.empty() || part == ".") continue;
        parts.emplace_back(part);
    }
    // "C:" and the like: a drive prefix on the system the archive came from.
    if (parts.empty() || parts.front().find(':') != std::string::npos) return std::nullopt;
    return parts;
}

// The size fits zlib's `uInt` because the callers pass one buffer at a time, 65536 bytes at the
// largest.
std::uint32_t crc_of(std::uint32_t crc, const char* data, std::size_t size) {
    return static_cast<std::uint32_t>(::crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

// True when the file holds exactly `size` bytes with this CRC-32.
bool same_file(int fd, std::uint64_t size, std::uint32_t crc) {
    struct stat st {};
    // The cheap checks come first, so a file of another size is refused without reading it.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != size) return false;
    // Given a null buffer, zlib returns the starting value of the checksum.
    std::uint32_t got = crc_of(0, nullptr, 0);
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A read error counts as a difference, which makes `write_entry` write the file again.
        if (n < 0) return false;
        if (n == 0) break;
        got = crc_of(got, buffer.data(), static_cast<std::size_t>(n));
    }
    return got == crc;
}

// "4 GiB", "4 KiB": the cap as the refusal names it.
std::string size_text(std::uint64_t bytes) {
    // The units go from large to small and must divide the cap evenly, so nothing is rounded:
    // 1610612736 bytes is not a whole number of GiB and prints as `1536 MiB`, while 1500 stays in
    // bytes.
    for (const auto& [shift, unit] : {std::pair{30, "GiB"}, std::pair{20, "MiB"}, std::pair{10, "KiB"}}) {
        if (bytes >= (std::uint64_t{1} << shift) && bytes % (std::uint64_t{1} << shift) == 0)
            return fmt::format("{} {}", bytes >> shift, unit);
    }
    return fmt::format("{} 字节", bytes);
}

// `budget` is what the archive may still write; the bytes written come off it as they go.
Result<void> write_entry(const ZipArchive& zip, std::uint64_t index, const ZipEntry& entry, int folder,
                         const std::string& leaf, std::uint64_t& budget, const std::string& over_budget) {
    // A file that already matches in size and CRC-32 is kept and takes nothing from `budget`. One
    // that differs is overwritten below, and one that is missing is created. A link in its place
    // fails the extraction: O_NOFOLLOW reports it as ELOOP.
    if (Fd existing(::openat(folder, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)); existing) {
        if (same_file(existing.get(), entry.size, entry.crc)) return {};
    } else if (errno == ELOOP) {
        return system_error();
    }
    auto reader = zip.open_entry(index);
    if (!reader) return std::unexpected(reader.error());
    Fd out(::openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return system_error();
    // A file an earlier run (or someone else) left keeps its mode through O_TRUNC.
    if (::fchmod(out.get(), 0600) != 0) return system_error();
    std::array<char, 8192> buffer;
    std::uint64_t written = 0;
    std::uint32_t crc = crc_of(0, nullptr, 0);
    for (;;) {
        auto n = reader->read(buffer);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) break;
        written += *n;
        // Checked before the write, so no block that passes the declared size reaches the disk.
        // The sum of declared sizes in `extract_archive` relies on this.
        if (written > entry.size) return fail(fmt::format("{} 的数据超过声明的大小 {}", entry.name, entry.size));
        // The cap holds for the bytes that reach the disk, whatever the headers add up to.
        if (*n > budget) return fail(over_budget);
        budget -= *n;
        crc = crc_of(crc, buffer.data(), *n);
        // One `write` may take less than it was offered, so the rest is offered again from `done`.
        // An interruption by a signal just repeats the call.
        for (std::size_t done = 0; done < *n;) {
            const ssize_t w = ::write(out.get(), buffer.data() + done, *n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return system_error();
            done += static_cast<std::size_t>(w);
        }
    }
    // A short entry shows only once the reader is at its end. The incomplete file stays on disk
    // until `open_archive` removes the folder.
    if (written != entry.size) return fail(fmt::format("{} 的数据短于声明的大小 {}", entry.name, entry.size));
    if (crc != entry.crc) return fail(fmt::format("{} 的 CRC 校验失败", entry.name));
    return {};
}

// Writes the archive's files into `folder`; the record's `file` is a name inside it, its `dir`
// left for the caller.
Result<OpenedSource> extract_archive(std::string_view path_text, const std::filesystem::path& path, int folder,
                                     const ExtractLimits& limits) {
    auto zip = ZipArchive::open(path);
    if (!zip) {
        const auto& e = zip.error();
        // `reading` tells a file that could not be opened from one whose content was refused, and
        // the message follows it.
        return std::unexpected(e.error.context(e.reading ? fmt::format("读取 .osz 压缩包 {}", path_text)
                                                         : fmt::format("打开 {}", path_text)));
    }
    if (zip->size() > limits.max_entries) return fail(fmt::format("{} 的条目超过 {} 个", path_text, limits.max_entries));
    const std::string over_budget = fmt::format("{} 解压后总大小超过 {} 上限", path_text, size_text(limits.max_bytes));
    std::vector<ZipEntry> entries;
    std::uint64_t declared = 0;
    for (std::uint64_t i = 0; i < zip->size(); ++i) {
        auto entry = zip->entry(i);
        if (!entry) return std::unexpected(entry.error());
        // Compared before it is added: a sum near 2^64 would wrap around below the cap.
        if (entry->size > limits.max_bytes - declared) return fail(over_budget);
        // `declared` therefore never exceeds the cap, and the subtraction above cannot wrap. With
        // a cap of 10 and 7 declared, an entry of 4 is refused because only 3 are left.
        declared += entry->size;
        entries.push_back(std::move(*entry));
    }

    OpenedSource source;
    std::uint64_t budget = limits.max_bytes;
    std::optional<std::string> osb_name;
    for (std::uint64_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& entry = entries[i];
        // An entry the reader cannot open fails the whole archive, used or not.
        if (auto probe = zip->open_entry(i); !probe) return std::unexpected(probe.error());
        // Folder entries are not written; folders come into being as parents of files, so an empty
        // one is not made.
        if (entry.name.ends_with('/') || entry.name.ends_with('\\')) continue;
        const auto parts = safe_parts(entry.name);
        // Such entries are passed over without an error, and their names do not count as
        // difficulties.
        if (!parts || entry.symlink) continue;
        // The walk closes `dir` at each step down, while `folder` belongs to the caller, so it
        // starts from a duplicate. For `sb/img/a.png` it opens `sb`, then `img` inside it, and
        // writes `a.png` there.
        Fd dir(::dup(folder));
        for (std::size_t p = 0; p + 1 < parts->size(); ++p) {
            auto sub = open_folder(dir.get(), (*parts)[p]);
            if (!sub) return std::unexpected(sub.error());
            dir = std::move(*sub);
        }
        if (auto written = write_entry(*zip, i, entry, dir.get(), parts->back(), budget, over_budget); !written) {
            return std::unexpected(written.error());
        }
        const std::string lower = utf8::to_lower(entry.name);
        if (lower.ends_with(".osb")) {
            if (!osb_name) osb_name = entry.name;
        } else if (lower.ends_with(".osu")) {
            source.osu_names.push_back(entry.name);
        }
    }
    // An `.osb` is the main file only when the archive has no `.osu`; among several of either kind
    // the first in archive order is taken.
    if (!source.osu_names.empty()) {
        source.file = std::filesystem::path(source.osu_names.front());
    } else if (osb_name) {
        source.file = std::filesystem::path(*osb_name);
        source.osb_only = true;
    } else {
        return fail(fmt::format("{} 中未找到 .osb/.osu 文件", path_text));
    }
    return source;
}

Result<OpenedSource> open_archive(std::string_view path_text, const std::filesystem::path& path,
                                  const std::filesystem::path& temp_root, const ExtractLimits& limits) {
    Fd root(::open(temp_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) return system_error();
    auto lumo = open_folder(root.get(), "lumo");
    if (!lumo) return std::unexpected(lumo.error());
    const std::string key = extraction_folder_name(path_text);
    auto folder = open_folder(lumo->get(), key);
    if (!folder) return std::unexpected(folder.error());
    // The same place as the descriptor `folder`, as a path: extraction writes through the
    // descriptor, while the removal and the result need the path.
    const std::filesystem::path dir = temp_root / "lumo" / key;

    auto source = extract_archive(path_text, path, folder->get(), limits);
    if (!source) {
        // Half a set is of no use to anyone, and a refused archive may have written gigabytes.
        std::error_code ignored;
        // The whole folder goes, including files that an earlier successful extraction left there.
        std::filesystem::remove_all(dir, ignored);
        return source;
    }
    // The folder's time is when its set was last opened: what the pruning of old sets goes by.
    ::futimens(folder->get(), nullptr);
    source->dir = dir;
    source->file = dir / source->file;
    return source;
}

Result<OpenedSource> open_uncached(std::string_view path_text, const std::filesystem::path& temp_root,
                                   const ExtractLimits& limits) {
    const std::filesystem::path path(path_text);
    std::error_code ec;
    // A folder, or a path that cannot be examined, is reported as missing too.
    if (!std::filesystem::is_regular_file(path, ec)) return fail(fmt::format("文件不存在: {}", path_text));
    const std::string ext = extension_lower(path);
    if (ext == "osz") return open_archive(path_text, path, temp_root, limits);
    // `osu_names` stays empty for a file that is not an archive, which `load_playable` uses to
    // tell the two apart.
    OpenedSource source;
    // A bare name such as `a.osu` has an empty parent path, so the current folder is named
    // explicitly.
    source.dir = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    source.file = path;
    source.osb_only = ext == "osb";
    return source;
}

} // namespace

Result<OpenedSource> open_source(SourceCache& cache, std::string_view path, const std::filesystem::path& temp_root,
                                 const ExtractLimits& limits) {
    // A hit is returned without looking at the disk, so later changes to the file go unnoticed.
    // The key is the text as given: `a.osz` and `./a.osz` are opened separately.
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    auto opened = open_uncached(path, temp_root, limits);
    if (!opened) return std::unexpected(std::move(opened.error()).context(fmt::format("解析 {}", path)));
    return cache.emplace(std::string(path), std::move(*opened)).first->second;
}

Result<PlayableBeatmap> load_playable(SourceCache& cache, std::string_view path, const std::optional<std::string>& diff,
                                      const std::filesystem::path& temp_root, const ExtractLimits& limits) {
    auto source = open_source(cache, path, temp_root, limits);
    if (!source) return std::unexpected(source.error());
    if (source->osb_only) return fail("播放模式需要 .osz / .osu(纯 .osb 没有可游玩内容)");
    const std::string* chosen = nullptr;
    if (diff && !diff->empty()) {
        const std::string wanted = utf8::to_lower(*diff);
        // These point into the local `source`, whose names do not change during the search; the
        // chosen name is copied into the result.
        std::vector<const std::string*> containing;
        for (const auto& name : source->osu_names) {
            const std::string lower = utf8::to_lower(name);
            // An exact match wins at once, whatever partial matches came before it. Otherwise
            // exactly one name may contain the text: with `a [Hard].osu` and `a [Hard 2].osu`,
            // `hard` is refused as ambiguous, while `hard]` picks the first.
            if (lower == wanted) {
                chosen = &name;
                break;
            }
            if (lower.find(wanted) != std::string::npos) containing.push_back(&name);
        }
        if (chosen == nullptr) {
            if (containing.empty()) {
                std::string all;
                for (const auto& name : source->osu_names) all += (all.empty() ? "" : " / ") + name;
                return fail(fmt::format("未找到难度 “{}”,可用难度: {}", *diff, all));
            }
            if (containing.size() > 1) return fail(fmt::format("难度 “{}” 匹配到多个文件,请用更长的名称", *diff));
            chosen = containing.front();
        }
    } else if (!source->osu_names.empty()) {
        chosen = &source->osu_names.front();
    }
    // An archive that gets this far has at least one `.osu` name, so nothing is chosen only when
    // the input is a plain file, which is then itself the beatmap.
    if (chosen == nullptr) return PlayableBeatmap{source->file, std::nullopt};
    return PlayableBeatmap{source->dir / *chosen, *chosen};
}

} // namespace lumo::loader
