// Synthesises the built-in hitsound set and writes it as a C++ source that embeds every sound
// as a complete WAV file. Run by the build; the output depends only on this program, so the
// sounds are the same on every machine (a fixed-seed noise source, no libm differences that
// matter at 16 bits).
//
// Usage: lumo-sample-synth OUTPUT.cpp

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr double two_pi = 2.0 * std::numbers::pi;

using Mono = std::vector<double>;

std::size_t frames_for(double seconds) { return static_cast<std::size_t>(std::lround(seconds * rate)); }

// xorshift32: deterministic white noise in [-1, 1).
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_;
};

// Band-pass biquad (constant peak gain), the usual cookbook form.
class BandPass {
public:
    BandPass(double centre, double q) {
        const double w = two_pi * centre / rate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        b0_ = alpha / a0;
        b2_ = -alpha / a0;
        a1_ = -2.0 * std::cos(w) / a0;
        a2_ = (1.0 - alpha) / a0;
    }
    double operator()(double x) {
        const double y = b0_ * x + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double b0_, b2_, a1_, a2_;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

class OnePoleLow {
public:
    explicit OnePoleLow(double cutoff) : k_(1.0 - std::exp(-two_pi * cutoff / rate)) {}
    double operator()(double x) { return y_ += k_ * (x - y_); }

private:
    double k_;
    double y_ = 0;
};

double envelope(double t, double attack, double decay) {
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

// Scales the peak to `peak` so that every sound sits at a similar loudness.
Mono normalised(Mono s, double peak) {
    double top = 0;
    for (double v : s) top = std::max(top, std::abs(v));
    if (top > 0) {
        for (double& v : s) v *= peak / top;
    }
    return s;
}

// Fades the last few milliseconds out so that no sound ends on a click.
Mono tail_faded(Mono s) {
    const std::size_t n = std::min<std::size_t>(s.size(), frames_for(0.01));
    for (std::size_t i = 0; i < n; ++i) s[s.size() - 1 - i] *= static_cast<double>(i) / n;
    return s;
}

Mono normal_hitnormal() {
    Mono s(frames_for(0.625));
    Noise noise(0x1234567);
    BandPass click(3200, 1.2);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double body = std::sin(two_pi * 220.0 * t) * envelope(t, 0.001, 0.035);
        s[i] = click(noise.next()) * 2.5 * envelope(t, 0.0005, 0.018) + 0.5 * body;
    }
    return tail_faded(normalised(std::move(s), 0.8));
}

Mono soft_hitnormal() {
    Mono s(frames_for(0.9375));
    Noise noise(0x2345678);
    OnePoleLow low(900);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double body = std::sin(two_pi * 160.0 * t) * envelope(t, 0.004, 0.09);
        s[i] = low(noise.next()) * 3.0 * envelope(t, 0.003, 0.04) + 0.7 * body;
    }
    return tail_faded(normalised(std::move(s), 0.7));
}

Mono drum_hitnormal() {
    Mono s(frames_for(0.9375));
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double frequency = 50.0 + 110.0 * std::exp(-t / 0.03);  // the kick's pitch drop
        phase += two_pi * frequency / rate;
        s[i] = std::sin(phase) * envelope(t, 0.001, 0.16);
    }
    return tail_faded(normalised(std::move(s), 0.9));
}

Mono whistle(double pitch, double brightness) {
    Mono s(frames_for(0.9375));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double vibrato = 1.0 + 0.006 * std::sin(two_pi * 6.0 * t);
        const double w = two_pi * pitch * vibrato * t;
        s[i] = (std::sin(w) + brightness * std::sin(2 * w) + brightness * 0.5 * std::sin(3 * w)) *
               envelope(t, 0.01, 0.22);
    }
    return tail_faded(normalised(std::move(s), 0.6));
}

Mono finish() {
    Mono s(frames_for(0.9375));
    Noise noise(0x3456789);
    BandPass shimmer(7000, 0.7);
    constexpr std::array<double, 4> partials{3150.0, 4270.0, 5390.0, 6830.0};
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double metal = 0;
        for (double f : partials) metal += std::sin(two_pi * f * t);
        s[i] = (shimmer(noise.next()) * 2.0 + 0.08 * metal) * envelope(t, 0.002, 0.3);
    }
    return tail_faded(normalised(std::move(s), 0.7));
}

Mono clap() {
    Mono s(frames_for(0.9));
    Noise noise(0x456789a);
    BandPass band(1400, 1.5);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // Three quick bursts and a short tail: the hands meeting.
        double amount = 0;
        for (double start : {0.0, 0.011, 0.022}) {
            if (t >= start) amount += std::exp(-(t - start) / 0.004);
        }
        amount += t >= 0.03 ? 0.6 * std::exp(-(t - 0.03) / 0.06) : 0;
        s[i] = band(noise.next()) * amount;
    }
    return tail_faded(normalised(std::move(s), 0.75));
}

Mono slider_tick() {
    Mono s(frames_for(0.469));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        s[i] = std::sin(two_pi * 2600.0 * t) * envelope(t, 0.0005, 0.012);
    }
    return tail_faded(normalised(std::move(s), 0.5));
}

// A steady, loopable hum: 441 Hz divides the rate exactly, so the sound repeats every 100
// frames and a loop over the whole file has no seam.
Mono spinner_spin() {
    Mono s(frames_for(2.339));
    const std::size_t whole = s.size() / 100 * 100;
    s.resize(whole);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double w = two_pi * static_cast<double>(i % 100) / 100.0;
        s[i] = std::sin(w) + 0.35 * std::sin(2 * w) + 0.2 * std::sin(3 * w) + 0.1 * std::sin(5 * w);
    }
    return normalised(std::move(s), 0.5);
}

