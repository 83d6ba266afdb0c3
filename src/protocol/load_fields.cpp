#include "src/protocol/load_fields.hpp"

namespace lumo::protocol {

// Only path and speed must be given; in the array form diff needs its place as well, and every
// place from start on may be left off the end.
constinit const std::array<Field<LoadCommand>, 17> load_fields{
    field<&LoadCommand::path>("path"),
    field<&LoadCommand::diff>("diff"),
    field<&LoadCommand::fail>("fail", Presence::Defaulted),
    field<&LoadCommand::speed>("speed"),
    field<&LoadCommand::start>("start", Presence::Defaulted),
    field<&LoadCommand::loop_playback>("loop_playback", Presence::Defaulted),
    field<&LoadCommand::manifest>("manifest", Presence::Defaulted),
    field<&LoadCommand::skin>("skin", Presence::Defaulted),
    field<&LoadCommand::force_colours>("force_colours", Presence::Defaulted),
    field<&LoadCommand::hidden>("hidden", Presence::Defaulted),
    field<&LoadCommand::mods>("mods", Presence::Defaulted),
    field<&LoadCommand::storyboard>("storyboard", Presence::Defaulted),
    field<&LoadCommand::video>("video", Presence::Defaulted),
    field<&LoadCommand::beatmap_hitsounds>("beatmap_hitsounds", Presence::Defaulted),
    field<&LoadCommand::upscale>("upscale", Presence::Defaulted),
    field<&LoadCommand::monitor>("monitor", Presence::Defaulted),
    field<&LoadCommand::upscale_quality>("upscale_quality", Presence::Defaulted),
};

} // namespace lumo::protocol
