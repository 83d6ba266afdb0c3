#pragma once
// The hit-burst animations of a skin folder: "hit0", "hit50", "hit100" and "hit300", each played
// once at 60 frames a second.

#include "quillon/skin/animation.hpp"
#include "quillon/skin/skin.hpp"

#include <array>
#include <optional>

namespace quillon::scene {

using JudgementAnimations = std::array<std::optional<skin::AnimatedTexture>, 4>;

// All four absent for the built-in skin alone; each absent when the folder has no image for it.
JudgementAnimations load_judgement_animations(const skin::Skin& skin);

} // namespace quillon::scene
