#include "MorphTestSupport.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationNetworkInstance.h"
#include "animation/PAnimationSet.h"
#include "animation/PTimeController.h"
#include "core/PDatabase.h"

#include <vector>

namespace {

using Ruviv::PE_RESULT_NO_ERROR;

const char* const kMeshes[] = {"face", "brow"};

// The weights the keyframes give at time t of the smile below: the face's four weights move
// linearly through (0, 0, 0, 0), (1, 0.5, 0, 0.25) and (0, 1, 1, 0.75) at 0, 1 and 2 s; the brow's
// two from (0, 0) to (1, -1) over 2 s. Both meshes' other entries stay 0.
std::vector<float> expectedWeights(float t)
{
    const float u = t <= 1.0f ? t : t - 1.0f;
    const float from[4] = {0, 0, 0, 0};
    const float middle[4] = {1, 0.5f, 0, 0.25f};
    const float to[4] = {0, 1, 1, 0.75f};
    std::vector<float> weights(32, 0.0f);
    for (int i = 0; i < 4; ++i) {
        weights[i] = t <= 1.0f ? from[i] + u * (middle[i] - from[i]) : middle[i] + u * (to[i] - middle[i]);
    }
    weights[16] = 0.5f * t;
    weights[17] = -0.5f * t;
    return weights;
}

class MorphNetworkThreads : public AnimationTest::MorphFixture
{
protected:
    // Builds the smiling meshes and their morph network, saves them in one form and loads them into
    // a fresh database, whose instance then plays the smile: both meshes' weights at 0.5 s and at
    // 1.5 s.
    std::vector<float> playSavedSmile(bool binary)
    {
        auto* set = make<Ruviv::PAnimationSet>("faces");
        Ruviv::PAnimation* smile = addAnimation(set, "smile");
        addChannel(smile, "face", "MorphTargetWeight4", {0, 1, 2},
                   {0, 0, 0, 0, 1, 0.5f, 0, 0.25f, 0, 1, 1, 0.75f});
        addChannel(smile, "brow", "MorphTargetWeight2", {0, 2}, {0, 0, 1, -1});
        EXPECT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);
        Ruviv::PModifierNetwork* network = makeMorphNetwork("morphNetwork");
        for (const char* mesh : kMeshes) {
            makeMesh(mesh, network);
        }
        makePlayer("player", set, "smile");

        const std::vector<uint8_t> bytes = AnimationTest::save(database, binary);
        Ruviv::PDatabase* loaded = makeDatabase("loaded");
        EXPECT_EQ(AnimationTest::load(loaded, bytes), PE_RESULT_NO_ERROR);
        std::vector<float> weights;
        for (float step : {0.5f, 1.0f}) {
            EXPECT_EQ(Ruviv::PTimeController::advanceGlobalTime(step), PE_RESULT_NO_ERROR);
            Ruviv::updateAnimationNetworks(loaded);
            for (const char* mesh : kMeshes) {
                std::vector<float> values = AnimationTest::weightsOf(loaded->findObject(mesh));
                EXPECT_EQ(values.size(), 16u) << mesh;
                values.resize(16, -1.0f);
                weights.insert(weights.end(), values.begin(), values.end());
            }
        }
        return weights;
    }
};

void expectWeights(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-6f)
            << kMeshes[(i / 16) % 2] << " at " << (i < 32 ? "0.5" : "1.5") << " s, weight " << i % 16;
    }
}

TEST_F(MorphNetworkThreads, SavedMorphNetworkPlaysItsKeyframesInPlaceAndOnWorkers)
{
    std::vector<float> expected = expectedWeights(0.5f);
    const std::vector<float> later = expectedWeights(1.5f);
    expected.insert(expected.end(), later.begin(), later.end());
    playInPlaceAndOnWorkers<float>(
        64, [this](bool binary) { return playSavedSmile(binary); },
        [&expected](const std::vector<float>& weights) { expectWeights(weights, expected); });
}

} // namespace
