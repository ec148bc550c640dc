#include "ClientTestSupport.h"

#include "Client/Client.h"
#include "Client/ClientObjectCollectionListener.h"
#include "Client/ClientObjectListener.h"
#include "Client/ClientTuk.h"

#include "Application/InputManager.h"
#include "Application/PlayerVibrations.h"
#include "Networking/EnemyPackets.h"
#include "Presentation/Camera.h"
#include "Networking/ObjectLifecyclePackets.h"
#include "Networking/ObjectStatePackets.h"
#include "Presentation/Scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using ClientTest::ClientWorld;
using ClientTest::tukPacket;

// A state message of every object type number with the class the message factory makes for it:
// only the player character has a client class yet; 16 is no type at all.
TEST_F(ClientWorld, StateMessagesMakeTheClientClassOfTheirObjectType)
{
    for (int32_t type = 0; type <= kObjectTypeCount; ++type) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        std::unique_ptr<StatePacket> message;
        if (type == 0) {
            auto tuk = std::make_unique<TukPacket>();
            tuk->characterIndex = 1;
            message = std::move(tuk);
        } else {
            message = std::make_unique<StatePacket>(ObjectType(type));
        }
        message->runtimeId = uint32_t(100 + type);
        message->apply(0.0f);
        ClientObject* made = Client::getInstance().findObject(message->runtimeId);
        EXPECT_EQ(made != nullptr, type == 0);
        if (made != nullptr) {
            EXPECT_NE(dynamic_cast<ClientTuk*>(made), nullptr);
            EXPECT_EQ(made->getObjectType(), ObjectType::Tuk);
            EXPECT_EQ(made->getRuntimeId(), 100u);
        }
    }
    EXPECT_EQ(Client::getInstance().getObjects().size(), 1u);
    EXPECT_EQ(Client::getInstance().getCollectionListener()->getObjects().size(), 1u);
}

// A message read as a class it is not would be read past its end; such messages are dropped, both
// when they would make an object and when they reach one.
TEST_F(ClientWorld, MessagesWhoseClassOrCharacterDoesNotFitAreDropped)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<StatePacket> (*make)();
    };
    const Case cases[] = {
        {"header only with the character's type",
         [] { return std::make_unique<StatePacket>(ObjectType::Tuk); }},
        {"an enemy's state naming the character's type",
         [] {
             auto m = std::unique_ptr<StatePacket>(new BouncerPacket());
             m->objectType = ObjectType::Tuk;
             return m;
         }},
        {"character index 3",
         [] {
             auto m = std::make_unique<TukPacket>();
             m->characterIndex = 3;
             return std::unique_ptr<StatePacket>(std::move(m));
         }},
        {"character index -1",
         [] {
             auto m = std::make_unique<TukPacket>();
             m->characterIndex = -1;
             return std::unique_ptr<StatePacket>(std::move(m));
         }},
        {"the wire's default index",
         [] { return std::unique_ptr<StatePacket>(std::make_unique<TukPacket>()); }},
    };
    ClientTuk* pim = applyTuk(7, 0, {3.0f, 4.0f});
    ASSERT_NE(pim, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<StatePacket> fresh = c.make();
        fresh->runtimeId = 50;
        fresh->apply(0.0f);
        EXPECT_EQ(Client::getInstance().findObject(50), nullptr);

        std::unique_ptr<StatePacket> existing = c.make();
        existing->runtimeId = 7;
        existing->apply(0.0f);
        EXPECT_EQ(pim->getPosition(), Vector2(3.0f, 4.0f));
    }
    TukPacket otherType = tukPacket(7, 0, {9.0f, 9.0f});
    otherType.objectType = ObjectType::Diamond;
    otherType.apply(0.0f);
    EXPECT_EQ(pim->getPosition(), Vector2(3.0f, 4.0f)) << "an object keeps its type";
    applyTuk(7, 0, {5.0f, 6.0f});
    EXPECT_EQ(pim->getPosition(), Vector2(5.0f, 6.0f));
}

// The last 100 destroyed ids make nothing again; the 101st destruction frees the oldest, and clearing
// the world frees all of them.
TEST_F(ClientWorld, DestroyedIdsAreRememberedUpToAHundredUntilCleared)
{
    Client& client = Client::getInstance();
    ASSERT_NE(applyTuk(1, 0, {}), nullptr);
    DestructionPacket gone;
    gone.runtimeId = 1;
    gone.apply(0.0f);
    EXPECT_EQ(client.findObject(1), nullptr);
    EXPECT_EQ(client.getCollectionListener()->getPlayer(0), nullptr);
    EXPECT_EQ(applyTuk(1, 0, {}), nullptr) << "a late state message brings nothing back";

    for (uint32_t id = 2; id <= 100; ++id) {
        client.destroyObject(id);
    }
    EXPECT_EQ(client.getDestroyedIds().size(), 100u);
    EXPECT_EQ(applyTuk(1, 0, {}), nullptr) << "100 ids remembered";
    client.destroyObject(101);
    EXPECT_EQ(client.getDestroyedIds().size(), 100u);
    EXPECT_EQ(client.getDestroyedIds().front(), 2u);
    EXPECT_NE(applyTuk(1, 0, {}), nullptr) << "the 101st destruction pushed the first id out";
    EXPECT_EQ(applyTuk(2, 1, {}), nullptr);

    client.clearObjects();
    EXPECT_TRUE(client.getObjects().empty());
    EXPECT_TRUE(client.getDestroyedIds().empty());
    EXPECT_TRUE(client.getCollectionListener()->getObjects().empty());
    EXPECT_NE(applyTuk(2, 1, {}), nullptr);
}

