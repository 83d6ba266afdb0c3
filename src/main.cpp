// The program's one entry point: the renderer process with "--wallpaper"; the control process
// does not exist yet.

#include "src/wall/run.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (std::find(args.begin(), args.end(), "--wallpaper") == args.end()) {
        std::fputs("lumo: 控制进程尚未实现,目前只有渲染进程(lumo --wallpaper)\n", stderr);
        return 1;
    }
    const int code = lumo::wall::run(args);
    // Threads still run (the reader may be blocked in read, workers may be busy), so static
    // destructors must not run under them. Events and log lines are written unbuffered; stdio is
    // flushed for anything else.
    std::fflush(nullptr);
    ::_exit(code);
}
