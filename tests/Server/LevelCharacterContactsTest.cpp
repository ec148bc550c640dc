/*
 * Checks how the players' characters meet level men and secret men: running past them, landing on
 * them, and being drawn in the right place while riding. Each test builds a physics scene,
 * installs a client double that supplies the box size, joins a character to the world and steps
 * frames until it has settled. Results come partly from the live boxes and partly from the state
 * packets. The records stay with the test, because the objects get only plain pointers to them.
 */
#include "LevelCharacterTestSupport.h"
#include "TukScene.h"

#include "Foundation/Constants.h"
#include "Networking/ObjectStatePackets.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/ServerLevelMan.h"
#include "Server/ServerSecretMan.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A level man of the limbo (its state reports riders) and a secret man of a listed level, each
// 8 × 4, on Pim and Lox's floor.
struct CharacterCase
{
    const char* name;
    std::function<ServerObject*(TukScene& scene)> make;
    // The state message's riders and both-players flags.
    std::function<void(ServerObject& object, bool& hasRiders, bool& bothAboard)> read;
};

// The object gets a plain pointer to the record, so ownership goes to keep, which the caller must
// hold while the object is in use. A second call with the same keep frees the earlier record.
ServerObject* makeLevelMan(TukScene& scene, std::unique_ptr<LevelManData>& keep)
{
    LevelManSetup setup;
    setup.position = Vector2(150.0f, kFloorTop);
    setup.limbo = "11";
    keep = levelManRecord(setup);
    return joinWorld(std::make_unique<ServerLevelMan>(scene.grid.level(), keep.get(), -1));
}

// Shares the ownership rule of makeLevelMan. The level name has to match one the test adds to its
// level list.
ServerObject* makeSecretMan(TukScene& scene, std::unique_ptr<SecretManData>& keep)
{
    keep = std::make_unique<SecretManData>(Vector2(150.0f, kFloorTop - 1.0f));
    keep->setLevel("s_1.txt");
    keep->setIndex(1);
    keep->setFacing(1);
    return joinWorld(std::make_unique<ServerSecretMan>(scene.grid.level(), keep.get(), -1));
}

// Serves both packet types because their flags have the same names. The cast to a reference throws
// if the object makes another kind of packet, so a wrong pairing in the case table fails the test.
template <class Packet> void readFlags(ServerObject& object, bool& hasRiders, bool& bothAboard)
{
    auto packet = object.makeStatePacket();
    const auto& state = dynamic_cast<const Packet&>(*packet);
    hasRiders = state.hasRiders;
    bothAboard = state.bothPlayersAboard;
}