// While the world is cleared every object has already left the list: a listener (or a destructor)
// that looks objects up meets none of those being deleted; each removal is told once.
TEST_F(ClientWorld, ClearingEmptiesTheListBeforeTellingAndDeleting)
{
    struct LookingListener final : IClientObjectListener
    {
        void onAdded(ClientObject*) override {}
        void onRemoved(ClientObject* object) override
        {
            removed.push_back(object->getRuntimeId());
            for (uint32_t id : {1u, 2u, 3u}) {
                stillFound += Client::getInstance().findObject(id) != nullptr ? 1 : 0;
            }
        }
        std::vector<uint32_t> removed;
        int stillFound = 0;
    };
    Client& client = Client::getInstance();
    LookingListener listener;
    client.addListener(&listener);
    for (uint32_t id : {1u, 2u, 3u}) {
        applyTuk(id, int32_t(id - 1), {});
    }
    client.clearObjects();
    EXPECT_EQ(listener.removed, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(listener.stillFound, 0);
    EXPECT_TRUE(client.getCollectionListener()->getObjects().empty());
    EXPECT_EQ(client.getCollectionListener()->getPlayer(0), nullptr);
    // Shut down the listeners are forgotten, so the local one is never told again.
    client.shutdown();
    client.init(databases, 1, nullptr);
    applyTuk(4, 0, {});
    client.clearObjects();
    EXPECT_EQ(listener.removed.size(), 3u);
}

// A rider is updated after the character it stands on: its first-pass update only asks for the second
// pass, which runs it once; asking again within the frame is refused.
TEST_F(ClientWorld, ARiderIsUpdatedOnceInTheSecondPass)
{
    Client& client = Client::getInstance();
    ClientTuk* pim = applyTuk(1, 0, {10.0f, 20.0f});
    TukPacket riding = tukPacket(2, 1, {});
    riding.onMount = true;
    riding.mountId = 1;
    riding.apply(0.0f);
    auto* lox = dynamic_cast<ClientTuk*>(client.findObject(2));
    ASSERT_NE(lox, nullptr);
    ASSERT_EQ(lox->getRiddenObjectId(), 1);
    pim->setBoredomTimer(5.0f);
    lox->setBoredomTimer(5.0f);
    client.update(0.5f);
    EXPECT_FLOAT_EQ(pim->getBoredomTimer(), 4.5f);
    EXPECT_FLOAT_EQ(lox->getBoredomTimer(), 4.5f) << "one full update of the rider per frame";
    EXPECT_FALSE(client.requestLateUpdate(lox)) << "already listed for this frame";
    client.update(0.5f);
    EXPECT_FLOAT_EQ(lox->getBoredomTimer(), 4.0f);
}

// Draw-layer requests take effect at the end of the frame's update; hidden and shown in one frame the
// layer stays visible.
TEST_F(ClientWorld, DrawLayerRequestsTakeEffectAtTheEndOfTheFrame)
{
    struct Case
    {
        const char* name;
        bool hiddenBefore;
        bool hide;
        bool show;
        bool hiddenAfter;
    };
    const Case cases[] = {
        {"hide", false, true, false, true},
        {"hide and show", false, true, true, false},
        {"show a hidden layer", true, false, true, false},
        {"hide and show a hidden layer", true, true, true, false},
        {"hide twice", true, true, false, true},
        {"show a visible layer", false, false, true, false},
    };
    Client& client = Client::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t id = 40;
        client.hideDatabase(id);
        client.showDatabase(id);
        client.update(0.0f);
        if (c.hiddenBefore) {
            client.hideDatabase(id);
            client.update(0.0f);
        }
        ASSERT_EQ(client.isDatabaseHidden(id), c.hiddenBefore);
        if (c.hide) {
            client.hideDatabase(id);
        }
        if (c.show) {
            client.showDatabase(id);
        }
        EXPECT_EQ(client.isDatabaseHidden(id), c.hiddenBefore) << "nothing changes before the update";
        client.update(0.0f);
        EXPECT_EQ(client.isDatabaseHidden(id), c.hiddenAfter);
    }
}

