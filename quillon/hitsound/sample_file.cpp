/*
 * Turns a path into WAV bytes by one of two routes, chosen by the file name alone. A wav extension
 * leads to a plain read; any other name goes through the decoder and then transcode_to_wav.
 * Failure on either route gives nothing, and a failed decode also leaves a debug log line.
 */
#include "quillon/hitsound/sample_file.hpp"

#include "platform/sys/log.hpp"
#include "quillon/hitsound/decode.hpp"
#include "quillon/hitsound/wav.hpp"

#include <fstream>
#include <string>
#include <system_error>

namespace quillon::hitsound {

namespace {

constexpr std::string_view log_target = "quillon::hitsound";

bool has_wav_extension(const std::string& name) {
    const auto dot = name.rfind('.');
    // A dot in first place does not start an extension: ".wav" goes to the decoder, while "a.WAV"
    // is read as it is.
    if (dot == std::string::npos || dot == 0 || name == "..") return false;
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    if (extension.size() != 3) return false;
    constexpr std::string_view wav = "wav";
    for (std::size_t i = 0; i < 3; ++i) {
        const char c = extension[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != wav[i]) return false;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> read_whole(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Only the bytes really read are kept, so a file that shrank after its size was taken gives a
    // shorter result. An empty file gives an empty vector, not nullopt.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return std::nullopt;
    return bytes;
}

} // namespace

std::optional<std::vector<std::uint8_t>> read_sample_file(const std::filesystem::path& path) {
    if (has_wav_extension(path.filename().string())) return read_whole(path);
    auto decoded = decode_audio_file(path);
    if (!decoded) {
        lumo::log::debug(log_target, "sample {} not used: {}", path.string(), decoded.error().message());
        return std::nullopt;
    }
    return transcode_to_wav(*decoded);
}

} // namespace quillon::hitsound
