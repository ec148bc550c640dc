/*
 * Checks weighted mixing of vertex streams from three sides: the stream kernels that sum up to
 * four inputs, the function that lays out the four weights a kernel reads, and the object that
 * stores the weights. Stored weights are indexed by render data source, not by modifier input.
 * buildMorphWeights therefore goes from a modifier's input to the network input that feeds it,
 * from there to that input's source, and then to a weight. The last test follows stored weights
 * through saving, loading and cloning.
 */
#include "animation/PModifierMorph.h"

#include "ModifierTestSupport.h"
#include "animation/PModifier.h"
#include "animation/PModifierNetwork.h"
#include "animation/PMorphModifierWeightsUserDataObject.h"
#include "core/PDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Ruviv;

using PModifierMorphTest = AnimationTest::ModifierFixture;

TEST_F(PModifierMorphTest, MixesUpToFourStreamsByWeight)
{
    struct Case
    {
        const char* name;
        uint32_t inputs;
        uint32_t components;
    };
    const Case cases[] = {{"Morph22", 2, 2}, {"Morph32", 3, 2}, {"Morph42", 4, 2},
                          {"Morph23", 2, 3}, {"Morph33", 3, 3}, {"Morph43", 4, 3},
                          {"Morph24", 2, 4}, {"Morph34", 3, 4}, {"Morph44", 4, 4}};
    // Float 0 of the four streams is 1, 2, 3 and 4, so its mix is 1 + 0.25 * 2 = 1.5 for two
    // streams, 1.5 - 2 * 3 = -4.5 for three and -4.5 + 0.5 * 4 = -2.5 for four. Each added stream
    // changes the result, so a kernel that skips one is noticed.
    const float weights[4] = {1.0f, 0.25f, -2.0f, 0.5f};
    const uint32_t count = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PModifier* morph = PModifier::findModifier(c.name);
        ASSERT_NE(morph, nullptr);
        EXPECT_EQ(morph->getInputCount(), c.inputs);
        EXPECT_STREQ(morph->getParameter(0)->name, "weights");
        EXPECT_EQ(morph->getParameter(0)->count, 30u);
        std::vector<std::vector<float>> streams(c.inputs, std::vector<float>(count * c.components));
        // Entries past c.inputs stay null: a two-stream kernel must not touch inputs 2 and 3.
        const void* inputs[4] = {};
        for (uint32_t k = 0; k < c.inputs; ++k) {
            for (uint32_t j = 0; j < count * c.components; ++j) {
                streams[k][j] = static_cast<float>(j + 1) * static_cast<float>(k + 1);
            }
            inputs[k] = streams[k].data();
        }
        std::vector<float> out(count * c.components);
        void* outputs[] = {out.data()};
        morph->getStreamKernel()(weights, count, inputs, outputs, PModifierStreamContext{});
        for (uint32_t j = 0; j < count * c.components; ++j) {
            float expected = weights[0] * streams[0][j];
            for (uint32_t k = 1; k < c.inputs; ++k) {
                expected += weights[k] * streams[k][j];
            }
            // Exact comparison works because the inputs are small whole numbers and the weights
            // are multiples of a quarter, so no sum is rounded, whatever order the kernel adds in.
            EXPECT_EQ(out[j], expected) << j;
        }
    }
    // The morph list runs newest first.
    EXPECT_STREQ(getFirstMorphModifier()->getName(), "Morph44");
    EXPECT_STREQ(getNextMorphModifier(getFirstMorphModifier())->getName(), "Morph34");
    // Index 0 names the oldest entry, the tail of the list, so nothing follows it.
    EXPECT_EQ(getNextMorphModifier(getMorphModifier(0)), nullptr);
}

