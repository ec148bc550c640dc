/*
 * Plays one scripted level as host and then as guest, and checks that both see the same leaks and
 * machine parts under the same runtime ids. The host's run files its spawn, pop and destroy
 * messages by frame. The guest's run, in a child process, applies each frame's list one frame
 * later, so the comparisons either ignore timing or shift by one frame. A second test plays the
 * level twice in child processes and compares the two traces.
 */
#include "DeterminismHarness.h"
#include "GridLevel.h"
#include "ScriptTestObjects.h"
#include "ServerTestObjects.h"

#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectType.h"
#include "Server/MachineManager.h"
#include "Server/ObjectData.h"
#include "Server/Server.h"
#include "Server/ServerGravityLeak.h"
#include "Server/ServerGravityLeakSpawner.h"
#include "Server/ServerMachine.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

// The ids are fixed because events name objects by id, and host and guest must find the same
// object under the same number. The two parts take 5001 and 5002.
constexpr int32_t kSpawnerId = 5000;
constexpr int32_t kFirstPartId = 5001;

// The events one machine's mechanisms announce for the other: (type, first value, second value).
struct Event
{
    MessageType type;
    // The spawner's id for SpawnBubble, the leak's runtime id for PopBubble, the group for
    // MachineDestroyed.
    int32_t first;
    // The new leak's id for SpawnBubble, 0 for the other two types.
    int32_t second;
};
using EventLog = std::vector<std::vector<Event>>;

// A spawner on the upper side whose leaks drift up and out of the level, and a machine of two parts
// without valves, which explodes on its own.
ScriptedRun mechanismRun()
{
    ScriptedRun run;
    run.frames = 1200;
    run.seed = 3;
    run.build = [](GridLevel& grid) {
        // The objects are handed pointers to these records, so static storage keeps the pointers
        // valid after the callback returns.
        static GravityLeakSettings settings;
        settings.size = 4.0f;
        settings.interval = 1.5f;
        settings.growTime = 0.5f;
        settings.collision = false;
        // Negative y is up, against the pull of gravity on the normal side.
        settings.acceleration = Vector2(0.5f, -4.0f);
        settings.maxSpeed = Vector2(1.0f, 8.0f);
        static GravityLeakData spawner(Vector2(16.0f, 18.0f), 0.0f, settings);
        joinWorld(std::make_unique<ServerGravityLeakSpawner>(grid.level(), &spawner, kSpawnerId));
        // The two records differ only in x, 40 against 42, a distance equal to their width of 2.
        static MachineData left("part", Vector2(40.0f, 17.0f), Vector2(2.0f, 2.0f), 3, false, Vector2(), 0.0f,
                                0, false, 0.0f);
        static MachineData right("part", Vector2(42.0f, 17.0f), Vector2(2.0f, 2.0f), 3, false, Vector2(),
                                 0.0f, 0, false, 0.0f);
        joinWorld(std::make_unique<ServerMachine>(grid.level(), &left, kFirstPartId));
        joinWorld(std::make_unique<ServerMachine>(grid.level(), &right, kFirstPartId + 1));
    };
    // No player input, so what happens comes from the mechanisms alone.
    run.script = [](int, std::array<PlayerInputState, 3>&) {};
    return run;
}

// The mechanisms' runtime ids and types every frame of the trace held.
std::set<std::pair<int32_t, int32_t>> mechanismsSeen(const Trace& trace)
{
    // A set over the whole trace drops when and how long an object lived, so the guest's delay of
    // one frame does not show here.
    std::set<std::pair<int32_t, int32_t>> seen;
    for (const FrameTrace& frame : trace) {
        for (const ObjectTrace& object : frame.objects) {
            // Compares type numbers: GravityLeak and every type numbered above it count.
            if (object.objectType >= int32_t(ObjectType::GravityLeak)) {
                seen.emplace(object.runtimeId, object.objectType);
            }
        }
    }
    return seen;
}

// Applies the events as the game event handler applies them on either machine.
void applyEvents(const std::vector<Event>& events)
{
    Server& server = Server::getInstance();
    for (const Event& event : events) {
        if (event.type == MessageType::SpawnBubble) {
            // An id that is not found is passed over without an error.
            if (ServerObject* spawner = server.findObject(event.first)) {
                spawner->spawnLeak(event.second);
            }
        } else if (event.type == MessageType::PopBubble) {
            // The cast yields null both for a missing object and for one that is no leak, so
            // either is skipped.
            if (auto* leak = dynamic_cast<ServerGravityLeak*>(server.findObject(event.first))) {
                leak->removeByMessage();
            }
        } else if (event.type == MessageType::MachineDestroyed) {
            server.getMachineManager()->destroyGroup(event.first);
        }
    }
}

