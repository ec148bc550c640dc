/*
 * Drives a two-player device set-up menu and the controllers it keeps for its players, and checks
 * icons, owners, confirmation, sounds and the hand-over to the game. In the menu tests a virtual
 * pad's state passes through the SDL back-end, the pad manager and the menu input manager before
 * the menu's own update, so these are read in that order each frame. The controller tests skip
 * that path and put records straight into a scripted device. The managers are singletons that
 * outlive a test, so whatever a fixture registers with them is taken out again before it is
 * destroyed.
 */
#include "MenuGLFixture.h"
#include "MenusGLEnvironment.h"

#include "Menus/FancyPlayMenu.h"
#include "Menus/FancyPlayMenuController.h"

#include "Client/Sprite.h"
#include "Client/TTFText.h"
#include "Play/GameState.h"
#include "Application/InputDevice.h"
#include "Application/InputManager.h"
#include "Application/Joystick.h"
#include "Application/Keyboard.h"
#include "Application/MenuInputManager.h"
#include "Application/PadInputManager.h"
#include "Application/StateManager.h"

#include "Presentation/SceneGeometryNode.h"
#include "Presentation/TextSprite.h"

#include "Foundation/Log.h"
#include "Foundation/PlayerProfile.h"
#include "Foundation/ProfileManager.h"

#include "input/InputBackEnd.h"
#include "render/PRenderNode.h"
#include "scene/PNode.h"
#include "support/VirtualPad.h"
#include "xinput/XInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using MenusTest::menuInput;
using DeviceIcon = FancyPlayMenu::DeviceIcon;

// Compared with the ids the fixture collects in `sounds`. A test clears that list just before the
// step it measures, so sounds from opening the menu or plugging pads do not count.
constexpr int32_t kJoinSound = 2;
constexpr int32_t kSelectionSound = 1;
constexpr int32_t kMoveSound = 0;

// A device whose next records the test sets; kind 0 (a keyboard) unless told otherwise.
class ScriptedDevice final : public InputDevice
{
public:
    ScriptedDevice() : InputDevice(KeyboardKind) {}
    PlayerInputState poll() override { return record; }
    // Returned by every poll until it is replaced, so leaving it alone between two updates plays a
    // held button.
    PlayerInputState record;
};

// The play set-up over the shipped layout, with SDL's game controllers (virtual pads here) read
// through the input back-end, the profiles made, and the in-game state recording its play-menu flag.
class FancyPlayMenuGL : public MenusTest::MenuGL
{
protected:
    // The layout has to be in place before a test loads a menu, and the back-end installed before
    // the first read of the pads.
    void SetUp() override
    {
        MenuGL::SetUp();
        const std::filesystem::path root = MenusTest::getRootFolder();
        layoutPath = root / "content/menus/fancyplaymenu.xml";
        // Without overwrite_existing, a copy left by a run that ended before TearDown would make
        // copy_file throw.
        std::filesystem::copy_file(std::filesystem::path(PIMLOX_STAGED_ROOT) /
                                       "content/menus/fancyplaymenu.xml",
                                   layoutPath, std::filesystem::copy_options::overwrite_existing);
        std::string error;
        sdl = Platform::createSdlInputBackEnd(error);
        ASSERT_NE(sdl, nullptr) << error;
        // Only a raw pointer is handed over; the fixture keeps the ownership, so TearDown unsets
        // it before `sdl` is destroyed.
        Platform::setXInputBackEnd(sdl.get());
        ProfileManager::getInstance().initialise();
        StateManager::getInstance().registerState(kGameStateId, &game);
        // Raised here so that a test can tell the start has run: the hand-over lowers it.
        game.setPlayMenuFlag(true);
        readPads();
    }

    // The menu goes first, while the devices and the back-end it was reading still exist. The read
    // after `pads.clear()` lets the managers see the pads leave, and needs the back-end still
    // installed.
    void TearDown() override
    {
        menu.reset();
        pads.clear();
        readPads();
        Platform::setXInputBackEnd(nullptr);
        // The manager holds the address of a member of this fixture, so another state must take
        // its id before the fixture is destroyed.
        StateManager::getInstance().registerState(kGameStateId, &MenusTest::otherState());
        std::filesystem::remove(layoutPath);
        MenuGL::TearDown();
    }

    // SDL's events, then the pads' and the menu input's read, as once a frame.
    void readPads()
    {
        // Each call feeds the next: reversed, the menu input would be built from the pads'
        // previous state and every press would arrive a frame late.
        sdl->update();
        PadInputManager::getInstance().update();
        MenuInputManager::getInstance().update(0.016f);
    }

