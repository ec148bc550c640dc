/*
 * Checks how machines and valves in the client world come into being and change when state packets
 * are applied to them. A test fills in a packet, applies it, looks the part up in the Client by
 * its runtime id, and then moves time on itself by calling update on the part, the particle
 * manager or the palette manager. Client, Server and Log are singletons, so cases that share a
 * test use fresh ids and remove their parts, and the fixture clears the server around each test.
 * Sounds are observed in two places: construction sounds among the server's outgoing messages,
 * valve sounds in the client's sound system.
 */
#include "ClientTestSupport.h"
#include "../support/ConstantOverride.h"

#include "Client/Client.h"
#include "Client/ClientMachine.h"
#include "Client/ClientValve.h"
#include "Client/Model.h"
#include "Client/PaletteManager.h"

#include "Application/SFXSystem.h"
#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Networking/MachinePartPackets.h"
#include "Networking/SFXFactory.h"
#include "Networking/SoundPackets.h"
#include "Particles/ParticleEmitter.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Particles/ParticleSmokeBehavior.h"
#include "Presentation/Camera.h"
#include "Server/Server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

namespace {

using ClientTest::ClientWorld;

constexpr float kFrame = 1.0f / 60.0f;

// Gives a packet whose place, cell size and smoke values are all usable, so a test spoils or
// changes just the field it is about. The theme, the smoke switch and the valve flag are left at
// the packet's defaults; tests that need them set them.
MachinePacket machinePacket(uint32_t runtimeId, Vector2 position,
                            const std::string& modelName = "machine_base.ruvv")
{
    MachinePacket p;
    p.runtimeId = runtimeId;
    p.modelName = modelName;
    p.cellCentre = position;
    p.cellSize = Vector2(4.0f, 4.0f);
    p.smokeOffset = Vector2(0.0f, -3.0f);
    p.smokeParticleAmount = 40;
    p.smokeSpawnRange = 1.0f;
    return p;
}

ValvePacket valvePacket(uint32_t runtimeId, Vector2 position, bool pressed)
{
    ValvePacket p;
    p.runtimeId = runtimeId;
    p.modelName = "valve.ruvv";
    p.cellCentre = position;
    p.cellSize = Vector2(2.0f, 2.0f);
    p.pressed = pressed;
    return p;
}

// Applies the message and then finds the object by the message's runtime id. The result is null
// both when no such object exists and when it is of another type, so callers check it before use.
// The Client keeps the object; the pointer must not be used after destroyObject or clearObjects.
template <typename T> T* apply(StatePacket& message, float dt = kFrame)
{
    message.apply(dt);
    return dynamic_cast<T*>(Client::getInstance().findObject(message.runtimeId));
}

// Lets a test pass a packet straight from its builder, since a temporary does not bind to the
// non-const reference above. Inside, the named parameter is an lvalue, so the call goes to the
// other overload and does not recurse.
template <typename T> T* apply(StatePacket&& message, float dt = kFrame)
{
    return apply<T>(message, dt);
}

// Reads the log file from its start on every call and counts lines, not occurrences: a line
// holding the text twice adds 1. A file that cannot be opened gives 0.
size_t countLogLinesHolding(const std::string& text)
{
    std::ifstream in(Log::getInstance().getPath(), std::ios::binary);
    size_t count = 0;
    for (std::string line; std::getline(in, line);) {
        count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

// The construction sounds the server side has sent since the last call.
int takeBuildSounds()
{
    Server& server = Server::getInstance();
    server.update(0.0f);
    int count = 0;
    for (NetworkMessage* message : server.getOutgoingMessages(true)) {
        if (const auto* sound = dynamic_cast<const StandardSoundPacket*>(message)) {
            // Other standard sounds may be in the list too, so only those carrying the MachBuild
            // number are counted.
            count += sound->sound == uint32_t(SoundEffect::MachBuild) ? 1 : 0;
        }
    }
    // Without this the next call would count the same messages again, and a test could not tell
    // new sounds from old.
    server.clearOutgoingMessages();
    return count;
}

// Adds a cleared server to the client world, because construction sounds are counted from the
// server's outgoing messages and leftovers from another test would change the count.
class ClientMachines : public ClientWorld
{
protected:
    void SetUp() override
    {
        ClientWorld::SetUp();
        Server::getInstance().clear();
    }
    void TearDown() override
    {
        // The world goes first and the server is cleared after it, so that anything sent during
        // the world's teardown is dropped as well.
        ClientWorld::TearDown();
        Server::getInstance().clear();
    }
};

} // namespace

// Construction lasts 0.17 seconds, so a step of 0.085 is exactly half. The expected values fit a
// cubic ease: with half the time left, 0.5 * 0.5 * 0.5 = 0.125 of the shake remains and the height
// is 1 - 0.125 = 0.875 of full.
TEST_F(ClientMachines, FirstFrameGrowsHalfWayWithAnEighthOfTheShake)
{
    // A fixed seed makes the random numbers the same on every run, so a failure can be repeated.
    seedRandom(4);
    ClientMachine* part = apply<ClientMachine>(machinePacket(1, Vector2(30.0f, 10.0f)));
    ASSERT_NE(part, nullptr);
    const Model* model = part->getModel();
    ASSERT_NE(model, nullptr);
    // Only the height grows: before the first update it is exactly zero while the width already
    // has its full scale.
    EXPECT_EQ(model->getScale().getY(), 0.0f);
    EXPECT_FLOAT_EQ(model->getScale().getX(), MACHINE_MODEL_SCALE);

    part->update(0.085f);
    EXPECT_FLOAT_EQ(part->getConstructionProgress(), 0.5f);
    EXPECT_FALSE(part->isConstructed());
    EXPECT_FLOAT_EQ(model->getScale().getY(), MACHINE_MODEL_SCALE * 0.875f);
    // The sideways shift is checked against a bound, not a value, because the shake may go either
    // way. The small extra allows for float rounding at positions near 30.
    EXPECT_LE(std::fabs(model->getPosition().getX() - 30.0f),
              0.125f * MACHINE_CONSTRUCTION_SHAKE_AMPLITUDE + 1e-5f);

    // Built: full height, standing still on its base.
    part->update(0.085f);
    EXPECT_TRUE(part->isConstructed());
    EXPECT_EQ(part->getConstructionProgress(), 1.0f);
    EXPECT_FLOAT_EQ(model->getScale().getY(), MACHINE_MODEL_SCALE);
    // Compared exactly, since a built part must be back on its base with no remainder of the
    // shake.
    EXPECT_EQ(model->getPosition().getX(), 30.0f);
    EXPECT_EQ(model->getPosition().getY(), 10.0f);
}

// A part's construction stands still while an unbuilt part lies between it and the floor of its
// own side. With the floor down the screen the larger y is the lower part, so the one at 10 waits
// for the one at 20; on the mirrored side it is the other way round.
TEST_F(ClientMachines, PartsWaitForTheUnbuiltPartsBelowThemOnTheirSide)
{
    struct Case
    {
        const char* name;
        std::function<int32_t(float, float)> side;
        // Which of the parts at y 10 and y 20 waits for the other: 10, 20 or 0 for neither.
        float waiting;
    };
    const Case cases[] = {
        {"upright side: the floor is down the screen", [](float, float) { return 1; }, 10.0f},
        {"mirrored side: the floor is up the screen", [](float, float) { return 0; }, 20.0f},
        {"different sides", [](float, float y) { return y < 15.0f ? 0 : 1; }, 0.0f},
    };
    uint32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before either part is created, so both see this case's sides from the start.
        level.tileKind = c.side;
        // The name refers to the smaller y, 10, not to the place on the screen: on the upright
        // side this is the upper part.
        ClientMachine* low = apply<ClientMachine>(machinePacket(++id, Vector2(40.0f, 10.0f)));
        // The other one is a valve at another x: any machine part holds the ones above it.
        ValvePacket valve = valvePacket(++id, Vector2(70.0f, 20.0f), false);
        valve.apply(kFrame);
        auto* high = dynamic_cast<ClientMachinePart*>(Client::getInstance().findObject(valve.runtimeId));
        ASSERT_NE(low, nullptr);
        ASSERT_NE(high, nullptr);
        ClientMachinePart* waiter = c.waiting == 10.0f ? low : (c.waiting == 20.0f ? high : nullptr);
        // Whenever one part waits, it becomes second. With no waiter, first is the part at y 10
        // and second the one at y 20, and second is then expected to grow at once.
        ClientMachinePart* first = waiter == low ? high : low;
        ClientMachinePart* second = first == low ? high : low;

        second->update(0.05f);
        if (waiter != nullptr) {
            EXPECT_EQ(waiter->getConstructionProgress(), 0.0f);
        } else {
            EXPECT_GT(second->getConstructionProgress(), 0.0f);
        }
        // The two steps of 0.1 add up to 0.2, past the 0.17 that construction takes, so first is
        // built before second is checked again.
        first->update(0.1f);
        second->update(0.05f);
        first->update(0.1f);
        ASSERT_TRUE(first->isConstructed());
        second->update(0.05f);
        EXPECT_GT(second->getConstructionProgress(), 0.0f);
        // Parts left standing could hold up or support those of the next case, which use the same
        // places.
        Client::getInstance().clearObjects();
    }
}

// The sound belongs to a row of cells, not to a part: a and b share one row and give one sound
// between them, c gives the other.
TEST_F(ClientMachines, OneConstructionSoundPerRowUntilANewPartClearsTheRows)
{
    // Drops whatever is already waiting, so the later count starts from zero.
    takeBuildSounds();
    // Two parts in one row of cells and a third in another.
    ClientMachine* a = apply<ClientMachine>(machinePacket(1, Vector2(10.5f, 10.5f)));
    ClientMachine* b = apply<ClientMachine>(machinePacket(2, Vector2(20.5f, 10.5f)));
    ClientMachine* c = apply<ClientMachine>(machinePacket(3, Vector2(30.5f, 14.5f)));
    ASSERT_TRUE(a && b && c);
    // The lower part first, then both of the upper row.
    for (int frame = 0; frame < 10; ++frame) {
        // A part needs four steps of 0.05 to pass 0.17. The part c is built in the fourth frame,
        // after a and b had their turn, so these grow from the fifth to the eighth; ten frames are
        // enough for both rows.
        for (ClientMachine* part : {a, b, c}) {
            part->update(0.05f);
        }
    }
    ASSERT_TRUE(a->isConstructed() && b->isConstructed() && c->isConstructed());
    EXPECT_EQ(takeBuildSounds(), 2);
    // A new part lets the rows sound again.
    ClientMachine* d = apply<ClientMachine>(machinePacket(4, Vector2(40.5f, 10.5f)));
    ASSERT_NE(d, nullptr);
    // One step of 0.05 leaves the part far from built, so the sound must come when construction
    // starts, not when it ends.
    d->update(0.05f);
    EXPECT_EQ(takeBuildSounds(), 1);
}

// The switch is started by applying the message; the part itself is never updated here. The view
// is as wide as the zoom, 100 - 20 to 100 + 20, with the left edge inside and the right edge
// outside.
TEST_F(ClientMachines, ThemeSwitchesOnlyWhileThePartIsHorizontallyInView)
{
    Camera* camera = Client::getInstance().getCamera();
    PaletteManager* palettes = Client::getInstance().getPaletteManager();
    ASSERT_TRUE(camera && palettes);
    camera->setPosition(Vector2(100.0f, 20.0f));
    camera->setZoom(40.0f);
    struct Case
    {
        float x;
        bool switches;
    };
    // The view is [80, 120).
    const Case cases[] = {{100.0f, true}, {80.0f, true}, {119.5f, true}, {120.0f, false}, {79.5f, false}};
    uint32_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        palettes->cancelPendingSwitch();
        // A step this long lets a crossfade from the previous case run out, so that progress above
        // zero can only come from this case's message.
        palettes->update(10.0f);
        ASSERT_EQ(palettes->getSwitchProgress(), 0.0f);
        MachinePacket message = machinePacket(++id, Vector2(c.x, 20.0f));
        message.theme = "factory_theme";
        message.apply(kFrame);
        palettes->update(0.5f);
        EXPECT_EQ(palettes->getSwitchProgress() > 0.0f, c.switches);
        if (c.switches) {
            EXPECT_EQ(palettes->getPalettes().second, "factory_theme");
            EXPECT_FLOAT_EQ(palettes->getSwitchProgress(), 0.5f / MACHINE_OVERRIDE_THEME_CROSSFADE_TIME);
        }
        Client::getInstance().destroyObject(id);
    }
}

