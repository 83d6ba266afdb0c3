// Claims the single instance in the folder given first, the rest of the arguments being its own,
// and prints on standard output what it became: "forwarded" (then exits 0), or "owner" and then
// one line per later start: "second", the working folder and the arguments, tab-separated. The
// owner runs until its standard input closes; log lines go to standard error.

#include "platform/host/single_instance.hpp"
#include "platform/sys/log.hpp"

#include <glib-unix.h>
#include <glib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class StderrSink final : public lumo::log::Sink {
public:
    bool enabled(lumo::log::Level, std::string_view) const override { return true; }
    void write(lumo::log::Level, std::string_view target, std::string_view message) override {
        std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(target.size()), target.data(),
                     static_cast<int>(message.size()), message.data());
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    StderrSink sink;
    lumo::log::set_sink(&sink);
    const std::vector<std::string> args(argv + 2, argv + argc);
    auto claim = lumo::host::SingleInstance::claim_in(argv[1], args, std::filesystem::current_path());
    if (!claim) {
        std::printf("error\t%s\n", claim.error().message().c_str());
        return 1;
    }
    if (claim->forwarded()) {
        std::printf("forwarded\n");
        return 0;
    }
    std::printf("owner\n");
    std::fflush(stdout);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    claim->serve([](lumo::host::SecondStart start) {
        std::string line = "second\t" + start.cwd;
        for (const auto& arg : start.args) line += "\t" + arg;
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    g_unix_fd_add(0, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                  [](gint fd, GIOCondition, gpointer data) -> gboolean {
                      char byte = 0;
                      if (::read(fd, &byte, 1) > 0) return G_SOURCE_CONTINUE;
                      g_main_loop_quit(static_cast<GMainLoop*>(data));
                      return G_SOURCE_REMOVE;
                  },
                  loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    lumo::log::set_sink(nullptr);
    return 0;
}