    // All pads are attached before the single read, so they appear together. A failed assertion
    // here leaves only this helper; the calling test goes on.
    void plugPads(size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            pads.push_back(std::make_unique<VirtualPad>());
            ASSERT_TRUE(pads.back()->isAttached());
        }
        readPads();
    }

    // Replaces the menu of an earlier call, so a reference from that call is no longer valid. The
    // devices are given out as the menu is shown, which means the players already have theirs on
    // return.
    FancyPlayMenu& open()
    {
        menu = std::make_unique<FancyPlayMenu>();
        menu->load();
        menu->show();
        return *menu;
    }

    // The owners of the four icons in layout order.
    std::vector<int32_t> owners() const
    {
        // Owner 0 is Pim's player, 1 is Lox's and 4 means that nobody has the icon. This 4 is
        // unrelated to device id 4, which is the arrow keys.
        std::vector<int32_t> list;
        for (const DeviceIcon& icon : menu->getDeviceIcons()) {
            list.push_back(icon.owner);
        }
        return list;
    }

    std::shared_ptr<InputDevice> deviceOf(size_t controller) const
    {
        // Controller 0 is Pim's and 1 is Lox's. Tests compare the pointers, so a match means the
        // very same device object and not merely one of the same kind.
        return menu->getControllers()[controller]->getDevice();
    }

    // Ids 0 to 3 are the pads, 4 the arrow keys and 5 the letter keys.
    static std::shared_ptr<InputDevice> menuDevice(int32_t id)
    {
        return MenuInputManager::getInstance().getDevice(id);
    }

    // The menu's frame after the pads' read.
    void frame(float dt = 0.016f)
    {
        // Read first, so that the menu reacts in this frame to a pad plugged, pulled or pressed
        // just before the call.
        readPads();
        menu->update(dt);
    }

    std::filesystem::path layoutPath;
    std::unique_ptr<Platform::InputBackEnd> sdl;
    std::vector<std::unique_ptr<VirtualPad>> pads;
    GameState game{std::vector<uint32_t>{}};
    std::unique_ptr<FancyPlayMenu> menu;
};

