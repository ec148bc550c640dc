/*
 * Runs the scrolling leaderboard list. Reading the layout collects the row templates, setView
 * empties the list and asks the manager for records, and onLeaderboardEntries only stores the
 * answer, which the next update turns into rows. The selected row's index is scroll + cursor,
 * where scroll is the first row of the window and cursor the place inside it. Moving the selection
 * slides the rows and asks for further pages or for placeholders still unfilled. At the end of
 * each update the rows are faded by their height, which deletes and rebuilds their visuals.
 */
#include "Menus/LeaderboardsMenu.h"

#include "Menus/LeaderboardEntry.h"
#include "Menus/MenuMouse.h"
#include "Menus/MenuSounds.h"
#include "Menus/MenuState.h"
#include "Menus/WidgetToggle.h"

#include "Client/Sprite.h"

#include "Application/MenuInputManager.h"
#include "Application/PlayerInputState.h"

#include "Presentation/TextSprite.h"

#include "Foundation/Constants.h"
#include "Foundation/StringUtils.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int32_t kMoveSound = 0;
constexpr int32_t kSelectionSound = 1;
constexpr char kEntryTemplate[] = "leaderboardentry";
// Rows looked at by the page requests: the next page is asked for this many rows before the end.
constexpr int32_t kPageAhead = 5;
const std::wstring kPlaceholderName = L"Loading...";

// Null when there is no menu state or it is of another class, so callers test the result.
MenuState* menuState()
{
    return dynamic_cast<MenuState*>(Menu::getMenuState());
}

LeaderboardManager* manager()
{
    return LeaderboardManager::instance();
}

// True only in the frame the button goes down, so holding it doesn't repeat.
bool pressed(uint8_t now, uint8_t before)
{
    return now != 0 && before == 0;
}

} // namespace

// The small layout shows two rows fewer, but at least one: 8 becomes 6, and 2 becomes 1 instead of
// 0.
LeaderboardsMenu::LeaderboardsMenu(bool small)
    : Menu(small ? "leaderboardsmenu_small" : "leaderboardsmenu"),
      rowsOnScreen(std::max(MENU_LEADERBOARD_NR_OF_ENTRIES_ON_SCREEN - (small ? 2 : 0), 1))
{
    handlesLobbyInvitations = true;
    repeatContinuous = MENU_KEY_REPEAT_CREDITS;
}

LeaderboardsMenu::~LeaderboardsMenu()
{
    // The manager holds this menu as the receiver of the answer, so an open request is cancelled
    // before the menu goes.
    if (waitingForEntries) {
        if (LeaderboardManager* board = manager()) {
            board->cancelRequest(this);
        }
    }
    clear();
}

void LeaderboardsMenu::onText(const MenuXmlAttributes& attributes)
{
    if (insideEntryTemplate) {
        // The record is valid only during the call, so a copy is kept; populateRow makes a text
        // from it for each row.
        textTemplates.push_back(attributes);
    } else {
        Menu::onText(attributes);
    }
}

void LeaderboardsMenu::onToggle(const MenuXmlAttributes& attributes)
{
    viewToggle = addToggle(attributes);
}

void LeaderboardsMenu::onSprite(const MenuXmlAttributes& attributes)
{
    if (insideEntryTemplate) {
        spriteTemplates.push_back(attributes);
    } else {
        Menu::onSprite(attributes);
    }
}

void LeaderboardsMenu::onOtherElement(std::string value, const MenuXmlAttributes& attributes)
{
    if (value == kEntryTemplate) {
        insideEntryTemplate = true;
        rowHeight = attributes.itemheight;
    }
    Menu::onOtherElement(std::move(value), attributes);
}

void LeaderboardsMenu::onOtherElementEnd(std::string value, const MenuXmlAttributes& attributes)
{
    if (value == kEntryTemplate) {
        insideEntryTemplate = false;
    }
    Menu::onOtherElementEnd(std::move(value), attributes);
}

void LeaderboardsMenu::clear()
{
    Menu::clear();
    textTemplates.clear();
    spriteTemplates.clear();
    rows.clear();
    // Pointed into the rows just destroyed.
    selectedRow = nullptr;
    viewToggle = nullptr;
    insideEntryTemplate = false;
}

void LeaderboardsMenu::show()
{
    // With no view set, setView neither returns early for the view shown last nor asks for a
    // toggle, so the list starts afresh at the global view.
    view = kNoView;
    setView(kGlobalView);
    Menu::show();
    if (MenuState* state = menuState()) {
        state->stopCharacters();
    }
}

