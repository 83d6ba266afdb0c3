// The storyboard texture preload with its files decoded ahead on worker threads, on the
// recording device: the order of the uploads, the stops at the budget and the deadline, how far
// ahead it decodes, the handling of missing and undecodable files, and the look-ahead window.

#include "sablemere/render/prefetch.hpp"
#include "sablemere/render/renderer.hpp"
#include "sablemere/storyboard/loading.hpp"

#include "platform/gpu/recording_device.hpp"
#include "quillon/lib/image_file.hpp"
#include "sablemere/tests/image_files.hpp"
#include "tarnwick/beatmap.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/log_capture.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace sb = tarnwick::storyboard;
using sablemere::render::PrefetchLimits;
using sablemere::render::SpriteRenderer;
using sablemere::render::TexturePrefetch;
using sablemere::render::TextureStore;
using Names = std::vector<std::string>;

std::vector<std::uint8_t> preload_png(std::uint32_t w, std::uint32_t h) {
    lumo::testing::TempDir dir;
    sablemere::testing::write_image(dir.path() / "x.png", w, h);
    const std::string text = lumo::testing::read_file(dir.path() / "x.png");
    return {text.begin(), text.end()};
}

const std::vector<std::uint8_t> not_an_image{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};

sb::SpriteTimeline still_sprite(std::string name, float start) {
    sb::SpriteTimeline sprite;
    sprite.name = std::move(name);
    sprite.visible_start = start;
    return sprite;
}

sb::SpriteTimeline animated_sprite(std::string name, float start, std::uint32_t frames) {
    sb::SpriteTimeline sprite = still_sprite(std::move(name), start);
    sprite.loop_type = sb::LoopType::LoopForever;
    sprite.frame_count = frames;
    return sprite;
}

// Serves its files, and 4 × 4 images for every name under `any_prefix`; records each name asked
// and whether every ask came from the thread that made it.
struct ThreadCheckedProvider {
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::string any_prefix;
    struct Record {
        Names asked;
        std::thread::id owner = std::this_thread::get_id();
        bool other_thread = false;
    };
    std::shared_ptr<Record> record = std::make_shared<Record>();

    TextureStore store() const {
        return TextureStore::from_provider(
            [files = files, any_prefix = any_prefix, record = record,
             png = preload_png(4, 4)](std::string_view name) -> std::optional<std::vector<std::uint8_t>> {
                record->asked.emplace_back(name);
                if (std::this_thread::get_id() != record->owner) record->other_thread = true;
                if (const auto it = files.find(std::string(name)); it != files.end()) return it->second;
                if (!any_prefix.empty() && name.starts_with(any_prefix)) return png;
                return std::nullopt;
            });
    }
};

class PreloadAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = SpriteRenderer::create(device);
        ASSERT_TRUE(made.has_value()) << made.error().message();
        renderer.emplace(std::move(*made));
        device.clear_records();
    }
    std::size_t preload(TextureStore& store, const std::vector<sb::SpriteTimeline>& sprites,
                        std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt,
                        sablemere::render::PreloadHeadStart* head_start = nullptr) {
        return renderer->preload_storyboard(store, sprites, deadline, head_start);
    }

    lumo::gpu::RecordingDevice device;
    std::optional<SpriteRenderer> renderer;
};