std::string logText()
{
    // Binary mode keeps the byte count free of newline translation, so a size taken earlier can
    // serve as the offset at which new text begins. A log that cannot be opened gives an empty
    // string.
    std::ifstream in(Log::getInstance().getPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Uses a hand-written layout with five icons, three dots and four elements left out, to see what
// loading makes of the gaps.
TEST_F(FancyPlayMenuGL, IconsTakeThePadsThenTheKeyboardsAndMarkersRunOutWithTheDots)
{
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // menu loads the file.
    std::ofstream(layoutPath, std::ios::trunc) << R"(<menu>
        <sprite name="device_pad" tag="selectable" position="0,0"/>
        <sprite name="device_pad" tag="selectable" position="0,0.1"/>
        <sprite name="device_keys_arrows" tag="selectable" position="0,0.2"/>
        <sprite name="device_keys_wasd" tag="selectable" position="0,0.3"/>
        <sprite name="device_keys_wasd" tag="selectable" position="0,0.4"/>
        <sprite name="device_dot" tag="dot"/>
        <sprite name="device_dot" tag="dot"/>
        <sprite name="device_dot" tag="dot"/>
        <model tag="pim" position="-0.5,0.25"/>
    </menu>)";
    const size_t logBefore = logText().size();
    FancyPlayMenu setUp;
    setUp.load();
    const std::string logged = logText().substr(logBefore);
    for (const char* tag : {"selector", "dummy", "back", "start"}) {
        const std::string line = std::string("the layout has no element tagged \"") + tag + "\"";
        EXPECT_NE(logged.find(line), std::string::npos) << logged;
        // First and last match coincide when there is one occurrence. They also coincide when
        // there is none, which is why the line above checks that it was found.
        EXPECT_EQ(logged.find(line), logged.rfind(line)) << "logged once: " << tag;
    }
    EXPECT_NE(logged.find("no \"dot\" for 2 of its device icons"), std::string::npos) << logged;
    // Ids follow the order of the icons within their kind, not the sprite's name: the pads count
    // 0, 1 and the keyboards 4, 5, and a third keyboard icon starts again at 4, though its sprite
    // is the same as that of the icon with 5.
    const std::vector<int32_t> ids = {0, 1, 4, 5, 4};
    ASSERT_EQ(setUp.getDeviceIcons().size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        const DeviceIcon& icon = setUp.getDeviceIcons()[i];
        EXPECT_EQ(icon.deviceId, ids[i]) << i;
        EXPECT_EQ(icon.owner, FancyPlayMenu::kNobody) << i;
        // The dots are dealt in icon order, so three dots serve icons 0 to 2 and leave icons 3 and
        // 4 without a marker, the two counted in the log line.
        EXPECT_EQ(icon.marker != nullptr, i < 3) << i;
        EXPECT_FLOAT_EQ(icon.homePosition.y, 0.1f * static_cast<float>(i)) << i;
    }
    EXPECT_EQ(setUp.getPimPosition(), Vector2(-0.5f, 0.25f));
    // The layout has a model for Pim only, so Lox's position stays at zero.
    EXPECT_EQ(setUp.getLoxPosition(), Vector2(0.0f, 0.0f));
    // Without selector, dummy, start or back the screen still shows, moves and hides.
    setUp.show();
    setUp.moveSelection(1);
    setUp.update(0.016f);
    setUp.hide();
}

// The expected steps fit a ring of six places: icons 0 to 3, start as 4 and back as 5. A step that
// ends on a place that cannot be chosen is taken again at the same size: 0 + 4 is start, which is
// disabled, and 4 more makes 8, which wraps to icon 2. Likewise 3 + 1 passes over start to back.
TEST_F(FancyPlayMenuGL, TheSelectionSkipsWhatCannotBeChosenAndLandsOnStartOnlyWhenEnabled)
{
    plugPads(2);
    FancyPlayMenu& setUp = open();
    // +4 from icon 0 reaches start, disabled at the first show, and goes on to icon 2.
    EXPECT_EQ(setUp.getSelection(), 2);
    // The tint's W is 1 while an icon is selected and 0 on back, so the selector does not show
    // there.
    EXPECT_FLOAT_EQ(setUp.getSelector()->getTint().getW(), 1.0f);
    setUp.moveSelection(-1);
    setUp.moveSelection(-1);
    EXPECT_EQ(setUp.getSelection(), 0);
    setUp.moveSelection(-1);
    EXPECT_EQ(setUp.getSelection(), FancyPlayMenu::kBackSelected);
    EXPECT_FLOAT_EQ(setUp.getSelector()->getTint().getW(), 0.0f);
    setUp.moveSelection(1);
    setUp.moveSelection(3);
    EXPECT_EQ(setUp.getSelection(), 3);
    setUp.moveSelection(1);
    EXPECT_EQ(setUp.getSelection(), FancyPlayMenu::kBackSelected) << "start is not enabled yet";

    // Both players have their device and are confirmed: the next frame enables start.
    frame();
    ASSERT_TRUE(setUp.isStartEnabled());
    // From back, two steps down the ring: 5 - 2 = 3, passing start without landing on it.
    setUp.moveSelection(-2);
    EXPECT_EQ(setUp.getSelection(), 3);
    setUp.moveSelection(1);
    EXPECT_EQ(setUp.getSelection(), FancyPlayMenu::kStartSelected);
    setUp.hide();
    setUp.show();
    EXPECT_EQ(setUp.getSelection(), FancyPlayMenu::kStartSelected) << "shown again with start still enabled";

    // Pads away: their icons are passed over.
    setUp.hide();
    pads.clear();
    readPads();
    setUp.show();
    setUp.moveSelection(-2);
    EXPECT_EQ(setUp.getSelection(), 2);
    // Icons 1 and 0 have lost their pads, so the single step is repeated from 2 through 1 and 0
    // round to back.
    setUp.moveSelection(-1);
    EXPECT_EQ(setUp.getSelection(), FancyPlayMenu::kBackSelected);

    // The pointer moved over "back" takes the selection off the icons with it.
    setUp.moveSelection(-2);
    ASSERT_EQ(setUp.getSelection(), 3);
    pointAt(0.0f, 0.91f, false);
    frame();
    frame();
    EXPECT_EQ(setUp.getSelection(), FancyPlayMenu::kBackSelected);
    EXPECT_FLOAT_EQ(setUp.getSelector()->getTint().getW(), 0.0f);
}

// Devices are dealt in the order of the icons, pads before keyboards, and unavailable ones are
// passed over. With one pad, Pim's player gets pad 0 and Lox's the arrow keys, so icon 2 has owner
// 1 and the owners read 0, 4, 1, 4.
TEST_F(FancyPlayMenuGL, ShowingGivesTheFirstTwoAvailableDevicesToThePlayers)
{
    const struct
    {
        size_t padCount;
        std::vector<int32_t> owners;
        // Ids of the devices that controllers 0 and 1 should hold, in the numbering of
        // `menuDevice`.
        int32_t first;
        int32_t second;
    } cases[] = {
        {2, {0, 1, 4, 4}, 0, 1},
        {1, {0, 4, 1, 4}, 0, 4},
        {0, {4, 4, 0, 1}, 4, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.padCount);
        // The former row's pads must be seen to leave before new ones are plugged, or the new ones
        // would not begin at id 0 again.
        pads.clear();
        readPads();
        plugPads(c.padCount);
        sounds.clear();
        open();
        EXPECT_EQ(owners(), c.owners);
        EXPECT_EQ(deviceOf(0), menuDevice(c.first));
        EXPECT_EQ(deviceOf(1), menuDevice(c.second));
        EXPECT_EQ(std::count(sounds.begin(), sounds.end(), kJoinSound), 0)
            << "given out without the join sound";
        for (size_t player = 0; player < 2; ++player) {
            EXPECT_TRUE(menu->getControllers()[player]->isConfirmed()) << player;
        }
        menu->hide();
    }
}

// Losing one pad deals both players anew instead of filling only the gap. Owners go from 0, 1, 4,
// 4 to 4, 0, 1, 4: pad 1 passes from Lox's player to Pim's, and Lox's player gets the arrow keys.
TEST_F(FancyPlayMenuGL, PullingAPlayersPadGivesItsIconBackAndDealsTheDevicesAgain)
{
    plugPads(2);
    FancyPlayMenu& setUp = open();
    frame();
    sounds.clear();
    // Detached but kept in `pads`: the pad disappears for SDL while its object lives on until
    // TearDown.
    pads.front()->detach();
    frame();
    EXPECT_FALSE(setUp.getDeviceIcons()[0].available);
    EXPECT_EQ(owners(), (std::vector<int32_t>{4, 0, 1, 4}));
    EXPECT_EQ(deviceOf(0), menuDevice(1));
    EXPECT_EQ(deviceOf(1), menuDevice(4));
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), kJoinSound), 0);
    // The pulled pad's home is marked while its icon is away.
    EXPECT_NE(setUp.getDeviceIcons()[0].marker->getNode()->getParent(), nullptr);
    // A node without a parent is outside the scene, so the icon is not drawn.
    EXPECT_EQ(setUp.getDeviceIcons()[0].icon->getNode()->getParent(), nullptr);
}

