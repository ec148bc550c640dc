#include "Menus/LeaderboardEntry.h"
#include "Menus/LeaderboardsMenu.h"
#include "Menus/MenuXmlAttributes.h"
#include "Menus/WidgetToggle.h"

#include "Client/Sprite.h"
#include "Server/TotemDances.h"

#include "Presentation/TextSprite.h"

#include "Foundation/Constants.h"
#include "Foundation/LeaderboardManager.h"
#include "Foundation/StringUtils.h"

#include "MenuGLFixture.h"
#include "MenusGLEnvironment.h"
#include "engine/render/gl/GoldenImage.h"

#include "scene/PNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using MenusTest::menuInput;
using Vectormath::Aos::Vector3;

// The leaderboard as the menu sees it: it records every request, stays busy until the test delivers,
// and reports the board sizes the test sets.
class RecordingBoard final : public LeaderboardManager
{
public:
    // Compared member by member, so a test can check a whole list of requests against a braced
    // list.
    struct Request
    {
        int first = 0;
        int kind = 0;
        bool operator==(const Request&) const = default;
    };

    void uploadScore() override {}
    // Nothing is answered here. A second request would replace the waiting callback, while both
    // stay in the list, so tests count the list to prove that the menu kept to one request at a
    // time.
    void requestEntries(LeaderboardCallback* callback, int first, int kind) override
    {
        requests.push_back({first, kind});
        waiting = callback;
    }
    // Only the callback that is waiting can withdraw the request; a cancel from another one leaves
    // it in flight.
    void cancelRequest(LeaderboardCallback* callback) override
    {
        if (waiting == callback) {
            waiting = nullptr;
        }
    }
    // Busy follows from the waiting callback alone, so a test that sets waiting to null ends a
    // request without answering it.
    bool isBusy() const override { return waiting != nullptr; }

    void setEntryCount(int kind, int32_t count) { entryCount[kind] = count; }
    // Answers the request in flight.
    void deliver(std::vector<LeaderboardEntryData> entries)
    {
        // A fatal assertion in a helper returns from the helper only; the test that called it goes
        // on.
        ASSERT_NE(waiting, nullptr) << "no request to answer";
        LeaderboardCallback* callback = waiting;
        // Cleared before the call, so the board is no longer busy while the callback runs, and a
        // request made from inside it would not be wiped afterwards.
        waiting = nullptr;
        callback->onLeaderboardEntries(std::move(entries));
    }

    std::vector<Request> requests;
    LeaderboardCallback* waiting = nullptr;
};

// An entry without level records. An empty name becomes "P" and the rank, so entry(7) is named P7
// and a row can be traced back to its rank.
LeaderboardEntryData entry(int32_t rank, std::wstring name = L"")
{
    LeaderboardEntryData data;
    data.name = name.empty() ? L"P" + intToWideString(rank) : std::move(name);
    // Scores fall as ranks rise: rank 12 scores 988, which the test of the selected row looks for.
    data.score = 1000 - rank;
    data.rank = rank;
    data.displayRank = rank;
    return data;
}

// Entries of ranks first to last.
std::vector<LeaderboardEntryData> ranks(int32_t first, int32_t last)
{
    // Both ends are included, so ranks(1, 14) gives 14 entries; a first rank above the last gives
    // an empty list.
    std::vector<LeaderboardEntryData> entries;
    for (int32_t rank = first; rank <= last; ++rank) {
        entries.push_back(entry(rank));
    }
    return entries;
}

// A board's entry with a record of two normal levels and one secret level that varies with the rank:
// the best players have everything, later ones fewer levels, diamonds and secrets.
LeaderboardEntryData recordedEntry(int32_t rank, std::wstring name)
{
    // Rank 3, for example, scores 3909, has its second level locked, best values of 37 of 40 and
    // 27 of 30, the secret level unlocked and its diamond collected. Rank 5 has a locked secret
    // level instead, as 5 % 3 is 2.
    LeaderboardEntryData data = entry(rank, std::move(name));
    data.score = 4200 - 97 * rank;
    data.levelUnlocked = {true, rank % 4 != 3};
    data.levelBest = {rank < 3 ? 40 : 40 - rank, 30 - rank % 7};
    data.levelLast = {40, 30};
    data.secretLevelUnlocked = {rank % 3 != 2};
    data.secretDiamond = {rank % 2 == 1};
    return data;
}

// The value of a string constant of the menu section as the shipped constants file sets it.
std::string shippedMenuColour(const std::string& key)
{
    std::ifstream in(std::string(PIMLOX_STAGED_ROOT) + "/constants/constants.txt");
    // The prefix has to match from the first character of the line, so an indented line is passed
    // over. What follows the opening quote is the value, of which six characters are taken.
    const std::string prefix = "string " + key + " = \"";
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return line.substr(prefix.size(), 6);
        }
    }
    // The failure is recorded without stopping the test, and black is returned so that the caller
    // still has a colour it can parse.
    ADD_FAILURE() << key << " is not in the shipped constants";
    return "000000";
}

// Reads the names from the rows' data and not from their texts, so the rank that the selected row
// puts before its name does not show up here.
std::vector<std::wstring> names(const LeaderboardsMenu& menu)
{
    std::vector<std::wstring> list;
    for (const auto& row : menu.getRows()) {
        list.push_back(row->getData().name);
    }
    return list;
}

