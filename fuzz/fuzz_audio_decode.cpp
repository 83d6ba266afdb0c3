// Audio file bytes from outside (a beatmap's music): the streaming decoder must refuse or
// decode, read, seek and read again, never crash or run away.

#include "platform/audio/audio_reader.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("fuzz-audio", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        for (const auto rate : {std::optional<int>(), std::optional<int>(44100)}) {
            auto reader = lumo::audio::AudioReader::open(path, rate);
            if (!reader) continue;
            std::vector<float> out;
            for (int i = 0; i < 64 && out.size() < (1u << 20); ++i) {
                auto more = reader->read(out);
                if (!more || !*more) break;
            }
            if (reader->seek(0.25)) {
                out.clear();
                for (int i = 0; i < 8; ++i) {
                    auto more = reader->read(out);
                    if (!more || !*more) break;
                }
            }
        }
    }
    ::close(fd);
    return 0;
}
