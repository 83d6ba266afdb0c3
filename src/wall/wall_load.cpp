// Loading a beatmap: the whole track is built in locals and replaces the playing one only once
// nothing can stop the load any more, so a load that fails or gives up leaves the playing track
// exactly as it was (its music, its request for reloads, its sample keys).

#include "platform/sys/log.hpp"
#include "platform/sys/utf8.hpp"
#include "src/wall/log_target.hpp"

#include <fmt/format.h>
#include "quillon/game/beatmap_file.hpp"
#include "quillon/hitsound/folder_files.hpp"
#include "quillon/skin/skin.hpp"
#include "src/loader/extraction_prune.hpp"
#include "src/wall/audio_pipeline.hpp"
#include "src/wall/playback_rules.hpp"
#include "src/wall/sample_sounds.hpp"
#include "src/wall/wall_app.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace lumo::wall {
namespace {

constexpr std::uint32_t mod_hidden = 8;
constexpr std::uint32_t mod_double_time = 64;
constexpr std::uint32_t mod_half_time = 256;
constexpr std::uint32_t mod_nightcore = 512;

float mod_rate_of(std::uint32_t mods) {
    if ((mods & (mod_double_time | mod_nightcore)) != 0) return 1.5f;
    if ((mods & mod_half_time) != 0) return 0.75f;
    return 1.0f;
}

std::string_view last_component(std::string_view path) {
    const auto cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The whole file as text, when it is no larger than a beatmap may be; the error is the system's
// own text.
Result<std::string> read_text(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return fail(std::strerror(errno));
    if (struct stat st {}; ::fstat(::fileno(file.get()), &st) == 0 && S_ISREG(st.st_mode) &&
                           static_cast<std::uint64_t>(st.st_size) > quillon::max_beatmap_bytes) {
        return fail(quillon::beatmap_too_large(static_cast<std::uint64_t>(st.st_size)));
    }
    std::string text;
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) {
        text.append(chunk, n);
        // Counted as it is read too: a pipe, or a file that grows, had no size to go by.
        if (text.size() > quillon::max_beatmap_bytes) return fail(quillon::beatmap_too_large(text.size()));
    }
    if (std::ferror(file.get())) return fail(std::strerror(errno));
    if (!utf8::is_valid(text)) return fail("stream did not contain valid UTF-8");
    return text;
}

// The set as the load opens it.
struct OpenedSet {
    MapSource source;
    std::filesystem::path beatmap_file;  // Folder: the file; List: the request's path
};

} // namespace

bool WallApp::load_queued() const { return command_queue->holds_load(); }

void WallApp::prune_extractions() {
    if (!temp_dir) return;
    const std::filesystem::path extractions = *temp_dir / "lumo";
    std::optional<std::string> playing;
    if (const auto* folder = map_source ? std::get_if<FolderSource>(&*map_source) : nullptr)
        playing = loader::extraction_folder_of(extractions, folder->beatmap_file);
    const auto removed = loader::prune_extractions(extractions, playing, std::filesystem::file_time_type::clock::now());
    if (removed.empty()) return;
    // An input opened from a removed folder is extracted again when it is asked for.
    std::erase_if(source_cache, [&](const auto& entry) { return std::ranges::find(removed, entry.second.dir) != removed.end(); });
    log::info(log_target, "[load] 已清理 {} 个旧的解压目录", removed.size());
}

void WallApp::mark_load_step(std::string_view name) {
    if (load_steps) load_steps->mark(name);
}

void WallApp::finish_load_steps(bool kept) {
    if (!load_steps) return;
    if (kept) {
        last_load_steps = load_steps->steps();
        if (log::enabled(log::Level::Debug, log_target)) {
            std::string line;
            for (const auto& step : last_load_steps) {
                line += fmt::format("{}{} {:.1f} ms(CPU {:.1f})", line.empty() ? "" : " / ", step.name, step.wall_ms,
                                    step.cpu_ms);
            }
            log::debug(log_target, "[load] 耗时 {:.1f} ms: {}", sys::total_wall_ms(last_load_steps), line);
        }
    }
    load_steps.reset();
}

