/*
 * Checks what a server object with a physics box does as its surroundings change: gates under its
 * feet, the edge of the level, the distance to the camera, landings, passages, wraps and another
 * box falling on it. Several tests call the object's callbacks directly instead of simulating the
 * motion that leads to them, and then read the resulting messages. The server is a singleton, so a
 * case creates its ServerWorld before the objects that use it. Frames are simulated just where two
 * boxes have to meet by falling.
 */
#include "Server/ServerObject.h"

#include "BoxTestObjects.h"
#include "GridLevel.h"
#include "ServerTestObjects.h"

#include "Foundation/Constants.h"
#include "Networking/CharacterEventPackets.h"
#include "Networking/ParticlePackets.h"
#include "Networking/SoundPackets.h"
#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The frame's outgoing messages of one type.
template <class Packet> std::vector<const Packet*> sent(MessageType type)
{
    // A step of zero length lets the server process its messages without moving time on.
    Server::getInstance().update(0.0f);
    std::vector<const Packet*> found;
    for (NetworkMessage* message : Server::getInstance().getOutgoingMessages(true)) {
        if (message->getType() == type) {
            // The cast isn't checked at run time, so the caller has to name the packet class that
            // belongs to the message type.
            found.push_back(static_cast<const Packet*>(message));
        }
    }
    return found;
}

// The client world's camera at a position, installed as the client services while it lives.
class CameraAt : public ClientServices
{
public:
    explicit CameraAt(float x)
    {
        camera.setPosition(Vector2(x, 0.0f));
        setClientServices(this);
    }
    // Clears the global pointer before the camera goes. It sets null and not the services
    // installed before, so two of these must not overlap.
    ~CameraAt() override { setClientServices(nullptr); }
    // The remaining calls give neutral answers. A false from getPlayerPosition means that the
    // vector passed in was left unwritten.
    void init(const std::vector<uint32_t>&, int32_t) override {}
    void hideDatabase(uint32_t) override {}
    bool isDatabaseHidden(uint32_t) override { return false; }
    bool getPlayerPosition(int32_t, Vector2&) override { return false; }
    Camera* getCamera() override { return &camera; }

    // Public, so that a test can move the camera while it is installed.
    Camera camera;
};

TEST(ServerObjectBox, StandingOnAGateCellIsTheCellOneBeyondTheFeet)
{
    const struct
    {
        int kind;
        bool grounded;
        // Kinds 4, 5 and 6 count as gates. The last case has a gate cell below but isn't grounded,
        // which is enough for a no.
        bool onGate;
    } cases[] = {{4, true, true},  {5, true, true},  {6, true, true},  {1, true, false},
                 {3, true, false}, {0, true, false}, {5, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.grounded ? " grounded" : " airborne"));
        ServerWorld world;
        GridLevel grid(16, 16);
        grid.fillKind(0, 10, 16, 11, c.kind);
        // With a height of 1 the lower edge is at 9.995, still in row 9. The gate is in row 10, so
        // it is found just by looking one cell beyond the feet.
        BoxObject object(grid.level(), Vector2(5.5f, 9.495f), Vector2(1.0f, 1.0f));
        if (c.grounded) {
            // Sets the grounded state directly, so no frame has to run and the object stays
            // exactly where it was put.
            object.physics().land();
        }
        EXPECT_EQ(object.isOnGateTile(), c.onGate);
    }
    // An object without a box has no feet to look under, and the question must be answered without
    // reaching for one.
    TestObject boxless(nullptr);
    EXPECT_FALSE(boxless.isOnGateTile());
}

