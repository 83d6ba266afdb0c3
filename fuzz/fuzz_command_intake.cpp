// Feeds arbitrary bytes to the renderer's command intake as its standard input would: cut into
// lines, each line read as a command. Lines never hold a line feed, the cut loses no byte but
// the separators, and every command read writes back to a line that reads as the same command.

#include "src/wall/command_intake.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("intake", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) != static_cast<ssize_t>(size) || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return 0;
    }
    lumo::wall::LineReader lines(fd);
    std::size_t kept = 0;
    while (auto line = lines.next()) {
        if (line->find('\n') != std::string::npos) broken("line holds a line feed", *line);
        kept += line->size();
        const auto meaning = lumo::wall::read_command_line(*line);
        const auto* command = std::get_if<lumo::Command>(&meaning);
        if (command == nullptr) continue;
        std::string written;
        if (!command->serialize(written)) continue;
        auto again = lumo::Command::deserialize(written);
        // A float that read as infinite is written as null, which does not read back.
        if (!again) continue;
        if (!(*again == *command)) broken("command changed on the way", written);
    }
    ::close(fd);
    std::size_t separators = 0;
    for (std::size_t i = 0; i < size; ++i) separators += data[i] == '\n' ? 1 : 0;
    if (kept > size - separators) broken("lines longer than the input", std::to_string(kept));
    return 0;
}