// The leaderboards menu of the shipped layouts over a recording board; frames run with the input
// records and pointer the test gives.
class LeaderboardsMenuGL : public MenusTest::MenuGL
{
protected:
    // The board has to be in place before a test opens a menu, because showing the menu already
    // sends a request.
    void SetUp() override
    {
        MenuGL::SetUp();
        LeaderboardManager::setInstance(&board);
    }

    // Menus held by a test body are destroyed before this runs, so they can still cancel their
    // requests on the board.
    void TearDown() override
    {
        LeaderboardManager::setInstance(nullptr);
        MenuGL::TearDown();
    }

    // Showing the menu sends the request for the first page, so the board is busy when this
    // returns.
    std::unique_ptr<LeaderboardsMenu> open(bool small = false)
    {
        auto menu = std::make_unique<LeaderboardsMenu>(small);
        menu->load();
        menu->show();
        return menu;
    }

    // The menu shown with the first page of a board of total entries delivered (ranks 1 to
    // delivered) and applied.
    std::unique_ptr<LeaderboardsMenu> openWithPage(int32_t total, int32_t delivered, bool small = false)
    {
        // The board size is set before the delivery is applied, since it decides which
        // placeholders stay. With 14 of 40 delivered, index 14 remains a placeholder, below the
        // visible rows; with 15 delivered none is left.
        auto menu = open(small);
        board.setEntryCount(LeaderboardManager::kGlobal, total);
        board.deliver(ranks(1, delivered));
        frame(*menu, "");
        return menu;
    }

    // One frame with this frame's input after the last one's.
    void frame(LeaderboardsMenu& menu, const std::string& input, float dt = 0.016f)
    {
        // Both calls get the same pair of inputs, so a press is new to both in the same frame. The
        // pair is moved on only after them.
        const PlayerInputState now = menuInput(input);
        menu.applyInput(now, before, dt);
        menu.updateLeaderboards(now, before, mouse, dt);
        before = now;
        // The button state is carried over so that a held button is no new click in the next
        // frame, and the wheel is cleared so that one turn counts for one frame.
        mouse.wasDown = mouse.down;
        mouse.wheel = 0;
    }

    // Presses down (or up) times times, releasing in between.
    void press(LeaderboardsMenu& menu, const std::string& key, int times)
    {
        // Each press takes two frames, 0.032 seconds at the default step. That is shorter than a
        // slide of the rows, so tests that look at resting positions run further empty frames.
        for (int i = 0; i < times; ++i) {
            frame(menu, key);
            frame(menu, "");
        }
    }

    // Finds the selected row by identity, not by name or rank. The result is -1 when nothing is
    // selected.
    static int32_t selectedIndex(const LeaderboardsMenu& menu)
    {
        const auto& rows = menu.getRows();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].get() == menu.getSelectedRow()) {
                return static_cast<int32_t>(i);
            }
        }
        return -1;
    }

    // A member of the fixture, so it outlives the menus that a test body creates.
    RecordingBoard board;
    // The input of the last frame run. It is kept across menus opened in the same test.
    PlayerInputState before;
};

using Request = RecordingBoard::Request;

TEST_F(LeaderboardsMenuGL, ShowingAsksForTheFirstGlobalPageAndAPageFillsOnlyTheRowsOfItsRanks)
{
    auto menu = open();
    EXPECT_EQ(menu->getName(), "leaderboardsmenu");
    EXPECT_EQ(menu->getView(), LeaderboardsMenu::kGlobalView);
    ASSERT_NE(menu->getViewToggle(), nullptr);
    // The toggle's value 1 stands for the global view and 0 for the friends view.
    EXPECT_EQ(menu->getViewToggle()->getValue(), 1.0f);
    EXPECT_EQ(board.requests, (std::vector<Request>{{0, LeaderboardManager::kGlobal}}));
    EXPECT_EQ(names(*menu), std::vector<std::wstring>(15, L"Loading..."));
    EXPECT_EQ(menu->getSelectedRow(), nullptr);

    board.setEntryCount(LeaderboardManager::kGlobal, 40);
    // Ranks 1, 2, 3 and 9 belong at indexes 0, 1, 2 and 8. The gap shows that entries are placed
    // by rank and not by their order in the page.
    std::vector<LeaderboardEntryData> page = ranks(1, 3);
    page.push_back(entry(9));
    board.deliver(page);
    EXPECT_EQ(names(*menu)[0], L"Loading...") << "entries wait for the next update";
    frame(*menu, "");
    const std::vector<std::wstring> shown = names(*menu);
    ASSERT_EQ(shown.size(), 15u);
    for (size_t i = 0; i < shown.size(); ++i) {
        const bool delivered = i < 3 || i == 8;
        EXPECT_EQ(shown[i], delivered ? L"P" + intToWideString(static_cast<int>(i) + 1) : L"Loading...") << i;
        EXPECT_EQ(menu->isPlaceholder(static_cast<int32_t>(i)), !delivered) << i;
    }
    EXPECT_EQ(selectedIndex(*menu), 0);
    EXPECT_EQ(menu->getSelectedRow()->getNameText()->getText(), L"1. P1");
    // Placeholders in the window: one request from a little before the first of them.
    EXPECT_EQ(board.requests.back(), (Request{3, LeaderboardManager::kGlobal}));
    // Of the six visible rows, indexes 3 to 5 are still placeholders, and a single request covers
    // them.
    EXPECT_EQ(board.requests.size(), 2u);
}