// A bad model name leaves the part without a model, while a bad theme costs only the theme and the
// model still loads. The part itself is created in both cases.
TEST_F(ClientMachines, NamesThatAreNotBareFileNamesAreIgnoredAndLogged)
{
    Camera* camera = Client::getInstance().getCamera();
    PaletteManager* palettes = Client::getInstance().getPaletteManager();
    // Puts the part in the middle of the view, 30 to 70. Out of view no theme would switch anyway,
    // and the check on the palettes would prove nothing.
    camera->setPosition(Vector2(50.0f, 20.0f));
    camera->setZoom(40.0f);
    struct Case
    {
        const char* modelName;
        const char* theme;
        bool hasModel;
    };
    const Case cases[] = {{"../x.ruvv", "", false},
                          {"a/b", "", false},
                          {"machine_base.ruvv", "../x", true},
                          {"machine_base.ruvv", "a/b", true}};
    uint32_t id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.modelName) + " / " + c.theme);
        // Each case has one bad name: the theme if it is not empty, otherwise the model name.
        const std::string bad = *c.theme != '\0' ? c.theme : c.modelName;
        // The log may already hold such lines, so the test compares with the count taken before
        // the message.
        const size_t before = countLogLinesHolding("\"" + bad + "\" is not a bare file name");
        MachinePacket message = machinePacket(++id, Vector2(50.0f, 20.0f), c.modelName);
        message.theme = c.theme;
        ClientMachine* part = apply<ClientMachine>(message);
        ASSERT_NE(part, nullptr);
        // The same message again logs nothing more.
        message.apply(kFrame);
        EXPECT_EQ(countLogLinesHolding("\"" + bad + "\" is not a bare file name"), before + 1);
        EXPECT_EQ(part->getModel() != nullptr, c.hasModel);
        EXPECT_TRUE(part->getTheme().empty());
        palettes->update(0.5f);
        EXPECT_EQ(palettes->getSwitchProgress(), 0.0f);
        // Without a model it still builds and answers its base position.
        part->update(0.2f);
        EXPECT_TRUE(part->isConstructed());
        EXPECT_EQ(part->getPosition(), Vector2(50.0f, 20.0f));
        Client::getInstance().destroyObject(id);
    }
}

