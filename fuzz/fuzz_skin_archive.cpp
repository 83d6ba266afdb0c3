// Any bytes as a .osk archive: opening either refuses or unpacks, and whatever the entries say,
// nothing is written outside the skin's folder, nothing in it is a link, and the folder is gone
// once the archive object is.

#include "quillon/skin/archive.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// A fresh sandbox for each input, removed after it: libFuzzer may leave without running exit
// handlers, and nothing should stay behind in the temporary folder.
class Sandbox {
public:
    Sandbox() {
        std::string pattern = (fs::temp_directory_path() / "lumo-fuzz-osk-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;
    ~Sandbox() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::size_t entries_in(const fs::path& folder) {
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it) ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Nothing but the input and the private parent may ever be in the sandbox.
    const Sandbox sandbox;
    const fs::path input = sandbox.path() / "input.osk";
    const fs::path parent = sandbox.path() / "parent";
    fs::create_directories(parent);
    ::chmod(parent.c_str(), 0700);
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::fflush(stderr);
    {
        const quillon::ZipLimits limits{200, 1 << 20, 4 << 20};
        auto opened = quillon::skin::open_skin_archive(input, parent, limits);
        if (entries_in(sandbox.path()) != 2) std::abort();
        if (opened) {
            if (entries_in(parent) != 1 || !fs::is_directory(opened->folder())) std::abort();
            for (const auto& entry : fs::recursive_directory_iterator(opened->folder())) {
                struct stat info {};
                if (::lstat(entry.path().c_str(), &info) != 0) std::abort();
                if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) std::abort();
                if ((info.st_mode & 077) != 0) std::abort();
            }
        } else if (entries_in(parent) != 0) {
            std::abort();
        }
    }
    if (entries_in(parent) != 0) std::abort();
    return 0;
}
