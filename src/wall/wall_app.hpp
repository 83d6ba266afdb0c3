#pragma once
// The renderer's whole state, owned by the event loop on the main thread. Worker threads reach
// it only through the loop's user events and the shared handles (event_out, command_queue,
// load_generation).

#include "platform/gpu/surface.hpp"
#include "platform/sys/step_timer.hpp"
#include "platform/window/window.hpp"
#include "quillon/draw/draw_batch.hpp"
#include "quillon/game/game_model.hpp"
#include "quillon/hitsound/loops.hpp"
#include "quillon/hitsound/schedule.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/lib/texture_atlas.hpp"
#include "quillon/render/surface_renderer.hpp"
#include "quillon/skin/skin.hpp"
#include "src/loader/open_source.hpp"
#include "src/wall/audio_opener.hpp"
#include "src/wall/background_upscale.hpp"
#include "src/wall/clock.hpp"
#include "src/wall/command_queue.hpp"
#include "src/wall/decoded_sounds.hpp"
#include "src/wall/desktop.hpp"
#include "src/wall/event_out.hpp"
#include "src/wall/load_request.hpp"
#include "src/wall/map_source.hpp"
#include "src/wall/playback_recorder.hpp"
#include "src/wall/render_session.hpp"
#include "src/wall/sample_cache.hpp"
#include "src/wall/sample_key.hpp"
#include "src/wall/thread_starter.hpp"
#include "src/wall/track_duration.hpp"
#include "quillon/lib/upscale.hpp"
#include "src/wall/wall_user_event.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lumo::wall {

// Makes the GPU surface a render build draws on for the window.
using SurfaceOpener = std::function<Result<std::unique_ptr<gpu::Surface>>(const window::Window& window)>;

// The platform as the renderer uses it. The loop and the clock are always there; a missing
// audio opener or desktop means no sound or no attachment.
struct WallPlatform {
    window::LoopControl& loop;
    const MonotonicClock& clock;
    AudioOpener* audio = nullptr;
    Desktop* desktop = nullptr;
    // Set only by the inspection tool and tests: sounds are recorded as they start.
    PlaybackRecorder* recorder = nullptr;
    // How short-lived helper threads start; tests stand in one that refuses.
    ThreadStarter start_thread = start_detached_thread;
    // How a background smaller than the screen is enlarged.
    GpuImageUpscaler upscale_image = gpu_upscale_image;
    // Where frames go; none: the window's own X11 surface. The inspection tool draws off-screen.
    SurfaceOpener open_surface = {};
};

// The handles that other threads share with the loop.
struct WallShared {
    WallProxy proxy;
    std::shared_ptr<EventOut> event_out;
    std::shared_ptr<CommandQueue> command_queue;
    std::shared_ptr<std::atomic<std::uint64_t>> load_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
};

// A looping hitsound now playing: which loop, which of its spans, and the sound.
struct ActiveLoop {
    std::size_t loop = 0;
    std::size_t span = 0;
    audio::SoundHandle handle;
};

class WallApp {
public:
    WallApp(WallPlatform platform, WallShared shared, std::optional<std::pair<std::uint32_t, std::uint32_t>> preview,
            std::optional<std::string> audio_device);

    // Every event of the loop, on the loop's thread.
    void handle_event(WallLoopEvent event);
    // One command, in arrival order; a `status` event follows while a track is loaded, unless
    // the command says otherwise.
    void handle_command(Command command);
    // The `status` event while a track is loaded; otherwise nothing.
    void write_status();

    // Operations several renderer modules share.
    void rebuild_audio();
    void restart_bgm(double position_ms);
    void start_tempo_render(float speed, double fade_ms);
    void tick();
    // Moves the clock to `position_ms` at once: the sounds before it are skipped, the running
    // storyboard sounds and loops stop, and the music is expected to follow.
    void jump_clock(double position_ms);
    void stop_storyboard_sounds();
    // One `load` or `reload`: answers `loaded` or `error`, or gives up without a word when a newer load waits.
    void load(LoadRequest request);
    // Whether a `load` waits in the command queue (the lock is held for the look only).
    bool load_queued() const;
    // Removes the extraction folders past their bounds, never the playing set's, and forgets
    // the opened inputs that lay in them.
    void prune_extractions();
    void unload();
    void set_render_active();
    void occlusion_pause();
    void occlusion_resume();
    void set_render_mode(const std::string& mode);
    void set_debug_window(bool on);

    WallPlatform platform;

    // Shared with other threads.
    WallProxy proxy;
    std::shared_ptr<EventOut> event_out;
    std::shared_ptr<CommandQueue> command_queue;
    std::shared_ptr<std::atomic<std::uint64_t>> load_generation;