TEST_F(LeaderboardsMenuGL, SwitchingViewsAndGoingBackWaitForTheDelivery)
{
    // The first request is still in flight, so neither the switch nor the way back takes effect:
    // no second request is sent and the menu host is not called.
    auto menu = open();
    frame(*menu, "right");
    frame(*menu, "");
    frame(*menu, "back");
    frame(*menu, "");
    EXPECT_EQ(menu->getView(), LeaderboardsMenu::kGlobalView);
    EXPECT_EQ(board.requests.size(), 1u);
    EXPECT_TRUE(MenusTest::menuHost().calls.empty());

    board.setEntryCount(LeaderboardManager::kGlobal, 40);
    board.deliver(ranks(1, 14));
    frame(*menu, "");
    // Drops earlier sounds, so that the check below sees only the one the switch plays.
    sounds.clear();
    frame(*menu, "right");
    EXPECT_EQ(menu->getView(), LeaderboardsMenu::kFriendsView);
    EXPECT_EQ(menu->getViewToggle()->getValue(), 0.0f);
    EXPECT_EQ(board.requests.back(), (Request{0, LeaderboardManager::kFriends}));
    EXPECT_EQ(sounds, (std::vector<int32_t>{1}));
    EXPECT_TRUE(menu->getRows().empty()) << "the friends view makes no placeholders";

    // Friends come in the order delivered, whatever their global ranks.
    board.setEntryCount(LeaderboardManager::kFriends, 3);
    board.deliver({entry(7), entry(3), entry(12)});
    frame(*menu, "");
    EXPECT_EQ(names(*menu), (std::vector<std::wstring>{L"P7", L"P3", L"P12"}));
    const size_t requests = board.requests.size();
    // One press more than a list of three could take even from above its first row; the selection
    // stops at index 2.
    press(*menu, "down", 4);
    EXPECT_EQ(selectedIndex(*menu), 2);
    EXPECT_EQ(board.requests.size(), requests) << "the friends view asks for no page";

    // With no request in flight, going back now reaches the menu host.
    frame(*menu, "back");
    EXPECT_EQ(MenusTest::menuHost().calls, (std::vector<std::string>{"back"}));
}

TEST_F(LeaderboardsMenuGL, TheStickSwitchesOnlyFromInsideTheDeadZoneWithTheVerticalAxisAtRest)
{
    // In the axis inputs the first number is the vertical axis and the second the horizontal one.
    // The horizontal value has to pass 0.5 in this frame: 0.4 to 0.6 switches, 0.4 to exactly 0.5
    // does not, and 0.6 to 0.9 was already outside. A vertical value of 0.4 still counts as rest,
    // 0.5 does not.
    const struct
    {
        const char* before;
        const char* now;
        bool switches;
    } cases[] = {
        {"axis 0 0.4", "axis 0 0.6", true},
        {"axis 0 0", "axis 0 -0.6", true},
        {"axis 0 0.6", "axis 0 0.9", false},
        {"axis 0 0.4", "axis 0 0.5", false},
        {"axis 0.5 0.4", "axis 0.5 0.6", false},
        {"axis -0.6 0", "axis -0.6 0.7", false},
        {"axis 0.4 0.4", "axis 0.4 0.6", true},
        {"", "left", true},
        {"", "right", true},
        {"left", "left", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.now);
        auto menu = openWithPage(40, 14);
        const size_t requests = board.requests.size();
        // Called directly, because each case brings its own previous input in place of the one the
        // fixture carries over.
        menu->updateLeaderboards(menuInput(c.now), menuInput(c.before), mouse, 0.016f);
        EXPECT_EQ(menu->getView(),
                  c.switches ? LeaderboardsMenu::kFriendsView : LeaderboardsMenu::kGlobalView);
        EXPECT_EQ(board.requests.size(), requests + (c.switches ? 1u : 0u));
        // A case that switched leaves its friends request in flight; dropping it keeps the board
        // idle for the next menu. The list of requests is not cleared, which is why the counts are
        // taken relative to its size.
        board.waiting = nullptr;
    }
}

