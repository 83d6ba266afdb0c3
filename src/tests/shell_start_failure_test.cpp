// How the built program ends when it cannot start: a damaged page blob inside the control
// process's module, no display for GTK, and no module beside the program. Each is fatal with its
// own message and exit code 101, before any window.

#include "tools/testing/child_process.hpp"
#include "tools/testing/require_tool.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#if defined(LUMO_SANITIZED)
constexpr auto patience = 120s;
#else
constexpr auto patience = 30s;
#endif

std::vector<char> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes(fs::file_size(path));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// How the program under test is laid out: the build tree's own, or a copy of the program with a
// copy of the module whose packed main.js lost its second half, or a copy without the module.
enum class Layout { Built, DamagedBlob, NoModule };

struct StartCase {
    const char* name;
    Layout layout;
    const char* message;
};

TEST(ShellStartFailure, ADamagedPageBlobNoDisplayOrNoModuleExits101WithItsMessage) {
    LUMO_REQUIRE_PROGRAM(testing::built_program("lumo").string());
    const fs::path packed = fs::path(LUMO_BINARY_DIR) / "frontend" / "packed" / "main.js.br";
    const auto blob = read_bytes(packed);
    ASSERT_GT(blob.size(), 64u) << packed;

    for (const StartCase& c : {StartCase{"intact, no display", Layout::Built, "构建应用失败: "},
                               StartCase{"main.js cut short", Layout::DamagedBlob, "创建应用上下文失败: "},
                               StartCase{"no module", Layout::NoModule, "构建应用失败: 无法载入 "}}) {
        SCOPED_TRACE(c.name);
        testing::TempDir root;
        fs::create_directories(root.path() / "bin");
        fs::path copy = testing::built_program("lumo");
        if (c.layout != Layout::Built) {
            copy = root.path() / "bin" / "lumo";
            fs::copy_file(testing::built_program("lumo"), copy);
        }
        if (c.layout == Layout::DamagedBlob) {
            // The compressed main.js as the build embedded it; its second half is lost.
            const fs::path module = fs::path(LUMO_BINARY_DIR) / "lib" / "lumo" / "lumo-control.so";
            const auto bytes = read_bytes(module);
            const auto at = std::search(bytes.begin(), bytes.end(),
                                        std::boyer_moore_horspool_searcher(blob.begin(), blob.end()));
            ASSERT_NE(at, bytes.end()) << "the packed main.js is not inside the module";
            const fs::path damaged = root.path() / "lib" / "lumo" / "lumo-control.so";
            fs::create_directories(damaged.parent_path());
            fs::copy_file(module, damaged);
            std::fstream out(damaged, std::ios::binary | std::ios::in | std::ios::out);
            out.seekp(static_cast<std::streamoff>((at - bytes.begin()) + static_cast<std::ptrdiff_t>(blob.size() / 2)));
            const std::vector<char> zeros(blob.size() - blob.size() / 2, '\0');
            out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
            ASSERT_TRUE(out.good());
        }

        testing::ChildProcess lumo(copy, {}, testing::environment_without_display(root.path()));
        ASSERT_TRUE(lumo.started());
        EXPECT_EQ(lumo.wait_exit(patience), 101) << lumo.stderr_text();
        EXPECT_NE(lumo.stderr_text().find(c.message), std::string::npos) << lumo.stderr_text();
    }
}

} // namespace
} // namespace lumo