TEST(MechanismPeer, TheGuestReplayingTheHostsEventsHasTheSameLeaksAndMachinesUnderTheSameIds)
{
    ScriptedRun host = mechanismRun();
    // One slot for each host frame, so the frame number can index the log directly.
    EventLog sent(size_t(host.frames));
    host.afterFrame = [&sent](int frame) {
        std::vector<Event> own;
        for (NetworkMessage* message : Server::getInstance().getOutgoingMessages(false)) {
            if (auto* spawn = dynamic_cast<SpawnBubblePacket*>(message)) {
                sent[size_t(frame)].push_back(
                    {message->getType(), int32_t(spawn->spawnerId), int32_t(spawn->leakId)});
            } else if (auto* pop = dynamic_cast<PopBubblePacket*>(message)) {
                sent[size_t(frame)].push_back({message->getType(), int32_t(pop->runtimeId), 0});
            } else if (auto* destroyed = dynamic_cast<MachineDestroyedPacket*>(message)) {
                sent[size_t(frame)].push_back({message->getType(), destroyed->group, 0});
                // Only the destroy message is also applied on the host; spawns and pops are just
                // logged for the guest.
                own.push_back(sent[size_t(frame)].back());
            }
        }
        // The host's own handler destroys its machine from the same message.
        applyEvents(own);
    };
    Trace hostTrace;
    {
        // The role ends with this block, before the guest's run begins.
        TestNetworkRole role(1, false);
        hostTrace = runScripted(host);
    }
    const auto hostSeen = mechanismsSeen(hostTrace);
    int leaks = 0;
    for (const auto& [id, type] : hostSeen) {
        leaks += type == int32_t(ObjectType::GravityLeak) ? 1 : 0;
    }
    // Keeps the later comparisons from passing on a run in which hardly any leak appeared.
    ASSERT_GE(leaks, 5);

    // The guest hears each frame's events one frame later, in a process of its own.
    ScriptedRun guest = mechanismRun();
    // A copy of the original builder; the new callback replaces guest.build, so calling that
    // member from inside it would recurse.
    const std::function<void(GridLevel&)> build = guest.build;
    guest.build = [build](GridLevel& grid) {
        // Static, so the guest role lasts for the whole run and not just for this callback.
        static TestNetworkRole role(1, true);
        build(grid);
    };
    guest.beforeFrame = [&sent](int frame) {
        // Frame 0 has nothing to hear yet. Frame 1 applies slot 0, and the host's last slot is
        // never applied.
        if (frame > 0) {
            applyEvents(sent[size_t(frame - 1)]);
        }
    };
    const Trace guestTrace = runScriptedInChild(guest);
    ASSERT_EQ(guestTrace.size(), hostTrace.size());
    EXPECT_EQ(mechanismsSeen(guestTrace), hostSeen);
    // The guest's leaks come and go a frame after the host's; both machines end without the exploded
    // machine and with the same leaks in the air.
    const auto live = [](const FrameTrace& frame, bool leaksOnly) {
        std::set<std::pair<int32_t, int32_t>> objects;
        for (const ObjectTrace& object : frame.objects) {
            if (!leaksOnly || object.objectType == int32_t(ObjectType::GravityLeak)) {
                objects.emplace(object.runtimeId, object.objectType);
            }
        }
        return objects;
    };
    const size_t end = hostTrace.size() - 1;
    // The guest's frame 1199 is held against the host's frame 1198, because the guest lags by one.
    EXPECT_EQ(live(guestTrace[end], true), live(hostTrace[end - 1], true));
    const auto last = [&live](const Trace& trace) { return live(trace.back(), false); };
    for (const Trace* trace : std::array<const Trace*, 2>{&hostTrace, &guestTrace}) {
        EXPECT_EQ(last(*trace).count({kFirstPartId, int32_t(ObjectType::Machine)}), 0u);
        EXPECT_EQ(last(*trace).count({kFirstPartId + 1, int32_t(ObjectType::Machine)}), 0u);
    }
}

TEST(MechanismDeterminism, TwoProcessesRunTheLeaksAndTheMachineAlike)
{
    // Each run gets a process of its own, so no singleton or static state carries over from the
    // first to the second.
    const ScriptedRun run = mechanismRun();
    const Trace first = runScriptedInChild(run);
    const Trace second = runScriptedInChild(run);
    // Checked against the planned length too, since two runs that both stopped early would still
    // match each other.
    ASSERT_EQ(first.size(), size_t(run.frames));
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(firstMismatch(first, second), "");
}

} // namespace
