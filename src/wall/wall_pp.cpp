// The performance-points back-fill: switching the pp display on after a load without pp builds
// the play again with pp on a worker; its result replaces the model while its load still plays.

#include "platform/sys/log.hpp"
#include "src/wall/log_target.hpp"
#include "src/wall/pp_worker.hpp"
#include "src/wall/wall_app.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

namespace lumo::wall {
void WallApp::start_pp_backfill() {
    if (!last_load || !model || !map_source || !model->pp_timeline.empty()) return;
    PpJob job;
    if (const auto* folder = std::get_if<FolderSource>(&*map_source)) {
        job.beatmap = folder->beatmap_file;
    } else {
        job.beatmap = std::get<ListSource>(*map_source).beatmap_text;
    }
    job.mods = last_load->mods;
    job.hidden = last_load->hidden;
    job.load_seq = load_seq;
    std::erase_if(pp_workers, [](const PpWorker& w) { return w.done->load(); });
    try {
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::jthread thread([job = std::move(job), proxy = proxy, done] {
            pp_worker(job, [&proxy](Command command) { proxy.post(std::move(command)); });
            done->store(true);
        });
        pp_workers.push_back(PpWorker{std::move(done), std::move(thread)});
    } catch (const std::system_error& e) {
        log::warn(log_target, "PP 补算失败(保持无 PP 显示)");
    }
}

void WallApp::on_pp_ready(Command::PpReady ready) {
    if (!ready.model) {
        log::warn(log_target, "PP 补算失败(保持无 PP 显示)");
        return;
    }
    // The worker made the model (not const) and let it go: held only here, it is ours to recolour.
    auto fresh = std::const_pointer_cast<quillon::GameModel>(std::move(ready.model));
    if (loaded_skin && last_load && fresh.use_count() == 1) fresh->apply_combo_colours(*loaded_skin, last_load->force_colours);
    log::info(log_target, "PP 补算完成:时间线 {} 条,已热注入", fresh->pp_timeline.size());
    model = std::move(fresh);
}

} // namespace lumo::wall