void LeaderboardsMenu::reload()
{
    Menu::reload();
    // A reload while the list is up starts the view shown anew instead of leaving it empty.
    if (active && view != kNoView) {
        const int32_t shown = view;
        view = kNoView;
        setView(shown);
    }
}

void LeaderboardsMenu::hide()
{
    // The base version is called on purpose: this class's reload would start the view again while
    // the menu is still active.
    Menu::reload();
    Menu::hide();
    if (MenuState* state = menuState()) {
        state->letCharactersEnter();
    }
}

void LeaderboardsMenu::selectPrevious()
{
    moveRowSelection(-1);
}

void LeaderboardsMenu::selectNext()
{
    moveRowSelection(1);
}

void LeaderboardsMenu::back()
{
    // Leaving is ignored while the manager is busy.
    if (!isManagerBusy()) {
        Menu::back();
    }
}

bool LeaderboardsMenu::isManagerBusy() const
{
    const LeaderboardManager* board = manager();
    return board != nullptr && board->isBusy();
}

int32_t LeaderboardsMenu::getEntryCount() const
{
    const LeaderboardManager* board = manager();
    return board != nullptr ? board->getEntryCount(view) : 0;
}

// Makes no rows, because the answer may come inside requestEntries, in the middle of a change to
// the list. Even an empty answer sets entriesPending, so that the next update can drop the
// placeholders the board doesn't fill.
void LeaderboardsMenu::onLeaderboardEntries(std::vector<LeaderboardEntryData> entries)
{
    const LeaderboardManager* board = manager();
    const int32_t pageSize = board != nullptr ? board->getPageSize() : LeaderboardManager::kPageSize;
    // A request asks for its first rank and pageSize more.
    if (entries.size() < static_cast<size_t>(std::max(pageSize, 0)) + 1) {
        shortRequests.insert(requestedFirst);
    }
    for (LeaderboardEntryData& entry : entries) {
        pendingEntries.push_back(std::move(entry));
    }
    entriesPending = true;
    waitingForEntries = false;
}

// Order matters here: the view is set before the placeholders are added, because addRow places by
// it, and the request comes last, because its answer may arrive at once and must not be cleared
// with the old view's records. Asking for the view already shown does nothing.
void LeaderboardsMenu::setView(int32_t v)
{
    if (v < 0 || v >= kViewCount || v == view) {
        return;
    }
    // Without a toggle the layout offers no views to switch between.
    if (view != kNoView && viewToggle == nullptr) {
        return;
    }
    cursor = 0;
    scroll = 0;
    // The base version again, since this class's reload would itself call setView.
    Menu::reload();
    view = viewToggle != nullptr ? v : kGlobalView;
    if (viewToggle != nullptr) {
        viewToggle->setValue(static_cast<float>(view));
    }
    // What a request of the last view brought is not this view's.
    pendingEntries.clear();
    entriesPending = false;
    shortRequests.clear();
    if (view == kGlobalView) {
        for (int32_t i = 0; i < MENU_LEADERBOARD_NR_OF_INITIAL_ENTRIES; ++i) {
            addPlaceholder();
        }
    }
    selectedRow = nullptr;
    requestEntries(0);
}

void LeaderboardsMenu::requestEntries(int32_t first)
{
    // Set first: a manager without a service answers inside the call.
    waitingForEntries = true;
    // Remembered for onLeaderboardEntries, which notes it when the answer is short.
    requestedFirst = first;
    if (LeaderboardManager* board = manager()) {
        board->requestEntries(this, first, view);
    }
}

void LeaderboardsMenu::addPlaceholder()
{
    LeaderboardEntryData record;
    record.name = kPlaceholderName;
    // The rank of -1 is what isPlaceholder looks for. The display rank follows the row's place, so
    // the seventh row reads "7. Loading..." when selected.
    record.rank = -1;
    record.displayRank = static_cast<int32_t>(rows.size()) + 1;
    addRow(std::move(record));
}

