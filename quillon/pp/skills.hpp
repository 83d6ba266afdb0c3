#pragma once
// The osu!standard skills. Each turns the objects into a strain that decays between them; the
// constants and what each measures are in DESIGN.md beside this file.

#include "quillon/pp/strain_skill.hpp"

namespace quillon::pp {

// Moving the cursor: jumps, angles, velocity changes and (when counted) slider travel.
class Aim final : public StrainSkill {
public:
    explicit Aim(bool include_sliders) : include_sliders_(include_sliders) {}
    // A soft count of the sliders whose strain is near the highest slider strain.
    [[nodiscard]] double difficult_sliders() const { return slider_strains_.count(); }

    static double evaluate(const DifficultyObjects& objects, const DifficultyObject& current, bool with_sliders);

private:
    double strain_value_at(const DifficultyObjects& objects, const DifficultyObject& current) override;
    double initial_strain(const DifficultyObjects& objects, double time, const DifficultyObject& current) override;

    bool include_sliders_;
    double current_strain_ = 0;
    RelevantCount slider_strains_;
};

// Tapping: the rate of presses, with spacing and rhythm complexity.
class Speed final : public StrainSkill {
public:
    // A soft count of the objects that carry the speed strain.
    [[nodiscard]] double relevant_note_count() const { return relevant_notes_.count(); }

    static double evaluate(const DifficultyObjects& objects, const DifficultyObject& current);
    static double rhythm(const DifficultyObjects& objects, const DifficultyObject& current);

private:
    double strain_value_at(const DifficultyObjects& objects, const DifficultyObject& current) override;
    double initial_strain(const DifficultyObjects& objects, double time, const DifficultyObject& current) override;

    double current_strain_ = 0;
    double current_rhythm_ = 0;
    RelevantCount relevant_notes_;
};

// Memory under Flashlight: distance to recent objects seen through the small circle of light.
class Flashlight final : public StrainSkill {
public:
    explicit Flashlight(bool hidden) : hidden_(hidden) {}
    static double evaluate(const DifficultyObjects& objects, const DifficultyObject& current, bool hidden);

private:
    double strain_value_at(const DifficultyObjects& objects, const DifficultyObject& current) override;
    double initial_strain(const DifficultyObjects& objects, double time, const DifficultyObject& current) override;

    bool hidden_;
    double current_strain_ = 0;
};

// Reading: how many objects are on screen, faded in, when an object is to be hit.
class Reading final : public StrainSkill {
public:
    explicit Reading(bool hidden) : hidden_(hidden) {}
    static double evaluate(const DifficultyObjects& objects, const DifficultyObject& current, bool hidden);

private:
    double strain_value_at(const DifficultyObjects& objects, const DifficultyObject& current) override;
    double initial_strain(const DifficultyObjects& objects, double time, const DifficultyObject& current) override;

    bool hidden_;
    double current_strain_ = 0;
};

} // namespace quillon::pp
