/*
 * Decodes a music file, changes its tempo and writes the result as a WAV file. Samples go from the
 * reader into `pending`, block by block through the stretcher into `stretched`, then as 16-bit
 * bytes into a buffered file. A placeholder header goes out first, and the real one replaces it
 * once the sample count is known. Every early return after the file is created destroys an
 * OutputFile that was not kept, which deletes the partial file.
 */
#include "platform/audio/write_wav.hpp"

#include "native/soundtouch/tempo.hpp"
#include "platform/audio/audio_reader.hpp"
#include "platform/audio/wav_format.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace lumo::audio {

namespace {

std::unexpected<Error> write_failed(std::string_view why) { return fail(fmt::format("写 WAV 失败: {}", why)); }

// The output file while it is written: closed always, and deleted unless it was completed.
class OutputFile {
public:
    // Takes over the descriptor: the destructor closes it, and copying is barred so that it is
    // closed just once.
    OutputFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
        ::close(fd_);
        if (!kept_) ::unlink(path_.c_str());
    }

    // Buffered in 8 KiB.
    Result<void> write(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // The buffer has room on entry, because it is flushed as soon as it fills. After the 44
        // header bytes, a write of 10000 takes 8148, flushes, then leaves 1852 waiting.
        while (size > 0) {
            const std::size_t take = std::min(size, buffer_.size() - used_);
            std::memcpy(buffer_.data() + used_, bytes, take);
            used_ += take;
            bytes += take;
            size -= take;
            if (used_ == buffer_.size()) {
                if (auto flushed = flush(); !flushed) return flushed;
            }
        }
        return {};
    }

    Result<void> flush() {
        std::size_t at = 0;
        // The kernel may accept only part of the buffer, so the loop goes on from where it
        // stopped.
        while (at < used_) {
            const ssize_t n = ::write(fd_, buffer_.data() + at, used_ - at);
            if (n < 0 && errno == EINTR) continue;
            // A return of 0 sets no errno, so it is reported as a full disk.
            if (n <= 0) return write_failed(std::strerror(n < 0 ? errno : ENOSPC));
            at += static_cast<std::size_t>(n);
        }
        used_ = 0;
        return {};
    }

    // Writes at a fixed offset past the buffer, without moving the file position. Bytes still
    // buffered for that place would overwrite the patch later, so flush comes first.
    Result<void> patch(std::size_t offset, const void* data, std::size_t size) {
        if (::pwrite(fd_, data, size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size)) return write_failed(std::strerror(errno));
        return {};
    }

    void keep() { kept_ = true; }

private:
    int fd_;
    std::filesystem::path path_;
    std::array<std::uint8_t, 8192> buffer_{};
    std::size_t used_ = 0;
    bool kept_ = false;
};

} // namespace

Result<WavStats> write_wav(const std::filesystem::path& source, const std::filesystem::path& output, double speed,
                           const std::function<bool()>& keep_going) {
    // Opened before the output is created, so a source that cannot be opened leaves no file
    // behind.
    auto reader = AudioReader::open(source);
    if (!reader) return fail(fmt::format("解码失败: {}", reader.error().message()));
    WavStats stats;
    stats.sample_rate = static_cast<std::uint32_t>(reader->sample_rate());

    // Never through a link someone else placed, and never over a file that is not ours: a name
    // that exists already is a failure.
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Returns before an OutputFile exists; otherwise its destructor would delete the file that
    // already had the name.
    if (fd < 0) return write_failed(fmt::format("{}: {}", output.string(), std::strerror(errno)));
    OutputFile file(fd, output);

    std::uint64_t samples_out = 0;
    std::vector<std::uint8_t> pcm;
    // Converts and writes one batch, then hands the vector back empty with its capacity kept.
    const auto write_samples = [&](std::vector<float>& values) -> Result<void> {
        // Checked before the batch is written, so the sizes in the final header cannot wrap.
        if (samples_out + values.size() > max_wav_samples) return write_failed("音频超出 WAV 的 32 位大小上限");
        pcm.resize(values.size() * 2);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Low byte first: -1.0 becomes -32767, which is 0x8001, stored as 01 80.
            const auto v = static_cast<std::uint16_t>(pcm16(values[i]));
            pcm[i * 2] = static_cast<std::uint8_t>(v);
            pcm[i * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        samples_out += values.size();
        values.clear();
        return file.write(pcm.data(), pcm.size());
    };

    // Holds the first 44 bytes so that the audio starts at its final offset.
    const auto placeholder = wav_header(stats.sample_rate, 0);
    if (auto written = file.write(placeholder.data(), placeholder.size()); !written) return std::unexpected(written.error());

    soundtouch::TempoStream stretch(stats.sample_rate, speed);
    std::vector<float> pending;
    std::vector<float> stretched;
    std::uint64_t samples_in = 0;
    bool more = true;
    while (more) {
        auto read = reader->read(pending);
        if (!read) return fail(fmt::format("解码失败: {}", read.error().message()));
        more = *read;
        std::size_t at = 0;
        // Whole blocks while decoding goes on; the rest once it has ended.
        while (pending.size() - at >= soundtouch::block_samples || (!more && at < pending.size())) {
            // Asked before each block, the first included; an empty function never cancels.
            if (keep_going && !keep_going()) return write_failed("渲染已作废");
            const std::size_t take = std::min(soundtouch::block_samples, pending.size() - at);
            stretch.put({pending.data() + at, take}, stretched);
            samples_in += take;
            at += take;
            if (auto written = write_samples(stretched); !written) return std::unexpected(written.error());
        }
        // While decoding goes on, less than one block is left over, and it moves to the front.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
    }
    if (samples_in == 0) return fail(fmt::format("解码失败: {} holds no audio samples", source.string()));
    // The stretcher's last output goes through the same size check and conversion.
    stretch.finish(stretched);
    if (auto written = write_samples(stretched); !written) return std::unexpected(written.error());
    // In a short file the placeholder itself is still in the buffer, so this must precede the
    // patch.
    if (auto flushed = file.flush(); !flushed) return std::unexpected(flushed.error());
    const auto header = wav_header(stats.sample_rate, samples_out);
    if (auto patched = file.patch(0, header.data(), header.size()); !patched) return std::unexpected(patched.error());
    // Only now does the file outlive this call; any failure above deletes it.
    file.keep();
    stats.frames_in = samples_in / 2;
    stats.frames_out = samples_out / 2;
    return stats;
}

} // namespace lumo::audio
