/*
 * Turns a set and a sample name into the bytes of a built-in sound in two steps: the names are
 * first resolved to a sound, then the sound to its embedded data. Sounds that do not depend on the
 * set are matched first, and the rest need a known set. The returned span owns nothing.
 */
#include "quillon/hitsound/default_samples.hpp"

#include "quillon/hitsound/builtin_sounds.hpp"

namespace quillon::hitsound {

namespace {

std::optional<BuiltinSound> set_sound(std::string_view set, std::string_view sample) {
    const bool normal = set == "normal";
    const bool soft = set == "soft";
    const bool drum = set == "drum";
    // An unknown set is refused even for samples that all three sets share, such as "hitclap".
    if (!normal && !soft && !drum) return std::nullopt;
    if (sample == "hitnormal") {
        return normal ? BuiltinSound::NormalHitNormal : soft ? BuiltinSound::SoftHitNormal : BuiltinSound::DrumHitNormal;
    }
    if (sample == "hitwhistle") return soft ? BuiltinSound::SoftHitWhistle : BuiltinSound::NormalHitWhistle;
    if (sample == "hitfinish") return BuiltinSound::HitFinish;
    if (sample == "hitclap") return BuiltinSound::HitClap;
    if (sample == "slidertick") return BuiltinSound::SliderTick;
    // Silence counts as an answer: the caller gets a WAV without audio, not `nullopt`.
    if (sample == "sliderslide" || sample == "sliderwhistle") return BuiltinSound::Silent;
    return std::nullopt;
}

} // namespace

std::optional<std::span<const std::uint8_t>> default_sample(std::string_view set, std::string_view sample) {
    std::optional<BuiltinSound> sound;
    if (sample == "spinnerspin") sound = BuiltinSound::SpinnerSpin;
    else if (sample == "spinnerbonus") sound = BuiltinSound::SpinnerBonus;
    else if (sample == "combobreak") sound = BuiltinSound::ComboBreak;
    else sound = set_sound(set, sample);
    if (!sound) return std::nullopt;
    return builtin_sound(*sound);
}

} // namespace quillon::hitsound
