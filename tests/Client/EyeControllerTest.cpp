#include "ClientTestSupport.h"
#include "EyeTestSupport.h"

#include "Client/Client.h"
#include "Client/ClientObject.h"
#include "Client/ClientObjectCollectionListener.h"
#include "Client/ClientTuk.h"
#include "Client/EyeControllers.h"
#include "Client/Eyes.h"
#include "Client/TotemEyeOwner.h"

#include "Presentation/SceneGeometryNode.h"

#include "render/PRenderNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using ClientTest::FakeEyeOwner;

// A client object standing where the test puts it, listed with the collection listener while it lives.
class StandingObject : public ClientObject
{
public:
    StandingObject(ObjectType type, uint32_t id, Vector2 at, Level* onLevel)
        : ClientObject(TukPacket()), at(at)
    {
        setObjectType(type);
        setRuntimeId(id);
        level = onLevel;
        Client::getInstance().getCollectionListener()->onAdded(this);
    }
    ~StandingObject() override { Client::getInstance().getCollectionListener()->onRemoved(this); }
    Vector2 getPosition() const override { return at; }
    void setFlag(bool value) { flag = value; }

    Vector2 at;
};

class EyeControllers : public ClientTest::ClientWorld
{
protected:
    std::unique_ptr<StandingObject> make(ObjectType type, Vector2 at)
    {
        return std::make_unique<StandingObject>(type, ++lastId, at, level.level);
    }
    // A player character through the message path; the client world owns it.
    ClientObject* player(Vector2 at, uint32_t id = 0) { return applyTuk(id != 0 ? id : ++lastId, 0, at); }

    FakeEyeOwner owner;
    uint32_t lastId = 100;
};