TEST_F(PreloadAheadTest, UploadsInStartOrderSkippingMissingAndUndecodableFiles) {
    const auto png = preload_png(4, 4);
    ThreadCheckedProvider provider{{{"sb/first.png", png}, {"sb/mid.png", png}, {"sb/late.png", png}, {"sb/junk.png", not_an_image},
                       {"sb/walk0.png", png}, {"sb/walk1.png", png}, {"sb/walk2.png", png}}, ""};
    // Script order is not start order; the missing and the undecodable file sit between good ones
    // inside one look-ahead window.
    const std::vector<sb::SpriteTimeline> sprites{
        still_sprite("sb/late.png", 3000),       still_sprite("sb/junk.png", 500),  still_sprite("sb/first.png", 0),
        still_sprite("sb/gone.png", 1000),       still_sprite("sb/first.png", 4000), animated_sprite("sb/walk.png", 2000, 3),
        still_sprite("sb/mid.png", 1500),
    };
    // With a head start the first decodes begin before the renderer preloads, and the store and
    // the sprites move in between, as they move into the storyboard layer.
    for (const bool head_start : {false, true}) {
        SCOPED_TRACE(head_start ? "with a head start" : "without");
        SetUp();
        provider.record = std::make_shared<ThreadCheckedProvider::Record>();
        lumo::testing::LogCapture log;
        TextureStore prepared_store = provider.store();
        std::vector<sb::SpriteTimeline> prepared_sprites = sprites;
        std::optional<sablemere::render::PreloadHeadStart> head;
        if (head_start) {
            head.emplace(prepared_store, prepared_sprites);
            // The first files, up to the undecodable one, whose header tells nothing and so
            // fills the window.
            EXPECT_EQ(provider.record->asked, (Names{"sb/first.png", "sb/junk.png"}));
        }
        TextureStore store = std::move(prepared_store);
        const std::vector<sb::SpriteTimeline> layer_sprites = std::move(prepared_sprites);
        EXPECT_EQ(preload(store, layer_sprites, std::nullopt, head ? &*head : nullptr), 6u);
        EXPECT_EQ(device.texture_writes,
                  (Names{"sb/first.png", "sb/mid.png", "sb/walk0.png", "sb/walk1.png", "sb/walk2.png", "sb/late.png"}));
        // Reported once each, in the order their loads came, from the store's own thread.
        EXPECT_EQ(log.of(sablemere::render::texture_log_target), (Names{"缺少贴图: sb/junk.png", "缺少贴图: sb/gone.png"}));
        EXPECT_TRUE(store.cached("sb/junk.png"));
        EXPECT_TRUE(store.cached("sb/gone.png"));
        EXPECT_FALSE(provider.record->other_thread);
        // Each file is read once; nothing is left to do the second time.
        const std::set<std::string> distinct(provider.record->asked.begin(), provider.record->asked.end());
        EXPECT_EQ(distinct.size(), provider.record->asked.size());
        device.clear_records();
        EXPECT_EQ(preload(store, layer_sprites), 0u);
        EXPECT_TRUE(device.texture_writes.empty());
        EXPECT_EQ(provider.record->asked.size(), distinct.size());
    }
}