TEST_F(FancyPlayMenuGL, PushingAnIconMovesItOneSideAtATimeAndTakesThePlayersFormerIconHome)
{
    FancyPlayMenu& setUp = open();
    // No pads are plugged, so the selection rests on the first keyboard icon. `handleDeviceInput`
    // pushes the selected icon, and the table below watches icon 2.
    ASSERT_EQ(setUp.getSelection(), 2);
    std::vector<DeviceIcon>& icons = setUp.getDeviceIcons();
    // The places lie in the order Pim (0), nobody (4), Lox (1), and a push moves one place. At
    // either end the icon stays. The join sound belongs to arriving at a player, so going home or
    // pushing against an end is silent.
    const struct
    {
        int32_t from;
        const char* push;
        int32_t to;
    } table[] = {
        {0, "right", 4}, {4, "right", 1}, {1, "right", 1}, {1, "left", 4}, {4, "left", 0}, {0, "left", 0},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.from) + " " + row.push);
        setUp.setOwner(icons[2], row.from, false);
        sounds.clear();
        // The second argument is the record of the frame before. An empty one makes each push a
        // fresh press.
        setUp.handleDeviceInput(menuInput(row.push), PlayerInputState());
        EXPECT_EQ(icons[2].owner, row.to);
        EXPECT_EQ(std::count(sounds.begin(), sounds.end(), kJoinSound),
                  row.to != 4 && row.to != row.from ? 1 : 0);
    }
    // The keyboard icon 2 sits with Pim: pushing icon 3 to Pim sends icon 2 home.
    setUp.moveSelection(1);
    // The table may have left icon 3 anywhere, so it is put home first; one push to the left then
    // takes it to Pim.
    setUp.setOwner(icons[3], 4, false);
    setUp.handleDeviceInput(menuInput("left"), PlayerInputState());
    EXPECT_EQ(icons[3].owner, 0);
    EXPECT_EQ(icons[2].owner, 4);
    EXPECT_EQ(icons[2].icon->getPosition(), icons[2].homePosition);
    EXPECT_EQ(deviceOf(0), menuDevice(5));
    EXPECT_FLOAT_EQ(icons[3].icon->getPosition().x, setUp.getPimPosition().x);

    // A held stick pushes once; it must come back inside the dead zone first.
    setUp.setOwner(icons[3], 4, false);
    // The second number of this form is the sideways axis, here well to the right; the first is
    // the up and down axis.
    const PlayerInputState held = menuInput("axis 0 0.9");
    setUp.handleDeviceInput(held, PlayerInputState());
    setUp.handleDeviceInput(held, held);
    EXPECT_EQ(icons[3].owner, 1);
    // At Lox's side a further push to the right would change nothing, so the check above cannot
    // tell a held stick from a second push. From home, a wrongly repeated push would show as owner
    // 1.
    setUp.setOwner(icons[3], 4, false);
    setUp.handleDeviceInput(held, held);
    EXPECT_EQ(icons[3].owner, 4);
}

