// lumo-inspect skin [DIR | FILE] [--atlas] [--texture NAME]... [--sample NAME]... [--mania KEYS]...
// A skin as a track load would see it: the built-in skin alone, a skin folder, or a .osk archive
// (unpacked into a private temporary folder that is removed at exit). It prints the folder's
// skin.ini, configuration, [Mania] records and file index, the answers to the lookups the program
// asks, the given samples and the mania answers of the given key counts; with --atlas it builds the
// real atlas and adds the collected images, the textures, animations, number fonts and switches.

#include "platform/sys/private_temp.hpp"
#include "quillon/lib/build_atlas.hpp"
#include "quillon/skin/animation.hpp"
#include "quillon/skin/archive.hpp"
#include "quillon/skin/gameplay_elements.hpp"
#include "quillon/skin/legacy.hpp"
#include "tools/lumo-inspect/command.hpp"
#include "tools/lumo-inspect/skin_json.hpp"

#include <stdlib.h>

#include <algorithm>
#include <charconv>

namespace {

namespace skin = quillon::skin;
using inspect::Json;
namespace fs = std::filesystem;

// Shared by the usage message and the registration, so the two cannot drift apart.
constexpr std::string_view skin_usage =
    "[DIR | FILE] [--atlas] [--texture NAME]... [--sample NAME]... [--mania KEYS]...";

// Sorts the entries by key before writing, so the listing does not depend on the iteration order
// of the index. The entries only point into the index, which must stay unchanged until the object
// is built.
Json index_json(const skin::FileIndex& index) {
    std::vector<std::pair<std::string_view, const fs::path*>> entries;
    for (const auto& [key, path] : index) entries.emplace_back(key, &path);
    std::ranges::sort(entries);
    Json out = Json::object();
    for (const auto& [key, path] : entries) out[std::string(key)] = path->string();
    return out;
}

// Every kind for the stage (no column), then for the columns 0 to KEYS; past the cap every answer
// is absent, so the columns stop one past it.
Json mania_lookups_json(const skin::SkinProvider& provider, std::size_t keys) {
    Json columns = Json::array();
    // Bounds the loop for a huge KEYS, while the lookups below still receive the number as given.
    const std::size_t last = std::min<std::size_t>(keys, skin::max_mania_keys + 1);
    // For KEYS 4 this runs i from 0 to 5: first the stage, then columns 0 to 4, the last of them
    // one past the final column.
    for (std::size_t i = 0; i <= last + 1; ++i) {
        const std::optional<std::size_t> column = i == 0 ? std::nullopt : std::optional<std::size_t>(i - 1);
        Json answers = Json::object();
        answers["column"] = column ? Json(*column) : Json(nullptr);
        // Relies on the lookup kinds being numbered from 0 without gaps.
        for (std::size_t k = 0; k < skin::mania_lookup_kind_count; ++k) {
            const auto kind = static_cast<skin::ManiaLookupKind>(k);
            answers[std::string(skin::mania_lookup_kind_name(kind))] =
                inspect::skin_value_json(provider.lookup(skin::lookup::Mania{column, keys, kind}));
        }
        columns.push_back(std::move(answers));
    }
    return columns;
}

Json texture_json(const std::optional<skin::SkinTexture>& texture) {
    if (!texture) return nullptr;
    return {{"key", texture->key}, {"width", texture->width}, {"height", texture->height},
            {"scale", inspect::f32_json(texture->scale)}};
}

// The return value is the error: null on success, otherwise the message as a JSON string. The
// results themselves go into out, which on failure already holds "collected", so the caller must
// not print it then.
Json atlas_json(skin::Skin& loaded, const std::vector<std::string>& texture_names, Json& out) {
    Json collected = Json::array();
    for (const auto& image : loaded.collect_atlas_textures()) {
        collected.push_back({{"name", image.name}, {"width", image.image.width}, {"height", image.image.height}});
    }
    out["collected"] = std::move(collected);
    // Only the success of the build is checked here. The textures and animations printed below are
    // asked of the skin after it has been through the build, so this step has to stay ahead of
    // them.
    auto atlas = quillon::build_atlas(std::nullopt, false, 16.0f / 9.0f, std::nullopt, loaded, 8192, std::nullopt);
    if (!atlas) return Json(atlas.error().message());

    Json textures = Json::object();
    // The begin and end come from two separate calls, so the function has to refer to the same
    // storage both times.
    std::vector<std::string> names(skin::fixed_gameplay_element_names().begin(),
                                   skin::fixed_gameplay_element_names().end());
    names.emplace_back("repeat-edge-piece");
    // Names from the command line come last; one that is already in the list just writes the same
    // member again.
    names.insert(names.end(), texture_names.begin(), texture_names.end());
    for (const auto& name : names) textures[name] = texture_json(loaded.texture(name));
    out["textures"] = std::move(textures);

    // One row of arguments for load_animation. The separator is empty for sliderb and "-" for the
    // others.
    struct Animation {
        const char* name;
        bool looping;
        bool skin_rate;
        const char* separator;
    };
    const Animation animations[] = {
        {"sliderb", true, false, ""},        {"sliderfollowcircle", true, true, "-"}, {"followpoint", true, true, "-"},
        {"scorebar-colour", true, true, "-"}, {"hit0", false, false, "-"},            {"hit50", false, false, "-"},
        {"hit100", false, false, "-"},       {"hit300", false, false, "-"},
    };
    Json animated = Json::object();
    for (const auto& a : animations) {
        // Without a legacy part there is nothing to load from, so every animation is null. The
        // names are still printed, which keeps the set of members the same for every skin.
        const auto loaded_animation =
            loaded.legacy() ? skin::load_animation(*loaded.legacy(), a.name, true, a.looping, a.skin_rate, a.separator)
                            : std::nullopt;
        if (!loaded_animation) {
            animated[a.name] = nullptr;
            continue;
        }
        Json frames = Json::array();
        for (const auto& frame : loaded_animation->frames) frames.push_back(texture_json(frame));
        animated[a.name] = {{"frames", frames},
                            {"frame_duration", loaded_animation->frame_duration},
                            {"looping", loaded_animation->looping}};
    }
    out["animations"] = std::move(animated);

    Json fonts = Json::object();
    const std::pair<const char*, skin::NumberFont> number_fonts[] = {{"ScoreEntry", skin::NumberFont::ScoreEntry},
                                                                      {"Score", skin::NumberFont::Score},
                                                                      {"Combo", skin::NumberFont::Combo},
                                                                      {"HitCircle", skin::NumberFont::HitCircle}};
    for (const auto& [name, font] : number_fonts) {
        fonts[name] = {{"prefix", skin::Skin::setting_text(loaded, font)},
                       {"overlap", inspect::f32_json(skin::Skin::setting_number(loaded, font))}};
    }
    out["number_fonts"] = std::move(fonts);

    Json switches = Json::object();
    // Reads the answer as a switch, where the "lookups" object shows the same kind of answer in
    // its stored form. Null means that no boolean could be had from it.
    const auto put = [&](const skin::SkinLookup& key) {
        const auto flag = skin::skin_value_as_bool(loaded.lookup(key));
        switches[inspect::skin_lookup_text(key)] = flag ? Json(*flag) : Json(nullptr);
    };
    for (const char* name : {"CursorExpand", "CursorCentre", "CursorRotate", "SpinnerNoBlink", "HitCircleOverlayAboveNumber"}) {
        put(skin::lookup::NamedSetting{name});
    }
    // Asked by its enumerated setting and not by name, so its label starts with "Setting(" while
    // the five above start with "NamedSetting(".
    put(skin::lookup::Setting{skin::SkinSetting::AllowSliderBallTint});
    out["switches"] = std::move(switches);
    return nullptr;
}

// A private folder (0700) inside the per-user temporary folder, removed with its contents at exit.
class ScratchFolder {
public:
    // Meant to be called once per object: a second call would replace path_, and the first folder
    // would no longer be removed.
    lumo::Result<fs::path> make() {
        auto base = lumo::sys::private_temp_dir();
        if (!base) return std::unexpected(base.error());
        // Has to be a writable string, because mkdtemp replaces the six X characters in place with
        // the name it chose.
        std::string pattern = (*base / "inspect-skin-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return lumo::fail("cannot make a folder in " + base->string());
        // Set only after the folder exists, so after a failure the destructor has nothing to
        // remove.
        path_ = pattern;
        return path_;
    }
    ~ScratchFolder() {
        // The overload with an error code is used so that a failed removal is not thrown out of
        // the destructor. An empty path means that make was not called or did not succeed.
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }

private:
    fs::path path_;
};

// Parses the arguments, settles on a folder, loads the skin and then fills one object section by
// section. It is printed only at the very end, so a failure on the way leaves no partial output.
int run_skin_load(inspect::Args args) {
    static const inspect::Command self{"skin", skin_usage, run_skin_load};
    std::optional<std::string> target;
    bool with_atlas = false;
    std::vector<std::string> samples;
    std::vector<std::string> texture_names;
    std::vector<std::size_t> mania_keys;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--sample" && i + 1 < args.size()) {
            samples.push_back(args[++i]);
        } else if (args[i] == "--texture" && i + 1 < args.size()) {
            texture_names.push_back(args[++i]);
        } else if (args[i] == "--atlas") {
            with_atlas = true;
        } else if (args[i] == "--mania" && i + 1 < args.size()) {
            const std::string& text = args[++i];
            std::size_t keys = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), keys);
            // The whole text must be digits: "4k" parses as 4 but stops at the k and is refused,
            // and "-1" is refused because the count is unsigned.
            if (ec != std::errc() || end != text.data() + text.size()) {
                return inspect::fail("--mania takes a decimal key count, not " + text);
            }
            mania_keys.push_back(keys);
        } else if (!target && !args[i].starts_with("--")) {
            target = args[i];
        } else {
            // Reached by a second plain argument, an unknown option, or an option at the end
            // without its value. The "--" test above keeps the last two from being taken as the
            // skin's path.
            return inspect::usage(self);
        }
    }

    // Declared before the archive so that the archive's folder goes first, then the scratch one.
    ScratchFolder scratch;
    std::optional<skin::SkinArchive> archive;
    std::optional<fs::path> folder;
    if (target) {
        std::error_code ec;
        // With the error code overload a missing or unreadable path simply counts as no directory.
        // It then goes to open_skin_archive, whose error is the one reported.
        if (fs::is_directory(*target, ec)) {
            folder = *target;
        } else {
            const auto parent = scratch.make();
            if (!parent) return inspect::fail(parent.error().message());
            auto opened = skin::open_skin_archive(*target, *parent);
            if (!opened) return inspect::fail(opened.error().message());
            // Held until the function returns, so the unpacked folder is still there while the
            // skin is loaded and queried.
            archive = std::move(*opened);
            folder = archive->folder();
        }
    }
    // With no target the folder is empty, which loads the built-in skin alone.
    auto loaded = skin::load_skin(folder);
    if (!loaded) return inspect::fail(loaded.error().message());
    // Gives access to details that only LegacySkin has. The result is null when the skin has no
    // legacy part or one of another type, so each use below checks it first.
    const auto* legacy = dynamic_cast<const skin::LegacySkin*>(loaded->legacy());

    Json out = Json::object();
    out["path"] = target ? Json(*target) : Json(nullptr);
    if (archive) {
        // Entries left out during unpacking are listed with their reason; for a folder or the
        // built-in skin the whole member is null.
        Json skipped = Json::array();
        for (const auto& s : archive->extraction().skipped) skipped.push_back({{"entry", s.entry}, {"reason", s.reason}});
        out["archive"] = {{"entries", archive->extraction().entries}, {"skipped", skipped}};
    } else {
        out["archive"] = nullptr;
    }
    out["name"] = loaded->name();
    out["is_legacy"] = loaded->is_legacy();
    out["load_line"] = legacy ? Json(skin::skin_load_line(*legacy, legacy->images().size())) : Json(nullptr);
    if (legacy && legacy->skin_ini()) {
        const auto& source = *legacy->skin_ini();
        out["skin_ini"] = {{"file", source.file.string()},
                           {"encoding", skin::encoding_name(source.encoding)},
                           {"replaced", source.replaced}};
    } else {
        out["skin_ini"] = nullptr;
    }
    out["config"] = inspect::config_json(loaded->config());
    Json mania = Json::array();
    if (legacy) {
        // The map's key is dropped because each record prints its own key count.
        for (const auto& [keys, record] : legacy->mania()) mania.push_back(inspect::mania_json(record));
    }
    out["mania"] = std::move(mania);
    out["image_count"] = loaded->image_files().size();
    out["sound_count"] = loaded->sound_files().size();
    out["images"] = index_json(loaded->image_files());
    out["sounds"] = index_json(loaded->sound_files());
    Json lookups = Json::object();
    for (const auto& key : inspect::inspected_lookups()) {
        // The key's text is the member name, so two keys with equal text would leave only the
        // later answer.
        lookups[inspect::skin_lookup_text(key)] = inspect::skin_value_json(loaded->lookup(key));
    }
    out["lookups"] = std::move(lookups);
    Json sample_paths = Json::object();
    for (const auto& name : samples) {
        const auto path = loaded->sample(name);
        // A name the skin cannot resolve stays in the output as null.
        sample_paths[name] = path ? Json(path->string()) : Json(nullptr);
    }
    out["samples"] = std::move(sample_paths);
    // After the rest, so that "mania" shows the table before lookups add default records.
    Json mania_answers = Json::object();
    // Stored under the key count, so giving --mania 4 twice still prints one entry.
    for (const auto keys : mania_keys) mania_answers[std::to_string(keys)] = mania_lookups_json(*loaded, keys);
    out["mania_lookups"] = std::move(mania_answers);
    if (with_atlas) {
        // Adds its members straight to out. Anything but null is the error text, and the object
        // filled so far is then dropped.
        const Json failed = atlas_json(*loaded, texture_names, out);
        if (!failed.is_null()) return inspect::fail(failed.get<std::string>());
    }
    return inspect::print(out);
}

const inspect::Registration skin_load_registration{"skin", skin_usage, run_skin_load};

} // namespace
