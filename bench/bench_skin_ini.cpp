// The skin.ini readers on a real skin.ini with 14 [Mania] blocks and on a 4 MiB text made from
// it, and the text decoding on a 4 MiB UTF-16LE copy: the cost of one skin load's configuration.

#include "bench/fixture_text.hpp"
#include "quillon/skin/decoder.hpp"
#include "quillon/skin/ini_text.hpp"
#include "quillon/skin/mania_config.hpp"

#include <benchmark/benchmark.h>

namespace {

namespace skin = quillon::skin;

const std::string& real_file() {
    static const std::string text =
        bench::fixture_text("ppy-osu/osu.Game.Tests/Resources/encode-edge-case-skin-4.ini");
    return text;
}

const std::string& large_text() {
    static const std::string text = [] {
        std::string out;
        if (real_file().empty()) return out;
        while (out.size() < (4u << 20)) out += real_file() + "\n";
        return out;
    }();
    return text;
}

// The large text as UTF-16LE with its byte-order mark (the text is ASCII and UTF-8 only).
const std::string& large_utf16() {
    static const std::string bytes = [] {
        std::string out = "\xFF\xFE";
        const std::string& text = large_text();
        out.reserve(2 * text.size() + 2);
        while (out.size() < (4u << 20) + 2) {
            for (const char c : text) {
                out.push_back(c);
                out.push_back('\0');
                if (out.size() >= (4u << 20) + 2) break;
            }
        }
        return out;
    }();
    return bytes;
}

void read_both(benchmark::State& state, const std::string& text) {
    if (text.empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(skin::decode_skin_ini(text));
        benchmark::DoNotOptimize(skin::decode_mania_sections(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_BothReadersRealFile(benchmark::State& state) { read_both(state, real_file()); }
BENCHMARK(BM_BothReadersRealFile)->Unit(benchmark::kMicrosecond);

void BM_BothReadersFourMiB(benchmark::State& state) { read_both(state, large_text()); }
BENCHMARK(BM_BothReadersFourMiB)->Unit(benchmark::kMillisecond);

void BM_SkinIniTextUtf16FourMiB(benchmark::State& state) {
    const std::string& bytes = large_utf16();
    if (large_text().empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(skin::skin_ini_text(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SkinIniTextUtf16FourMiB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
