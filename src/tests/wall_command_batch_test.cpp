// Collapsing runs of consecutive loads in one take of the command queue.

#include "src/wall/command_batch.hpp"

#include "src/tests/load_command.hpp"

#include <gtest/gtest.h>

namespace lumo::wall {
namespace {

using testing::load;

// Pause and volume stand for the commands that are not loads; either one between two loads splits
// them into separate runs.
const Command pause = Command::Pause{};
const Command volume = Command::SetVolume{0.5f};

// Whole command lists are compared, so the order of what remains is checked too. In the two-run
// case five loads shrink to b and e, one per run on either side of the pause, which gives a
// skipped count of 3.
TEST(CollapseLoads, KeepsTheLastLoadOfEachRun) {
    const struct {
        const char* name;
        std::vector<Command> queued;
        std::vector<Command> run;
        std::size_t skipped;
    } cases[] = {
        {"empty", {}, {}, 0},
        {"three loads and a pause", {load("a"), load("b"), load("c"), pause}, {load("c"), pause}, 2},
        {"load, set_volume, load", {load("a"), volume, load("b")}, {load("a"), volume, load("b")}, 0},
        {"a run at the end", {pause, load("a"), load("b")}, {pause, load("b")}, 1},
        {"two runs", {load("a"), load("b"), pause, load("c"), load("d"), load("e")},
         {load("b"), pause, load("e")}, 3},
        {"no loads", {pause, volume, pause}, {pause, volume, pause}, 0},
    };
    for (const auto& c : cases) {
        const CommandBatch batch = collapse_loads(c.queued);
        EXPECT_EQ(batch.commands, c.run) << c.name;
        EXPECT_EQ(batch.skipped_loads, c.skipped) << c.name;
    }
}

} // namespace
} // namespace lumo::wall