TEST(ServerObjectBox, AnObjectWhoseCellLeavesTheLevelByMoreThanTheBorderIsRemoved)
{
    const struct
    {
        float x;
        // The border is 50 cells on each side of the 16 columns, so cells -50 to 65 are still
        // allowed. An x of -49.5 lies in cell -50 and stays, -50.5 lies in cell -51 and goes; 65.5
        // stays and 66.5 goes.
        bool removed;
    } cases[] = {{5.5f, false}, {-49.5f, false}, {-50.5f, true}, {65.5f, false}, {66.5f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        ServerWorld world;
        GridLevel grid(16, 16);
        BoxObject* object =
            addToWorld(std::make_unique<BoxObject>(grid.level(), Vector2(5.5f, 5.5f), Vector2(1.0f, 1.0f)));
        object->physics().teleport(c.x, 5.5f);
        EXPECT_EQ(object->checkOffLimits(), c.removed);
        // Additions and removals wait until the collection is flushed, so its size says nothing
        // before this.
        Server::getInstance().getCollection()->flushPending();
        EXPECT_EQ(Server::getInstance().getCollection()->getObjects().size(), c.removed ? 0u : 1u);
    }
}

TEST(ServerObjectBox, AnObjectFarBehindTheCameraIsDisabledUntilTheCameraComesBack)
{
    ServerWorld world;
    GridLevel grid(16, 16);
    BoxObject object(grid.level(), Vector2(10.0f, 5.5f), Vector2(1.0f, 1.0f));
    // The limit is 250 and includes its end: seen from 260 the object at 10 is exactly that far
    // behind, from 259.9 it is not.
    EXPECT_TRUE(object.isBehindCamera(260.0f));
    EXPECT_FALSE(object.isBehindCamera(259.9f));
    {
        CameraAt camera(261.0f);
        object.updateCameraDistance();
        EXPECT_FALSE(object.isEnabled());
        camera.camera.setPosition(Vector2(100.0f, 0.0f));
        object.updateCameraDistance();
        EXPECT_TRUE(object.isEnabled());
        // Disabled for another reason, the camera is not asked about it.
        static const char other = 0;
        object.disable(&other);
        camera.camera.setPosition(Vector2(300.0f, 0.0f));
        // The camera is now 290 ahead and would disable the object if it were asked. Had it done
        // so, lifting the other reason below would not be enough to enable the object again.
        object.updateCameraDistance();
        object.enable(&other);
        EXPECT_TRUE(object.isEnabled());
    }
    // Without a camera nothing changes.
    object.updateCameraDistance();
    EXPECT_TRUE(object.isEnabled());
}

TEST(ServerObjectBox, AHardLandingOnACharactersGateCarriesTheGatesExtent)
{
    const struct
    {
        int kind;
        int left;
        int right;
    } cases[] = {{5, 3, 7}, {6, 3, 7}, {4, 0, 0}, {1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ServerWorld world;
        GridLevel grid(16, 16);
        grid.fillKind(3, 10, 7, 11, c.kind);
        // Given as x, y, width and height, so the right edge is 3 + 4 = 7, matching the filled
        // cells.
        grid.addSplitRect(Rectanglei(3, 10, 4, 1));
        BoxObject object(grid.level(), Vector2(5.5f, 9.495f), Vector2(1.0f, 1.0f));
        object.physics().setMass(2.0f);
        object.onHardLanding(object.getBox(), 30.0f);
        const std::vector<const HardLandingPacket*> packets =
            sent<HardLandingPacket>(MessageType::HardLanding);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0]->tileKind, c.kind);
        EXPECT_EQ(packets[0]->gateLeft, c.left);
        EXPECT_EQ(packets[0]->gateRight, c.right);
        // The impact speed of 30 times the mass of 2 set above.
        EXPECT_EQ(packets[0]->force, 60.0f);
    }
}