TEST_F(LeaderboardsMenuGL, MovingPastTheLastVisibleRowSlidesEveryRowUpByTheRowHeight)
{
    const struct
    {
        bool small;
        int32_t visible;
    } layouts[] = {{false, 6}, {true, 4}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.small ? "small" : "normal");
        auto menu = openWithPage(40, 15, layout.small);
        EXPECT_EQ(menu->getRowsOnScreen(), layout.visible);
        // Brings the selection to the last visible row, index 5 or 3, without scrolling yet.
        press(*menu, "down", layout.visible - 1);
        EXPECT_EQ(menu->getCursor(), layout.visible - 1);
        EXPECT_EQ(menu->getScroll(), 0);
        // Lets the rows come to rest, 0.16 seconds in all, so that the heights noted next are a
        // sound base for comparison.
        for (int k = 0; k < 10; ++k) {
            frame(*menu, "");
        }
        std::vector<float> heights;
        for (const auto& row : menu->getRows()) {
            heights.push_back(row->getPosition().y);
        }
        frame(*menu, "down", 0.05f);
        EXPECT_EQ(menu->getCursor(), layout.visible - 1) << "the selection stays at the bottom";
        EXPECT_EQ(menu->getScroll(), 1);
        EXPECT_EQ(selectedIndex(*menu), layout.visible);
        // At t = 0.5 the curve sqrt(1 - (1 - t)^2) gives sqrt(0.75), about 0.866, so a linear
        // slide, at 0.5, would fail here.
        const float h = menu->getRowHeight();
        // Half way through the slide the out-circle curve has covered sqrt(0.75) of it.
        EXPECT_NEAR(menu->getRows()[0]->getPosition().y, heights[0] - h * std::sqrt(0.75f), 1e-4f);
        // These frames bring the time to 0.15 seconds, past the end of the 0.1 second slide; the
        // rows have to stop exactly one row height up and not run on.
        frame(*menu, "", 0.05f);
        frame(*menu, "", 0.05f);
        for (size_t i = 0; i < heights.size(); ++i) {
            EXPECT_NEAR(menu->getRows()[i]->getPosition().y, heights[i] - h, 1e-5f) << i;
        }
        board.waiting = nullptr;
    }
}

TEST_F(LeaderboardsMenuGL, TheNextPageIsAskedForFiveRowsBeforeTheEndAndThenAPlaceholderIsSelected)
{
    // All 15 rows are filled, so no placeholder in view can cause a request and only the distance
    // to the end of the list matters. Index 11 is the first to ask, and the page starts at 15, the
    // number of rows.
    auto menu = openWithPage(40, 15);
    ASSERT_EQ(menu->getRows().size(), 15u);
    press(*menu, "down", 10);
    EXPECT_EQ(selectedIndex(*menu), 10);
    EXPECT_EQ(board.requests.size(), 1u) << "index 10 asks for nothing";
    press(*menu, "down", 1);
    EXPECT_EQ(board.requests.back(), (Request{15, LeaderboardManager::kGlobal}));
    press(*menu, "down", 3);
    EXPECT_EQ(selectedIndex(*menu), 14);
    EXPECT_EQ(board.requests.size(), 2u) << "one request in flight at a time";
    // A step past the last row while the page is on its way adds one placeholder for the selection
    // to stand on.
    press(*menu, "down", 1);
    ASSERT_EQ(menu->getRows().size(), 16u);
    EXPECT_EQ(selectedIndex(*menu), 15);
    EXPECT_TRUE(menu->isPlaceholder(15));
    EXPECT_EQ(menu->getSelectedRow()->getNameText()->getText(), L"16. Loading...");

    // Rank 15 is already in the list and rank 16 is the placeholder, so both are overwritten in
    // place: the list ends at 29 rows, with no duplicate.
    board.deliver(ranks(15, 29));
    frame(*menu, "");
    EXPECT_EQ(menu->getRows().size(), 29u);
    EXPECT_EQ(names(*menu)[15], L"P16");
    EXPECT_EQ(selectedIndex(*menu), 15) << "the entry took the selected placeholder's place";
}

TEST_F(LeaderboardsMenuGL, AtTheEndOfTheBoardTheSelectionStaysAndNothingIsAskedFor)
{
    // A board of 10 entries: the placeholders past it go and nothing more is asked for.
    auto menu = openWithPage(10, 10);
    EXPECT_EQ(menu->getRows().size(), 10u);
    press(*menu, "down", 9);
    EXPECT_EQ(selectedIndex(*menu), 9);
    // The two presses that follow cannot move the selection, and a refused move has to be silent.
    sounds.clear();
    press(*menu, "down", 2);
    EXPECT_EQ(selectedIndex(*menu), 9);
    EXPECT_EQ(menu->getRows().size(), 10u);
    EXPECT_TRUE(sounds.empty());
    // More presses than the nine rows above, to show that the selection stops at the top.
    press(*menu, "up", 12);
    EXPECT_EQ(selectedIndex(*menu), 0);
    EXPECT_EQ(menu->getScroll(), 0);
    EXPECT_EQ(board.requests.size(), 1u);
}

