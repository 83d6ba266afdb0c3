// Any bytes through the set-file name rules: the background-name rule, the safe relative path
// (whose invariants are checked on every output), the set-file lookup over names taken from the
// input, and the storage.ini line rule. None may crash; the invariants abort when broken.

#include "src/lazer/data_dir.hpp"
#include "src/library/background_name.hpp"
#include "src/library/file_names.hpp"

#include "platform/sys/utf8.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void check_rel_path(std::string_view path) {
    check(!path.starts_with('/'));
    check(!path.ends_with('/'));
    check(path.find('\\') == std::string_view::npos);
    check(path.find("//") == std::string_view::npos);
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        check(b >= 0x20 && b != 0x7f);
        check(std::string_view(":*?\"<>|").find(c) == std::string_view::npos);
    }
    std::size_t start = 0;
    while (!path.empty() && start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        check(path.substr(start, end - start) != "..");
        start = end + 1;
    }
    check(lumo::library::normalise_rel_path(path) == path);  // already safe: unchanged
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto name = lumo::library::parse_background_name(text)) check(!name->empty());

    const auto whole = lumo::library::normalise_rel_path(text);
    check_rel_path(whole);
    check(lumo::library::normalise_name(text).size() == text.size());

    // Lines as set files: the first line is the wanted name, each later line a file whose size
    // is its own first byte.
    const auto lines = lines_of(text);
    std::vector<lumo::SetFile> files;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto file_size = lines[i].empty() ? 0u : static_cast<unsigned char>(lines[i][0]) % 4;
        files.push_back({std::string(lines[i]), "", file_size});
        check_rel_path(lumo::library::normalise_rel_path(lines[i]));
    }
    const std::optional<std::string_view> wanted =
        lines.empty() || lines[0].empty() ? std::nullopt : std::optional<std::string_view>(lines[0]);
    if (const lumo::SetFile* found = lumo::library::find_set_file(files, wanted)) {
        check(found >= files.data() && found < files.data() + files.size());
        check(found->size > 0 && lumo::library::is_picture_name(found->filename));
    }

    for (const auto line : lines) {
        if (const auto value = lumo::lazer::storage_ini_value(line)) {
            check(line.starts_with("FullPath"));
            check(!value->empty() && lumo::utf8::is_valid(*value));
            check(value->find('=') == std::string::npos);
            check(line.find(*value) != std::string_view::npos);
        }
    }
    return 0;
}
