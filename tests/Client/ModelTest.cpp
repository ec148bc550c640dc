#include "ClientTestSupport.h"

#include "Client/Model.h"

#include "Foundation/Constants.h"
#include "Presentation/ColorPaletteControllers.h"
#include "Presentation/PaletteController.h"
#include "Foundation/DatabaseHolds.h"

#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "scene/PNode.h"
#include "support/MakeObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using ClientTest::ClientWorld;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// A model over a node of a database of its own; the level's side is 0 (mirrored) below y 50.
class ModelPlacement : public testing::Test
{
protected:
    void SetUp() override
    {
        static int counter = 0;
        const std::string name = "modelPlacement" + std::to_string(++counter);
        ASSERT_EQ(Ruviv::PDatabase::createDatabase(name.c_str(), nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
        database = Ruviv::PDatabaseRegistry::getDatabase(id);
        database->setLoaded();
        level.level = &played.level;
        level.tileKind = [](float, float y) { return y > 50.0f ? 0 : 1; };
        setLevelServices(&level);
    }
    void TearDown() override
    {
        setLevelServices(nullptr);
        releaseDatabase(id);
    }

    std::unique_ptr<Model> makeModel(bool withLevel)
    {
        auto* node = TestSupport::makeObject<Ruviv::PNode>(database, "model" + std::to_string(++nodes));
        return std::make_unique<Model>(withLevel ? level.level : nullptr, node);
    }
    static Vector3 translation(const Model& model)
    {
        return model.getRootNode()->getLocalMatrix().getTranslation();
    }

    uint32_t id = 0;
    Ruviv::PDatabase* database = nullptr;
    ClientTest::FakeLevel level;
    ClientTest::PlayedLevel played;
    int nodes = 0;
};

// With a box 2 high the origin sits on the floor edge: one below the centre upright, one above it
// mirrored; a side other than 0 and 1 draws upright without the offset.
TEST_F(ModelPlacement, TheBoxOffsetPutsTheOriginOnTheFloorEdgeOfItsSide)
{
    struct Case
    {
        const char* name;
        float y;
        int32_t side;
        float nodeY;
        float floorEdge;
        float upSign;
    };
    const Case cases[] = {
        {"upright", 10.0f, 1, -11.0f, 11.0f, 1.0f},
        {"mirrored", 10.0f, 0, -9.0f, 9.0f, -1.0f},
        {"another side", 10.0f, 3, -10.0f, 0.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Model> model = makeModel(false);
        model->setBoxSize(Vector2(4.0f, 2.0f));
        model->setUpright(c.side);
        model->setPosition(3.0f, c.y);
        EXPECT_FLOAT_EQ(translation(*model).getY(), c.nodeY);
        EXPECT_FLOAT_EQ(translation(*model).getX(), 3.0f);
        EXPECT_FLOAT_EQ(model->getFloorEdgeY(), c.floorEdge);
        EXPECT_FLOAT_EQ(model->getUpSign(), c.upSign);
        const float mirror = model->getRootNode()->getLocalMatrix().getElem(1, 1);
        EXPECT_FLOAT_EQ(mirror, c.side == 0 ? -1.0f : 1.0f);
    }
}

// The model asks the level for its side only when its position changes; setBoxSize alone moves
// nothing, the next change of position applies it.
TEST_F(ModelPlacement, PlacementFollowsTheSplitOnlyWhenThePositionChanges)
{
    std::unique_ptr<Model> model = makeModel(true);
    model->setPosition(0.0f, 60.0f);
    EXPECT_EQ(level.tileKindQueries, 1);
    EXPECT_EQ(model->isUpright(), 0);
    model->setPosition(0.0f, 60.0f);
    model->setPosition(Vector3(0.0f, 60.0f, 0.0f));
    EXPECT_EQ(level.tileKindQueries, 1) << "the same position asks no level";
    model->setBoxSize(Vector2(1.0f, 2.0f));
    EXPECT_FLOAT_EQ(translation(*model).getY(), -60.0f) << "the box size waits for a placement";
    model->setDepth(2.0f);
    EXPECT_FLOAT_EQ(translation(*model).getY(), -59.0f);
    EXPECT_FLOAT_EQ(translation(*model).getZ(), 2.0f);
    model->setPosition(0.0f, 10.0f);
    EXPECT_EQ(model->isUpright(), 1);
    EXPECT_FLOAT_EQ(translation(*model).getY(), -11.0f);

    model->clearFollowSplit();
    model->setPosition(0.0f, 70.0f);
    EXPECT_EQ(model->isUpright(), 1) << "no longer follows the split";
    EXPECT_EQ(level.tileKindQueries, 3);

    std::unique_ptr<Model> free = makeModel(false);
    free->setPosition(0.0f, 70.0f);
    EXPECT_EQ(free->isUpright(), 1);
    EXPECT_EQ(level.tileKindQueries, 3) << "a model without a level never asks";
}

// Scale, then rotation, then the base matrix, then the mirror; the base matrix's translation gives way
// to the position.
TEST_F(ModelPlacement, TheNodeMatrixComposesScaleRotationBaseAndMirror)
{
    std::unique_ptr<Model> model = makeModel(false);
    model->setPosition(Vector3(5.0f, 10.0f, 1.0f));
    model->setUniformScale(2.0f);
    model->setRotationZ(1.5707964f);
    Matrix4 base = Matrix4::identity();
    base.setElem(0, 0, -1.0f);
    base.setTranslation(Vector3(100.0f, 100.0f, 100.0f));
    model->setBaseMatrix(base);
    model->setUpright(0);
    const Matrix4& m = model->getRootNode()->getLocalMatrix();
    // Model x (1, 0, 0): scaled to 2, turned onto +y, mirrored in x by the base (no effect on y), then
    // flipped in y by the mirror.
    const Vectormath::Aos::Vector4 x = m * Vectormath::Aos::Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(x.getX(), 0.0f, 1e-5f);
    EXPECT_NEAR(x.getY(), -2.0f, 1e-5f);
    const Vectormath::Aos::Vector4 y = m * Vectormath::Aos::Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(y.getX(), 2.0f, 1e-5f) << "turned onto -x, then mirrored by the base";
    EXPECT_EQ(translation(*model).getX(), 5.0f);
    EXPECT_EQ(translation(*model).getY(), -10.0f);
    EXPECT_EQ(translation(*model).getZ(), 1.0f);
    EXPECT_EQ(model->getScale().getY(), 2.0f);
    model->setScale(3.0f, 4.0f);
    EXPECT_EQ(model->getScale().getZ(), 2.0f) << "the two-factor form keeps z";
}

// The palette kinds a model is made with: none for 0 and for a kind the game does not know.
TEST_F(ClientWorld, ModelsAreMadeWithThePaletteControllerOfTheirKind)
{
    const struct
    {
        int32_t kind;
        bool (*isKind)(const PaletteController*);
    } cases[] = {
        {0, [](const PaletteController* c) { return c == nullptr; }},
        {1,
         [](const PaletteController* c) {
             return dynamic_cast<const ColorShadowPaletteController*>(c) != nullptr;
         }},
        {2,
         [](const PaletteController* c) {
             return dynamic_cast<const OneColorPaletteController*>(c) != nullptr;
         }},
        {3,
         [](const PaletteController* c) {
             return dynamic_cast<const TwoColorPaletteController*>(c) != nullptr;
         }},
        {4,
         [](const PaletteController* c) {
             return dynamic_cast<const ColorBrightnessPaletteController*>(c) != nullptr;
         }},
        {5, [](const PaletteController* c) { return c == nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        std::unique_ptr<Model> model(
            Model::createFromFile(level.level, "missing", c.kind, Vector2i(10, 1), Vector2i(7, 1), -1));
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->getRootNode(), nullptr) << "no such model in the catalogue";
        EXPECT_TRUE(c.isKind(model->getPaletteController()));
        model->removePaletteController();
        EXPECT_EQ(model->getPaletteController(), nullptr);
    }
}

// ".dae" in any case loads the Collada file in lower case; every ".ruvv" is dropped and one appended.
TEST(ModelFiles, NamesLoadTheirFileFromTheModelsFolder)
{
    const struct
    {
        const char* name;
        const char* path;
    } cases[] = {
        {"pim_animations_2", "content/models/pim_animations_2.ruvv"},
        {"totem.ruvv", "content/models/totem.ruvv"},
        {"a.ruvv.b.ruvv", "content/models/a.b.ruvv"},
        {"Machine.DAE", "content/models/Machine.dae"},
        {"crow.dae", "content/models/crow.dae"},
        {"dae", "content/models/dae.ruvv"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Model::getModelFilePath(c.name), c.path) << c.name;
    }
}

} // namespace
