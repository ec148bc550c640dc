/*
 * Checks decorations from their settings to what reaches the model, using a fake client that hands
 * out recording models and notes each request. A test registers the client, builds a decoration,
 * creates it at its chunk's offset, updates it with a camera position and then reads the recorded
 * position, layer or questions. The later tests put a list of decorations into a level with three
 * loaded chunks, where creation is spread over updates, and look up the cave level by column. The
 * client has to be alive before anything is created, because decorations reach it through the
 * global registration.
 */
#include "LevelTestSupport.h"

#include "../Foundation/QuietSaveServices.h"

#include "Levels/DecorationObjects.h"
#include "Levels/Level.h"

#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"
#include "Presentation/DecorationModel.h"
#include "Presentation/PaletteController.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace LevelsTest;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// A decoration's model recording what the decoration did to it.
class RecordingModel final : public DecorationModel
{
public:
    Ruviv::PNode* getRootNode() const override { return nullptr; }
    Vector3 getPosition() const override { return position; }
    void setScale(float x, float y) override { scale = Vector2(x, y); }
    void setAnchoredSize(const Vector2& size) override { anchoredSize = size; }
    void disableAutoUpright() override { autoUpright = false; }
    void setUpright(bool value) override { up = value; }
    void setWorldPosition(const Vector3& p) override { position = p; }
    void setBaseMatrix(const Matrix4& matrix) override
    {
        base = matrix;
        // Tells a matrix that was set from the identity the model starts with, so a test can also
        // see that no matrix was set.
        baseSet = true;
    }
    // The model owns its controller: a new one deletes the one before, and the last goes with the
    // model.
    void setPaletteController(PaletteController* c) override { controller.reset(c); }
    PaletteController* getPaletteController() const override { return controller.get(); }

    Vector2 scale;
    Vector2 anchoredSize;
    // Starts true so that a false value proves the decoration turned it off.
    bool autoUpright = true;
    bool up = false;
    Vector3 position{0.0f, 0.0f, 0.0f};
    Matrix4 base = Matrix4::identity();
    bool baseSet = false;
    std::unique_ptr<PaletteController> controller;
};

// The client world as decorations see it, registered while it lives: a camera, models made on request
// (except those named in missing), the layers shown and the questions about the characters.
class DecorationClient final : public ClientServices
{
public:
    DecorationClient()
    {
        // At zoom 240 the parallax factor is 0.3 + 0.7 * 240 / 240 = 1, so a decoration moves by
        // its plain speed.
        camera.setZoom(240.0f);
        setClientServices(this);
    }
    // Clears the registration so that no pointer to a destroyed client stays behind for the next
    // test.
    ~DecorationClient() override { setClientServices(nullptr); }

    void init(const std::vector<uint32_t>&, int32_t) override {}
    void hideDatabase(uint32_t) override {}
    bool isDatabaseHidden(uint32_t) override { return false; }
    bool getPlayerPosition(int32_t, Vector2&) override { return false; }
    Camera* getCamera() override { return &camera; }
    float getCameraZoom() override { return camera.getZoom(); }
    void showDatabase(uint32_t id) override { shown.push_back(id); }
    bool getCharacterScreenPosition(int32_t, float&, float&) override
    {
        // Counts the question and answers that there is no position, so tests can tell whether
        // shader values were worked out without needing characters.
        ++characterQuestions;
        return false;
    }
    DecorationModel* createDecorationModel(const std::string& name, int32_t layer) override
    {
        // Refused names return before they are recorded, so made and layers hold only models that
        // exist and stay in step with each other.
        if (missing.count(name) != 0) {
            return nullptr;
        }
        made.push_back(name);
        layers.push_back(layer);
        // The client keeps no pointer to the model; the caller takes it over.
        return new RecordingModel;
    }

    Camera camera;
    std::set<std::string> missing;
    std::vector<std::string> made;
    std::vector<int32_t> layers;
    std::vector<uint32_t> shown;
    int32_t characterQuestions = 0;
};

RecordingModel& modelOf(const DecorationObject& decoration)
{
    // The cast holds because every model here comes from DecorationClient. The decoration must
    // already have a model, since the pointer is dereferenced unchecked.
    return *static_cast<RecordingModel*>(decoration.getModel());
}

// A 4 x 2 decoration at (10, 5) of its chunk.
DecorationSettings boxAt(float depth)
{
    DecorationSettings settings;
    // The model stands at the box's centre, not its corner: x 10 + 4 / 2 = 12 and y 5 + 2 / 2 = 6,
    // before the chunk's offset is added.
    settings.position = Vector2(10.0f, 5.0f);
    settings.size = Vector2(4.0f, 2.0f);
    settings.depth = depth;
    return settings;
}