Mono spinner_bonus() {
    Mono s(frames_for(0.3005));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        s[i] = (std::sin(two_pi * 1760.0 * t) + 0.6 * std::sin(two_pi * 2637.0 * t)) * envelope(t, 0.001, 0.08);
    }
    return tail_faded(normalised(std::move(s), 0.6));
}

Mono combo_break() {
    Mono s(frames_for(0.205));
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        phase += two_pi * (600.0 - 1800.0 * t) / rate;  // falls from 600 Hz to about 230 Hz
        s[i] = (std::sin(phase) + 0.3 * std::sin(3 * phase)) * envelope(t, 0.002, 0.07);
    }
    return tail_faded(normalised(std::move(s), 0.7));
}

void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_u16(out, v & 0xffff);
    put_u16(out, v >> 16);
}
void put_text(std::vector<std::uint8_t>& out, const char* text) {
    for (; *text; ++text) out.push_back(static_cast<std::uint8_t>(*text));
}

std::int32_t quantised(double v, int bits) {
    const double top = std::ldexp(1.0, bits - 1) - 1.0;
    return static_cast<std::int32_t>(std::lround(std::clamp(v, -1.0, 1.0) * top));
}

// Stereo PCM WAV with the mono signal on both sides. With `extensible`, the format chunk is the
// 40-byte WAVE_FORMAT_EXTENSIBLE form with the PCM sub-format.
std::vector<std::uint8_t> wav(const Mono& s, int bits, bool extensible) {
    const std::uint32_t block = 2 * static_cast<std::uint32_t>(bits / 8);
    const auto data_size = static_cast<std::uint32_t>(s.size()) * block;
    const std::uint32_t fmt_size = extensible ? 40 : 16;
    std::vector<std::uint8_t> out;
    put_text(out, "RIFF");
    put_u32(out, 4 + (8 + fmt_size) + (8 + data_size));
    put_text(out, "WAVEfmt ");
    put_u32(out, fmt_size);
    put_u16(out, extensible ? 0xfffe : 1);
    put_u16(out, 2);
    put_u32(out, rate);
    put_u32(out, rate * block);
    put_u16(out, block);
    put_u16(out, static_cast<std::uint32_t>(bits));
    if (extensible) {
        put_u16(out, 22);                                   // size of the extension
        put_u16(out, static_cast<std::uint32_t>(bits));    // valid bits
        put_u32(out, 3);                                    // front left | front right
        constexpr std::array<std::uint8_t, 16> pcm_guid{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                        0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
        out.insert(out.end(), pcm_guid.begin(), pcm_guid.end());
    }
    put_text(out, "data");
    put_u32(out, data_size);
    for (double v : s) {
        const auto q = static_cast<std::uint32_t>(quantised(v, bits));
        for (int side = 0; side < 2; ++side) {
            for (int b = 0; b < bits / 8; ++b) out.push_back(static_cast<std::uint8_t>(q >> (8 * b)));
        }
    }
    return out;
}

struct Sound {
    const char* name;  // enumerator of BuiltinSound
    std::vector<std::uint8_t> bytes;
};

void write_array(std::ofstream& out, const Sound& sound) {
    out << "alignas(4) const unsigned char " << sound.name << "_bytes[" << sound.bytes.size() + 1 << "] =\n\"";
    std::size_t column = 0;
    for (std::uint8_t b : sound.bytes) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\%03o", b);
        out << escaped;
        if (++column == 40) {
            out << "\"\n\"";
            column = 0;
        }
    }
    out << "\";\n\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumo-sample-synth OUTPUT.cpp\n");
        return 2;
    }
    const std::vector<Sound> sounds{
        {"NormalHitNormal", wav(normal_hitnormal(), 16, false)},
        {"SoftHitNormal", wav(soft_hitnormal(), 24, true)},
        {"DrumHitNormal", wav(drum_hitnormal(), 16, false)},
        {"NormalHitWhistle", wav(whistle(1180.0, 0.35), 16, false)},
        {"SoftHitWhistle", wav(whistle(880.0, 0.1), 16, false)},
        {"HitFinish", wav(finish(), 16, false)},
        {"HitClap", wav(clap(), 16, false)},
        {"SliderTick", wav(slider_tick(), 16, false)},
        {"Silent", wav({}, 16, false)},
        {"SpinnerSpin", wav(spinner_spin(), 16, false)},
        {"SpinnerBonus", wav(spinner_bonus(), 16, false)},
        {"ComboBreak", wav(combo_break(), 16, false)},
    };

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "lumo-sample-synth: cannot write %s\n", argv[1]);
        return 1;
    }
    out << "// Generated by tools/sample-synth; do not edit.\n\n"
           "#include \"quillon/hitsound/builtin_sounds.hpp\"\n\n"
           "namespace quillon::hitsound {\nnamespace {\n\n";
    for (const auto& sound : sounds) write_array(out, sound);
    out << "} // namespace\n\n"
           "std::span<const std::uint8_t> builtin_sound(BuiltinSound sound) {\n"
           "    switch (sound) {\n";
    for (const auto& sound : sounds) {
        out << "    case BuiltinSound::" << sound.name << ": return {" << sound.name << "_bytes, "
            << sound.bytes.size() << "};\n";
    }
    out << "    }\n    return {};\n}\n\n} // namespace quillon::hitsound\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "lumo-sample-synth: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