// A column needs both the smoke switch and the fully pressed valves. When the valves are let go
// the machine gives up its emitter at once, but the manager keeps it until its last particles are
// gone.
TEST_F(ClientMachines, SmokeRisesWhileTheValvesArePressedAndRunsDownAfter)
{
    ParticleManager* particles = Client::getInstance().getParticleManager();
    MachinePacket message = machinePacket(1, Vector2(30.0f, 10.0f));
    message.smokeEnabled = 1;
    ClientMachine* machine = apply<ClientMachine>(message);
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->getSmokeEmitter(), nullptr);

    message.groupValveFullyPressed = 1;
    message.apply(kFrame);
    ParticleEmitter* smoke = machine->getSmokeEmitter();
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke->getParticleCount(), 40u);
    // The machine's place plus the smoke offset: (30, 10) + (0, -3) = (30, 7).
    EXPECT_EQ(smoke->getPosition(), Vector2(30.0f, 7.0f));
    const auto* column = dynamic_cast<const ParticleSmokeBehavior*>(smoke->getBehaviour());
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->getParameters().spread, 1.0f);
    EXPECT_EQ(column->getParameters().lifetime.min, PARTICLE_SMOKE_MIN_LIFETIME);
    EXPECT_EQ(column->getParameters().lifetime.max, PARTICLE_SMOKE_MAX_LIFETIME);
    // Repeated messages keep the one column.
    message.apply(kFrame);
    EXPECT_EQ(machine->getSmokeEmitter(), smoke);
    EXPECT_EQ(particles->getEmitters().size(), 1u);

    message.groupValveFullyPressed = 0;
    message.apply(kFrame);
    EXPECT_EQ(machine->getSmokeEmitter(), nullptr);
    // The behaviour can still be read here because its emitter remains in the manager's list, as
    // the next check confirms.
    EXPECT_FALSE(column->isRestarting());
    ASSERT_EQ(particles->getEmitters().size(), 1u);
    // The limit of 400 steps, 20 seconds in all, makes a column that never ends fail the test
    // instead of hanging it.
    for (int frame = 0; frame < 400 && !particles->getEmitters().empty(); ++frame) {
        particles->update(0.05f);
    }
    EXPECT_TRUE(particles->getEmitters().empty());
}

