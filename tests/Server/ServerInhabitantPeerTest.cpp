#include "Server/ServerInhabitant.h"

#include "DeterminismHarness.h"
#include "FinScene.h"
#include "GridLevel.h"
#include "ScriptTestObjects.h"

#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ServerStatePacket.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectFactory.h"
#include "Server/ServerTuk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

// One hop decision as a frame saw it: the fin, the frame, the target and the number of hops.
struct Decision
{
    int32_t fin = 0;
    int frame = 0;
    float target = 0.0f;
    int32_t hops = 0;
};

// The fins of the upper side of the fixture chunk: a plain one, an unnumbable one, one loving
// diamonds and a small one, with runtime ids 900 to 903 in every run, so a run's messages find the
// same fins in another; the records outlive the objects (a child process ends with them).
void addFins(GridLevel& grid)
{
    static std::vector<std::unique_ptr<FinData>> records;
    const struct
    {
        float x;
        float size;
        bool unnumbable;
        std::set<InhabitantTarget> loves;
    } fins[] = {{8.0f, 1.0f, false, {}},
                {26.0f, 1.0f, true, {}},
                {36.0f, 1.2f, false, {InhabitantTarget::Diamonds}},
                {46.0f, 0.7f, false, {}}};
    int32_t id = 900;
    for (const auto& fin : fins) {
        FinSettings settings;
        settings.position = {fin.x, 16.0f};
        settings.size = fin.size;
        settings.unnumbable = fin.unnumbable;
        settings.loves = fin.loves;
        records.push_back(finRecord(settings));
        joinWorld(std::make_unique<ServerInhabitant>(grid.level(), records.back().get(), id++));
    }
}

// The decisions each frame reveals: a fin seen hopping for the first time decided in the last frame,
// before any hop of the series.
class DecisionWatch
{
public:
    void look(int frame)
    {
        for (ServerObject* object : Server::getInstance().getFactory()->getInhabitants()) {
            auto* fin = static_cast<ServerInhabitant*>(object);
            const bool hopping = fin->getState() == ServerInhabitant::kHopping;
            if (hopping && !wasHopping[fin->getRuntimeId()]) {
                decisions.push_back({fin->getRuntimeId(), frame - 1, fin->getHopTargetX(), fin->getHopsLeft()});
            }
            wasHopping[fin->getRuntimeId()] = hopping;
        }
    }

    std::vector<Decision> decisions;

private:
    std::map<int32_t, bool> wasHopping;
};

// Pim runs to and fro among the fins of the upper side for 20 seconds.
ScriptedRun finRun()
{
    ScriptedRun run;
    run.frames = 1200;
    run.seed = 11;
    run.build = [](GridLevel& grid) {
        joinWorld(std::make_unique<ServerTuk>(grid.level(), 0, 16.0f, 15.8f, -1, true));
        addFins(grid);
    };
    run.script = [](int frame, std::array<PlayerInputState, 3>& input) {
        input[0].moveX = (frame / 100) % 2 == 0 ? 0.7f : -0.7f;
        input[0].jumpUp = frame % 45 < 6;
    };
    return run;
}

TEST(ServerInhabitantDeterminism, TwoProcessesRunTheFinsAlike)
{
    const ScriptedRun run = finRun();
    const Trace first = runScriptedInChild(run);
    const Trace second = runScriptedInChild(run);
    ASSERT_EQ(first.size(), size_t(run.frames));
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(firstMismatch(first, second), "");
    EXPECT_EQ(first.front().objects.size(), 5u);
}

// The authority's run records the server states its fins send, as bytes, frame by frame; a second
// process plays the guest, applies them in the same frames and must draw the same hop targets and
// counts. A decision may fall one frame apart, since the wire carries the decision timer in steps
// of about a hundredth of a second.
TEST(ServerInhabitantPeer, TheGuestReplaysTheAuthoritysHopsFromItsStates)
{
    ScriptedRun run;
    run.frames = 1500;
    run.seed = 5;
    run.build = [](GridLevel& grid) { addFins(grid); };
    run.script = [](int, std::array<PlayerInputState, 3>&) {};

    std::vector<std::vector<std::vector<uint8_t>>> sent(size_t(run.frames));
    DecisionWatch authority;
    run.beforeFrame = [&](int frame) {
        authority.look(frame);
        for (ServerObject* fin : Server::getInstance().getFactory()->getInhabitants()) {
            if (fin->isStateDue()) {
                NetworkBuffer buffer(256);
                fin->collectServerStatePacket()->write(buffer);
                sent[size_t(frame)].emplace_back(buffer.getData(), buffer.getData() + buffer.size());
            }
        }
    };
    runScripted(run);
    ASSERT_GE(authority.decisions.size(), 8u);

    EXPECT_EXIT(
        {
            TestNetworkRole guest(1, true);
            DecisionWatch replay;
            ScriptedRun guestRun = run;
            guestRun.beforeFrame = [&](int frame) {
                replay.look(frame);
                for (const std::vector<uint8_t>& bytes : sent[size_t(frame)]) {
                    NetworkBuffer received(bytes.data(), bytes.size(), false);
                    std::unique_ptr<NetworkMessage> message = createMessage(received);
                    if (message != nullptr) {
                        Server::getInstance().applyPeerMessage(message.get(), 1.0f / 60.0f);
                    }
                }
            };
            runScripted(guestRun);
            const std::vector<Decision>& a = authority.decisions;
            const std::vector<Decision>& b = replay.decisions;
            for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
                if (a[i].fin != b[i].fin || std::abs(a[i].frame - b[i].frame) > 1 || a[i].hops != b[i].hops ||
                    std::fabs(a[i].target - b[i].target) > 0.01f) {
                    std::fprintf(stderr, "decision %zu: fin %d frame %d target %g hops %d, replayed as fin %d "
                                         "frame %d target %g hops %d\n",
                                 i, a[i].fin, a[i].frame, double(a[i].target), a[i].hops, b[i].fin, b[i].frame,
                                 double(b[i].target), b[i].hops);
                    std::exit(1);
                }
            }
            if (a.size() != b.size()) {
                std::fprintf(stderr, "%zu decisions, replayed %zu\n", a.size(), b.size());
                std::exit(1);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