TEST_F(LeaderboardsMenuGL, PlaceholdersPastTheBoardGoAndARangeThatCameBackShortIsNotAskedForAgain)
{
    // The selection stood on a placeholder the board does not reach: it goes to the last entry.
    {
        auto menu = open();
        // Placeholders can be selected before anything is delivered, here down to index 12, and
        // the menu scrolls to get there.
        press(*menu, "down", 12);
        board.setEntryCount(LeaderboardManager::kGlobal, 4);
        board.deliver(ranks(1, 4));
        frame(*menu, "");
        EXPECT_EQ(menu->getRows().size(), 4u);
        EXPECT_EQ(selectedIndex(*menu), 3);
        EXPECT_EQ(menu->getScroll(), 0);
        EXPECT_EQ(menu->getCursor(), 3);
        // Height grows downwards, so the first row lies three row heights above the fourth. This
        // shows that the rows were laid out again after the scroll went back to 0.
        EXPECT_NEAR(menu->getRows()[0]->getPosition().y,
                    menu->getRows()[3]->getPosition().y - 3 * menu->getRowHeight(), 1e-5f);
        EXPECT_TRUE(menu->getRows()[0]->hasVisuals());
        board.requests.clear();
    }
    // Ranks missing inside the board are asked for once from each start, then never again.
    auto menu = openWithPage(40, 14);
    press(*menu, "down", 11);
    ASSERT_EQ(board.requests.back(), (Request{15, LeaderboardManager::kGlobal}));
    // An empty answer ends the request without filling anything, and the menu has to remember that
    // this start brought nothing.
    board.deliver({});
    frame(*menu, "");
    // The placeholder of rank 15 comes into the window at index 14.
    press(*menu, "down", 3);
    ASSERT_EQ(board.requests.back(), (Request{14, LeaderboardManager::kGlobal}));
    board.deliver({});
    frame(*menu, "");
    // Both starts, 15 and 14, have now come back empty. Moving away and back puts the placeholder
    // in view again and must not add to this count.
    const size_t requests = board.requests.size();
    press(*menu, "up", 3);
    press(*menu, "down", 3);
    EXPECT_EQ(selectedIndex(*menu), 14);
    EXPECT_EQ(board.requests.size(), requests);
    EXPECT_TRUE(menu->isPlaceholder(14));
}

TEST_F(LeaderboardsMenuGL, TheSelectedRowShowsItsRankBeforeTheName)
{
    auto menu = open();
    board.setEntryCount(LeaderboardManager::kGlobal, 40);
    std::vector<LeaderboardEntryData> page = ranks(1, 14);
    // Index 11 is rank 12. The accented letters show that the name reaches the text unchanged.
    page[11].name = L"\u00dcn\u00efc\u00f8d\u00e9 \u00d1ame";
    board.deliver(page);
    frame(*menu, "");
    press(*menu, "down", 11);
    // The reference stays usable below because nothing more is delivered, so the row is not
    // replaced. The second text of a row is its score.
    const LeaderboardEntry& twelfth = *menu->getRows()[11];
    ASSERT_TRUE(twelfth.isSelected());
    EXPECT_EQ(twelfth.getNameText()->getText(), L"12. \u00dcn\u00efc\u00f8d\u00e9 \u00d1ame");
    EXPECT_EQ(twelfth.getTexts()[1]->getText(), L"988");
    press(*menu, "up", 1);
    EXPECT_FALSE(twelfth.isSelected());
    EXPECT_EQ(twelfth.getNameText()->getText(), L"\u00dcn\u00efc\u00f8d\u00e9 \u00d1ame");
    EXPECT_EQ(menu->getRows()[10]->getNameText()->getText(), L"11. P11");
}

TEST_F(LeaderboardsMenuGL, LevelFiguresAreGradedByTheShareOfDiamondsCollected)
{
    // Differs from the grade colours, so a figure that still has it was left ungraded.
    const Vector3 templateColour = hexToColor("d9834a");
    const Vector3 platinum = hexToColor(MENU_LEADERBOARD_PLATINUM_LEVELMAN_COLOR);
    const Vector3 gold = hexToColor(MENU_LEADERBOARD_GOLD_LEVELMAN_COLOR);
    const Vector3 incomplete = hexToColor(MENU_LEADERBOARD_INCOMPLETE_LEVELMAN_COLOR);
    // Nine of ten is enough for gold, eight of ten leaves the layout's colour. The lock comes
    // first: a locked level is shown as incomplete even with ten of ten. A level missing from the
    // record counts as locked, while an unlocked one without values keeps its colour.
    const struct
    {
        const char* name;
        std::vector<bool> unlocked;
        std::vector<int32_t> best;
        std::vector<int32_t> last;
        Vector3 colour;
    } cases[] = {
        {"all collected", {true}, {10}, {10}, platinum},
        {"nine of ten", {true}, {9}, {10}, gold},
        {"eight of ten", {true}, {8}, {10}, templateColour},
        {"none of five", {true}, {0}, {5}, templateColour},
        {"locked", {false}, {10}, {10}, incomplete},
        {"no values", {true}, {}, {}, templateColour},
        {"no record", {}, {}, {}, incomplete},
    };
    const TotemDances grading;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LeaderboardEntryData data = entry(1);
        data.levelUnlocked = c.unlocked;
        data.levelBest = c.best;
        data.levelLast = c.last;
        LeaderboardEntry row(data);
        auto* sprite = new Sprite("leaderboard_levelman", 1, 1, -1, true);
        // Set before the sprite is added, because adding it applies the grade over this colour.
        sprite->setColor(templateColour);
        row.addLevelSprite(0, sprite, grading);
        ASSERT_EQ(row.getSprites().size(), 1u);
        const Vector3 tint = sprite->getTint().getXYZ();
        EXPECT_NEAR(tint.getX(), c.colour.getX(), 1e-6f);
        EXPECT_NEAR(tint.getY(), c.colour.getY(), 1e-6f);
        EXPECT_NEAR(tint.getZ(), c.colour.getZ(), 1e-6f);
        EXPECT_EQ(sprite->getTint().getW(), 1.0f);
    }
}

