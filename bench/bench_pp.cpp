// Star rating and the gradual performance of a whole play, as the game model asks for them.

#include "quillon/pp/difficulty.hpp"
#include "quillon/pp/gradual.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace quillon::pp;

// A dense map of about 1500 objects: streams, jumps and ticked sliders.
DifficultyInput synthetic_map() {
    DifficultyInput in;
    in.approach_rate = 9.3;
    in.overall_difficulty = 8.5;
    in.radius = 36.5f;
    double t = 1000;
    for (int i = 0; i < 1500; ++i) {
        ObjectInput o;
        const float x = 256.0f + 180.0f * std::cos(static_cast<float>(i) * 0.7f);
        const float y = 192.0f + 140.0f * std::sin(static_cast<float>(i) * 1.1f);
        o.start_time = t;
        o.position = {x, y};
        if (i % 5 == 4) {
            o.kind = ObjectKind::Slider;
            o.slider.span_duration = 200;
            o.slider.path_position = [](double p) { return Vec2{static_cast<float>(120 * p), 0}; };
            o.slider.nested = {{NestedKind::Head, t, {x, y}}, {NestedKind::Tick, t + 100, {x + 60, y}},
                               {NestedKind::Tail, t + 200, {x + 120, y}}};
            o.end_time = t + 200;
            o.end_position = {x + 120, y};
            t += 300;
        } else {
            o.end_time = t;
            o.end_position = o.position;
            t += i % 20 < 10 ? 90 : 180;
        }
        in.objects.push_back(std::move(o));
    }
    return in;
}

void BM_StarsAndGradualPp(benchmark::State& state) {
    const DifficultyInput input = synthetic_map();
    for (auto _ : state) {
        const DifficultyAttributes whole = calculate_difficulty(input);
        GradualPerformance gradual(input);
        const std::size_t n = gradual.object_count();
        const std::size_t step = std::max<std::size_t>(1, (n + 1023) / 1024);
        // An all-great play, as the automatic play makes.
        ScoreState score;
        double last = 0;
        while (gradual.objects_done() < n) {
            const std::size_t end = std::min(n, gradual.objects_done() + step);
            for (std::size_t i = gradual.objects_done(); i < end; ++i) {
                const ObjectInput& o = input.objects[i];
                ++score.great;
                score.max_combo += o.kind == ObjectKind::Slider ? static_cast<std::uint32_t>(o.slider.nested.size()) : 1;
                if (o.kind == ObjectKind::Slider) {
                    ++score.slider_end_hits;
                    score.large_tick_hits += static_cast<std::uint32_t>(o.slider.nested.size() - 2);
                }
            }
            if (auto p = gradual.advance(step, score)) last = p->total;
        }
        benchmark::DoNotOptimize(whole.star_rating);
        benchmark::DoNotOptimize(last);
    }
}
BENCHMARK(BM_StarsAndGradualPp)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
