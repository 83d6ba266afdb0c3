// Opens arbitrary bytes as an .osz archive the way the renderer's loader does, extracting into a
// private folder. Whatever the archive holds, nothing may be written outside that folder, a
// success names beatmap files that exist inside it, and a failure leaves no folder behind.

#include "src/loader/folder_key.hpp"
#include "src/loader/open_source.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::filesystem::path& workspace() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumo-fuzz-osz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        std::filesystem::create_directory(std::filesystem::path(pattern) / "root");
        return std::filesystem::path(pattern);
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto archive = workspace() / "input.osz";
    const auto root = workspace() / "root";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    lumo::loader::SourceCache cache;
    const auto opened = lumo::loader::open_source(cache, archive.string(), root);
    if (opened) {
        for (const auto& name : opened->osu_names) {
            const auto file = opened->dir / name;
            if (!std::filesystem::is_regular_file(file)) {
                std::fprintf(stderr, "listed beatmap missing: %s\n", file.c_str());
                std::abort();
            }
        }
    } else if (const auto folder = root / "lumo" / lumo::loader::extraction_folder_name(archive.string());
               std::filesystem::exists(folder)) {
        std::fprintf(stderr, "a failed extraction left its folder: %s\n", folder.c_str());
        std::abort();
    }
    // Only the archive and the extraction root may exist beside each other.
    for (const auto& entry : std::filesystem::directory_iterator(workspace())) {
        const auto name = entry.path().filename();
        if (name != "input.osz" && name != "root") {
            std::fprintf(stderr, "written outside the extraction folder: %s\n", entry.path().c_str());
            std::abort();
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        if (entry.path().filename() != "lumo") std::abort();
    }
    std::filesystem::remove_all(root / "lumo");
    return 0;
}