TEST_F(LeaderboardsMenuGL, SecretFiguresShowTheUnlockAndOnlyCollectedDiamondsShow)
{
    const Vector3 incomplete = hexToColor(MENU_LEADERBOARD_INCOMPLETE_LEVELMAN_COLOR);
    auto menu = open();
    board.setEntryCount(LeaderboardManager::kGlobal, 40);
    LeaderboardEntryData full = entry(1);
    full.levelUnlocked = {true, true};
    full.levelBest = {10, 9};
    full.levelLast = {10, 10};
    full.secretLevelUnlocked = {true};
    full.secretDiamond = {true};
    // The second level and the secret level are locked, and there are no best values, so the first
    // figure keeps its layout colour.
    LeaderboardEntryData locked = entry(2);
    locked.levelUnlocked = {true, false};
    locked.secretLevelUnlocked = {false};
    locked.secretDiamond = {false};
    // Without an attachment the record holds no levels at all.
    board.deliver({full, locked, entry(3)});
    frame(*menu, "");
    const auto tintOf = [](const Sprite* sprite) { return sprite->getTint().getXYZ(); };
    // Compares the colour and leaves out alpha, which changes with the row's fade.
    const auto isIncomplete = [&](const Sprite* sprite) {
        const Vector3 d = tintOf(sprite) - incomplete;
        return std::fabs(d.getX()) + std::fabs(d.getY()) + std::fabs(d.getZ()) < 1e-5f;
    };
    // Each row: two level figures, the secret figure, the diamond when collected, the icon.
    const auto& rows = menu->getRows();
    // Two levels, the secret figure, the diamond and the icon make five. Without the diamond there
    // are four, and the secret figure stays at index 2 in both cases.
    ASSERT_EQ(rows[0]->getSprites().size(), 5u);
    EXPECT_FALSE(isIncomplete(rows[0]->getSprites()[2]));
    ASSERT_EQ(rows[1]->getSprites().size(), 4u);
    EXPECT_FALSE(isIncomplete(rows[1]->getSprites()[0]));
    EXPECT_TRUE(isIncomplete(rows[1]->getSprites()[1]));
    EXPECT_TRUE(isIncomplete(rows[1]->getSprites()[2]));
    ASSERT_EQ(rows[2]->getSprites().size(), 4u);
    // A row without any record still gets its three figures, all in the incomplete colour.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(isIncomplete(rows[2]->getSprites()[i])) << i;
    }
    // The icon is made but never shown.
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_NE(rows[i]->getIconSprite(), nullptr);
        EXPECT_EQ(rows[i]->getIconSprite(), rows[i]->getSprites().back());
        EXPECT_EQ(rows[i]->getIconSprite()->getNode()->getParent(), nullptr);
    }
}

TEST_F(LeaderboardsMenuGL, RowsAreOpaqueWithinTheNearerBoundAndGoneBeyondTheFarther)
{
    // The bounds are globals that this test overwrites, so they are kept here and put back at the
    // end. The checks in between do not end the test early.
    const float lower = MENU_LEADERBOARD_LOWER_FADE_BOUND;
    const float upper = MENU_LEADERBOARD_UPPER_FADE_BOUND;
    // Only the distance from the middle counts, so 0.5 and -0.5 fade alike. Between the bounds
    // alpha falls in a straight line: at 0.5 it is (0.65 - 0.5) / (0.65 - 0.35) = 0.5.
    const struct
    {
        float y;
        float alpha;
    } cases[] = {{0.3f, 1.0f},  {-0.3f, 1.0f}, {0.35f, 1.0f}, {0.5f, 0.5f},
                 {-0.5f, 0.5f}, {0.7f, 0.0f},  {-0.65f, 0.0f}};
    // The second pair swaps the two constants and has to give the same results, as the smaller one
    // is taken as the nearer bound.
    for (const auto& bounds : {std::pair{0.35f, 0.65f}, std::pair{0.65f, 0.35f}}) {
        MENU_LEADERBOARD_LOWER_FADE_BOUND = bounds.first;
        MENU_LEADERBOARD_UPPER_FADE_BOUND = bounds.second;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "bounds " << bounds.first << "/" << bounds.second << " y " << c.y);
            EXPECT_NEAR(LeaderboardsMenu::fadeAlpha(c.y), c.alpha, 1e-5f);
        }
    }
    MENU_LEADERBOARD_LOWER_FADE_BOUND = lower;
    MENU_LEADERBOARD_UPPER_FADE_BOUND = upper;
}