// Two players on the two keyboards: each keyboard pushes only the icon of its own keys, whichever icon
// is highlighted. Each row: the keyboard (device 4 the arrows, 5 the letters), its push, and where the
// four icons stand after it (-1 Pim's side, 0 home, 1 Lox's side).
TEST_F(FancyPlayMenuGL, EachKeyboardPushesOnlyItsOwnIcon)
{
    FancyPlayMenu& setUp = open();
    // A reference to the menu's own list, so `places` sees the icons as they stand at each call.
    const std::vector<DeviceIcon>& icons = setUp.getDeviceIcons();
    ASSERT_EQ(icons.size(), 4u);
    // The comparison of floats is exact because an icon given to a player takes that player's x
    // itself. Any other x counts as 0.
    const auto places = [&] {
        std::vector<int> sides;
        for (const DeviceIcon& icon : icons) {
            const float x = icon.icon->getPosition().x;
            sides.push_back(x == setUp.getPimPosition().x ? -1 : x == setUp.getLoxPosition().x ? 1 : 0);
        }
        return sides;
    };
    // The arrows' icon went to Pim and the letters' to Lox as the menu opened.
    ASSERT_EQ(places(), (std::vector<int>{0, 0, -1, 1}));
    // The rows are not independent: each starts from the places the row before it left. The
    // letters' icon, for instance, needs two pushes to go from Lox to Pim, the home place of row 2
    // and then Pim's side in row 4.
    const struct
    {
        int device;
        const char* push;
        std::vector<int> places;
    } table[] = {
        {5, "right", {0, 0, -1, 1}}, {5, "left", {0, 0, -1, 0}}, {4, "right", {0, 0, 0, 0}},
        {5, "left", {0, 0, 0, -1}},  {4, "right", {0, 0, 1, -1}}, {4, "left", {0, 0, 0, -1}},
        {5, "right", {0, 0, 0, 0}},  {4, "left", {0, 0, -1, 0}},  {5, "right", {0, 0, -1, 1}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.device) + " " + row.push);
        FancyPlayMenu::DeviceRecords now{};
        // The records are indexed by device id. The other entries stay empty, and so does the
        // whole previous set, so exactly one keyboard makes one new push.
        now[static_cast<size_t>(row.device)] = menuInput(row.push);
        setUp.handleOwnDeviceInput(now, FancyPlayMenu::DeviceRecords{});
        EXPECT_EQ(places(), row.places);
        // The highlighted icon stays the same.
        EXPECT_EQ(setUp.getSelection(), 2);
    }
}