const Vector3 kCameraAtOrigin(0.0f, 0.0f, 30.0f);

TEST(DecorationObject, TheKindGivesTheLayerAndTheDepthTheZ)
{
    DecorationClient client;
    struct Case
    {
        const char* what;
        float depth;
        int32_t masker;
        bool masked;
        int32_t maskValue;
        int32_t layer;
        float z;
    };
    // Being a mask decides the layer first, then being in front, then being masked. Up to depth 1
    // z is 10 - depth, so 0.5 gives 9.5; behind that it is -40 - depth, so 3 gives -43. The masked
    // case with value -1 wraps to layer 27.
    const Case cases[] = {
        {"a mask, far", 3.0f, 5, false, 0, DRAW_ORDER_DECO_MASKS, -43.0f},
        {"a mask, front", 0.5f, 5, true, 2, DRAW_ORDER_DECO_MASKS, 9.5f},
        {"depth exactly 1 is front", 1.0f, 0, false, 0, DRAW_ORDER_DEFAULT, 9.0f},
        {"front wins over masked", 0.5f, 0, true, 3, DRAW_ORDER_DEFAULT, 9.5f},
        {"masked behind", 2.0f, 0, true, -1, 27, -42.0f},
        {"back", 3.0f, 0, false, 0, DRAW_ORDER_DECORATION, -43.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecorationSettings settings = boxAt(c.depth);
        settings.masker = c.masker;
        settings.masked = c.masked;
        settings.maskValue = c.maskValue;
        // The two factors differ so that swapped axes would show.
        settings.scale = Vector2(0.5f, 2.0f);
        settings.up = false;
        DecorationObject decoration(settings, "Tree");
        decoration.create(Vector2(100.0f, -3.0f));
        ASSERT_TRUE(decoration.isCreated());
        ASSERT_NE(decoration.getModel(), nullptr);
        EXPECT_EQ(client.layers.back(), c.layer);
        // The decoration was named "Tree": names are put in lower case before the client is asked
        // for a model.
        EXPECT_EQ(client.made.back(), "tree");
        const RecordingModel& model = modelOf(decoration);
        // The chunk's offset plus the box's centre: 100 + 12 = 112, and -3 + 6 = 3 below.
        EXPECT_FLOAT_EQ(model.position.getX(), 112.0f);
        EXPECT_FLOAT_EQ(model.position.getY(), 3.0f);
        EXPECT_FLOAT_EQ(model.position.getZ(), c.z);
        EXPECT_FLOAT_EQ(model.scale.x, 0.5f * DECORATION_MODEL_SCALE);
        EXPECT_FLOAT_EQ(model.scale.y, 2.0f * DECORATION_MODEL_SCALE);
        EXPECT_EQ(model.anchoredSize, Vector2(4.0f, 2.0f));
        EXPECT_FALSE(model.autoUpright);
        EXPECT_FALSE(model.up);
        EXPECT_NE(model.controller, nullptr) << "every kind has its controller";
        EXPECT_FALSE(model.baseSet);
    }
}

TEST(DecorationObject, BubbleLayersWrapOverTheBubbleRange)
{
    // There are 21 layers, 7 to 27, and the value is taken modulo 21 with a result that is never
    // negative: 5 gives 7 + 5 = 12, 41 leaves 20 and gives 27, and -22 also wraps to 20 and gives
    // 27.
    const struct
    {
        int32_t value;
        int32_t layer;
    } cases[] = {{-1, 27}, {21, 7}, {0, 7}, {20, 27}, {41, 27}, {-22, 27}, {5, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(decorationBubbleDrawOrder(c.value), c.layer);
    }
}

TEST(DecorationObject, AMirroredModelFlipsOnlyItsX)
{
    DecorationClient client;
    DecorationSettings settings = boxAt(3.0f);
    settings.mirror = true;
    DecorationObject decoration(settings, "tree");
    decoration.create(Vector2(0.0f, 0.0f));
    const RecordingModel& model = modelOf(decoration);
    ASSERT_TRUE(model.baseSet);
    // Expects the identity with -1 in its first diagonal element; the other elements are checked
    // too, so a stray shift or a flip of y or z fails.
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_FLOAT_EQ(model.base.getElem(column, row),
                            column == row ? (column == 0 ? -1.0f : 1.0f) : 0.0f);
        }
    }
}