TEST(LevelCharacterContacts, PlayersPassLevelMenAndSecretMenFromTheSideAndStandOnThemFromAbove)
{
    // Declared outside the loop so that the records outlive the scene each pass builds.
    std::unique_ptr<LevelManData> levelManData;
    std::unique_ptr<SecretManData> secretManData;
    const CharacterCase cases[] = {
        {"level man", [&](TukScene& s) { return makeLevelMan(s, levelManData); }, readFlags<LevelManPacket>},
        {"secret man", [&](TukScene& s) { return makeSecretMan(s, secretManData); },
         readFlags<SecretManPacket>},
    };
    for (const CharacterCase& c : cases) {
        SCOPED_TRACE(c.name);
        TukScene scene;
        LevelManClient client;
        // Added before the character is made, so that its lookup finds the 8 × 4 box.
        client.addRecord("family_1", "levelman_1_1", Vector2(8.0f, 4.0f));
        client.addRecord(LEVELMAN_SECRETMEN_DATA_FILE, "secretman_1", Vector2(8.0f, 4.0f));
        LevelListDouble levels;
        levels.addLevel("s_1.txt", "s1", 3);
        ServerObject* character = c.make(scene);
        // Lets the character come to rest before its position is taken as the reference for the
        // checks below.
        scene.frames(10);
        const Vector2 at = character->getBox()->getPosition();

        // Pim runs through it from the left.
        ServerTuk* pim = scene.spawn(0, 130.0f);
        scene.pad(0).moveX = 1.0f;
        // The way from 130 to 175 leads right through the box, which spans about 146 to 154. The
        // limit of 120 frames ends the loop if Pim gets stuck, and the position check after it
        // then fails.
        for (int i = 0; i < 120 && pim->getBox()->getPosition().x < 175.0f; ++i) {
            scene.frames(1);
        }
        scene.pad(0).moveX = 0.0f;
        EXPECT_GT(pim->getBox()->getPosition().x, 175.0f);
        EXPECT_NEAR(character->getBox()->getPosition().x, at.x, 0.01f);
        // Starts as true so that the check for false passes only if the read really wrote the
        // flag.
        bool hasRiders = true;
        bool bothAboard = true;
        c.read(*character, hasRiders, bothAboard);
        EXPECT_FALSE(hasRiders);

        // Pim drops onto it and stands; Lox drops onto Pim.
        pim->getBox()->setPosition(at.x, character->getBox()->getTop() - 8.0f);
        // Speed left over from the run could carry him off the narrow box before he lands.
        pim->getBox()->setVelocity(Vector2());
        scene.frames(60);
        EXPECT_EQ(pim->getRidden(), character);
        EXPECT_NEAR(pim->getBox()->getFeetEdge(), character->getBox()->getTop(), 0.05f);
        c.read(*character, hasRiders, bothAboard);
        EXPECT_TRUE(hasRiders);
        EXPECT_FALSE(bothAboard);
        ServerTuk* lox = scene.spawn(1, 200.0f);
        lox->getBox()->setPosition(at.x, pim->getBox()->getTop() - 6.0f);
        lox->getBox()->setVelocity(Vector2());
        scene.frames(60);
        EXPECT_EQ(lox->getRidden(), pim);
        c.read(*character, hasRiders, bothAboard);
        EXPECT_TRUE(hasRiders);
        // Lox rides Pim, not the character, so the flag has to count riders through the chain.
        EXPECT_TRUE(bothAboard);
    }
}

// A level man's view stands at its anchor, its box beside it by the record's horizontal offset (here
// to the right, and mirrored for one facing left): Pim standing on the box is drawn where he stands,
// the view's position plus his riding offset.
TEST(LevelCharacterContacts, ARiderOfALevelManIsDrawnWhereItsBoxCarriesIt)
{
    for (int32_t flip : {1, -1}) {
        SCOPED_TRACE(flip);
        TukScene scene;
        LevelManClient client;
        client.addRecord("family_1", "levelman_1_1", Vector2(8.0f, 4.0f), 1.0f, 0.5f);
        LevelManSetup setup;
        setup.position = Vector2(150.0f, kFloorTop);
        setup.flip = flip;
        std::unique_ptr<LevelManData> data = levelManRecord(setup);
        auto* man = static_cast<ServerLevelMan*>(
            joinWorld(std::make_unique<ServerLevelMan>(scene.grid.level(), data.get(), -1)));
        scene.frames(10);
        // The offset follows the facing: 0.5 for flip 1 and -0.5 for flip -1.
        ASSERT_FLOAT_EQ(man->getHorizontalOffset(), 0.5f * float(flip));
        ServerTuk* pim = scene.spawn(0, 130.0f);
        // Dropped off centre so that mixing up view and box would show. If he lands 1 right of the
        // box's centre, his offset from the view is 1.5 for flip 1 and 0.5 for flip -1.
        pim->getBox()->setPosition(man->getBox()->getPosition().x + 1.0f, man->getBox()->getTop() - 8.0f);
        pim->getBox()->setVelocity(Vector2());
        scene.frames(60);
        ASSERT_EQ(pim->getRidden(), man);

        // Both packets are held in variables because the references below point into them.
        auto manState = man->makeStatePacket();
        auto pimState = pim->makeStatePacket();
        const auto& view = dynamic_cast<const LevelManPacket&>(*manState);
        const auto& rider = dynamic_cast<const TukPacket&>(*pimState);
        ASSERT_TRUE(rider.onMount);
        EXPECT_NEAR(view.position.x, man->getBox()->getPosition().x - 0.5f * float(flip), 1e-4f);
        EXPECT_NEAR(view.position.x + rider.mountOffset.x, pim->getBox()->getPosition().x, 1e-4f);
        // Only the horizontal offset is measured from the view; the height is checked against the
        // box.
        EXPECT_NEAR(man->getBox()->getPosition().y + rider.mountOffset.y, pim->getBox()->getPosition().y, 1e-4f);
    }
}

} // namespace