// The two frames bracket the delay: after 0.2 s nothing has happened, after 0.2 + 0.11 = 0.31 s
// the start has run.
TEST_F(FancyPlayMenuGL, StartHandsProfilesAndDevicesOnAfterTheDelay)
{
    plugPads(1);
    FancyPlayMenu& setUp = open();
    // Pad 0 with Pim's player, the arrow keys with Lox's.
    ASSERT_EQ(owners(), (std::vector<int32_t>{0, 4, 1, 4}));
    // Start is enabled by an update that finds both players ready, not by showing the menu, so a
    // frame must pass before it can be activated.
    frame();
    ASSERT_TRUE(setUp.isStartEnabled());
    MenuItem start;
    start.tag = "start";
    setUp.onItemActivated(start);
    ASSERT_TRUE(setUp.isStartRequested());
    frame(0.2f);
    EXPECT_TRUE(game.getPlayMenuFlag()) << "0.2 s is short of the delay";
    ProfileManager& profiles = ProfileManager::getInstance();
    // Emptied during the countdown, so the profiles found afterwards can only have been set by the
    // start itself.
    profiles.setPlayerProfile(0, nullptr);
    profiles.setPlayerProfile(1, nullptr);
    frame(0.11f);
    EXPECT_FALSE(game.getPlayMenuFlag());
    EXPECT_EQ(profiles.getPlayerProfile(0), profiles.getLocalProfile());
    ASSERT_NE(profiles.getPlayerProfile(1), nullptr);
    EXPECT_EQ(profiles.getPlayerProfile(1)->type, PlayerProfileType::Guest);
    InputManager& input = InputManager::getInstance();
    ASSERT_EQ(input.getDevices(0).size(), 1u);
    const auto* pad = dynamic_cast<const Joystick*>(input.getDevices(0).front().get());
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->getPadIndex(), 0);
    EXPECT_EQ(pad->getMode(), Joystick::WholePad);
    ASSERT_EQ(input.getDevices(1).size(), 1u);
    const auto* keys = dynamic_cast<const Keyboard*>(input.getDevices(1).front().get());
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->getLayout(), 0);
    // Pads 1 to 3 and the second keyboard layout.
    EXPECT_EQ(input.getDevices(2).size(), 4u);
    // The start runs once.
    game.setPlayMenuFlag(true);
    frame(0.3f);
    EXPECT_TRUE(game.getPlayMenuFlag());
}

// Together the frames after the loss last 0.4 s, longer than the 0.31 s that suffice for a start,
// so the flag would be down if the countdown had gone on.
TEST_F(FancyPlayMenuGL, ADeviceLostDuringTheCountdownCallsTheStartOff)
{
    plugPads(2);
    FancyPlayMenu& setUp = open();
    frame();
    MenuItem start;
    start.tag = "start";
    setUp.onItemActivated(start);
    // The last pad plugged is pad 1, which Lox's player holds. The countdown must end even though
    // the arrow keys are free to replace it.
    pads.back()->detach();
    frame(0.1f);
    frame(0.3f);
    EXPECT_FALSE(setUp.isStartRequested());
    EXPECT_TRUE(game.getPlayMenuFlag());
    // Lox's player now holds the arrow keys: "start" must be chosen again.
    EXPECT_TRUE(setUp.isStartEnabled());
    frame(0.5f);
    EXPECT_TRUE(game.getPlayMenuFlag());
}

TEST_F(FancyPlayMenuGL, StartWaitsForBothPlayersToBeConfirmed)
{
    FancyPlayMenu& setUp = open();
    std::vector<DeviceIcon>& icons = setUp.getDeviceIcons();
    // Sends the letter keys home, which leaves Lox's player without a device and so not confirmed.
    setUp.setOwner(icons[3], 4, false);
    frame();
    EXPECT_FALSE(setUp.allPlayersReady());
    EXPECT_FALSE(setUp.isStartEnabled());
    MenuItem start;
    start.tag = "start";
    // Activating the item directly goes past the selection, which would skip a disabled start; the
    // menu itself has to refuse the request.
    setUp.onItemActivated(start);
    EXPECT_FALSE(setUp.isStartRequested());
    // The panels: Pim's player is ready on the arrow keys, Lox's has no device.
    EXPECT_NE(setUp.getTextGroup(1, 0).front()->getNodes().front()->renderNode->getParent(), nullptr);
    EXPECT_EQ(setUp.getTextGroup(6, 0).front()->getNodes().front()->renderNode->getParent(), nullptr);
    EXPECT_NE(setUp.getTextGroup(6, 1).front()->getNodes().front()->renderNode->getParent(), nullptr);
    setUp.setOwner(icons[3], 1, false);
    frame();
    EXPECT_TRUE(setUp.isStartEnabled());
}