void LeaderboardsMenu::addRow(LeaderboardEntryData record)
{
    // The global view puts an entry in the place of its rank (a placeholder's rank of -1, or a rank
    // of 0, wraps past every row); the friends view keeps the order of delivery.
    size_t index = static_cast<size_t>(static_cast<uint32_t>(record.rank) - 1u);
    auto row = std::make_unique<LeaderboardEntry>(std::move(record));
    if (view == kGlobalView && index < rows.size()) {
        // Asked before the replacement, which destroys the old row. selectedRow must point to the
        // new one before populateRow runs, since that highlights the row it finds selected.
        const bool wasSelected = rows[index].get() == selectedRow;
        rows[index] = std::move(row);
        if (wasSelected) {
            selectedRow = rows[index].get();
        }
    } else {
        index = rows.size();
        rows.push_back(std::move(row));
    }
    LeaderboardEntry& added = *rows[index];
    populateRow(added);
    // The visuals start at the templates' place. Row 7 with scroll 5 and a height of 30 moves by
    // 60; the index is made signed first, so a row before the window gets a negative offset
    // instead of a wrapped one.
    added.moveBy(Vector2(0.0f, static_cast<float>(static_cast<int32_t>(index) - scroll) * rowHeight));
}

// Serves new rows and rows that fade in again. Each text and sprite is released from the menu
// because the row deletes it. Templates with other tags are skipped.
void LeaderboardsMenu::populateRow(LeaderboardEntry& row)
{
    for (const MenuXmlAttributes& attributes : textTemplates) {
        if (attributes.tag != "name" && attributes.tag != "score") {
            continue;
        }
        TextSprite* text = addText(attributes);
        releaseText(text);
        if (attributes.tag == "name") {
            row.setNameText(text);
            row.setHighlightColor(attributes.highlight);
        } else {
            row.setScoreText(text);
        }
    }
    // Each tag has its own counter, so the third "levelman" in the layout stands for level index
    // 2, whatever other sprites lie between.
    int32_t level = 0;
    int32_t secretLevel = 0;
    int32_t diamond = 0;
    for (const MenuXmlAttributes& attributes : spriteTemplates) {
        const std::string& tag = attributes.tag;
        if (tag != "levelman" && tag != "secretman" && tag != "diamond" && tag != "icon") {
            continue;
        }
        Sprite* sprite = addSprite(attributes, true);
        releaseSprite(sprite);
        if (tag == "levelman") {
            row.addLevelSprite(level++, sprite, totemDances);
        } else if (tag == "secretman") {
            row.addSecretLevelSprite(secretLevel++, sprite);
        } else if (tag == "diamond") {
            row.addDiamondSprite(diamond++, sprite);
        } else {
            row.setIconSprite(sprite);
            row.hideIcon();
        }
    }
    if (&row == selectedRow) {
        row.highlight();
    }
}

bool LeaderboardsMenu::isPlaceholder(int32_t i) const
{
    return i >= 0 && static_cast<size_t>(i) < rows.size() &&
           rows[static_cast<size_t>(i)]->getData().rank == -1;
}

void LeaderboardsMenu::selectRow(int32_t i)
{
    if (i < 0 || static_cast<size_t>(i) >= rows.size()) {
        return;
    }
    LeaderboardEntry* row = rows[static_cast<size_t>(i)].get();
    // At either end of the list the same row is selected again: no sound, but highlight must still
    // run because moveRowSelection has just taken it off.
    if (row != selectedRow) {
        playMenuSound(kMoveSound);
    }
    selectedRow = row;
    row->highlight();
}

// Moves the selection one row up (-1) or down (1). The cursor moves first; if it leaves the
// window, it is put back and scroll changes instead. With 8 rows on screen, scroll 0 and cursor 7,
// a step down gives cursor 8, which becomes cursor 7 and scroll 1 while the rows slide by minus
// one row height.
void LeaderboardsMenu::moveRowSelection(int32_t dir)
{
    if (rows.empty()) {
        return;
    }
    // Evaluated anew at each use, because addPlaceholder below can lengthen the list.
    const auto count = [this] { return static_cast<int32_t>(rows.size()); };
    if (scroll + cursor >= 0 && scroll + cursor < count()) {
        rows[static_cast<size_t>(scroll + cursor)]->unhighlight();
    }
    cursor += dir;
    const int32_t total = getEntryCount();
    // The board has more entries than the list has rows: a placeholder lets the selection go on
    // before the record arrives.
    if (scroll + cursor >= count() && scroll + cursor < total) {
        addPlaceholder();
    }
    int32_t shift = 0;
    if (scroll + cursor == -1 || scroll + cursor >= count()) {
        // Beyond the first or last row the step is undone, and the old row is selected again
        // below.
        cursor -= dir;
    } else {
        const int32_t limit = std::min(rowsOnScreen, count());
        if (cursor >= limit) {
            cursor -= 1;
            scroll += 1;
            shift = -1;
        } else if (cursor == -1) {
            cursor += 1;
            scroll -= 1;
            shift = 1;
        }
    }
    selectRow(scroll + cursor);
    for (const auto& row : rows) {
        // Without a scroll the distance is 0, and a slide still running keeps its rest.
        row->startSlide(MENU_LIST_SLIDE_TIME, static_cast<float>(shift) * rowHeight);
    }
    // With 20 rows the page is asked for from index 16 on, as 16 + 5 exceeds 20. Nothing is asked
    // while records wait to become rows, since the count is about to change, nor from a rank whose
    // answer was already short.
    const bool nextPageNeeded = !entriesPending && count() >= rowsOnScreen && !waitingForEntries &&
                                scroll + cursor + kPageAhead > count() && total > count() &&
                                shortRequests.count(count()) == 0;
    if (nextPageNeeded) {
        requestEntries(count());
    } else if (!waitingForEntries) {
        requestMissingEntries();
    }
}