void WallApp::load(LoadRequest request) {
    if (load_queued()) {
        log::info(log_target, "[load] 跳过已被后续切歌取代的加载");
        return;
    }
    load_steps.emplace();
    request.start = std::max(request.start, 0.0f);

    // The old music fades while the load works; a load that stops brings it back.
    const bool faded = fade && audio && audio->has_music();
    if (faded) audio->music()->set_gain(-60.0, 0.8);
    auto give_up = [&] {
        if (faded && audio && audio->has_music()) audio->music()->set_gain(audio->music_gain_db(), music_transition_s);
    };
    auto refuse = [&](std::string message) {
        give_up();
        finish_load_steps(false);
        write_event(*event_out, Event::Error{std::move(message)});
    };

    std::optional<OpenedSet> opened;
    if (!request.manifest) {
        Result<loader::PlayableBeatmap> playable = fail("加载谱面时发生内部错误");
        try {
            playable = loader::load_playable(source_cache, request.path, request.diff,
                                             temp_dir.value_or(std::filesystem::path()));
        } catch (...) {
            playable = fail("加载谱面时发生内部错误");
        }
        if (!playable) return refuse(playable.error().message());
        opened = OpenedSet{FolderSource{playable->path}, playable->path};
    } else {
        SetFileMap files = build_set_file_map(*request.manifest);
        auto text = read_text(request.path);
        if (!text) return refuse(fmt::format("读取谱面失败 {}: {}", request.path, text.error().root()));
        opened = OpenedSet{ListSource{std::move(*text), std::move(files)}, request.path};
    }
    mark_load_step("open");
    log::info(log_target, "[load] 解析谱面: {}", last_component(request.path));

    const bool force_hidden = request.hidden;
    auto built = std::holds_alternative<FolderSource>(opened->source)
                     ? quillon::GameModel::load(opened->beatmap_file, request.mods, force_hidden, pp,
                                                &*load_steps)
                     : quillon::GameModel::build(std::get<ListSource>(opened->source).beatmap_text, request.mods,
                                                 force_hidden, pp, &*load_steps);
    if (!built) return refuse(fmt::format("解析谱面失败: {}", built.error().message()));
    if (load_queued()) {
        log::info(log_target, "[load] 解析期间又切歌,放弃本次");
        finish_load_steps(false);
        return give_up();
    }
    log::info(log_target, "[load] 音频/背景/storyboard 解析");

    std::optional<std::filesystem::path> new_music;
    if (built->audio_filename) {
        if (const auto* folder = std::get_if<FolderSource>(&opened->source)) {
            auto path = beside_beatmap(folder->beatmap_file, *built->audio_filename);
            // A name that leaves the set's folder is missing, whatever lies there.
            if (!stays_in_set(*built->audio_filename)) {
                log::warn(log_target, "音频文件缺失: {}", path.string());
            } else if (names_regular_file(path)) {
                new_music = std::move(path);
            }
        } else if (auto path = find_folder_file(std::get<ListSource>(opened->source).files, *built->audio_filename)) {
            if (names_regular_file(*path)) {
                new_music = std::move(*path);
            } else {
                log::warn(log_target, "音频文件缺失: {}", path->string());
            }
        }
    }

    if (new_music && !(duration_ahead && duration_ahead->music() == *new_music))
        duration_ahead.emplace(duration_cache, *new_music, probe_duration, ffprobe_path);

    auto skin = quillon::skin::load_skin(request.skin ? std::optional<std::filesystem::path>(*request.skin) : std::nullopt);
    if (!skin) return refuse(fmt::format("加载皮肤失败: {}", skin.error().message()));
    mark_load_step("skin");

    const quillon::hitsound::BeatmapSamples samples{built->sample_points, built->hit_samples};
    auto new_hitsounds = quillon::hitsound::build_schedule(*built, samples);
    auto new_loops = quillon::hitsound::build_loops(*built, samples);

    std::unique_ptr<quillon::hitsound::SampleLookup> beatmap_samples;
    if (request.beatmap_hitsounds) {
        if (const auto* list = std::get_if<ListSource>(&opened->source)) {
            beatmap_samples = std::make_unique<SetSampleLookup>(list->files);
        } else if (const auto folder = opened->beatmap_file.parent_path(); !folder.empty()) {
            beatmap_samples = std::make_unique<quillon::hitsound::FolderFiles>(quillon::hitsound::list_folder_files(folder));
        }
    }
    auto new_keys = sample_keys_of(new_hitsounds, new_loops);
    mark_load_step("hitsound schedule");

    if (sample_cache.size() > sample_cache_limit) prune_sample_cache(sample_cache, request.path);
    const std::string skin_folder = request.skin.value_or("");
    auto new_sounds = load_sample_sounds(sample_cache, decoded_sounds, new_keys, skin_folder, request.path,
                                         beatmap_samples.get(), *skin);
    log::info(log_target, "打击音效: {} 事件 / {} 循环音 / {} 采样", new_hitsounds.size(), new_loops.size(), new_sounds.size());
    mark_load_step("hitsound decoding");
    if (load_queued()) {
        log::info(log_target, "[load] 音效解码期间又切歌,放弃本次 GPU 构建");
        finish_load_steps(false);
        return give_up();
    }

    // From here on the load cannot stop: the new track replaces the old one whole.
    built->apply_combo_colours(*skin, request.force_colours);
    user_paused = false;
    ++load_seq;
    last_load = request;
    music = std::move(new_music);
    sample_keys = std::move(new_keys);
    clear_render_state();
    model = std::make_shared<quillon::GameModel>(std::move(*built));
    loaded_skin = std::move(*skin);
    map_source = std::move(opened->source);
    mark_load_step("black frame");

    beatmap_hitsounds = request.beatmap_hitsounds;
    storyboard_on = request.storyboard;
    video_on = request.video;
    mods_hidden = (request.mods & mod_hidden) != 0;
    hidden = request.hidden || mods_hidden;
    mod_rate = mod_rate_of(request.mods);
    keep_pitch = (request.mods & mod_nightcore) == 0;

    const bool covered_sleeps = (render_mode == 1 || render_mode == 3) && covered;
    if (render_mode != 4 && !covered_sleeps) {
        auto session = create_window(request.start);
        if (session) {
            install_render_state(std::move(*session));
        } else {
            // The track plays on undrawn; the old storyboard's sounds must not play at its times.
            stop_storyboard_sounds();
            storyboard_sounds.clear();
            if (!session.error().message().empty()) write_event(*event_out, Event::Error{session.error().message()});
        }
    } else {
        stop_storyboard_sounds();
        storyboard_sounds.clear();
    }

    const float end = play_end_ms(*model);
    // The probe started for this music when the load found it.
    duration_ms = music && duration_ahead ? track_duration_ms(end, duration_ahead->take(duration_cache)) : end;
    duration_ahead.reset();
    mark_load_step("duration");
    looping = request.loop_playback;

    clock_ms = raw_clock_ms = static_cast<double>(request.start);
    rate = std::clamp(std::isnan(request.speed) ? 1.0f : request.speed, 0.05f, 16.0f) * mod_rate;
    playing = true;
    last_tick.reset();
    pending_target_ms.reset();
    resync = end_reported = music_ended = freeze_rebuild_tried = false;
    reset_freeze_watch();

    hitsound_events = std::move(new_hitsounds);
    looping_sounds = std::move(new_loops);
    sample_sounds = std::move(new_sounds);
    const double start_t = static_cast<double>(request.start) + static_cast<double>(audio_offset_ms);
    hitsound_cursor = hitsounds_through(hitsound_events, start_t);
    storyboard_sound_cursor = storyboard_sounds_through(storyboard_sounds, start_t);
    stop_loops();

    const double fade_in_ms = fade ? 250.0 : 0.0;
    tempo_pending = false;
    discard_tempo_file();
    // The track's first frame is drawn before its music starts. That frame waits for what a
    // driver does at a window's first present (a software one takes hundreds of milliseconds):
    // music playing meanwhile would leave the clock that far behind, and every hitsound of that
    // stretch would be due at once in the next frame, a burst louder than the music.
    if (window && surface && scene) draw_frame();
    // A renderer's first load comes while its output is still opening: `loaded` would say there
    // is no sound for a track whose music starts a moment later.
    await_first_audio_open();
    bool has_audio = false;
    if (!music) {
        if (audio) audio->stop_music();
    } else if (keep_pitch && std::abs(rate - 1.0f) > 0.001f) {
        // Made also while there is no output yet: music that joins later plays the copy, at its
        // own pitch, not the track sped up.
        tempo_pending = true;
        start_tempo_render(rate, fade_in_ms);
        has_audio = audio != nullptr;
    } else if (audio) {
        has_audio = play_bgm(*audio, *music, request.start, rate, 1.0, fade_in_ms);
    }
    mark_load_step("music start");
    write_event(*event_out, Event::Loaded{request.path, std::nullopt, duration_ms, true, has_audio, request.mods});
    finish_load_steps(true);
    prune_extractions();
    if (window) window->request_redraw();
}

} // namespace lumo::wall
