// lumo-inspect skin DIR [--sample NAME]... [--mania KEYS]...: a skin folder as the skin loader
// reads it: its skin.ini, configuration and [Mania] records, the image and sound index, the
// answers to the lookups the program asks, the given samples and the mania answers of the given
// key counts, column by column.

#include "quillon/skin/legacy.hpp"
#include "tools/lumo-inspect/command.hpp"
#include "tools/lumo-inspect/skin_json.hpp"

#include <algorithm>
#include <charconv>

namespace {

namespace skin = quillon::skin;
using inspect::Json;

constexpr std::string_view usage_text = "DIR [--sample NAME]... [--mania KEYS]...";

Json index_json(const skin::FileIndex& index) {
    std::vector<std::pair<std::string_view, const std::filesystem::path*>> entries;
    for (const auto& [key, path] : index) entries.emplace_back(key, &path);
    std::ranges::sort(entries);
    Json out = Json::object();
    for (const auto& [key, path] : entries) out[std::string(key)] = path->string();
    return out;
}

// Every kind for the stage (no column), then for the columns 0 to KEYS; past the cap every answer
// is absent, so the columns stop one past it.
Json mania_lookups_json(const skin::LegacySkin& folder, std::size_t keys) {
    Json columns = Json::array();
    const std::size_t last = std::min<std::size_t>(keys, skin::max_mania_keys + 1);
    for (std::size_t i = 0; i <= last + 1; ++i) {
        const std::optional<std::size_t> column = i == 0 ? std::nullopt : std::optional<std::size_t>(i - 1);
        Json answers = Json::object();
        answers["column"] = column ? Json(*column) : Json(nullptr);
        for (std::size_t k = 0; k < skin::mania_lookup_kind_count; ++k) {
            const auto kind = static_cast<skin::ManiaLookupKind>(k);
            answers[std::string(skin::mania_lookup_kind_name(kind))] =
                inspect::skin_value_json(folder.lookup(skin::lookup::Mania{column, keys, kind}));
        }
        columns.push_back(std::move(answers));
    }
    return columns;
}

int run(inspect::Args args) {
    static const inspect::Command self{"skin", usage_text, run};
    std::optional<std::string> dir;
    std::vector<std::string> samples;
    std::vector<std::size_t> mania_keys;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--sample" && i + 1 < args.size()) {
            samples.push_back(args[++i]);
        } else if (args[i] == "--mania" && i + 1 < args.size()) {
            const std::string& text = args[++i];
            std::size_t keys = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), keys);
            if (ec != std::errc() || end != text.data() + text.size()) {
                return inspect::fail("--mania takes a decimal key count, not " + text);
            }
            mania_keys.push_back(keys);
        } else if (!dir && !args[i].starts_with("--")) {
            dir = args[i];
        } else {
            return inspect::usage(self);
        }
    }
    if (!dir) return inspect::usage(self);

    const auto loaded = skin::LegacySkin::load(*dir);
    if (!loaded) return inspect::fail(loaded.error().message());
    const skin::LegacySkin& folder = *loaded;

    Json out = Json::object();
    out["path"] = *dir;
    out["name"] = folder.name();
    if (const auto& source = folder.skin_ini()) {
        out["skin_ini"] = {{"file", source->file.string()},
                           {"encoding", skin::encoding_name(source->encoding)},
                           {"replaced", source->replaced}};
    } else {
        out["skin_ini"] = nullptr;
    }
    out["config"] = inspect::config_json(folder.config());
    Json mania = Json::array();
    for (const auto& [keys, record] : folder.mania()) mania.push_back(inspect::mania_json(record));
    out["mania"] = std::move(mania);
    out["image_count"] = folder.images().size();
    out["sound_count"] = folder.sounds().size();
    out["images"] = index_json(folder.images());
    out["sounds"] = index_json(folder.sounds());
    Json lookups = Json::object();
    for (const auto& key : inspect::inspected_lookups()) {
        lookups[inspect::skin_lookup_text(key)] = inspect::skin_value_json(folder.lookup(key));
    }
    out["lookups"] = std::move(lookups);
    Json sample_paths = Json::object();
    for (const auto& name : samples) {
        const auto path = folder.sample(name);
        sample_paths[name] = path ? Json(path->string()) : Json(nullptr);
    }
    out["samples"] = std::move(sample_paths);
    // After the rest, so that "mania" shows the table before lookups add default records.
    Json mania_answers = Json::object();
    for (const auto keys : mania_keys) mania_answers[std::to_string(keys)] = mania_lookups_json(folder, keys);
    out["mania_lookups"] = std::move(mania_answers);
    return inspect::print(out);
}

const inspect::Registration registration{"skin", usage_text, run};

} // namespace