TEST_F(ClientMachines, SmokeFollowsTheFlagsAndTheCountRule)
{
    ParticleManager* particles = Client::getInstance().getParticleManager();
    struct Case
    {
        const char* name;
        uint8_t smokeEnabled;
        int32_t count;
        // The particle count the emitter should have, or -1 when no emitter should be made.
        int32_t built;
    };
    const Case cases[] = {{"pressed without smoke", 0, 40, -1},
                          {"negative count", 1, -5, -1},
                          {"count past the cap", 1, 100000, ParticleFactory::kMaxEmitterParticles}};
    uint32_t id = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachinePacket message = machinePacket(++id, Vector2(30.0f, 10.0f));
        message.smokeEnabled = c.smokeEnabled;
        message.smokeParticleAmount = c.count;
        message.groupValveFullyPressed = 1;
        ClientMachine* machine = apply<ClientMachine>(message);
        ASSERT_NE(machine, nullptr);
        if (c.built < 0) {
            EXPECT_EQ(machine->getSmokeEmitter(), nullptr);
            EXPECT_TRUE(particles->getEmitters().empty());
        } else {
            ASSERT_NE(machine->getSmokeEmitter(), nullptr);
            EXPECT_EQ(machine->getSmokeEmitter()->getParticleCount(), uint32_t(c.built));
        }
        // The machine's going takes its column with it.
        Client::getInstance().destroyObject(id);
        EXPECT_TRUE(particles->getEmitters().empty());
    }
}

