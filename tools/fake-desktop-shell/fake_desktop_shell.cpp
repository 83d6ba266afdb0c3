// lumo-fake-desktop-shell: maps one window of type _NET_WM_WINDOW_TYPE_DESKTOP carrying its pid
// (_NET_WM_PID) on $DISPLAY, as a file manager's desktop does, then waits to be ended.
//
// With LUMO_FAKE_SHELL_DIR set, each start appends one line to `starts` in that folder once its
// window is mapped: its pid, then each argument (argv[0] first), separated by tabs.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("lumo-fake-desktop-shell: no display\n", stderr);
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    const Window window = XCreateSimpleWindow(display, root, 0, 0, 64, 48, 0, 0, 0);
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom desktop = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&desktop), 1);
    const unsigned long pid = static_cast<unsigned long>(::getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display, window);
    XSync(display, False);

    if (const char* dir = std::getenv("LUMO_FAKE_SHELL_DIR"); dir != nullptr && *dir != '\0') {
        std::string line = std::to_string(pid);
        for (int i = 0; i < argc; ++i) line += std::string("\t") + argv[i];
        line += "\n";
        const std::string path = std::string(dir) + "/starts";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!::write(fd, line.data(), line.size());
            ::close(fd);
        }
    }
    // Ends with the X connection, or by a signal.
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
