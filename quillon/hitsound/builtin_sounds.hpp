#pragma once
// The program's own hitsounds, synthesised at build time (tools/sample-synth) and embedded as
// complete WAV files.

#include <cstdint>
#include <span>

namespace quillon::hitsound {

enum class BuiltinSound {
    NormalHitNormal,
    SoftHitNormal,  // 24-bit, WAVE_FORMAT_EXTENSIBLE
    DrumHitNormal,
    NormalHitWhistle,  // also the drum whistle
    SoftHitWhistle,
    HitFinish,
    HitClap,
    SliderTick,
    Silent,  // a complete WAV file with an empty data chunk
    SpinnerSpin,
    SpinnerBonus,
    ComboBreak,
};

// The WAV bytes of one sound; they live as long as the program.
std::span<const std::uint8_t> builtin_sound(BuiltinSound sound);

} // namespace quillon::hitsound