    // Window and desktop.
    std::shared_ptr<window::Window> window;
    std::uint32_t window_width = 0;
    std::uint32_t window_height = 0;
    std::optional<NativeHandle> desktop_handle;
    std::optional<AttachResult> attachment;
    WallPlacement placement;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> preview;
    bool debug_window = false;
    // The size last asked of the desktop for the wallpaper window; one the window manager
    // imposed instead is kept as it is.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> wanted_size;
    // The programs already told that the wallpaper hides their desktop icons.
    std::set<std::string> told_hidden_icons;

    // Render state.
    std::pair<std::uint32_t, std::uint32_t> target_size{1920, 1080};
    std::unique_ptr<quillon::SurfaceRenderer> surface;
    std::optional<quillon::TextureAtlas> atlas;  // with its five glyph tables
    std::optional<quillon::skin::Skin> loaded_skin;
    std::optional<quillon::scene::Scene> scene;
    std::optional<sablemere::storyboard::StoryboardLayer> storyboard_layer;
    // The storyboard's sprite program on the surface's device, kept from one track's layer to the
    // next; it goes before the surface does.
    std::shared_ptr<sablemere::render::SpriteProgram> sprite_program;
    quillon::DrawBatch batch;

    // Opened inputs, and the private folder archives are extracted into (none: unavailable).
    loader::SourceCache source_cache;
    std::optional<std::filesystem::path> temp_dir;

    // Process-wide caches, never emptied: sample file bytes and music lengths.
    SampleCache sample_cache;
    DecodedSounds decoded_sounds;
    DurationCache duration_cache;
    // Asks the music's length (by ffprobe_path, as set_ffmpeg_bins chose it); none means no probe runs.
    DurationProbe probe_duration;
    // The probe of the loading track's music, running beside the load's other steps; one kept by
    // a load that gave up serves the next load of the same music.
    std::optional<DurationAhead> duration_ahead;

    // The loaded track.
    std::shared_ptr<quillon::GameModel> model;
    std::optional<LoadRequest> last_load;
    std::optional<MapSource> map_source;
    std::vector<quillon::hitsound::HitsoundEvent> hitsound_events;
    std::vector<quillon::hitsound::LoopingSound> looping_sounds;
    std::vector<StoryboardSound> storyboard_sounds;
    std::vector<SampleKey> sample_keys;
    std::map<SampleKey, audio::SoundData, SampleKeyOrder> sample_sounds;
    std::vector<ActiveLoop> active_loops;
    std::vector<audio::SoundHandle> storyboard_sound_handles;
    std::size_t hitsound_cursor = 0;
    std::size_t storyboard_sound_cursor = 0;
    std::string upscale_quality = "m";
    quillon::UpscaleMode upscale_mode;
    std::uint64_t load_seq = 0;
    // The running load's steps, timed until its first frame is drawn; then they are logged at
    // Debug and kept as the last load's.
    std::optional<sys::StepTimer> load_steps;
    std::vector<sys::TimedStep> last_load_steps;

    // Audio.
    std::unique_ptr<AudioPipeline> audio;
    std::optional<std::string> audio_device;
    std::optional<std::string> opening_device;
    bool audio_opening = false;
    Instant audio_open_started;
    std::uint64_t audio_seq = 0;
    // The build no load waits for any more: a load has waited for it, or its first attempt failed.
    std::uint64_t audio_unwaited_seq = 0;
    std::optional<std::filesystem::path> music;
    std::optional<std::filesystem::path> tempo_file;
    std::optional<std::filesystem::path> ffmpeg_path;
    std::optional<std::filesystem::path> ffprobe_path;
    bool ffmpeg_bins_set = false;  // the controller chose them (each may still be absent)
    float master_volume = 0.6f;
    float music_volume = 0.6f;
    float hits_volume = 0.6f;

    // Playback. The clock and the music position are f64 milliseconds: f32 steps by 4 ms near
    // the ten-hour cap, and a silent track integrated frame by frame would drift.
    double clock_ms = 0.0;
    double raw_clock_ms = 0.0;
    std::optional<double> pending_target_ms;
    std::optional<Instant> last_tick;
    bool resync = false;
    bool music_ended = false;
    bool end_reported = false;
    double freeze_music_ms = -std::numeric_limits<double>::infinity();
    std::optional<Instant> freeze_moved_at;
    bool freeze_rebuild_tried = false;
    float rate = 1.0f;
    bool playing = false;
    float user_speed = 1.0f;
    float mod_rate = 1.0f;
    float duration_ms = 0.0f;
    float audio_offset_ms = 0.0f;
    bool looping = true;
    bool user_paused = false;
    bool tempo_pending = false;

