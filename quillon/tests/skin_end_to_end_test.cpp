// A real skin folder through the skin object into its two users outside the skins: the game
// model's combo colours and the hitsound loader.

#include "quillon/game/game_model.hpp"
#include "quillon/hitsound/load_sample.hpp"
#include "quillon/skin/skin.hpp"
#include "quillon/tests/game_support.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

namespace {

using lumo::testing::fixture;

// Loads one real skin folder and passes the same skin object to the game model and to the sample
// loader, checking that the colour and the sound bytes that come out are the folder's own.
TEST(SkinEndToEnd, JuliansSkinColoursEveryComboAndGivesItsHitnormal) {
    const auto folder = fixture("Natic-osu/Skins/~Julian's-Custom-Skin~");
    LUMO_REQUIRE_FIXTURE(folder);
    testing::internal::CaptureStderr();
    const auto skin = quillon::skin::load_skin(folder);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(skin) << skin.error().message();

    std::string objects;
    // Type 5 is a circle (1) that starts a new combo (4), so the six objects, 600 ms apart, make
    // six combos and would show a second colour if the skin gave one.
    for (int i = 0; i < 6; ++i) objects += "100,100," + std::to_string(1000 + 600 * i) + ",5,0\n";
    auto model = quillon::GameModel::build(quillon::testing::map_text(objects), 0, false, false);
    ASSERT_TRUE(model) << model.error().message();
    model->apply_combo_colours(*skin, false);
    ASSERT_EQ(model->objects.size(), 6u);
    for (const auto& object : model->objects) EXPECT_EQ(object.colour, quillon::skin::colour_from_bytes(249, 209, 224));

    // No other source of samples is passed, so the bytes have to match the skin's file exactly.
    const auto bytes = quillon::hitsound::load_sample("normal", "hitnormal", 0, std::nullopt, nullptr, *skin);
    ASSERT_TRUE(bytes);
    const std::string file = lumo::testing::read_file(folder / "normal-hitnormal.wav");
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), file);
}

} // namespace