TEST_F(LeaderboardsMenuGL, RowsMakeTheirVisualsWhenTheyFadeInAndDeleteThemWhenTheyFadeOut)
{
    auto menu = openWithPage(40, 15);
    const auto& rows = menu->getRows();
    // The height of a row decides everything: with an alpha of 0 it has no texts or sprites at
    // all, otherwise they carry that same alpha.
    for (size_t i = 0; i < rows.size(); ++i) {
        const float y = rows[i]->getPosition().y;
        const float alpha = LeaderboardsMenu::fadeAlpha(y);
        SCOPED_TRACE(testing::Message() << "row " << i << " at " << y);
        EXPECT_EQ(rows[i]->hasVisuals(), alpha > 0.0f);
        if (alpha > 0.0f) {
            EXPECT_NEAR(rows[i]->getTexts()[0]->getColor().getW(), alpha, 1e-5f);
            EXPECT_NEAR(rows[i]->getSprites()[0]->getTint().getW(), alpha, 1e-5f);
        }
    }
    ASSERT_FALSE(rows[10]->hasVisuals());
    ASSERT_TRUE(rows[0]->hasVisuals());
    Ruviv::PTexture* texture = rows[0]->getSprites()[0]->getTexture();
    ASSERT_NE(texture, nullptr);

    // The texture is not read again: the rows that fade in take the catalogue's copy even with the
    // file gone.
    const std::filesystem::path file =
        std::filesystem::path(MenusTest::getRootFolder()) / "content/textures/leaderboard_levelman.png";
    // The file is moved and not deleted, so it can be put back. No assertion stands between the
    // two renames that could leave the test with the file still aside.
    const std::filesystem::path aside = file.string() + ".aside";
    std::filesystem::rename(file, aside);
    // Ten presses with six visible rows scroll by five, so the window shows indexes 5 to 10 and
    // row 0 has faded out.
    press(*menu, "down", 10);
    for (int k = 0; k < 10; ++k) {
        frame(*menu, "");
    }
    std::filesystem::rename(aside, file);
    EXPECT_FALSE(rows[0]->hasVisuals()) << "scrolled out";
    ASSERT_TRUE(rows[10]->hasVisuals()) << "scrolled in";
    EXPECT_EQ(rows[10]->getSprites()[0]->getTexture(), texture);
    EXPECT_EQ(rows[10]->getNameText()->getText(), L"11. P11");
    const Vector2 placed = rows[10]->getTexts()[0]->getPosition();
    EXPECT_NEAR(placed.y, rows[10]->getPosition().y, 1e-5f);
}

TEST_F(LeaderboardsMenuGL, TheWheelMovesTheSelectionAndAClickOnAnOptionSwitchesTheView)
{
    auto menu = openWithPage(40, 14);
    // A negative wheel value moves the selection down, a positive one up, by one row for each
    // unit.
    mouse.wheel = -3;
    frame(*menu, "");
    EXPECT_EQ(selectedIndex(*menu), 3);
    mouse.wheel = 1;
    frame(*menu, "");
    EXPECT_EQ(selectedIndex(*menu), 2);

    WidgetToggle& toggle = *menu->getViewToggle();
    // The option's text is placed relative to the toggle, so the two positions are added to get
    // the point on the screen. Text 0 is the friends option and text 1 the global one, matching
    // the toggle's values.
    const Vector2 friends = toggle.getPosition() + toggle.getText(0)->getPosition();
    pointAt(friends.x, friends.y, true);
    frame(*menu, "");
    EXPECT_EQ(menu->getView(), LeaderboardsMenu::kFriendsView);
    // Held, and while the friends are on their way: no further switch.
    const Vector2 global =
        menu->getViewToggle()->getPosition() + menu->getViewToggle()->getText(1)->getPosition();
    pointAt(global.x, global.y, false);
    pointAt(global.x, global.y, true);
    frame(*menu, "");
    EXPECT_EQ(menu->getView(), LeaderboardsMenu::kFriendsView);
    // An empty delivery is enough to end the request and allow switching again.
    board.deliver({});
    // A frame with the button up has to come first, so that the next one sees a new press.
    pointAt(global.x, global.y, false);
    frame(*menu, "");
    pointAt(global.x, global.y, true);
    frame(*menu, "");
    EXPECT_EQ(menu->getView(), LeaderboardsMenu::kGlobalView);
}

TEST_F(LeaderboardsMenuGL, HidingClearsTheRowsAndEveryShowStartsAnew)
{
    auto menu = openWithPage(40, 14);
    // Moves the cursor off 0, so that the checks after the next show prove it was reset.
    press(*menu, "down", 3);
    menu->hide();
    EXPECT_TRUE(menu->getRows().empty());
    menu->show();
    EXPECT_EQ(names(*menu), std::vector<std::wstring>(15, L"Loading..."));
    EXPECT_EQ(menu->getCursor(), 0);
    EXPECT_EQ(board.requests.back(), (Request{0, LeaderboardManager::kGlobal}));
    // Reading the layout again while shown starts the view afresh.
    board.deliver(ranks(1, 14));
    frame(*menu, "");
    press(*menu, "down", 2);
    menu->reload();
    EXPECT_EQ(names(*menu), std::vector<std::wstring>(15, L"Loading..."));
    EXPECT_EQ(menu->getCursor(), 0);
    EXPECT_EQ(board.requests.back(), (Request{0, LeaderboardManager::kGlobal}));
    // A menu that goes away while its request is in flight is forgotten by the board.
    menu.reset();
    EXPECT_EQ(board.waiting, nullptr);
}

