#pragma once
// How both processes end.

#include <cstdio>
#include <unistd.h>

namespace lumo::shell {

// Threads still run (workers may be busy, readers blocked in read), so static destructors must not
// run under them. Everything written so far is flushed.
[[noreturn]] inline void end_process(int code) {
    std::fflush(nullptr);
    ::_exit(code);
}

} // namespace lumo::shell