    // Display options.
    float cursor_size = 1.0f;
    float bg_opacity = 0.3f;
    bool beatmap_hitsounds = true;
    bool hud = false;
    bool pp = false;
    bool hit_animations = true;
    bool break_lighten = false;
    bool cursor = true;
    bool snaking_in = true;
    bool snaking_out = true;
    bool cursor_trail = true;
    bool cursor_ripples = false;
    bool gameplay_hidden = false;
    bool storyboard_on = true;
    bool video_on = true;
    bool fade = true;
    bool hidden = false;
    bool mods_hidden = false;
    bool keep_pitch = true;

    // Render mode, cover sampling and pacing.
    std::uint8_t render_mode = 1;
    bool covered = false;
    bool occlusion_paused = false;
    Instant covered_since;
    std::uint32_t fps_cap = 0;
    std::optional<Instant> last_redraw;
    // When the window last drew; a compositor holds back the frames of a surface it does not show.
    std::optional<Instant> last_frame_at;
    std::uint32_t frame_count = 0;
    std::uint32_t measured_fps = 0;
    Instant fps_window_start;
    Instant housekeeping_at;
    Instant status_at;

private:
    void handle_user_event(WallUserEvent event);
    void handle_window_event(const window::WindowEvent& event);
    void redraw();
    void draw_frame();
    void about_to_wait();
    void housekeeping(Instant now);
    void sample_desktop_cover(Instant now);
    void pace_frames(Instant now);
    // The clock, the sounds and the status between two passes while nothing draws.
    void keep_clock_undrawn(Instant now);
    void probe(const std::string& path);
    void handle_load(const Command::Load& command);
    void reload();
    // The window when none exists, then the render state of the loaded track; an error text otherwise.
    Result<RenderSession> create_window(float start_ms);
    Result<void> open_window();
    // The wallpaper window on the desktop: true when attached, false when the desktop refused it
    // (the debug window takes over), an error when no window can be made at all.
    Result<bool> open_wallpaper_window();
    void fall_back_to_debug_window(const std::string& reason);
    // Says once per program that the wallpaper hides its desktop icons, and how to keep them.
    void tell_hidden_icons();
    void desktop_upkeep();
    Result<RenderSession> build_render_state(float start_ms);
    void install_render_state(RenderSession session);
    void clear_render_state();
    void stop_loops();
    void mark_load_step(std::string_view name);
    // Ends the load's timing: logs its steps and keeps them, or drops them when `kept` is off.
    void finish_load_steps(bool kept);
    void reset_freeze_watch();
    void follow_music(std::optional<double> music_ms, Instant now);
    void play_due_sounds();
    void update_loops(double t, double gain);
    void end_of_track(bool music_moving);
    std::optional<double> music_position_ms() const;
    double effect_gain() const;
    void record(const SoundStart& start) const;
    // A scene for the model at the render size with the display options and the results armed.
    quillon::scene::Scene new_scene(std::uint32_t width, std::uint32_t height) const;
    void pause();
    void resume();
    // The music and the active loops go on again after a pause, fading in over `fade_ms`.
    void resume_sound(double fade_ms);
    void seek(float ms);
    void set_offset(float ms);
    void swap_skin(std::optional<std::string> folder, bool force_colours);
    void set_skin_colours(bool force_colours);
    void swap_hitsounds();
    void swap_upscaler(quillon::UpscaleMode mode);
    // The set's background image decoded afresh; none when missing or undecodable.
    std::optional<quillon::RgbaImage> decode_background() const;
    void start_pp_backfill();
    void on_pp_ready(Command::PpReady ready);
    void set_upscale(const std::string& mode, const std::string& quality);
    void set_skin(const std::optional<std::string>& skin, bool force_colours);
    void quit();
    void discard_tempo_file();
    void on_audio_opened(AudioOpened opened);
    // Takes the output an open brought; false for the answer of an open no longer wanted.
    bool adopt_audio(AudioOpened opened);
    // Waits, bounded, for the answer of the renderer's first open of its output.
    void await_first_audio_open();
    void on_device_change(DeviceChange change);
    void on_audio_ready(const Command::AudioReady& ready);
    void set_speed(float x);
    void set_music_volume(float v);
    void set_master_volume(float v);
    void set_hits_volume(float v);
    void set_audio_device(std::optional<std::string> id);

    // The back-fill workers, joined when the app ends: one still building would otherwise read
    // state the process is tearing down. Declared last, so they end before anything else does.
    struct PpWorker {
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };
    std::vector<PpWorker> pp_workers;
};

} // namespace lumo::wall