TEST_F(PreloadAheadTest, StopsAtTheBudgetOrDeadlineHavingDecodedOnlyAFewFilesAhead) {
    // An animation of a million frames, every one of them a file.
    const std::vector<sb::SpriteTimeline> sprites{animated_sprite("sb/f.png", 0, 1'000'000)};
    const auto now = std::chrono::steady_clock::now();
    const struct {
        const char* what;
        std::uint64_t gpu_budget;
        std::optional<std::chrono::steady_clock::time_point> deadline;
        std::size_t uploads;
    } cases[] = {
        {"three frames of budget", 3 * 64, std::nullopt, 3},
        {"no budget", 0, std::nullopt, 0},
        {"a deadline passed", sablemere::render::no_budget_limit, now - std::chrono::seconds(1), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        renderer->set_gpu_budget(c.gpu_budget);
        ThreadCheckedProvider provider{{}, "sb/f"};
        TextureStore store = provider.store();
        EXPECT_EQ(preload(store, sprites, c.deadline), c.uploads);
        Names expected;
        for (std::size_t i = 0; i < c.uploads; ++i) expected.push_back("sb/f" + std::to_string(i) + ".png");
        EXPECT_EQ(device.texture_writes, expected);
        // Files were read for the loads and at most one window beyond them, none when the walk
        // stopped before its first load.
        EXPECT_LE(provider.record->asked.size(), c.uploads + (c.uploads > 0 ? PrefetchLimits{}.files : 0));
        // Only the loaded images entered the store, kept there under a GPU budget.
        EXPECT_EQ(store.cpu_bytes(), c.uploads * 64);
        EXPECT_FALSE(store.cached("sb/f" + std::to_string(c.uploads) + ".png"));
    }
}

TEST(TexturePrefetch, AWindowOfFilesAndBytesAdoptedOnlyWhenTaken) {
    const auto png = preload_png(4, 4);  // announces 64 bytes
    ThreadCheckedProvider provider{{{"a.png", png}, {"b.png", png}, {"c.png", png}, {"junk.png", not_an_image}}, ""};
    lumo::sys::WorkerPool pool("test-prefetch", 2);
    lumo::testing::LogCapture log;
    {
        SCOPED_TRACE("the count of files");
        TextureStore store = provider.store();
        TexturePrefetch prefetch(pool, {2, 1 << 20});
        prefetch.start(store, "a.png");
        prefetch.start(store, "b.png");
        EXPECT_FALSE(prefetch.has_room());
        EXPECT_TRUE(prefetch.holds("b.png"));
        EXPECT_FALSE(store.cached("a.png"));  // decoding, not yet the store's
        EXPECT_EQ(prefetch.take(store, "c.png"), std::nullopt);
        const auto a = prefetch.take(store, "a.png");
        ASSERT_TRUE(a.has_value());
        ASSERT_NE(*a, nullptr);
        EXPECT_EQ((*a)->width, 4u);
        EXPECT_TRUE(store.cached("a.png"));
        EXPECT_EQ(store.cpu_bytes(), 64u);
        EXPECT_TRUE(prefetch.has_room());
        EXPECT_EQ(prefetch.take(store, "a.png"), std::nullopt);
        // Left in the window: never adopted.
    }
    {
        SCOPED_TRACE("the bytes announced");
        TextureStore store = provider.store();
        TexturePrefetch prefetch(pool, {8, 100});
        prefetch.start(store, "a.png");
        EXPECT_TRUE(prefetch.has_room());
        prefetch.start(store, "b.png");
        EXPECT_FALSE(prefetch.has_room());
        ASSERT_TRUE(prefetch.take(store, "a.png").has_value());
        ASSERT_TRUE(prefetch.take(store, "b.png").has_value());
        // A file whose header tells nothing counts as the largest image: alone, and nothing
        // starts beside it. Undecodable, it is reported when taken, as a load reports it.
        EXPECT_TRUE(log.of(sablemere::render::texture_log_target).empty());
        prefetch.start(store, "junk.png");
        EXPECT_FALSE(prefetch.has_room());
        EXPECT_EQ(prefetch.take(store, "junk.png"), std::optional<sablemere::render::TexturePtr>(nullptr));
        EXPECT_EQ(log.of(sablemere::render::texture_log_target), Names{"缺少贴图: junk.png"});
        EXPECT_TRUE(prefetch.has_room());
    }
    {
        SCOPED_TRACE("abandoned decodes");
        TextureStore store = provider.store();
        {
            TexturePrefetch prefetch(pool, {});
            prefetch.start(store, "a.png");
            prefetch.start(store, "c.png");
        }
        EXPECT_FALSE(store.cached("a.png"));
        EXPECT_FALSE(store.cached("c.png"));
        EXPECT_EQ(store.cpu_bytes(), 0u);
    }
    EXPECT_FALSE(provider.record->other_thread);
}

TEST(PreloadAheadRealSet, NeonGlowUploadsItsImagesInOrderAsDecodedHere) {
    const fs::path osu = lumo::testing::fixture(
        "mezleca-osu-stuff/data/osu/Songs/2190181 glass beach - neon glow/glass beach - neon glow (Shiny Braixen) [extra].osu");
    LUMO_REQUIRE_FIXTURE(osu);
    const auto beatmap = tarnwick::parse_beatmap(lumo::testing::read_file(osu));
    ASSERT_TRUE(beatmap.has_value());
    auto prepared = sablemere::storyboard::load_from_folder(osu, beatmap->background, std::nullopt);
    ASSERT_TRUE(prepared.has_value());

    lumo::gpu::RecordingDevice device;
    auto renderer = SpriteRenderer::create(device);
    ASSERT_TRUE(renderer.has_value());
    // Under a GPU budget the store keeps the decoded images, to be compared here.
    renderer->set_gpu_budget(sablemere::render::default_gpu_budget);
    device.clear_records();
    lumo::testing::LogCapture log;
    EXPECT_EQ(renderer->preload_storyboard(prepared->store, prepared->timelines.sprites, std::nullopt), 4u);
    const Names expected{"sb/bg_back.jpg", "sb/star.png", "sb/bg_front.png", "sb/line.png"};
    EXPECT_EQ(device.texture_writes, expected);
    EXPECT_EQ(log.of(sablemere::render::texture_log_target), Names{"缺少贴图: by your side.png"});
    // The images decoded ahead are those of the files decoded on this thread.
    for (const auto& name : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(prepared->store.cached(name));
        const auto kept = prepared->store.load(name);
        const auto decoded = quillon::load_image_file(osu.parent_path() / name);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->width, decoded->width);
        EXPECT_EQ(kept->height, decoded->height);
        EXPECT_TRUE(kept->rgba == decoded->rgba);
        EXPECT_EQ(renderer->find(name)->bytes, decoded->rgba.size());
    }
}

} // namespace
