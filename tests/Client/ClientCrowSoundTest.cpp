#include "ClientTestSupport.h"

#include "Application/SoundTestProject.h"

#include "Client/Client.h"
#include "Client/ClientCrow.h"
#include "Client/ClientSeams.h"

#include "Application/SoundManager.h"
#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Networking/EnemyPackets.h"

#include "core/PDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A client world over the sound test project's manager, which plays every effect as its own sample.
class ClientCrowSound : public SoundTestProject
{
protected:
    void SetUp() override
    {
        SoundTestProject::SetUp();
        makeManager();
        setLevelServices(&level);
        registerClientSeams();
        static int counter = 0;
        for (int i = 0; i < DRAW_ORDER_COUNT; ++i) {
            const std::string name = "crowSound" + std::to_string(++counter);
            uint32_t id = 0;
            ASSERT_EQ(Ruviv::PDatabase::createDatabase(name.c_str(), nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
            databases.push_back(id);
        }
        Client::getInstance().init(databases, 1, nullptr);
    }
    void TearDown() override
    {
        Client::getInstance().clearObjects();
        Client::getInstance().shutdown();
        for (uint32_t id : databases) {
            releaseDatabase(id);
        }
        setLevelServices(nullptr);
        SoundTestProject::TearDown();
    }

    ClientTest::FakeLevel level;
    TestNetworkRole network{0, false};
    std::vector<uint32_t> databases;
};

CrowPacket crow(Vector2 at)
{
    CrowPacket p;
    p.runtimeId = 9;
    p.position = at;
    return p;
}

} // namespace

// The wing sound starts with the first message, once, follows the crow and stops with it.
TEST_F(ClientCrowSound, TheWingSoundStartsOnceAndStopsWhenTheCrowGoes)
{
    crow({100.0f, 0.0f}).apply(1.0f / 60.0f);
    auto* view = dynamic_cast<ClientCrow*>(Client::getInstance().findObject(9));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->getFlapSound(), nullptr);
    EXPECT_EQ(playingSamples()["brd_sustain.wav"], 1);
    const FMODEvent* sound = view->getFlapSound();
    for (float x : {120.0f, 140.0f, 160.0f}) {
        crow({x, 0.0f}).apply(1.0f / 60.0f);
    }
    EXPECT_EQ(view->getFlapSound(), sound);
    EXPECT_EQ(playingSamples()["brd_sustain.wav"], 1);
    Client::getInstance().destroyObject(9);
    // Silent after its short stop fade, long before its one-second sample would end.
    int frames = 0;
    while (playingSamples()["brd_sustain.wav"] != 0 && frames < 150) {
        frame();
        ++frames;
    }
    EXPECT_EQ(playingSamples()["brd_sustain.wav"], 0);
}
