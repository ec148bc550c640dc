/*
 * Runs two NetworkManager objects against each other in one process, joined by a LoopbackHub in
 * place of a real connection. The tests drive them by hand through update calls and check the room
 * states, the guest flag, the delivery of messages and the handling of a lost peer. Nothing moves
 * between updates, so the number and order of those calls decide what each side knows.
 */
#include "MessageCases.h"

#include "support/LoopbackNetClient.h"

#include "Networking/NetworkManager.h"
#include "Networking/NetworkMessage.h"

#include "Foundation/Constants.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Two managers, each over its own end of a loopback pair, as two machines would hold them.
class LoopbackManagersTest : public ::testing::Test
{
protected:
    LoopbackManagersTest()
    {
        auto hostMade = std::make_unique<LoopbackNetClient>(hub);
        auto guestMade = std::make_unique<LoopbackNetClient>(hub);
        hostClient = hostMade.get();
        guestClient = guestMade.get();
        host = std::make_unique<NetworkManager>(std::move(hostMade));
        guest = std::make_unique<NetworkManager>(std::move(guestMade));
        // Client and manager need each other: the manager takes over the client when made, so the
        // link back can be set only afterwards. The raw pointers stay valid as long as the
        // managers do.
        hostClient->setManager(host.get());
        guestClient->setManager(guest.get());
    }

    // Both sides finish update(false) before either runs update(true), so neither gets a whole
    // frame ahead of the other.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            host->update(false, kFrame);
            guest->update(false, kFrame);
            host->update(true, kFrame);
            guest->update(true, kFrame);
        }
    }

    // A state message that the factory rebuilds from bytes.
    static std::unique_ptr<NetworkMessage> sample()
    {
        for (const MessageCase& c : messageCases()) {
            if (c.builtFromBytes) {
                return c.make();
            }
        }
        return nullptr;
    }

    // Declared first and so destroyed last, after the managers and the clients made over it.
    LoopbackHub hub;
    LoopbackNetClient* hostClient = nullptr;
    LoopbackNetClient* guestClient = nullptr;
    std::unique_ptr<NetworkManager> host;
    std::unique_ptr<NetworkManager> guest;
};

TEST_F(LoopbackManagersTest, NamedHostAndJoinFillTheRoomAndCarryMessagesOnlyThen)
{
    host->hostRoomByName(NETWORK_ROOM_NAME);
    frames(8);
    ASSERT_EQ(host->getState(), NetworkManager::kWaitingForPlayer);
    EXPECT_EQ(host->getGuestFlag(), 0);

    guest->joinRoomByName(NETWORK_ROOM_NAME);
    // Only the guest is updated, so it already counts two players while the host still thinks it
    // is waiting. A message sent in that gap must not arrive.
    for (int i = 0; i < 6; ++i) {
        guest->update(false, kFrame);
    }
    ASSERT_EQ(guestClient->getPlayerCount(), 2);
    ASSERT_EQ(host->getState(), NetworkManager::kWaitingForPlayer);
    std::unique_ptr<NetworkMessage> early = sample();
    ASSERT_NE(early, nullptr);
    host->sendMessages({early.get()});
    guest->update(true, kFrame);
    EXPECT_TRUE(guest->takeReceivedMessages().empty()) << "nothing flows before the room is full";

    frames(2);
    EXPECT_EQ(host->getState(), NetworkManager::kRoomFull);
    EXPECT_EQ(guest->getState(), NetworkManager::kRoomFull);
    EXPECT_EQ(host->getGuestFlag(), 0);
    EXPECT_EQ(guest->getGuestFlag(), 1);
    EXPECT_TRUE(host->isAuthority() || host->getMode() == 0);

    std::unique_ptr<NetworkMessage> message = sample();
    host->sendMessages({message.get()});
    guest->update(true, kFrame);
    // Taking hands the messages over to the caller, hence the delete, and empties the list, hence
    // the second, empty take.
    std::vector<NetworkMessage*> received = guest->takeReceivedMessages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(writtenBytes(*received[0]), writtenBytes(*message));
    delete received[0];
    EXPECT_TRUE(guest->takeReceivedMessages().empty());

    LoopbackNetClient third(hub);
    third.joinRoom(NETWORK_ROOM_NAME);
    EXPECT_EQ(third.getPlayerCount(), 0) << "the full room is locked";
}

TEST_F(LoopbackManagersTest, ALostPeerEndsOnlinePlayWithItsText)
{
    host->hostRoomByName(NETWORK_ROOM_NAME);
    frames(8);
    guest->joinRoomByName(NETWORK_ROOM_NAME);
    frames(8);
    ASSERT_EQ(host->getState(), NetworkManager::kRoomFull);

    // One frame is enough for both ends to fail. The error stays on the host until disconnect()
    // and further updates bring it back to idle with code 0.
    guestClient->setDropped();
    frames(1);
    EXPECT_EQ(host->getState(), NetworkManager::kFailed);
    EXPECT_EQ(host->getLastErrorCode(), 1);
    EXPECT_EQ(host->getLastErrorText(), L"NetworkError_Header\nInternalError_OtherPlayerLeftTheGame");
    EXPECT_EQ(guest->getState(), NetworkManager::kFailed);

    host->disconnect();
    frames(2);
    EXPECT_EQ(host->getState(), NetworkManager::kIdle);
    EXPECT_EQ(host->getLastErrorCode(), 0);
}

TEST_F(LoopbackManagersTest, AQuickMatchFindsTheOtherOrMakesTheRoom)
{
    host->setBestRegion("eu");
    guest->setBestRegion("eu");
    host->quickMatch();
    frames(12);
    EXPECT_EQ(host->getState(), NetworkManager::kWaitingForPlayer) << "no room: made one";
    EXPECT_EQ(host->getGuestFlag(), 0);
    // The guest searches only after the host's room exists; that order makes it the one with guest
    // flag 1.
    guest->quickMatch();
    frames(12);
    EXPECT_EQ(guest->getState(), NetworkManager::kRoomFull);
    EXPECT_EQ(guest->getGuestFlag(), 1);
    EXPECT_EQ(host->getState(), NetworkManager::kRoomFull);
}

} // namespace