// Covers the moment when the emitter has finished but the manager has not yet removed it. A
// release message then leaves the machine's pointer alone; it becomes null when the manager
// deletes the emitter.
TEST_F(ClientMachines, TurningSmokeOffAfterTheColumnFinishedClearsNothing)
{
    ParticleManager* particles = Client::getInstance().getParticleManager();
    MachinePacket message = machinePacket(1, Vector2(30.0f, 10.0f));
    message.smokeEnabled = 1;
    message.smokeParticleAmount = 6;
    message.groupValveFullyPressed = 1;
    ClientMachine* machine = apply<ClientMachine>(message);
    ASSERT_NE(machine, nullptr);
    ParticleEmitter* smoke = machine->getSmokeEmitter();
    ASSERT_NE(smoke, nullptr);
    // The column is run down by hand, past the manager.
    static_cast<ParticleSmokeBehavior*>(smoke->getBehaviour())->stopRestarting();
    for (int frame = 0; frame < 400 && smoke->isAlive(); ++frame) {
        smoke->update(0.05f);
    }
    ASSERT_FALSE(smoke->isAlive());

    message.groupValveFullyPressed = 0;
    message.apply(kFrame);
    EXPECT_EQ(machine->getSmokeEmitter(), smoke);
    // The manager deletes it and the machine hears of it.
    particles->update(0.05f);
    EXPECT_TRUE(particles->getEmitters().empty());
    EXPECT_EQ(machine->getSmokeEmitter(), nullptr);
}

