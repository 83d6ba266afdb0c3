#pragma once
// Leak checking in test programs that draw through the system's GPU driver: the driver's own
// one-off allocations (Mesa's software rasteriser and its LLVM back end, and the D-Bus and Xlib
// libraries of the window tests, and the SRT and GLib libraries that FFmpeg's shared libraries
// load at start-up, and libpulse's, whose frames the fast unwinder cannot follow back to a caller)
// are not ours to fix, so they are suppressed by library. Mesa unloads its driver when the last
// display ends, after which a report could not name it; so once a case opens a display, one stays
// open for the rest of its program. Cases that never draw never load the driver, which costs a
// sanitized process a good part of a second. The leak checker then stops at the driver's
// thread-local blocks, so those are not scanned, and what the dynamic loader keeps only there
// is suppressed too. Used once per test program; only sanitizer builds need it.

#include "platform/gpu/egl_context.hpp"

#if defined(LUMO_SANITIZED)
#define LUMO_SUPPRESS_DRIVER_LEAKS()                                                          \
    extern "C" const char* __lsan_default_suppressions() {                                    \
        return "leak:swrast_dri\nleak:libLLVM\nleak:libgallium\nleak:libdbus\nleak:libX11\n"     \
               "leak:add_to_global_resize\nleak:_dlerror_run\nleak:_dl_exception_create\n"          \
               "leak:_dl_map_object_deps\nleak:libsrt-gnutls\nleak:libglib-2.0\nleak:libpulse.so\n";                                                     \
    }                                                                                         \
    extern "C" const char* __lsan_default_options() { return "use_tls=0"; }                   \
    namespace {                                                                               \
    [[gnu::used]] const bool lumo_driver_kept =                                              \
        (lumo::gpu::EglContext::keep_driver_loaded(), true);                                  \
    }
#else
#define LUMO_SUPPRESS_DRIVER_LEAKS()
#endif