// Looks for placeholders in the window and sends at most one request; applyPendingEntries calls it
// again after the answer, so gaps fill one after another. Callers make sure that no request is
// open.
void LeaderboardsMenu::requestMissingEntries()
{
    const LeaderboardManager* board = manager();
    const int32_t half = (board != nullptr ? board->getPageSize() : LeaderboardManager::kPageSize) / 2;
    for (int32_t i = scroll; i < scroll + rowsOnScreen; ++i) {
        if (!isPlaceholder(i)) {
            continue;
        }
        // The request starts a little before the placeholder, so one page also fills those above it.
        for (int32_t j = std::max(0, i - half); j < i + half;) {
            ++j;
            if (isPlaceholder(j) && shortRequests.count(j) == 0) {
                requestEntries(j);
                return;
            }
        }
    }
}

void LeaderboardsMenu::applyPendingEntries()
{
    std::vector<LeaderboardEntryData> records = std::move(pendingEntries);
    pendingEntries.clear();
    for (LeaderboardEntryData& record : records) {
        addRow(std::move(record));
    }
    if (view == kGlobalView) {
        dropRowsBeyondBoard();
    }
    // A fresh view has no selection until its first answer. The clamp keeps the index inside a
    // list shorter than the cursor expects.
    if (selectedRow == nullptr && !rows.empty()) {
        const int32_t last = static_cast<int32_t>(rows.size()) - 1;
        selectedRow = rows[static_cast<size_t>(std::clamp(scroll + cursor, 0, last))].get();
        selectedRow->highlight();
    }
    if (!waitingForEntries) {
        requestMissingEntries();
    }
    entriesPending = false;
}

// Removes placeholders from the end until the list fits the board: 20 placeholders and a board of
// 7 entries leave 7 rows. A row with a real record stops the removal, even beyond the total.
void LeaderboardsMenu::dropRowsBeyondBoard()
{
    const auto total = static_cast<size_t>(std::max(getEntryCount(), 0));
    while (rows.size() > total && isPlaceholder(static_cast<int32_t>(rows.size()) - 1)) {
        if (rows.back().get() == selectedRow) {
            selectedRow = nullptr;
        }
        rows.pop_back();
    }
    const auto count = static_cast<int32_t>(rows.size());
    if (scroll + cursor < count) {
        return;
    }
    // The selection stood on a dropped row: it goes to the last row, and the list scrolls back so
    // that the window ends with it.
    if (count == 0) {
        scroll = 0;
        cursor = 0;
        return;
    }
    const int32_t last = count - 1;
    // With 7 rows left, 5 on screen, scroll 6 and cursor 3, the new scroll is 2, the rows jump
    // back by 4 row heights and the cursor becomes 4, the window's last place. The min keeps the
    // list from scrolling forward.
    const int32_t newScroll = std::min(scroll, std::max(count - rowsOnScreen, 0));
    for (const auto& row : rows) {
        row->moveBy(Vector2(0.0f, static_cast<float>(scroll - newScroll) * rowHeight));
    }
    scroll = newScroll;
    cursor = last - scroll;
    if (selectedRow == nullptr) {
        selectedRow = rows[static_cast<size_t>(last)].get();
        selectedRow->highlight();
    }
}

// Opacity by distance from height 0, alike on both sides. With bounds 100 and 150, a row at -120
// gets (150 - 120) / 50 = 0.6. Equal bounds never reach the division, as one of the two returns
// above it applies.
float LeaderboardsMenu::fadeAlpha(float y)
{
    const float nearer = std::min(MENU_LEADERBOARD_UPPER_FADE_BOUND, MENU_LEADERBOARD_LOWER_FADE_BOUND);
    const float farther = std::max(MENU_LEADERBOARD_UPPER_FADE_BOUND, MENU_LEADERBOARD_LOWER_FADE_BOUND);
    const float distance = std::fabs(y);
    if (distance <= nearer) {
        return 1.0f;
    }
    if (distance >= farther) {
        return 0.0f;
    }
    return (farther - distance) / (farther - nearer);
}