// A sound is due only when the pressed state differs from the one before. The first message
// creates the valve unpressed and is silent, and repeating a state is silent too.
TEST_F(ClientMachines, ValveSoundsOnEveryChangeOnly)
{
    SFXSystem* sounds = Client::getInstance().getSFXSystem();
    ASSERT_NE(sounds, nullptr);
    const std::string press = sounds->getSoundName(43);
    const std::string release = sounds->getSoundName(42);
    EXPECT_EQ(press, SFX_MACH_SW_ON);
    EXPECT_EQ(release, SFX_MACH_SW_OFF);
    struct Step
    {
        bool pressed;
        const char* heard;
    };
    const Step steps[] = {{false, ""}, {true, "on"}, {true, ""}, {false, "off"}, {false, ""}, {true, "on"}};
    ValvePacket message = valvePacket(1, Vector2(20.0f, 10.0f), false);
    int step = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(step++);
        // Without this a sound from the previous step would still count as played in this one.
        sounds->clearPlayedThisFrame();
        message.pressed = s.pressed;
        ClientValve* valve = apply<ClientValve>(message);
        ASSERT_NE(valve, nullptr);
        EXPECT_EQ(valve->isPressed(), s.pressed);
        const std::string heard = std::string(s.heard);
        EXPECT_EQ(sounds->wasPlayedThisFrame(press), heard == "on");
        EXPECT_EQ(sounds->wasPlayedThisFrame(release), heard == "off");
    }
}

// The stored offset is the same on both sides, but its direction in y follows the side: a base at
// 10 puts the valve at 10.15 on side 1 and at 9.85 on side 0.
TEST_F(ClientMachines, ValveModelSitsItsOffsetUpFromItsBase)
{
    struct Case
    {
        int32_t side;
        float y;
    };
    const Case cases[] = {{1, 10.0f + 0.15f}, {0, 10.0f - 0.15f}};
    uint32_t id = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        level.tileKind = [&](float, float) { return c.side; };
        ClientValve* valve = apply<ClientValve>(valvePacket(++id, Vector2(20.0f, 10.0f), false));
        ASSERT_NE(valve, nullptr);
        EXPECT_FLOAT_EQ(valve->getModelOffset().y, MACHINE_VALVE_OFFSET_Y);
        // One long step finishes construction, so the position is compared after growth and shake
        // are over.
        valve->update(1.0f);
        ASSERT_TRUE(valve->isConstructed());
        EXPECT_FLOAT_EQ(valve->getPosition().y, c.y);
        Client::getInstance().destroyObject(id);
    }
}

// Each packet is sound except for one field, so a missing object can be put down to that field.
// The bad smoke offset is enough to drop the whole message, though the test does not switch smoke
// on.
TEST_F(ClientMachines, MessagesAPartCannotShowAreDropped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    MachinePacket placeless = machinePacket(1, Vector2(nan, 10.0f));
    placeless.apply(kFrame);
    MachinePacket boxless = machinePacket(2, Vector2(10.0f, 10.0f));
    boxless.cellSize = Vector2(4.0f, std::numeric_limits<float>::infinity());
    boxless.apply(kFrame);
    MachinePacket smokeless = machinePacket(3, Vector2(10.0f, 10.0f));
    smokeless.smokeOffset = Vector2(nan, 0.0f);
    smokeless.apply(kFrame);
    // A machine's message under the valve's type.
    MachinePacket disguised = machinePacket(4, Vector2(10.0f, 10.0f));
    disguised.objectType = ObjectType::Valve;
    disguised.apply(kFrame);
    for (uint32_t id = 1; id <= 4; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Client::getInstance().findObject(id), nullptr);
    }
}

// The machines' columns go with them when the world is cleared, each telling the world of its going
// while the other machines are being deleted.
TEST_F(ClientMachines, ClearingTheWorldTakesTheRunningColumnsWithIt)
{
    ParticleManager* particles = Client::getInstance().getParticleManager();
    for (uint32_t id = 1; id <= 3; ++id) {
        MachinePacket message = machinePacket(id, Vector2(10.0f * float(id), 10.0f));
        message.smokeEnabled = 1;
        message.groupValveFullyPressed = 1;
        message.apply(kFrame);
    }
    ASSERT_EQ(particles->getEmitters().size(), 3u);
    // The emitters must be gone right after this call, with no update of the particle manager in
    // between.
    Client::getInstance().clearObjects();
    EXPECT_TRUE(Client::getInstance().getObjects().empty());
    EXPECT_TRUE(particles->getEmitters().empty());
}
