/*
 * Builds the game model on the calling thread, from a file path or from beatmap text, and hands
 * the outcome to `post` as `PpReady`. A failure is posted too, with a null model.
 */
#include "src/wall/pp_worker.hpp"

#include "platform/sys/log.hpp"
#include "quillon/game/game_model.hpp"

#include <memory>

namespace lumo::wall {

void pp_worker(const PpJob& job, const std::function<void(Command)>& post) {
    lumo::Result<quillon::GameModel> built = fail("");
    try {
        built = std::holds_alternative<std::filesystem::path>(job.beatmap)
                    ? quillon::GameModel::load(std::get<std::filesystem::path>(job.beatmap), job.mods, job.hidden, true)
                    : quillon::GameModel::build(std::get<std::string>(job.beatmap), job.mods, job.hidden, true);
    } catch (...) {
        // An exception that left a thread's function would end the process, so a throw becomes the
        // same failed result as a returned error.
        built = fail("");
    }
    if (!built) {
        log::warn("lumo::wall", "PP 补算失败(保持无 PP 显示)");
        post(Command{Command::PpReady{job.load_seq, nullptr}});
        return;
    }
    post(Command{Command::PpReady{job.load_seq, std::make_shared<quillon::GameModel>(std::move(*built))}});
}

} // namespace lumo::wall