TEST(ServerObjectBox, APassageMakesGateParticlesAndTheSoundOfTheSideEntered)
{
    const struct
    {
        int kind;
        int side;
        Vector2i palette;
        uint32_t sound;
    } cases[] = {
        {4, 1, {PALETTES_COORDINATE_WARPGATE_X, PALETTES_COORDINATE_WARPGATE_Y}, 25},
        {5, 0, {PALETTES_COORDINATE_PIMGATE_X, PALETTES_COORDINATE_PIMGATE_Y}, 24},
        {6, 1, {PALETTES_COORDINATE_LOXGATE_X, PALETTES_COORDINATE_LOXGATE_Y}, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ServerWorld world;
        GridLevel grid(16, 16);
        grid.fillSide(0, 0, 16, 16, c.side);
        BoxObject object(grid.level(), Vector2(5.5f, 9.5f), Vector2(1.0f, 2.0f));
        object.physics().setVelocity(Vector2(3.0f, -70.0f));
        object.onRegionCrossed(object.getBox(), 1, 5.5f, 10.0f, c.kind);
        // Read without the helper, which filters by type: here the total number and the order
        // matter, particles first and the sound second.
        Server::getInstance().update(0.0f);
        const std::vector<NetworkMessage*> messages = Server::getInstance().getOutgoingMessages(true);
        ASSERT_EQ(messages.size(), 2u);
        ASSERT_EQ(messages[0]->getType(), MessageType::SpawnParticles);
        const auto* particles = static_cast<const SplitWarpParticlePacket*>(messages[0]);
        EXPECT_EQ(particles->paletteCoordinate, c.palette);
        EXPECT_EQ(particles->position, Vector2(5.5f, 10.0f));
        EXPECT_EQ(particles->subKind, 1);
        EXPECT_EQ(particles->valueB, 2.0f);
        ASSERT_EQ(messages[1]->getType(), MessageType::PlaySound);
        EXPECT_EQ(static_cast<const StandardSoundPacket*>(messages[1])->sound, c.sound);
    }
}

TEST(ServerObjectBox, AWrapSoundsOnlyOnTheMachineLeadingTheObject)
{
    for (bool guest : {false, true}) {
        SCOPED_TRACE(guest ? "guest" : "host");
        ServerWorld world;
        TestNetworkRole role(1, guest);
        GridLevel grid(16, 16);
        BoxObject object(grid.level(), Vector2(5.5f, 9.5f), Vector2(1.0f, 1.0f));
        // Called on both machines, but the guest stays silent. The host's single sound isn't
        // limited to its own client, so the wrap isn't heard twice.
        object.onWarped(object.getBox());
        const std::vector<const StandardSoundPacket*> sounds =
            sent<StandardSoundPacket>(MessageType::PlaySound);
        ASSERT_EQ(sounds.size(), guest ? 0u : 1u);
        if (!guest) {
            EXPECT_EQ(sounds[0]->sound, 35u);
            EXPECT_FALSE(sounds[0]->isForLocalClient());
        }
    }
}

TEST(ServerObjectBox, ABoxFallingOntoAnotherHandsItsImpactDownToTheTikTak)
{
    for (bool overlappingBefore : {false, true}) {
        SCOPED_TRACE(overlappingBefore ? "already overlapping" : "falling onto it");
        ServerWorld world;
        GridLevel grid(24, 40);
        grid.fillKind(10, 20, 13, 22, 3);
        BoxObject* lower = addToWorld(
            std::make_unique<BoxObject>(grid.level(), Vector2(11.5f, 19.495f), Vector2(1.0f, 1.0f)));
        // The lower box spans y 18.995 to 19.995. From 10 the upper one has to fall about 8.5
        // before they touch; at 18.7 its lower edge is at 19.2, so the two overlap from the start.
        BoxObject* upper = addToWorld(std::make_unique<BoxObject>(
            grid.level(), Vector2(11.5f, overlappingBefore ? 18.7f : 10.0f), Vector2(1.0f, 1.0f)));
        lower->answers = false;
        upper->answers = false;
        // Up to the frame of the first contact.
        for (int frame = 0; frame < 60 && lower->reports.empty(); ++frame) {
            world.frame(1.0f / 60.0f);
        }
        const bool triggered =
            std::find(lower->reports.begin(), lower->reports.end(), "tiktak") != lower->reports.end();
        // An impact is passed down just when the boxes were apart before. A contact alone isn't
        // enough: the upper box reports one in both cases.
        EXPECT_EQ(triggered, !overlappingBefore);
        EXPECT_NE(std::find(upper->reports.begin(), upper->reports.end(), "contact"), upper->reports.end());
    }
}

} // namespace