TEST_F(FancyPlayMenuGL, APadPulledFromAConfirmedPlayerUnconfirmsTwiceAndConfirmsWhenGivenAgain)
{
    plugPads(1);
    // Declared before the controller, so the profile outlives the controller whose list points to
    // it.
    PlayerProfile guest{PlayerProfileType::Guest, L"Guest", L"Guest"};
    FancyPlayMenuController controller(nullptr, {ProfileManager::getInstance().getLocalProfile(), &guest},
                                       MenuXmlAttributes());
    controller.setDevice(menuDevice(0));
    controller.skipNextInput();
    controller.update(0.016f);
    ASSERT_TRUE(controller.isConfirmed());
    EXPECT_TRUE(controller.isLineShown(0));
    EXPECT_FALSE(controller.isLineShown(1));

    // The controller meets the loss in two steps: its own update finds the pad gone, then the menu
    // takes the device away. `sounds` is cleared before the first and read after the second, so it
    // must hold the selection sound twice.
    pads.front()->detach();
    readPads();
    sounds.clear();
    controller.update(0.016f);
    EXPECT_FALSE(controller.isActive());
    EXPECT_FALSE(controller.isLineShown(0));
    EXPECT_FALSE(controller.isLineShown(1));
    // The menu takes the device away.
    controller.setDevice(nullptr);
    controller.skipNextInput();
    EXPECT_EQ(sounds, (std::vector<int32_t>{kSelectionSound, kSelectionSound}));
    EXPECT_FALSE(controller.isLineShown(0));
    EXPECT_TRUE(controller.isLineShown(1));

    // A second virtual pad, since the detached one is still in `pads`. It takes the free id 0.
    plugPads(1);
    controller.setDevice(menuDevice(0));
    controller.skipNextInput();
    EXPECT_TRUE(controller.isConfirmed());
    EXPECT_FALSE(controller.isLineShown(1));
    // Confirmation came with the device, but being active and showing the selected line again wait
    // for an update.
    controller.update(0.016f);
    EXPECT_TRUE(controller.isActive());
    EXPECT_TRUE(controller.isLineShown(0));
}

// A controller over a scripted keyboard with three profiles, the second another person's console
// account.
class FancyPlayMenuControllerGL : public MenusTest::MenuGL
{
protected:
    void SetUp() override
    {
        MenuGL::SetUp();
        ProfileManager::getInstance().initialise();
        // The type and `foreignSave` together mark the profile whose choice must first be
        // confirmed by a question.
        foreign.type = PlayerProfileType::ConsoleAccount;
        foreign.displayName = L"Console";
        foreign.foreignSave = true;
        guest.type = PlayerProfileType::Guest;
        guest.displayName = L"Guest";
        names.position = Vector2(0.5f, -0.5f);
        names.itemheight = 0.1f;
    }

    // Made with the device, so active and not confirmed after its first update, which reads the
    // device's record only to skip it.
    std::unique_ptr<FancyPlayMenuController> make(std::vector<PlayerProfile*> list)
    {
        // All controllers made in a test share the one scripted device, so a record set for one is
        // also what another would read.
        auto controller = std::make_unique<FancyPlayMenuController>(device, std::move(list), names);
        step(*controller, "");
        return controller;
    }

    // One update with the device holding the record.
    void step(FancyPlayMenuController& controller, const std::string& form)
    {
        // The record stays until the next step: the same form twice is a hold, and an empty form
        // is a release.
        device->record = menuInput(form);
        controller.update(0.016f);
    }

    PlayerProfile foreign;
    PlayerProfile guest;
    MenuXmlAttributes names;
    // The fixture keeps its own share, so the record can still be changed after a controller has
    // given the device up.
    std::shared_ptr<ScriptedDevice> device = std::make_shared<ScriptedDevice>();
};

// A device given through `setDevice` confirms the controller with no button pressed. One passed to
// the constructor, as `make` does, leaves it unconfirmed so that the list can be moved through.
TEST_F(FancyPlayMenuControllerGL, ADeviceConfirmsAtOnceAndShowsOnlyTheSelectedLine)
{
    auto controller = std::make_unique<FancyPlayMenuController>(
        nullptr, std::vector<PlayerProfile*>{&guest, &foreign}, names);
    EXPECT_FALSE(controller->isLineShown(0));
    controller->setDevice(device);
    controller->skipNextInput();
    controller->update(0.016f);
    EXPECT_TRUE(controller->isActive());
    EXPECT_TRUE(controller->isConfirmed());
    EXPECT_TRUE(controller->isLineShown(0));
    EXPECT_FALSE(controller->isLineShown(1));
    EXPECT_EQ(controller->getSelectedProfile(), &guest);
    EXPECT_EQ(controller->getLines()[0]->getText(), L"Guest");
    controller->setDevice(nullptr);
    EXPECT_FALSE(controller->isConfirmed());
    EXPECT_TRUE(controller->isLineShown(1));
}