// The bottom scene is the client's own; a scene pushed on top is popped at shutdown, never deleted.
TEST_F(ClientWorld, TheOwnSceneStaysAtTheBottomOfTheStack)
{
    Client& client = Client::getInstance();
    Scene* own = client.getTopScene();
    ASSERT_NE(own, nullptr);
    Scene popup(databases[0]);
    client.pushScene(&popup);
    EXPECT_EQ(client.getTopScene(), &popup);
    client.popScene();
    EXPECT_EQ(client.getTopScene(), own);
    client.pushScene(&popup);
    client.shutdown();
    EXPECT_EQ(client.getTopScene(), nullptr);
    EXPECT_EQ(client.getCamera(), nullptr);
    client.init(databases, 1, nullptr);
}

// The listener's player slots: a second character of an index replaces the first, whose removal then
// leaves the slot alone; index 5 reads slot 2; one filled slot gives one player.
TEST_F(ClientWorld, PlayerSlotsHoldTheLastCharacterOfEachIndex)
{
    ClientObjectCollectionListener slots;
    ClientTuk first(tukPacket(1, 1, {}));
    ClientTuk second(tukPacket(2, 1, {}));
    ClientTuk wuz(tukPacket(3, 2, {}));
    for (ClientTuk* tuk : {&first, &second, &wuz}) {
        tuk->setObjectType(ObjectType::Tuk);
    }
    slots.onAdded(&first);
    EXPECT_EQ(slots.getPlayers().toVector(), std::vector<ClientObject*>{&first}) << "only slot 1 filled";
    EXPECT_EQ(slots.getPlayer(0), nullptr);
    slots.onAdded(&second);
    slots.onRemoved(&first);
    EXPECT_EQ(slots.getPlayer(1), &second);
    slots.onAdded(&wuz);
    EXPECT_EQ(slots.getPlayer(5), &wuz);
    EXPECT_EQ(slots.getPlayer(-1), &wuz);
    EXPECT_EQ(slots.getPlayers().toVector(), (std::vector<ClientObject*>{&second, &wuz}));
    EXPECT_EQ(slots.getObjects().size(), 2u);
}

// The character list holds every character in the order added, two of one index included, and no other
// object; a removed character leaves it and the rest keep their order.
TEST_F(ClientWorld, CharacterListKeepsEveryCharacterInOrder)
{
    ClientObjectCollectionListener listener;
    ClientTuk first(tukPacket(1, 0, {}));
    ClientTuk second(tukPacket(2, 0, {}));
    ClientTuk lox(tukPacket(3, 1, {}));
    ClientTuk notACharacter(tukPacket(4, 2, {}));
    for (ClientTuk* tuk : {&first, &second, &lox}) {
        tuk->setObjectType(ObjectType::Tuk);
    }
    notACharacter.setObjectType(ObjectType::Bouncer);
    listener.onAdded(&lox);
    listener.onAdded(&notACharacter);
    listener.onAdded(&first);
    listener.onAdded(&second);
    EXPECT_EQ(listener.getCharacters(), (std::vector<ClientObject*>{&lox, &first, &second}));
    listener.onRemoved(&first);
    EXPECT_EQ(listener.getCharacters(), (std::vector<ClientObject*>{&lox, &second}));
    listener.onRemoved(&notACharacter);
    listener.onRemoved(&lox);
    listener.onRemoved(&second);
    EXPECT_TRUE(listener.getCharacters().empty());
    EXPECT_TRUE(listener.getObjects().empty());
}

// An animation's vibration reaches the pad of every present player, with the object as its source;
// its camera shake goes to the client's camera, a named one replacing the earlier one of its name.
TEST_F(ClientWorld, AnimationEventsReachThePlayersPadsAndTheCamera)
{
    InputManager& input = InputManager::getInstance();
    const auto pulses = [&input](int32_t slot) {
        return input.getPlayerVibrations(slot).getVibrations().size();
    };
    const size_t before[3] = {pulses(0), pulses(1), pulses(2)};
    ClientTuk* pim = applyTuk(1, 0, {});
    pim->onAnimationVibration(0.0f, 0.1f, 0.1f, 0.5f, 0.5f);
    EXPECT_EQ(pulses(0), before[0] + 1);
    EXPECT_EQ(pulses(1), before[1]) << "no second player yet";
    applyTuk(2, 1, {30.0f, 0.0f});
    pim->onAnimationVibration(0.0f, 0.1f, 0.1f, 0.5f, 0.5f);
    EXPECT_EQ(pulses(0), before[0] + 2);
    EXPECT_EQ(pulses(1), before[1] + 1);
    EXPECT_EQ(pulses(2), before[2]);

    Camera* camera = Client::getInstance().getCamera();
    const size_t shakes = camera->getShakeCount();
    pim->onAnimationCameraShake("landing", 1.5f, 0.1f, 0.85f);
    pim->onAnimationCameraShake("landing", 1.0f, 0.1f, 0.85f);
    EXPECT_EQ(camera->getShakeCount(), shakes + 1);
    pim->onAnimationCameraShake("", 1.0f, 0.1f, 0.85f);
    EXPECT_EQ(camera->getShakeCount(), shakes + 2);
}

} // namespace
