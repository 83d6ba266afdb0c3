// The program's one entry point: the renderer process with "--wallpaper", else the control
// process with its window, tray and page. The control process lives in a module loaded only here:
// the renderer, started anew after every crash and restart, then maps none of GTK, WebKit and the
// eighty libraries they pull in, about a tenth of a second of every cold start.

#include "src/control_entry.hpp"
#include "src/shell/process_end.hpp"
#include "src/shell/switches.hpp"
#include "src/wall/run.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

int main(int argc, char** argv) {
    using lumo::shell::end_process;
    const std::vector<std::string> args(argv, argv + argc);
    if (lumo::shell::has_switch(args, lumo::shell::wallpaper_switch)) end_process(lumo::wall::run(args));

    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto module = lumo::control::module_path(program);
    void* handle = ec ? nullptr : ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = handle ? ::dlsym(handle, lumo::control::entry_symbol) : nullptr;
    if (entry == nullptr) {
        const char* failed = ec ? nullptr : ::dlerror();
        const std::string why = ec ? ec.message() : failed ? failed : "";
        std::fprintf(stderr, "构建应用失败: 无法载入 %s: %s\n", module.c_str(), why.c_str());
        end_process(101);
    }
    reinterpret_cast<lumo::control::Entry>(entry)(argc, argv);
    end_process(0);
}