TEST_F(LeaderboardsMenuGL, ALayoutWithoutAToggleShowsTheGlobalViewAndIgnoresSwitching)
{
    const std::filesystem::path layout =
        std::filesystem::path(MenusTest::getRootFolder()) / "content/menus/leaderboardsmenu_small.xml";
    const std::filesystem::path aside = layout.string() + ".aside";
    std::filesystem::rename(layout, aside);
    {
        // The stream is closed at the end of this block, so the layout is completely written
        // before the menu reads it. It has an entry template but no toggle.
        std::ofstream out(layout);
        out << "<menu font=\"menusemibold\"><leaderboardentry itemheight=\"0.1\">"
               "<text tag=\"name\" position=\"0,0\"/></leaderboardentry></menu>";
    }
    auto menu = openWithPage(40, 14, true);
    // Renaming over the temporary layout replaces it. The menu has already read its layout, so the
    // shipped file can return before the checks run.
    std::filesystem::rename(aside, layout);
    EXPECT_EQ(menu->getViewToggle(), nullptr);
    EXPECT_EQ(menu->getView(), LeaderboardsMenu::kGlobalView);
    EXPECT_EQ(names(*menu)[0], L"P1");
    frame(*menu, "right");
    frame(*menu, "");
    // Asking for the view directly is refused as well, not just the input, and no request for
    // friends goes out.
    menu->setView(LeaderboardsMenu::kFriendsView);
    EXPECT_EQ(menu->getView(), LeaderboardsMenu::kGlobalView);
    EXPECT_EQ(board.requests.size(), 1u);
}

TEST_F(LeaderboardsMenuGL, TheGlobalAndFriendsViewsAsAPlayerSeesThem)
{
    constexpr int kTolerance = 24;
    // The figures' grades in the colours the game ships.
    const std::string platinum = MENU_LEADERBOARD_PLATINUM_LEVELMAN_COLOR;
    const std::string gold = MENU_LEADERBOARD_GOLD_LEVELMAN_COLOR;
    const std::string incomplete = MENU_LEADERBOARD_INCOMPLETE_LEVELMAN_COLOR;
    // Replaced before the menu is opened, so that the figures are graded with the shipped colours
    // from the start; the kept values are put back at the end.
    MENU_LEADERBOARD_PLATINUM_LEVELMAN_COLOR = shippedMenuColour("leaderboard_platinum_levelman_color");
    MENU_LEADERBOARD_GOLD_LEVELMAN_COLOR = shippedMenuColour("leaderboard_gold_levelman_color");
    MENU_LEADERBOARD_INCOMPLETE_LEVELMAN_COLOR = shippedMenuColour("leaderboard_incomplete_levelman_color");
    // A slider's knob turns the toggle marks' shared texture to linear filtering without mipmaps for
    // good; the picture is taken in that state whichever menus were made before.
    {
        const Sprite sliderKnob("slider_circle_full", 1, 1, -1, true);
    }
    const wchar_t* players[] = {L"Marisol",  L"Tobias",    L"\u00c5sa \u00d8stergaard",
                                L"Kenji",    L"Ifeoma",    L"Lukas",
                                L"Zo\u00eb", L"Ra\u00fal", L"Noor",
                                L"Henrik"};
    auto menu = open();
    board.setEntryCount(LeaderboardManager::kGlobal, 40);
    std::vector<LeaderboardEntryData> page;
    for (int32_t rank = 1; rank <= 14; ++rank) {
        // Ten names serve 14 ranks, so rank 11 starts again with the first name.
        page.push_back(recordedEntry(rank, players[(rank - 1) % 10]));
    }
    // The page is passed by value, so it is still whole when the small layout is given the same
    // entries below.
    board.deliver(page);
    frame(*menu, "");
    // Selects the third row, so the picture also shows a rank before a name.
    press(*menu, "down", 2);
    for (int k = 0; k < 10; ++k) {
        frame(*menu, "");
    }
    // An empty verdict means that the picture matches; otherwise it holds the text to report.
    std::string verdict = GLTest::compareWithGolden("leaderboards_global", draw(), kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;

    // Left leads to the friends view just as right does in the other tests: with two views, either
    // direction switches to the other one.
    frame(*menu, "left");
    frame(*menu, "");
    ASSERT_EQ(menu->getView(), LeaderboardsMenu::kFriendsView);
    board.setEntryCount(LeaderboardManager::kFriends, 3);
    board.deliver({recordedEntry(2, players[1]), recordedEntry(5, players[4]), recordedEntry(9, players[8])});
    frame(*menu, "");
    verdict = GLTest::compareWithGolden("leaderboards_friends", draw(), kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;
    // The first menu is hidden and destroyed before the small one opens, so that only one of them
    // is in the last picture.
    menu->hide();
    menu.reset();

    // The small layout, four rows to the window, scrolled by one.
    auto small = open(true);
    board.setEntryCount(LeaderboardManager::kGlobal, 40);
    board.deliver(page);
    frame(*small, "");
    // With four visible rows, four presses put the cursor on the bottom row and scroll by one; the
    // frames after them let the slide finish.
    press(*small, "down", 4);
    for (int k = 0; k < 10; ++k) {
        frame(*small, "");
    }
    verdict = GLTest::compareWithGolden("leaderboards_small", draw(), kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;
    small->hide();
    MENU_LEADERBOARD_PLATINUM_LEVELMAN_COLOR = platinum;
    MENU_LEADERBOARD_GOLD_LEVELMAN_COLOR = gold;
    MENU_LEADERBOARD_INCOMPLETE_LEVELMAN_COLOR = incomplete;
}

} // namespace