TEST_F(FancyPlayMenuControllerGL, UpAndDownMoveOnceAHoldAndStopAtTheEndsWithoutSound)
{
    auto controller = make({&guest, &foreign, ProfileManager::getInstance().getLocalProfile()});
    ASSERT_FALSE(controller->isConfirmed());
    // The rows run on from one another, starting at index 0. Of the two axis numbers the first is
    // vertical: 1 moves down the list and -1 up. Row 2 repeats row 1 without a release and so is a
    // hold; the second "down" at index 2 is a new press, but there is nowhere left to go.
    const struct
    {
        const char* input;
        int32_t selected;
        bool moveSound;
    } table[] = {
        {"axis 1 0", 1, true}, {"axis 1 0", 1, false}, {"", 1, false}, {"down", 2, true},
        {"", 2, false},        {"down", 2, false},     {"", 2, false}, {"axis -1 0", 1, true},
        {"", 1, false},        {"up", 0, true},        {"", 0, false}, {"up", 0, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.input);
        sounds.clear();
        step(*controller, row.input);
        EXPECT_EQ(controller->getSelectedIndex(), row.selected);
        EXPECT_EQ(std::count(sounds.begin(), sounds.end(), kMoveSound), row.moveSound ? 1 : 0);
    }
    // The selected line stands at the list position, the others above and below it.
    step(*controller, "down");
    // The table ended on "up" and no release came between, so turning to the opposite direction
    // counts as a new press.
    EXPECT_EQ(controller->getSelectedIndex(), 1);
}

TEST_F(FancyPlayMenuControllerGL, TheFirstRecordAfterADeviceIsIgnored)
{
    auto controller = make({&guest, &foreign});
    // Held while the device was given: nothing until it is released and pressed again.
    controller->skipNextInput();
    step(*controller, "down");
    step(*controller, "down");
    EXPECT_EQ(controller->getSelectedIndex(), 0);
    step(*controller, "");
    step(*controller, "down");
    EXPECT_EQ(controller->getSelectedIndex(), 1);
    controller->setDevice(nullptr);
    step(*controller, "");
    step(*controller, "up");
    EXPECT_EQ(controller->getSelectedIndex(), 1) << "a controller without a device does nothing";
}

// The answers are given by calling the handlers with a question's name. Only "profile_select" is
// the controller's own; a yes to any other question must leave it unconfirmed.
TEST_F(FancyPlayMenuControllerGL, AcceptAsksAboutForeignSaveDataAndYesConfirmsTheProfileAsked)
{
    auto controller = make({&guest, &foreign});
    step(*controller, "down");
    ASSERT_EQ(controller->getSelectedIndex(), 1);
    step(*controller, "confirm");
    EXPECT_FALSE(controller->isConfirmed()) << "the question comes first";
    controller->onNo("profile_select");
    EXPECT_FALSE(controller->isConfirmed());
    controller->onYes("another_question");
    EXPECT_FALSE(controller->isConfirmed());
    sounds.clear();
    controller->onYes("profile_select");
    EXPECT_TRUE(controller->isConfirmed());
    EXPECT_EQ(controller->getSelectedProfile(), &foreign);
    EXPECT_EQ(sounds, (std::vector<int32_t>{kSelectionSound}));

    // A profile of this machine is confirmed without a question.
    auto other = make({&guest, &foreign});
    // `make` has already stepped with an empty record, so the "confirm" left in the shared device
    // is released and this is a new press.
    step(*other, "confirm");
    EXPECT_TRUE(other->isConfirmed());
    EXPECT_EQ(other->getSelectedProfile(), &guest);
}

// With no profiles there is nothing to confirm. Moving down must not put the index on a line that
// does not exist, so confirm is tried again after it.
TEST_F(FancyPlayMenuControllerGL, AnEmptyListNeverConfirmsAndLeavesTheMenuNotReady)
{
    auto controller = make({});
    EXPECT_EQ(controller->getSelectedProfile(), nullptr);
    step(*controller, "confirm");
    EXPECT_FALSE(controller->isConfirmed());
    step(*controller, "down");
    step(*controller, "");
    step(*controller, "confirm");
    EXPECT_FALSE(controller->isConfirmed());
    EXPECT_EQ(controller->getSelectedProfile(), nullptr);
}

TEST_F(FancyPlayMenuControllerGL, SwapIsReportedForTheFrameOfItsPress)
{
    auto controller = make({&guest});
    PlayerInputState swap;
    swap.select = 1;
    device->record = swap;
    controller->update(0.016f);
    EXPECT_TRUE(controller->wasSwapPressed());
    // The record is unchanged, so this update sees the button held and no longer reports it.
    controller->update(0.016f);
    EXPECT_FALSE(controller->wasSwapPressed());
}

} // namespace