// An enemy watches the nearest player character in front of it on its own side of the split, within
// the interest range unless its interest is unlimited; a player at its own x is never seen.
TEST_F(EyeControllers, AnEnemyWatchesTheNearestPlayerInSight)
{
    level.tileKind = [](float, float y) { return y > 50.0f ? 0 : 1; };
    struct Case
    {
        const char* name;
        std::vector<std::pair<ObjectType, Vector2>> objects;
        bool unlimited;
        int chosen; // index into objects, -1 for none
    };
    const Case cases[] = {
        {"nobody", {}, false, -1},
        {"at the enemy's own x", {{ObjectType::Tuk, {0.0f, -3.0f}}}, false, -1},
        {"in front", {{ObjectType::Tuk, {5.0f, 0.0f}}}, false, 0},
        {"behind", {{ObjectType::Tuk, {-5.0f, 0.0f}}}, false, -1},
        {"out of range", {{ObjectType::Tuk, {10.0f, 0.0f}}}, false, -1},
        {"out of range, unlimited interest", {{ObjectType::Tuk, {30.0f, 0.0f}}}, true, 0},
        {"the nearer of two", {{ObjectType::Tuk, {8.0f, 0.0f}}, {ObjectType::Tuk, {4.0f, 3.0f}}}, false, 1},
        {"not a player", {{ObjectType::Bouncer, {4.0f, 0.0f}}}, false, -1},
        {"below the split", {{ObjectType::Tuk, {4.0f, 60.0f}}}, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.unlimitedInterest = c.unlimited;
        std::vector<std::unique_ptr<StandingObject>> others;
        std::vector<ClientObject*> objects;
        for (const auto& [type, at] : c.objects) {
            if (type == ObjectType::Tuk) {
                objects.push_back(player(at));
            } else {
                others.push_back(make(type, at));
                objects.push_back(others.back().get());
            }
        }
        EnemyEyeController controller(&owner);
        controller.update();
        EXPECT_EQ(controller.hasTarget(), c.chosen >= 0);
        if (c.chosen >= 0) {
            EXPECT_EQ(controller.getTargetObject(), objects[size_t(c.chosen)]);
            EXPECT_EQ(controller.getTarget().x, c.objects[size_t(c.chosen)].second.x);
        }
        others.clear();
        Client::getInstance().clearObjects();
    }
}

// A walking enemy's eyes rise and fall with the distance walked, downwards below the split; applying
// the target points the eyes at it or takes it away.
TEST_F(EyeControllers, AWalkingEnemyBobsItsEyesAndAimsThem)
{
    EyeShape shape;
    shape.stanceOffsetFocusedX = 0.5f;
    Eyes eyes(&owner, shape, 1.0f, 1, -1, true, 0);
    owner.eyes = &eyes;
    const float quarter = 1.1f * std::numbers::pi_v<float> / 2.0f;
    for (const auto& [side, x, bob] :
         {std::tuple{1, quarter, 0.2f}, std::tuple{0, quarter, -0.2f}, std::tuple{1, 2.0f * quarter, 0.0f}}) {
        owner.side = side;
        owner.position = Vector2(x, 0.0f);
        EnemyEyeController controller(&owner);
        controller.update();
        EXPECT_EQ(eyes.getBobOffset().y, 0.0f) << "bobbing is off until the owner turns it on";
        controller.setBobEnabled(true);
        controller.update();
        EXPECT_NEAR(eyes.getBobOffset().y, bob, 1e-5f);
        eyes.setBobOffset(Vector2());
    }
    owner.side = 1;
    owner.position = Vector2(0.0f, 0.0f);
    ClientObject* watched = player({6.0f, 0.0f});
    EnemyEyeController controller(&owner);
    controller.update();
    controller.applyLookTarget();
    eyes.update(0.0f);
    const auto aimed = eyes.getNode()->renderNode->getLocalMatrix();
    player({-6.0f, 0.0f}, watched->getRuntimeId());
    controller.update();
    EXPECT_FALSE(controller.hasTarget());
    EXPECT_EQ(controller.getTargetObject(), watched) << "an enemy keeps its last object";
    controller.applyLookTarget();
    eyes.update(0.0f);
    EXPECT_FLOAT_EQ(aimed.getTranslation().getX(), 0.5f);
    EXPECT_FLOAT_EQ(eyes.getNode()->renderNode->getLocalMatrix().getTranslation().getX(), 0.0f);
    owner.eyes = nullptr;
}

// A player looks at the nearest interesting character at least 5 units away horizontally, a newcomer
// at least 7.5; the current target counts 10 units nearer, and that bonus follows its runtime id.
TEST_F(EyeControllers, APlayerKeepsItsTargetAgainstNewcomers)
{
    PlayerEyeController controller(&owner);
    const struct
    {
        const char* name;
        ObjectType type;
        Vector2 at;
        bool seen;
    } singles[] = {
        {"nearer than 5", ObjectType::Bouncer, {4.9f, 0.0f}, false},
        {"a newcomer nearer than 7.5", ObjectType::Bouncer, {7.0f, 0.0f}, false},
        {"a newcomer 7.5 away", ObjectType::Walker, {7.5f, 0.0f}, true},
        {"a level man far away", ObjectType::LevelMan, {300.0f, 0.0f}, true},
        {"a crow", ObjectType::Crow, {8.0f, -8.0f}, true},
        {"an inhabitant", ObjectType::Inhabitant, {8.0f, 0.0f}, false},
        {"behind", ObjectType::Walker, {-8.0f, 0.0f}, false},
    };
    for (const auto& c : singles) {
        SCOPED_TRACE(c.name);
        const auto object = make(c.type, c.at);
        controller.update();
        EXPECT_EQ(controller.hasTarget(), c.seen);
        object->setFlag(true);
        controller.update();
        EXPECT_FALSE(controller.hasTarget()) << "not while the object's flag is set";
        object->setFlag(false);
        controller.update();
        EXPECT_EQ(controller.hasTarget(), c.seen);
        EXPECT_EQ(controller.getTargetObject(), c.seen ? object.get() : nullptr);
    }

    // Once chosen, the target is kept down to 5 units away.
    auto current = make(ObjectType::Crow, {21.0f, 0.0f});
    controller.update();
    ASSERT_EQ(controller.getTargetObject(), current.get());
    current->at = Vector2(6.0f, 0.0f);
    controller.update();
    EXPECT_EQ(controller.getTargetObject(), current.get());
    current->at = Vector2(21.0f, 0.0f);
    auto newcomer = make(ObjectType::Bouncer, {12.0f, 0.0f});
    controller.update();
    EXPECT_EQ(controller.getTargetObject(), current.get()) << "21 counts as 11, nearer than 12";
    newcomer->at = Vector2(10.9f, 0.0f);
    controller.update();
    EXPECT_EQ(controller.getTargetObject(), newcomer.get()) << "10.9 is nearer than 11";
    EXPECT_FLOAT_EQ(controller.getTarget().x, 10.9f);

    // The target goes and another object takes its place under a new id: no bonus for it.
    current->at = Vector2(21.0f, 0.0f);
    newcomer->at = Vector2(12.0f, 0.0f);
    controller.update();
    ASSERT_EQ(controller.getTargetObject(), newcomer.get());
    newcomer->at = Vector2(40.0f, 0.0f);
    controller.update();
    ASSERT_EQ(controller.getTargetObject(), current.get());
    current->setRuntimeId(++lastId);
    newcomer->at = Vector2(12.0f, 0.0f);
    controller.update();
    EXPECT_EQ(controller.getTargetObject(), newcomer.get());
}

// A totem piece's owner has no facing: it never mirrors its eyes, its target shifts the pair towards
// negative x, its enemy controller sees a player only at exactly its x, and without a level it stands
// upright.
TEST_F(EyeControllers, ATotemPieceSeesOnlyStraightAhead)
{
    TotemEyeOwner totem(nullptr, Vector2(3.0f, -4.0f));
    EXPECT_EQ(totem.getWorldSide(), 1);
    EyeShape shape;
    shape.stanceOffsetFocusedX = 0.5f;
    Eyes eyes(&totem, shape, 1.0f, 1, -1, true, 0);
    totem.setEyes(&eyes);
    eyes.setLookTarget(Vector2(10.0f, -20.0f));
    eyes.update(0.0f);
    ClientTest::expectMatrixNear(
        eyes.getNode()->renderNode->getLocalMatrix(),
        Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(2.5f, 4.0f, 3.5f)), 1e-5f);

    EnemyEyeController controller(&totem);
    player({5.0f, -4.0f});
    controller.update();
    EXPECT_FALSE(controller.hasTarget());
    ClientObject* above = player({3.0f, -8.0f});
    controller.update();
    EXPECT_EQ(controller.getTargetObject(), above);

    level.tileKind = [](float, float) { return 0; };
    TotemEyeOwner below(level.level, Vector2(3.0f, -4.0f));
    EXPECT_EQ(below.getWorldSide(), 0);
    totem.setEyes(nullptr);
}

} // namespace