TEST(DecorationObject, APaletteFieldIsReplacedInLimbo)
{
    // Of these kinds only 4 swaps the palette: "w2_night" stays as it is for 0 and 3 and becomes
    // "w0_limbo_01" for 4.
    const struct
    {
        const char* field;
        int32_t startKind;
        const char* palette;
    } cases[] = {
        {"", 0, ""},
        {"", 4, ""},
        {"w2_night", 0, "w2_night"},
        {"w2_night", 3, "w2_night"},
        {"w2_night", 4, "w0_limbo_01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " kind " + std::to_string(c.startKind));
        EXPECT_EQ(getDecorationPalette(c.field, c.startKind), c.palette);
    }
}

TEST(DecorationObject, CloudsDriftWithinTheirBoundsAndTurnPastThem)
{
    DecorationClient client;
    ScopedValue<bool> noParallax(DECORATION_PARALLAX_ENABLED, false);
    // With acceleration 1, a cloud of speed 1 needs 1 second and 1 * 1 / 2 = 0.5 cells to stop,
    // which the limits below rely on.
    ScopedValue<float> acceleration(LEVEL_CLOUDS_ACCELERATION, 1.0f);

    DecorationSettings still = boxAt(3.0f);
    still.cloudSpeed = 0.0f;
    still.cloudLeftBound = 1.0f;
    still.cloudRightBound = 1.0f;
    DecorationObject calm(still, "cloud");
    calm.create(Vector2(0.0f, 0.0f));
    for (int i = 0; i < 100; ++i) {
        calm.update(0.1f, kCameraAtOrigin);
    }
    EXPECT_FLOAT_EQ(calm.getCurrentX(), calm.getHomeX()) << "speed 0 never moves";

    DecorationSettings drifting = still;
    drifting.cloudSpeed = 1.0f;
    drifting.cloudLeftBound = 2.0f;
    drifting.cloudRightBound = 2.0f;
    DecorationObject cloud(drifting, "cloud");
    cloud.create(Vector2(0.0f, 0.0f));
    const float home = cloud.getHomeX();
    float highest = home;
    float lowest = home;
    // 400 steps of 0.05 are 20 seconds. The way out is 2 cells and the way between the bounds 4,
    // at no more than 1 cell a second, which leaves time for both turns.
    for (int i = 0; i < 400; ++i) {
        cloud.update(0.05f, kCameraAtOrigin);
        highest = std::max(highest, cloud.getCurrentX());
        lowest = std::min(lowest, cloud.getCurrentX());
        // Checked after every step, since a speed that overshoots while turning could be back in
        // range by the end.
        ASSERT_LE(std::fabs(cloud.getCloudVelocity()), 1.0f) << "never beyond its start speed";
    }
    // At speed 1 it passes the right bound, then takes a second to stop and turn: half a cell beyond.
    EXPECT_GT(highest, home + 2.0f);
    // The expected peak is 2.5 cells from home; the extra 0.1 leaves room for the error of the
    // finite time step.
    EXPECT_LT(highest, home + 2.6f);
    EXPECT_LT(lowest, home - 2.0f) << "turned and crossed the left bound too";
    EXPECT_GT(lowest, home - 4.1f);
    EXPECT_FLOAT_EQ(modelOf(cloud).position.getX(), 12.0f)
        << "the cloud's x reaches the model only by parallax";
}

TEST(DecorationObject, ParallaxFollowsTheCameraByItsSpeedAndTheZoom)
{
    // The camera is also off in y and z, so any parallax on those axes would move the model.
    DecorationClient client;
    // Home 112: the box's centre 12 in a chunk at column 100; the camera 100 cells to the right.
    const Vector3 camera(212.0f, -40.0f, 30.0f);
    struct Case
    {
        const char* what;
        bool enabled;
        float speed;
        int32_t masker;
        float zoom;
        float x;
    };
    // The shift is (camera x - home x) * speed * factor, with factor 0.3 + 0.7 * 240 / zoom. At
    // zoom 480 this is 100 * 0.5 * 0.65 = 32.5, so x is 144.5; at zoom 120 with full speed it is
    // 100 * 1.7 = 170, so x is 282.
    const Case cases[] = {
        {"parallax off", false, 0.5f, 0, 240.0f, 112.0f},
        {"speed 0", true, 0.0f, 0, 240.0f, 112.0f},
        {"a mask", true, 0.5f, 3, 240.0f, 112.0f},
        {"half speed at the default zoom", true, 0.5f, 0, 240.0f, 162.0f},
        {"zoomed out twice: factor 0.3 + 0.7 / 2", true, 0.5f, 0, 480.0f, 144.5f},
        {"full speed zoomed in twice: factor 0.3 + 0.7 * 2", true, 1.0f, 0, 120.0f, 282.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedValue<bool> enabled(DECORATION_PARALLAX_ENABLED, c.enabled);
        client.camera.setZoom(c.zoom);
        DecorationSettings settings = boxAt(3.0f);
        settings.parallaxSpeed = c.speed;
        settings.masker = c.masker;
        DecorationObject decoration(settings, "hill");
        decoration.create(Vector2(100.0f, 0.0f));
        // A single short update must give the full shift: the position follows from the camera
        // directly and is not eased over time.
        decoration.update(1.0f / 60.0f, camera);
        const RecordingModel& model = modelOf(decoration);
        EXPECT_NEAR(model.position.getX(), c.x, 1e-3f);
        EXPECT_FLOAT_EQ(model.position.getY(), 6.0f) << "y and z stay";
        EXPECT_FLOAT_EQ(model.position.getZ(), -43.0f);
    }
}

TEST(DecorationObject, ShaderValuesAreWrittenOnlyNearTheViewAndNeverForAMask)
{
    DecorationClient client;
    // The view runs from -120 to 120 and a span reaches 25 to either side. At x 140 the span
    // starts at 115 and counts as visible; at 145 it starts at exactly 120, and merely touching
    // the edge does not count.
    ScopedValue<bool> noParallax(DECORATION_PARALLAX_ENABLED, false);
    // The view is 240 wide about x 0; the decorations' spans are 50 wide about their centres.
    const struct
    {
        const char* what;
        float x;
        int32_t masker;
        int32_t questions;
        size_t shown;
    } cases[] = {
        {"inside the view", 0.0f, 0, 2, 0},
        {"its span reaches into the view", 140.0f, 0, 2, 0},
        {"its span ends at the view's edge", 145.0f, 0, 0, 0},
        {"far left of the view", -300.0f, 0, 0, 0},
        {"a mask in the view", 0.0f, 4, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        client.characterQuestions = 0;
        DecorationSettings settings = boxAt(3.0f);
        // Half the box's width is taken off so that its centre, from which the span is measured,
        // lies at x.
        settings.position = Vector2(c.x - 2.0f, 0.0f);
        settings.masker = c.masker;
        DecorationObject decoration(settings, "bush");
        decoration.update(0.1f, kCameraAtOrigin);
        EXPECT_EQ(client.characterQuestions, 0) << "nothing before it is created";
        decoration.create(Vector2(0.0f, 0.0f));
        // Reset after creation so that only the three updates below are counted.
        client.characterQuestions = 0;
        client.shown.clear();
        for (int frame = 0; frame < 3; ++frame) {
            decoration.update(0.1f, kCameraAtOrigin);
        }
        EXPECT_EQ(client.characterQuestions, 3 * c.questions) << "both players asked for every frame";
        // The expected list has 3 * 1 entries for the mask and none for the others, so it also
        // proves that ordinary decorations show no layer.
        EXPECT_EQ(client.shown, std::vector<uint32_t>(3 * c.shown, decorationMaskLayer(c.masker)))
            << "a mask shows its layer every frame";
    }
}

// Lines of the log that hold the text.
int32_t countLogLines(const std::string& text)
{
    // Reads the log back from its file, so callers compare counts from before and after; the file
    // may already hold matching lines.
    std::ifstream file(Log::getInstance().getPath());
    std::string line;
    int32_t count = 0;
    while (std::getline(file, line)) {
        count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

TEST(DecorationObject, AModelThatCannotBeMadeIsLoggedOnceAndLeavesTheDecorationIdle)
{
    DecorationClient client;
    client.missing.insert("gone_tree");
    const std::string line = "\"gone_tree\" cannot be made";
    const int32_t before = countLogLines(line);
    DecorationSettings settings = boxAt(3.0f);
    // A working mask would show its layer on every update, so the empty list further down proves
    // that the update stopped early.
    settings.masker = 2;
    // The two spellings become the same name in lower case, so together they may log only one
    // line.
    DecorationObject first(settings, "Gone_Tree");
    DecorationObject second(settings, "gone_tree");
    first.create(Vector2(0.0f, 0.0f));
    second.create(Vector2(0.0f, 0.0f));
    // Created does not mean that there is a model. Code that uses getModel() after isCreated()
    // still has to check for null.
    EXPECT_TRUE(first.isCreated());
    EXPECT_EQ(first.getModel(), nullptr);
    EXPECT_EQ(countLogLines(line), before + 1) << "once per model name";
    first.update(0.1f, kCameraAtOrigin);
    DecorationFrame frame(nullptr);
    first.updateShader(frame);
    EXPECT_TRUE(client.shown.empty()) << "its updates do nothing";
    EXPECT_EQ(client.characterQuestions, 0);
}

// Three chunks "a", "b" and "c" of 10 x 10 cells, loaded into their slots; "a" and "b" are listed levels
// with the codes "42" and "41".
class DecorationsInALevel : public testing::Test
{
protected:
    class Codes final : public FoundationTest::QuietSaveServices
    {
    public:
        // Registers itself for as long as the fixture lives, so the level codes are found through
        // the global save services.
        Codes() { setSaveServices(this); }
        ~Codes() override { setSaveServices(nullptr); }
        bool hasLevel(const std::string& name) const override { return codes.count(name) != 0; }
        std::string getLevelCode(const std::string& name) const override
        {
            const auto found = codes.find(name);
            // A name that is not listed, such as "c", gets an empty code, in line with hasLevel()
            // returning false for it.
            return found != codes.end() ? found->second : std::string();
        }
        std::map<std::string, std::string> codes{{"a", "42"}, {"b", "41"}};
    };

    void SetUp() override
    {
        for (const char* name : {"a", "b", "c"}) {
            plans[name].width = 10;
            plans[name].height = 10;
        }
        // Has to come after the plans are filled in, since it loads the chunks whose sizes were
        // set above.
        streamAll(level, {"a", "b", "c"}, 0);
    }

    // The order matters: members are built from top to bottom and destroyed in reverse, so the
    // services, the game and the plans exist before the level that uses them and outlive it.
    DecorationClient client;
    Codes codes;
    RecordingGame game;
    std::map<std::string, ChunkPlan> plans;
    Level level{game, readPlans(plans)};
};

TEST_F(DecorationsInALevel, WithThreeLoadedSlotsOneDecorationIsMadePerUpdateInListOrder)
{
    // Creation is expected to be delayed in this state, so the test stops here if the slots are
    // not all loaded.
    ASSERT_EQ(level.countLoadedChunkSlots(), 3);
    ScopedValue<bool> noParallax(DECORATION_PARALLAX_ENABLED, false);
    DecorationObjects decorations(&level);
    for (const char* name : {"one", "two", "three", "four", "five"}) {
        decorations.addNamed(boxAt(3.0f), name);
    }
    // With delayed spawning this only stores the offset; the models are made by the later updates.
    decorations.createAll(Vector2(20.0f, 0.0f));
    EXPECT_TRUE(client.made.empty()) << "delayed: only told the offset";
    for (size_t frame = 1; frame <= 5; ++frame) {
        decorations.update(0.0f, kCameraAtOrigin);
        // Stops at the first frame with a wrong count, since the creation state checked below
        // depends on one model per update.
        ASSERT_EQ(client.made.size(), frame);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(decorations.at(i).isCreated(), i < frame);
        }
    }
    EXPECT_EQ(client.made, (std::vector<std::string>{"one", "two", "three", "four", "five"}));
    // The stored offset 20 plus the box's centre 12 gives 32, even for the last decoration, made
    // five updates after createAll().
    EXPECT_FLOAT_EQ(modelOf(decorations.at(4)).position.getX(), 32.0f) << "made at the stored offset";
    // A sixth update finds nothing left to make, so the count stays at 5.
    decorations.update(0.0f, kCameraAtOrigin);
    EXPECT_EQ(client.made.size(), 5u);

    ScopedValue<bool> immediate(DEBUGGING_ENABLE_DELAYED_DECORATION_SPAWNING, false);
    DecorationObjects atOnce(&level);
    atOnce.addNamed(boxAt(3.0f), "six");
    atOnce.addNamed(boxAt(3.0f), "seven");
    atOnce.createAll(Vector2(0.0f, 0.0f));
    // The five models from before plus these two, without a single update in between.
    EXPECT_EQ(client.made.size(), 7u) << "without delayed spawning all are made at once";
}

TEST_F(DecorationsInALevel, TheCaveLevelIsTheListedLevelWhoseCodeIsTheCaveCode)
{
    const struct
    {
        const char* what;
        const Level* level;
        int32_t column;
        bool cave;
    } cases[] = {
        {"in chunk a, code 42", &level, 3, true},
        {"in chunk b, code 41", &level, 13, false},
        {"in chunk c, not listed", &level, 25, false},
        {"left of the map reads the first chunk", &level, -5, true},
        {"no level", nullptr, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isCaveLevelAt(c.level, c.column), c.cave);
    }
    // Column 13 lies in "b" with code "41", which was no cave above. It becomes one as soon as the
    // setting changes, so the code is compared on each call and not remembered.
    ScopedValue<std::string> otherCode(CAVE_LEVEL, std::string("41"));
    EXPECT_TRUE(isCaveLevelAt(&level, 13));
}

} // namespace
