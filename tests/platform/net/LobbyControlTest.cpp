/*
 * Checks the byte form of lobby control messages in both directions. Filled-in messages are
 * encoded and decoded again to compare fields, and damaged or hand-written bytes must make the
 * decoder return no value. The decoder has to use up exactly the bytes it is given, neither fewer
 * nor more.
 */
#include "net/LobbyControl.h"

#include <gtest/gtest.h>

namespace {

using Platform::LobbyControl;
using Platform::LobbyControlKind;

// An empty result means the decoder refused the encoder's own output, so callers assert has_value
// before they look at fields.
std::optional<LobbyControl> roundTrip(const LobbyControl& message)
{
    std::vector<uint8_t> bytes = Platform::encodeLobbyControl(message);
    return Platform::decodeLobbyControl(bytes.data(), bytes.size());
}

TEST(LobbyControl, EveryKindReadsBackWhatWasWritten)
{
    LobbyControl enter;
    enter.kind = LobbyControlKind::Enter;
    enter.lobby = 9;
    enter.code = 1;
    enter.members = {{1, "127.0.0.1:5000"}, {2, "127.0.0.2:6000"}};
    auto back = roundTrip(enter);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->kind, LobbyControlKind::Enter);
    // Stops the test here on a wrong count, since indexing members[1] in a shorter vector would be
    // undefined.
    ASSERT_EQ(back->members.size(), 2u);
    EXPECT_EQ(back->members[1].address, "127.0.0.2:6000");

    LobbyControl join;
    join.kind = LobbyControlKind::Join;
    join.version = 3;
    join.user = 77;
    join.lobby = 9;
    back = roundTrip(join);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->user, 77u);
    EXPECT_EQ(back->version, 3u);

    LobbyControl lobbies;
    lobbies.kind = LobbyControlKind::Lobbies;
    Platform::LobbyEntry entry;
    entry.id = 5;
    entry.owner = 1;
    entry.pid = 10;
    entry.address = "127.0.0.1:1";
    entry.max = 2;
    entry.name = "room";
    lobbies.lobbies = {entry};
    back = roundTrip(lobbies);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->lobbies.size(), 1u);
    EXPECT_EQ(back->lobbies[0].id, 5u);
    EXPECT_EQ(back->lobbies[0].name, "room");
}

TEST(LobbyControl, RefusesTruncatedPaddedAndOverlongMessages)
{
    LobbyControl member;
    member.kind = LobbyControlKind::Member;
    member.lobby = 9;
    member.code = 2;
    member.members = {{1, "127.0.0.1:5000"}};
    std::vector<uint8_t> bytes = Platform::encodeLobbyControl(member);
    // Tries every proper prefix, from no bytes at all to one byte short, so a cut at any field
    // boundary or inside a field is covered.
    for (size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(Platform::decodeLobbyControl(bytes.data(), size).has_value()) << size;
    }
    // The message is whole again here, and one extra byte after it is enough for refusal.
    bytes.push_back(0);
    EXPECT_FALSE(Platform::decodeLobbyControl(bytes.data(), bytes.size()).has_value());

    const std::vector<std::vector<uint8_t>> hostile = {
        {0},
        {7},
        // ENTER with 251 members.
        {2, 9, 0, 0, 0, 0, 0, 0, 0, 1, 251},
        // LOBBIES with 51 entries.
        {6, 51},
        // MEMBER whose address is no address.
        {3, 9, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c'},
    };
    for (const std::vector<uint8_t>& message : hostile) {
        EXPECT_FALSE(Platform::decodeLobbyControl(message.data(), message.size()).has_value());
    }
}

} // namespace
