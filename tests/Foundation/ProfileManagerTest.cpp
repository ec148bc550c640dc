/*
 * Checks the player profiles that a manager creates at start-up and how they are put into slots.
 * initialise() creates guest, remote and local player once. The local player takes its display
 * name from the persona, set here through an environment variable, unless the build is one without
 * Steam. Slots start empty and are filled by setPlayerProfile; the local slot and the partner
 * follow from where the local profile sits.
 */
#include "Foundation/ProfileManager.h"

#include "Foundation/Constants.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TestSupport::ScopedEnvironment;

// The manager is built fresh for every test, with the persona the test names.
class ProfileManagerTest : public testing::Test
{
protected:
    // The persona and the Steam switch are in force while target.initialise() runs and are put
    // back afterwards, so later tests do not see them. The target is a parameter so that a test
    // can also use managers of its own.
    static void initialise(ProfileManager& target, const char* persona, bool noSteam = false)
    {
        ScopedEnvironment name("PIMLOX_PERSONA", persona);
        bool previous = DEBUGGING_NO_STEAM_BUILD;
        DEBUGGING_NO_STEAM_BUILD = noSteam;
        target.initialise();
        DEBUGGING_NO_STEAM_BUILD = previous;
    }

    // Uses the internal names, which the persona does not change, and keeps the order of the list.
    std::vector<std::wstring> namesOf(const std::vector<PlayerProfile*>& profiles)
    {
        std::vector<std::wstring> names;
        for (const PlayerProfile* profile : profiles) {
            names.push_back(profile->name);
        }
        return names;
    }

    ProfileManager manager;
};

TEST_F(ProfileManagerTest, CreatesGuestRemoteAndThePlayerInThatOrder)
{
    EXPECT_EQ(manager.getLocalProfile(), nullptr);
    EXPECT_EQ(manager.getFirstProfileOfType(PlayerProfileType::Guest), nullptr);
    initialise(manager, "Pim");
    struct Case
    {
        PlayerProfileType type;
        const wchar_t* name;
        const wchar_t* displayName;
    };
    // Guest and Remote display their internal name. The player is still named Player inside; the
    // persona Pim is what is displayed.
    const Case cases[] = {
        {PlayerProfileType::Guest, L"Guest", L"Guest"},
        {PlayerProfileType::Remote, L"Remote", L"Remote"},
        {PlayerProfileType::LocalPlayer, L"Player", L"Pim"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        std::vector<PlayerProfile*> ofType = manager.getProfilesOfType(c.type);
        ASSERT_EQ(ofType.size(), 1u);
        EXPECT_EQ(manager.getFirstProfileOfType(c.type), ofType[0]);
        EXPECT_EQ(ofType[0]->name, c.name);
        EXPECT_EQ(ofType[0]->displayName, c.displayName);
    }
    EXPECT_EQ(manager.getLocalProfile(), manager.getFirstProfileOfType(PlayerProfileType::LocalPlayer));
    EXPECT_EQ(manager.getFirstProfileOfType(PlayerProfileType::ConsoleAccount), nullptr);
    EXPECT_EQ(manager.getFirstProfileOfType(PlayerProfileType::SteamPlayer), nullptr);
    // The local profile is left out, and the others come in the order of their creation.
    EXPECT_EQ(namesOf(manager.getOtherProfiles()), (std::vector<std::wstring>{L"Guest", L"Remote"}));

    // A second start-up hook changes nothing.
    PlayerProfile* local = manager.getLocalProfile();
    initialise(manager, "Lox");
    // The same pointer shows that the profile was not built again, so pointers taken after the
    // first start-up stay good.
    EXPECT_EQ(manager.getLocalProfile(), local);
    EXPECT_EQ(manager.getOtherProfiles().size(), 2u);
}

TEST_F(ProfileManagerTest, ThePersonaIsDecodedFromUtf8AndOnlyWithSteam)
{
    struct Case
    {
        const char* persona;
        bool noSteam;
        std::wstring displayName;
    };
    // The first two personas are valid UTF-8 with characters of two, three and four bytes. An
    // empty persona stays empty and does not fall back to Player. The lone byte FF becomes one
    // U+FFFD while the text around it is kept. The last case repeats the first persona without
    // Steam, where it is ignored.
    const Case cases[] = {
        {"Ünïcødé Ñame", false, L"\u00DCn\u00EFc\u00F8d\u00E9 \u00D1ame"},
        {"\xE7\x8C\xAB \xF0\x9F\x98\xBA", false, L"\u732B \U0001F63A"},
        {"", false, L""},
        {"bad \xFF byte", false, L"bad \uFFFD byte"},
        {"Ünïcødé Ñame", true, L"Player"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.persona);
        // A second initialise() changes nothing, so each case needs a manager of its own.
        ProfileManager fresh;
        initialise(fresh, c.persona, c.noSteam);
        ASSERT_NE(fresh.getLocalProfile(), nullptr);
        EXPECT_EQ(fresh.getLocalProfile()->name, L"Player");
        EXPECT_EQ(fresh.getLocalProfile()->displayName, c.displayName);
    }
}

TEST_F(ProfileManagerTest, SlotsAsTheStartUpAssignsThemAndAfterChanges)
{
    initialise(manager, "Pim");
    PlayerProfile* local = manager.getLocalProfile();
    PlayerProfile* guest = manager.getFirstProfileOfType(PlayerProfileType::Guest);
    PlayerProfile* remote = manager.getFirstProfileOfType(PlayerProfileType::Remote);
    EXPECT_EQ(manager.getPlayerProfile(0), nullptr);
    // 0 is also the answer for a profile that sits in no slot, so it does not prove that the guest
    // is in slot 0.
    EXPECT_EQ(manager.getSlotOfProfile(guest), 0);

    manager.setPlayerProfile(0, local);
    manager.setPlayerProfile(1, guest);
    EXPECT_EQ(manager.getLocalSlot(), 0);
    EXPECT_EQ(manager.getSlotOfProfile(guest), 1);
    EXPECT_EQ(manager.getOtherSlotProfile(), guest);

    // Online, the remote player replaces the partner.
    manager.setPlayerProfile(1, remote);
    EXPECT_EQ(manager.getOtherSlotProfile(), remote);
    // The guest has lost slot 1 and gets the answer for no slot, although slot 0 holds the local
    // player.
    EXPECT_EQ(manager.getSlotOfProfile(guest), 0);

    // On the joining machine the local player sits in slot 1.
    manager.setPlayerProfile(0, remote);
    // Between these two calls the remote profile sits in slots 0 and 1 and the local player in
    // none, so the slots are queried after both.
    manager.setPlayerProfile(1, local);
    EXPECT_EQ(manager.getLocalSlot(), 1);
    EXPECT_EQ(manager.getOtherSlotProfile(), remote);

    // A profile in several slots answers the lowest.
    manager.setPlayerProfile(3, guest);
    // Slot 3 is filled before slot 2, so the answer 2 comes from the slot number and not from the
    // order of assignment.
    manager.setPlayerProfile(2, guest);
    EXPECT_EQ(manager.getSlotOfProfile(guest), 2);
}

} // namespace
