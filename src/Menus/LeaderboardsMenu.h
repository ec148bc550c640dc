#pragma once

#include "Menus/Menu.h"
#include "Menus/MenuXmlAttributes.h"

#include "Server/TotemDances.h"

#include "Foundation/LeaderboardManager.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class LeaderboardEntry;

// The leaderboards menu ("leaderboardsmenu", or "leaderboardsmenu_small" for displays no wider than
// 3:2): the board as a scrolling list of rows made from the layout's "leaderboardentry" templates,
// the global view paged in from the leaderboard manager while the player scrolls (rows not yet
// delivered read "Loading..."), the friends view in the order delivered, and the layout's toggle
// switching between them. Rows slide when the list scrolls and fade towards the edges of the list;
// a row's texts and figures exist only while it can be seen. Main thread only.
class LeaderboardsMenu final : public Menu, public LeaderboardCallback
{
public:
    // The views, as the toggle's options and the manager's request kinds.
    static constexpr int32_t kFriendsView = LeaderboardManager::kFriends;
    static constexpr int32_t kGlobalView = LeaderboardManager::kGlobal;
    static constexpr int32_t kViewCount = 2;
    // No view is shown: the state before every visit.
    static constexpr int32_t kNoView = 2;

    explicit LeaderboardsMenu(bool small);
    ~LeaderboardsMenu() override;

    void onText(const MenuXmlAttributes& attributes) override;
    void onToggle(const MenuXmlAttributes& attributes) override;
    void onSprite(const MenuXmlAttributes& attributes) override;
    void onOtherElement(std::string value, const MenuXmlAttributes& attributes) override;
    void onOtherElementEnd(std::string value, const MenuXmlAttributes& attributes) override;
    // Deletes every row and template with the layout.
    void clear() override;
    // Reads the layout again; while shown, the view shown starts afresh.
    void reload() override;
    void update(float dt) override;
    // Starts a new visit in the global view and sends the menu characters away.
    void show() override;
    void hide() override;
    void selectPrevious() override;
    void selectNext() override;
    // Refused while the leaderboard manager is busy.
    void back() override;

    // Keeps the entries until the next update applies them.
    void onLeaderboardEntries(std::vector<LeaderboardEntryData> entries) override;

    // The menu's own part of a frame, after the base menu's navigation: the delivered entries, the
    // view switch by stick, buttons and pointer, the wheel, and every row's slide and fade. update
    // runs it with this and the previous frame's menu input and the pointer.
    void updateLeaderboards(const PlayerInputState& now, const PlayerInputState& before,
                            const MenuMouse& mouse, float dt);
    // Shows view v (kFriendsView or kGlobalView) afresh and asks for its first entries; nothing when
    // it is the view shown. A layout without a toggle only shows the global view.
    void setView(int32_t v);
    // Moves the selected row by dir (-1 up, +1 down), scrolling the list at the window's edges.
    void moveRowSelection(int32_t dir);
    // Row i exists and still waits for its entry.
    bool isPlaceholder(int32_t i) const;

    // The opacity of a row at height y: 1 within the nearer fade bound, 0 beyond the farther.
    static float fadeAlpha(float y);

    const std::vector<std::unique_ptr<LeaderboardEntry>>& getRows() const { return rows; }
    LeaderboardEntry* getSelectedRow() const { return selectedRow; }
    int32_t getView() const { return view; }
    int32_t getScroll() const { return scroll; }
    int32_t getCursor() const { return cursor; }
    int32_t getRowsOnScreen() const { return rowsOnScreen; }
    float getRowHeight() const { return rowHeight; }
    bool isWaitingForEntries() const { return waitingForEntries; }
    WidgetToggle* getViewToggle() const { return viewToggle; }

private:
    // Puts a row for the record in the place of its rank, or appends it.
    void addRow(LeaderboardEntryData record);
    // Makes the row's texts and figures from the templates.
    void populateRow(LeaderboardEntry& row);
    void selectRow(int32_t i);
    void requestMissingEntries();
    void requestEntries(int32_t first);
    void addPlaceholder();
    void applyPendingEntries();
    // The rows past the board's size wait for entries that do not exist.
    void dropRowsBeyondBoard();
    void fadeRow(LeaderboardEntry& row);
    // The toggle's options that name a view; 0 without a toggle.
    int32_t getViewOptionCount() const;
    void switchViewByInput(const PlayerInputState& now, const PlayerInputState& before);
    // A click on an option's text.
    void switchViewByPointer(const MenuMouse& mouse);
    bool isManagerBusy() const;
    int32_t getEntryCount() const;

    float rowHeight = 0.0f;
    bool insideEntryTemplate = false;
    std::vector<MenuXmlAttributes> textTemplates;
    std::vector<MenuXmlAttributes> spriteTemplates;
    std::vector<std::unique_ptr<LeaderboardEntry>> rows;
    LeaderboardEntry* selectedRow = nullptr;
    bool waitingForEntries = false;
    bool entriesPending = false;
    int32_t cursor = 0;
    int32_t scroll = 0;
    int32_t rowsOnScreen = 0;
    int32_t view = 0;
    WidgetToggle* viewToggle = nullptr;
    std::vector<LeaderboardEntryData> pendingEntries;
    TotemDances totemDances;
    // The first rank of the request in flight, and those of requests that came back short: their
    // missing entries are not on the board, so asking again would bring nothing.
    int32_t requestedFirst = 0;
    std::set<int32_t> shortRequests;
};