TEST_F(PModifierMorphTest, WeightsComeFromTheWeightsObjectByRenderDataSource)
{
    PModifierNetwork* network = make<PModifierNetwork>("morphs");
    ASSERT_EQ(network->setModifierCount(2), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->setModifier(0, PModifier::findModifier("Morph23")), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->setModifier(1, PModifier::findModifier("Morph33")), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->connectInput(1, 0, 0, 0), PE_RESULT_NO_ERROR);
    ASSERT_EQ(network->prepare(), PE_RESULT_NO_ERROR);
    // Network inputs: 0, 1 feed Morph23; 2, 3 feed inputs 1 and 2 of Morph33.
    PMorphModifierWeightsUserDataObject* weights = make<PMorphModifierWeightsUserDataObject>("weights");
    ASSERT_EQ(weights->setWeightCount(3), PE_RESULT_NO_ERROR);
    ASSERT_EQ(weights->setWeight(0, 1.0f), PE_RESULT_NO_ERROR);
    ASSERT_EQ(weights->setWeight(1, 0.25f), PE_RESULT_NO_ERROR);
    ASSERT_EQ(weights->setWeight(2, 0.75f), PE_RESULT_NO_ERROR);
    // Setting past the count is refused and does not grow the array; reading past it gives 0
    // rather than an error.
    EXPECT_EQ(weights->setWeight(3, 1.0f), PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(weights->getWeight(3), 0.0f);
    // Network input 3 is fed by a source beyond the weights: it drops out.
    const uint32_t sources[4] = {0, 1, 2, 5};
    float block[4];
    buildMorphWeights(*network, 0, weights, sources, 4, nullptr, block);
    // Morph23 has two inputs, so entries 2 and 3 come out as 0. The block starts uninitialised and
    // is reused below, so each call has to write all four entries.
    EXPECT_EQ(std::vector<float>(block, block + 4), (std::vector<float>{1.0f, 0.25f, 0.0f, 0.0f}));
    buildMorphWeights(*network, 1, weights, sources, 4, nullptr, block);
    // Input 0 is fed by the first modifier: weight 1.
    EXPECT_EQ(std::vector<float>(block, block + 4), (std::vector<float>{1.0f, 0.75f, 0.0f, 0.0f}));
    // An input whose source is not known counts fully with weight 1, unlike source 5 above, which
    // is known but has no weight and counts as 0.
    const uint32_t unknown[4] = {0, 1, PModifierConnection::kNetworkInput,
                                 PModifierConnection::kNetworkInput};
    buildMorphWeights(*network, 1, weights, unknown, 4, nullptr, block);
    EXPECT_EQ(std::vector<float>(block, block + 4), (std::vector<float>{1.0f, 1.0f, 1.0f, 0.0f}));
    // With no weights object the parameter is copied whole, including entries 2 and 3 that Morph23
    // has no inputs for. With neither, all four weights are 1.
    const float parameter[4] = {0.5f, 0.5f, 2.0f, 3.0f};
    buildMorphWeights(*network, 0, nullptr, sources, 4, parameter, block);
    EXPECT_EQ(std::vector<float>(block, block + 4), (std::vector<float>{0.5f, 0.5f, 2.0f, 3.0f}));
    buildMorphWeights(*network, 0, nullptr, sources, 4, nullptr, block);
    EXPECT_EQ(std::vector<float>(block, block + 4), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
}

TEST_F(PModifierMorphTest, WeightsRoundTripThroughBothFileForms)
{
    PMorphModifierWeightsUserDataObject* weights = make<PMorphModifierWeightsUserDataObject>("weights");
    ASSERT_EQ(weights->setWeightCount(3), PE_RESULT_NO_ERROR);
    // Weight 0 is left as setWeightCount made it; the loaded copies below expect it to be 0.
    ASSERT_EQ(weights->setWeight(1, -0.5f), PE_RESULT_NO_ERROR);
    ASSERT_EQ(weights->setWeight(2, 0.125f), PE_RESULT_NO_ERROR);
    make<PMorphModifierWeightsUserDataObject>("empty");
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        PDatabase* copy = makeDatabase(binary ? "binaryCopy" : "xmlCopy");
        ASSERT_EQ(AnimationTest::load(copy, AnimationTest::save(database, binary)), PE_RESULT_NO_ERROR);
        auto* loaded = static_cast<PMorphModifierWeightsUserDataObject*>(copy->findObject("weights"));
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->getWeightCount(), 3u);
        EXPECT_EQ(loaded->getWeight(0), 0.0f);
        EXPECT_EQ(loaded->getWeight(1), -0.5f);
        EXPECT_EQ(loaded->getWeight(2), 0.125f);
        auto* empty = static_cast<PMorphModifierWeightsUserDataObject*>(copy->findObject("empty"));
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->getWeightCount(), 0u);
    }
    const std::vector<uint8_t> xml = AnimationTest::save(database, false);
    // The object without weights must leave the element out instead of writing an empty one.
    EXPECT_EQ(std::string(xml.begin(), xml.end()).find("<WEIGHTS/>"), std::string::npos);
    PObject* clone = nullptr;
    ASSERT_EQ(weights->clone(nullptr, clone), PE_RESULT_NO_ERROR);
    EXPECT_EQ(static_cast<PMorphModifierWeightsUserDataObject*>(clone)->getWeight(2), 0.125f);

    // A count the data does not hold fails the load instead of reading past it.
    std::string text(xml.begin(), xml.end());
    const size_t at = text.find("weightCount=\"3\"");
    ASSERT_NE(at, std::string::npos);
    // Both strings are 15 characters long, so only the digit changes and the rest of the file
    // keeps its position.
    text.replace(at, 15, "weightCount=\"9\"");
    PDatabase* damaged = makeDatabase("damaged");
    EXPECT_NE(AnimationTest::load(damaged, std::vector<uint8_t>(text.begin(), text.end())),
              PE_RESULT_NO_ERROR);
}

} // namespace