void LeaderboardsMenu::fadeRow(LeaderboardEntry& row)
{
    const float alpha = fadeAlpha(row.getPosition().y);
    // Visuals exist only while the row can be seen, and are made again when it returns.
    if (alpha > 0.0f && !row.hasVisuals()) {
        populateRow(row);
        row.placeVisuals();
        if (row.isSelected()) {
            row.highlight();
        } else {
            row.unhighlight();
        }
    }
    // Comes last, because highlight and unhighlight set the texts back to full opacity.
    row.setAlpha(alpha);
}

// Limited to the known views, so a toggle with more texts can't lead to an invalid view. Zero, for
// a layout without a toggle, turns off both ways of switching.
int32_t LeaderboardsMenu::getViewOptionCount() const
{
    if (viewToggle == nullptr) {
        return 0;
    }
    return static_cast<int32_t>(std::min(viewToggle->getTextCount(), static_cast<size_t>(kViewCount)));
}

void LeaderboardsMenu::switchViewByInput(const PlayerInputState& now, const PlayerInputState& before)
{
    const int32_t options = getViewOptionCount();
    if (options == 0 || isManagerBusy()) {
        return;
    }
    const float d = MENU_PAUSE_WIDGET_DEADZONE;
    // Counts only in the frame the stick leaves the dead zone, so a held stick switches once.
    const bool stick = std::fabs(before.moveX) <= d && std::fabs(now.moveX) > d;
    const bool left = pressed(now.dpadLeft, before.dpadLeft);
    const bool right = pressed(now.dpadRight, before.dpadRight);
    // A stick already tilted up or down is moving through the list, so its sideways drift doesn't
    // switch the view.
    if ((stick || left || right) && std::fabs(before.moveY) < d) {
        int32_t direction = now.moveX < 0.0f ? -1 : 1;
        if (left) {
            direction = -1;
        }
        if (right) {
            direction = 1;
        }
        // Wraps at both ends: with 2 options, left from view 0 gives -1, which becomes 1.
        setView(positiveModulo(view + direction, options));
        playMenuSound(kSelectionSound);
    }
}

void LeaderboardsMenu::switchViewByPointer(const MenuMouse& mouse)
{
    const int32_t options = getViewOptionCount();
    // Acts only in the frame the button goes down.
    if (options == 0 || isManagerBusy() || !mouse.down || mouse.wasDown) {
        return;
    }
    // The options' texts stand relative to the toggle.
    const Vector2 point = toMenuUnits(mouse) - viewToggle->getPosition();
    for (int32_t i = 0; i < options; ++i) {
        // A temporary item, centred, that lets containsPoint test the option's text.
        MenuItem option;
        option.text = viewToggle->getText(i);
        option.halign = kAlignCenter;
        if (containsPoint(option, point)) {
            setView(i);
            // Returns at once, since setView reloads the menu and viewToggle may have changed.
            return;
        }
    }
}

void LeaderboardsMenu::update(float dt)
{
    Menu::update(dt);
    const MenuInputManager& input = MenuInputManager::getInstance();
    updateLeaderboards(input.getCurrentState(), input.getPreviousState(), readMenuMouse(), dt);
}

// Stored records become rows first, so that input acts on the current list. The rows slide and
// fade last, after all selection and view changes, so a row's opacity fits the place it has in
// this frame.
void LeaderboardsMenu::updateLeaderboards(const PlayerInputState& now, const PlayerInputState& before,
                                          const MenuMouse& mouse, float dt)
{
    if (entriesPending) {
        applyPendingEntries();
    }
    switchViewByInput(now, before);
    // A wheel turn moves at most past every row once.
    const int32_t turns = std::min(std::abs(mouse.wheel), static_cast<int32_t>(rows.size()) + 1);
    for (int32_t k = 0; k < turns; ++k) {
        // A positive wheel value moves up the list, one row per notch: 3 gives three steps of -1.
        moveRowSelection(mouse.wheel > 0 ? -1 : 1);
    }
    switchViewByPointer(mouse);
    for (const auto& row : rows) {
        row->update(dt);
        fadeRow(*row);
    }
}
