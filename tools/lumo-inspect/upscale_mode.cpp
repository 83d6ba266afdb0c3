// lumo-inspect upscale-mode TEXT [QUALITY]: the upscale mode a settings text parses as; with a
// quality, the two are first joined as the settings' mode and quality are.

#include "quillon/lib/upscale.hpp"
#include "tools/lumo-inspect/command.hpp"

namespace {

using inspect::Json;

int run_upscale_mode(inspect::Args args);

const inspect::Registration upscale_mode_registration("upscale-mode", "TEXT [QUALITY]", run_upscale_mode);

const char* mode_kind_name(quillon::UpscaleMode::Kind kind) {
    switch (kind) {
    case quillon::UpscaleMode::Kind::Off: return "Off";
    case quillon::UpscaleMode::Kind::Fsr1: return "Fsr1";
    case quillon::UpscaleMode::Kind::Anime4k: return "Anime4K";
    }
    return "?";
}

int run_upscale_mode(inspect::Args args) {
    if (args.empty() || args.size() > 2) {
        for (const auto& c : inspect::commands())
            if (c.name == "upscale-mode") return inspect::usage(c);
    }
    const std::string text = args.size() == 2 ? quillon::join_upscale_text(args[0], args[1]) : args[0];
    const auto mode = quillon::UpscaleMode::parse(text);
    const bool a4k = mode.kind == quillon::UpscaleMode::Kind::Anime4k;
    return inspect::print(Json{{"parse_text", text},
                               {"mode", quillon::to_string(mode)},
                               {"kind", mode_kind_name(mode.kind)},
                               {"preset", a4k ? Json(std::string(quillon::to_string(mode.preset))) : Json(nullptr)},
                               {"size", a4k ? Json(std::string(quillon::to_string(mode.size))) : Json(nullptr)}});
}

} // namespace
