/*
 * Builds a menu from its XML layout and runs it. The reader's handlers create texts, sprites,
 * models and widgets, which the menu keeps in lists that clear deletes, and hang them under one
 * root node. show puts that root into the top scene and hide takes it out, so a hidden menu keeps
 * its content. An update runs the subclass's hook, the music, the keys and sticks, and last the
 * pointer. The selected item's text carries marker characters, so code that reads or changes a
 * label has to go through getItemLabel and setItemLabel.
 */
#include "Menus/Menu.h"

#include "Menus/CreditLine.h"
#include "Menus/MenuHost.h"
#include "Menus/MenuMouse.h"
#include "Menus/MenuSounds.h"
#include "Menus/MenuXmlAttributes.h"
#include "Menus/MenuXmlReader.h"
#include "Menus/WidgetSlider.h"
#include "Menus/WidgetToggle.h"

#include "Networking/NetworkManager.h"

#include "Client/Model.h"
#include "Client/Sprite.h"

#include "Application/MenuInputManager.h"
#include "Application/SoundManager.h"
#include "Application/State.h"
#include "Application/StateManager.h"

#include "Presentation/Scene.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"
#include "Presentation/TextSprite.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/Localization.h"
#include "Foundation/StringUtils.h"

#include "core/PDatabase.h"
#include "core/PUniqueName.h"
#include "render/PRenderNode.h"
#include "scene/PRootNode.h"

#include <algorithm>

namespace {

constexpr int32_t kMoveSound = 0;
constexpr int32_t kSelectionSound = 1;
constexpr char kGotoMenu[] = "gotoMenu";
// sizeof counts the closing zero too, hence the 1 taken off. The 8 characters left are cut from a
// tag to get the menu's name: "gotoMenuplaymenu" gives "playmenu".
constexpr size_t kGotoMenuLength = sizeof(kGotoMenu) - 1;
// A sprite's scale of 1 shows 720 texels over the window height (2 menu units).
constexpr float kSpriteUnitsPerTexel = 2.0f / 720.0f;
// The palette controllers a menu model takes: none, or the two-colour one over the gradient.
constexpr int32_t kNoPalette = 0;
constexpr int32_t kTwoColourPalette = 3;

// selectItem, getItemLabel and setItemLabel all work from these two strings, so a change here
// needs no other; selectItem recognises a marked text by the front one alone.
const std::wstring kMarkBefore = L"\u00b7 ";
const std::wstring kMarkAfter = L" \u00b7";

// A text without a line break counts as one line.
size_t lineCount(const std::wstring& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), L'\n')) + 1;
}

// The state registered as the menu state, when it is also the current one.
MenuHost* currentMenuHost()
{
    if (StateManager::getInstance().getCurrentStateId() != kMenuStateId) {
        return nullptr;
    }
    return dynamic_cast<MenuHost*>(Menu::getMenuState());
}

// One geometry node with a parent is enough; a text that has no nodes counts as detached.
bool isAttached(const TextSprite* text)
{
    for (const SceneGeometryNode* node : text->getNodes()) {
        if (node->renderNode != nullptr && node->renderNode->getParent() != nullptr) {
            return true;
        }
    }
    return false;
}

} // namespace

Menu::Menu(std::string name)
    : repeatContinuous(MENU_KEY_REPEAT_CONTINUOUS), name(std::move(name)), repeatTimer(MENU_KEY_REPEAT_START)
{
    // With no scene on the stack there is no database to create the root in, so the menu does
    // without one, which show, hide and the destructor test for.
    Scene* scene = SceneStack::getInstance().getTopScene();
    if (scene == nullptr) {
        return;
    }
    const uint32_t databaseId = scene->getDatabaseHandle();
    Ruviv::PDatabase* database = lockDatabase(databaseId, kDatabaseExclusive);
    if (database != nullptr) {
        // Each menu made in this scene puts a root into the same database, so the names have to
        // differ.
        const Ruviv::PUniqueName unique(database, "submenuroot");
        if (database->createObject(unique.c_str(), root) != Ruviv::PE_RESULT_NO_ERROR) {
            root = nullptr;
        }
    }
    // Reached whether or not the lock gave a database, so that each lock is paired with an unlock.
    unlockDatabase(databaseId);
}

Menu::~Menu()
{
    // The content goes while the root it hangs under still exists. In a destructor this call
    // reaches Menu's own clear and not an override, so a subclass has to release its own things
    // itself.
    clear();
    if (root != nullptr) {
        Ruviv::PDatabase* database = root->getDatabase();
        // Read before the root is deleted, as the unlock afterwards can no longer ask it.
        const uint32_t databaseId = database->getId();
        (void)lockDatabase(databaseId, kDatabaseExclusive);
        (void)root->detach();
        delete root;
        unlockDatabase(databaseId);
    }
}

void Menu::onButton(const MenuXmlAttributes& attributes)
{
    (void)addButton(attributes);
}

void Menu::onText(const MenuXmlAttributes& attributes)
{
    (void)addText(attributes);
}

void Menu::onCredit(const MenuXmlAttributes& attributes)
{
    (void)addCredit(attributes);
}

void Menu::onMusic(const MenuXmlAttributes& attributes)
{
    musicName = attributes.name;
    musicSet.assign(1, musicName);
    // All channels start silent, and the tracks named in the layout are set to 1: with 4 channels,
    // the active tracks 0 and 2 give 1, 0, 1, 0. A negative channel count is raised to 0, since as
    // a size it would become huge.
    trackVolumes.assign(static_cast<size_t>(std::max(MUSIC_NR_OF_CHANNELS, 0)), 0);
    for (int32_t track : attributes.activetracks) {
        // Indexes outside the channels are passed over.
        if (track >= 0 && static_cast<size_t>(track) < trackVolumes.size()) {
            trackVolumes[static_cast<size_t>(track)] = 1;
        }
    }
}

void Menu::onModel(const MenuXmlAttributes& attributes)
{
    (void)addModel(attributes);
}

void Menu::onToggle(const MenuXmlAttributes& attributes)
{
    (void)addToggle(attributes);
}

void Menu::onSprite(const MenuXmlAttributes& attributes)
{
    (void)addSprite(attributes, true);
}

void Menu::onToggleBegin()
{
    // While this is set, addText hands the texts to the last toggle in the list, so onToggle must
    // have added that toggle before its texts are read.
    insideToggle = true;
}

void Menu::onToggleEnd()
{
    insideToggle = false;
    if (!toggles.empty()) {
        closeWidget(toggles.back());
    }
}

void Menu::onSlider(const MenuXmlAttributes& attributes)
{
    (void)addSlider(attributes);
}

void Menu::onSliderBegin()
{
    insideSlider = true;
}

void Menu::onSliderEnd()
{
    insideSlider = false;
    if (!sliders.empty()) {
        closeWidget(sliders.back());
    }
}

// Runs at the widget's closing tag, when the texts inside it have been handed over; building it
// any earlier would leave them out.
void Menu::closeWidget(Widget* widget)
{
    widget->build();
    widget->updatePosition();
    widget->attachTo(root);
}

void Menu::onTheme(const MenuXmlAttributes& attributes)
{
    (void)addTheme(attributes);
}

void Menu::onOtherElement(std::string, const MenuXmlAttributes&) {}

void Menu::onOtherElementEnd(std::string, const MenuXmlAttributes&) {}

MenuItem Menu::addButton(const MenuXmlAttributes& attributes)
{
    auto* text = new TextSprite(attributes.font, localize(attributes.text), attributes.spacing,
                                attributes.halign, attributes.valign);
    text->setHeight(attributes.itemheight);
    text->setPosition(attributes.position.x, attributes.position.y);
    text->setColor(attributes.color);
    if (root != nullptr) {
        text->attachTo(root);
    }
    MenuItem item;
    item.text = text;
    item.tag = attributes.tag;
    item.color = attributes.color;
    item.highlight = attributes.highlight;
    item.halign = attributes.halign;
    // The list and the caller get copies that share one text; the menu owns it, and clear deletes
    // it.
    items.push_back(item);
    return item;
}

TextSprite* Menu::addText(const MenuXmlAttributes& attributes)
{
    // A text inside a widget belongs to that widget: it is not entered in texts, so neither clear
    // nor setText reaches it directly.
    if (insideSlider && !sliders.empty()) {
        return sliders.back()->addText(attributes);
    }
    if (insideToggle && !toggles.empty()) {
        return toggles.back()->addText(attributes);
    }
    const std::wstring localized = localize(attributes.text);
    auto* text =
        new TextSprite(attributes.font, localized, attributes.spacing, attributes.halign, attributes.valign);
    // The layout gives the height of one line, so two lines at 0.1 make a text 0.2 high.
    text->setHeight(static_cast<float>(lineCount(localized)) * attributes.itemheight);
    text->setColor(attributes.color);
    text->setPosition(attributes.position.x, attributes.position.y);
    text->setDepth(attributes.zDepth);
    if (root != nullptr) {
        text->attachTo(root);
    }
    texts.push_back(text);
    return text;
}

CreditLine* Menu::addCredit(const MenuXmlAttributes& attributes)
{
    auto* line = new CreditLine;
    // Both halves get the same position. The role is aligned right and ends there, the name is
    // aligned left and begins there, so the two meet at the layout's point whatever their lengths.
    line->role = new TextSprite(attributes.font, fromUtf8(attributes.text) + L" :", attributes.spacing,
                                kAlignRight, attributes.valign);
    line->name = new TextSprite(attributes.font, L" " + localize(attributes.text2), attributes.spacing,
                                kAlignLeft, attributes.valign);
    for (TextSprite* text : {line->role, line->name}) {
        text->setHeight(attributes.itemheight);
        text->setColor(attributes.color);
        text->setPosition(attributes.position.x, attributes.position.y);
        if (root != nullptr) {
            text->attachTo(root);
        }
    }
    // Kept because show puts the lines back here, wherever they have been moved during the last
    // visit.
    line->rolePosition = line->role->getPosition();
    line->namePosition = line->name->getPosition();
    credits.push_back(line);
    return line;
}

Model* Menu::addModel(const MenuXmlAttributes& attributes)
{
    // Each colour is a (column, row) cell of the palette; a model short of either keeps its own shading.
    const bool coloured = attributes.color1.size() >= 2 && attributes.color2.size() >= 2;
    const Vector2i first = coloured ? Vector2i(attributes.color1[0], attributes.color1[1]) : Vector2i();
    const Vector2i second = coloured ? Vector2i(attributes.color2[0], attributes.color2[1]) : Vector2i();
    Model* model = Model::createFromFile(nullptr, attributes.name, coloured ? kTwoColourPalette : kNoPalette,
                                         first, second, -1);
    // A model's y grows upwards: its node takes the layout position as it stands, so the flip that
    // Model::setPosition makes is undone here.
    model->setPosition(Vectormath::Aos::Vector3(attributes.position.x, -attributes.position.y, 0.0f));
    // Model units as the game shows them at its first zoom: CAMERA_INITIAL_ZOOM of them span the window
    // height, 2 menu units.
    const float k = 2.0f / CAMERA_INITIAL_ZOOM;
    // A zoom of 20, for instance, gives k = 0.1, so a layout scale of 3 becomes 0.3.
    model->setScale(attributes.scale.x * k, attributes.scale.y * k);
    // The node is taken from any parent it already has and hung under the menu's root, so that the
    // model appears and disappears with the menu.
    if (Ruviv::PNode* node = model->getRootNode(); node != nullptr && root != nullptr) {
        (void)node->detach();
        (void)root->addChild(node);
    }
    models.push_back(model);
    return model;
}

WidgetToggle* Menu::addToggle(const MenuXmlAttributes& attributes)
{
    auto* toggle = new WidgetToggle(attributes);
    // Only listed here; onToggleEnd builds and attaches it once its texts are known.
    toggles.push_back(toggle);
    return toggle;
}

WidgetSlider* Menu::addSlider(const MenuXmlAttributes& attributes)
{
    auto* slider = new WidgetSlider(attributes);
    sliders.push_back(slider);
    return slider;
}

Sprite* Menu::addSprite(const MenuXmlAttributes& attributes, bool noMipmaps)
{
    auto* sprite = new Sprite(attributes.name, attributes.halign, attributes.valign, -1, noMipmaps);
    // At a scale of 1, a picture 360 texels high becomes 1 menu unit high, half the window.
    sprite->setScale(attributes.scale * kSpriteUnitsPerTexel);
    sprite->setPosition(attributes.position);
    sprites.push_back(sprite);
    sprite->setColor(attributes.color);
    sprite->setDepth(attributes.zDepth);
    sprite->attachTo(root);
    return sprite;
}

std::string Menu::addTheme(const MenuXmlAttributes& attributes)
{
    themes.push_back(attributes.name);
    return attributes.name;
}

void Menu::releaseText(TextSprite* text)
{
    // Takes the text off the list without deleting it: from here on the caller owns it, and clear
    // will not touch it. A text that is not listed changes nothing.
    texts.erase(std::remove(texts.begin(), texts.end(), text), texts.end());
}

void Menu::releaseSprite(Sprite* sprite)
{
    // The same handover as for a text: the sprite lives on and the caller has to delete it.
    sprites.erase(std::remove(sprites.begin(), sprites.end(), sprite), sprites.end());
}

void Menu::load()
{
    MenuXmlReader::read(name, this);
    // Does nothing when the layout has no buttons.
    selectItem(0);
}

void Menu::clear()
{
    for (MenuItem& item : items) {
        delete item.text;
    }
    items.clear();
    for (CreditLine* line : credits) {
        delete line->role;
        delete line->name;
        delete line;
    }
    credits.clear();
    for (Sprite* sprite : sprites) {
        delete sprite;
    }
    sprites.clear();
    for (TextSprite* text : texts) {
        delete text;
    }
    texts.clear();
    for (Model* model : models) {
        delete model;
    }
    models.clear();
    for (WidgetToggle* toggle : toggles) {
        delete toggle;
    }
    toggles.clear();
    for (WidgetSlider* slider : sliders) {
        delete slider;
    }
    sliders.clear();
    // A layout that broke off inside a widget must not send the texts of the next one to it.
    insideToggle = false;
    insideSlider = false;
}

void Menu::reload()
{
    clear();
    load();
}

void Menu::show()
{
    setMenuCursorVisible(true);
    for (CreditLine* line : credits) {
        line->role->setPosition(line->rolePosition.x, line->rolePosition.y);
        line->name->setPosition(line->namePosition.x, line->namePosition.y);
    }
    // The top scene may by now be another than the one the menu was made in, so the root is
    // detached from its old parent and hung into the present one.
    Scene* scene = SceneStack::getInstance().getTopScene();
    if (root != nullptr && scene != nullptr) {
        (void)root->detach();
        (void)scene->getRootNode()->addChild(root);
    }
    active = true;
    // The pointer's present place counts as already seen; a pointer that merely rests on a button
    // when the menu opens does not take the selection until it moves.
    lastMousePosition = getMousePosition();
}

void Menu::hide()
{
    setMenuCursorVisible(isDebugSwitchOn(DEBUGGING_SHOW_MOUSE_CURSOR));
    if (root != nullptr) {
        (void)root->detach();
    }
    active = false;
}

bool Menu::isActive()
{
    return active;
}

Vector2 Menu::getSelectedItemPosition()
{
    if (!hasSelectedItem()) {
        return Vector2();
    }
    return items[static_cast<size_t>(selectedIndex)].text->getPosition();
}

void Menu::setText(std::wstring text)
{
    // Only the first text of the layout is replaced; a menu without texts ignores the call.
    if (!texts.empty()) {
        texts[0]->setText(text);
    }
}

void Menu::disableItem(MenuItem item)
{
    // The item passed in is a copy, so the flag has to be set on the list's own entries. They are
    // found by tag, and each button with that tag is disabled.
    for (MenuItem& candidate : items) {
        if (candidate.tag == item.tag) {
            candidate.selectable = false;
            candidate.text->detach();
        }
    }
}

void Menu::enableItem(MenuItem item)
{
    for (MenuItem& candidate : items) {
        if (candidate.tag == item.tag) {
            candidate.selectable = true;
            if (root != nullptr) {
                candidate.text->attachTo(root);
            }
        }
    }
}

// Picks the first selectable item from the chosen end: with 3 items, fromEnd tries 2, 1, 0. When
// none is selectable the selection stays as it was.
void Menu::selectEdgeItem(bool fromEnd)
{
    const auto count = static_cast<int32_t>(items.size());
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = fromEnd ? count - 1 - k : k;
        if (items[static_cast<size_t>(i)].selectable) {
            selectItem(i);
            return;
        }
    }
}

void Menu::detachWidget(Widget* widget)
{
    widget->detach();
}

void Menu::attachWidget(Widget* widget)
{
    widget->attachTo(root);
}

void Menu::selectPrevious()
{
    moveSelection(-1);
}

void Menu::selectNext()
{
    moveSelection(1);
}

void Menu::back()
{
    // Without a host, that is, outside the menu state, going back does nothing.
    if (MenuHost* host = currentMenuHost()) {
        host->back();
    }
}

// The item comes by value, so its tag can still be compared after showMenu, whatever that call
// does to the list.
void Menu::onItemActivated(MenuItem item)
{
    playMenuSound(kSelectionSound);
    if (item.tag.compare(0, kGotoMenuLength, kGotoMenu) == 0) {
        if (MenuHost* host = currentMenuHost()) {
            host->showMenu(item.tag.substr(kGotoMenuLength));
        }
    }
    if (item.tag == "back") {
        back();
    }
}

void Menu::moveSelection(int32_t step)
{
    if (items.empty()) {
        return;
    }
    const auto count = static_cast<int32_t>(items.size());
    // The index wraps at both ends: in a list of 4, a step of -1 from item 0 leads to item 3.
    int32_t i = positiveModulo(selectedIndex + step, count);
    // The walk ends where it began; the count bounds it for an index the items no longer reach.
    for (int32_t tried = 1; !items[static_cast<size_t>(i)].selectable && tried < count; ++tried) {
        i = positiveModulo(i + step, count);
        if (i == selectedIndex) {
            break;
        }
    }
    // False only when the walk met no selectable item; then neither the selection nor the sound
    // happens. A single selectable button is reached again, so it is selected anew with the sound.
    if (items[static_cast<size_t>(i)].selectable) {
        selectItem(i);
        playMenuSound(kMoveSound);
    }
}

// A new text is built in the scene; a hidden (detached) item's text must stay hidden.
void Menu::setItemText(MenuItem& item, const std::wstring& text)
{
    const bool hidden = !isAttached(item.text);
    item.text->setText(text);
    if (hidden) {
        item.text->detach();
    }
}

void Menu::selectItem(int32_t index)
{
    if (items.empty() || index < 0 || static_cast<size_t>(index) >= items.size()) {
        return;
    }
    // The old item loses its marks before the new one gets them. This holds when both are the same
    // item too, so selecting it twice does not double the marks.
    if (hasSelectedItem()) {
        MenuItem& previous = items[static_cast<size_t>(selectedIndex)];
        previous.text->setColor(previous.color);
        std::wstring text = previous.text->getText();
        if (selectionMarkerStyle == 0 || selectionMarkerStyle == 1) {
            // After a reload the old index can name a fresh text that was never marked, so the
            // front mark is checked before anything is cut.
            if (text.compare(0, kMarkBefore.size(), kMarkBefore) == 0) {
                text.erase(0, kMarkBefore.size());
                if (selectionMarkerStyle == 0) {
                    // The end mark is cut by length alone, and the minimum keeps the subtraction
                    // from wrapping on a text shorter than the mark. "· Play ·" first loses two
                    // characters in front, then two at the end, and "Play" is left.
                    text.erase(text.size() - std::min(text.size(), kMarkAfter.size()));
                }
                setItemText(previous, text);
            }
        }
    }
    selectedIndex = index;
    MenuItem& current = items[static_cast<size_t>(index)];
    current.text->setColor(current.highlight);
    if (selectionMarkerStyle == 0) {
        setItemText(current, kMarkBefore + current.text->getText() + kMarkAfter);
    } else if (selectionMarkerStyle == 1) {
        setItemText(current, kMarkBefore + current.text->getText());
    }
    // Called last, so a subclass finds the new index, colour and marked text in place.
    onSelectionChanged(current);
}

// The selected index survives a clear; it names an item only while the items reach it.
bool Menu::hasSelectedItem() const
{
    return selectedIndex >= 0 && static_cast<size_t>(selectedIndex) < items.size();
}

// The first item with the tag is taken, selectable or not; an unknown tag leaves the selection
// alone.
void Menu::selectItemByTag(const std::string& tag)
{
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].tag == tag) {
            selectItem(static_cast<int32_t>(i));
            return;
        }
    }
}

std::wstring Menu::getItemLabel(const MenuItem& item) const
{
    std::wstring text = item.text != nullptr ? item.text->getText() : std::wstring();
    // Copies of an item share its text, so the text's address tells whether this is the selected
    // one. Only that one is stripped: another button whose own label begins with the mark keeps
    // it.
    const bool selected = hasSelectedItem() && items[static_cast<size_t>(selectedIndex)].text == item.text;
    if (selected && (selectionMarkerStyle == 0 || selectionMarkerStyle == 1) &&
        text.compare(0, kMarkBefore.size(), kMarkBefore) == 0) {
        text.erase(0, kMarkBefore.size());
        if (selectionMarkerStyle == 0 && text.size() >= kMarkAfter.size() &&
            text.compare(text.size() - kMarkAfter.size(), kMarkAfter.size(), kMarkAfter) == 0) {
            text.erase(text.size() - kMarkAfter.size());
        }
    }
    return text;
}

void Menu::setItemLabel(const MenuItem& item, const std::wstring& label)
{
    if (item.text == nullptr) {
        return;
    }
    // A copy will do, as setItemText changes the text object behind the pointer and nothing in the
    // item itself.
    MenuItem target = item;
    const bool selected = hasSelectedItem() && items[static_cast<size_t>(selectedIndex)].text == item.text;
    // The selected item gets its marks back around the new label; without the front one,
    // selectItem would not recognise the text as marked later.
    if (selected && selectionMarkerStyle == 0) {
        setItemText(target, kMarkBefore + label + kMarkAfter);
    } else if (selected && selectionMarkerStyle == 1) {
        setItemText(target, kMarkBefore + label);
    } else {
        setItemText(target, label);
    }
}

State* Menu::getMenuState()
{
    return StateManager::getInstance().getState(kMenuStateId);
}

Vector2 Menu::getMousePosition()
{
    return toMenuUnits(readMenuMouse());
}

// The window's halves are rounded toward zero, as the pointer's pixels are whole.
Vector2 Menu::toMenuUnits(const MenuMouse& mouse)
{
    // A window without height would mean a division by 0, so the pointer is reported at the
    // centre.
    if (mouse.windowHeight == 0) {
        return Vector2();
    }
    // Both axes are divided by half the height, so x runs past 1 in a wide window. In 1280 by 720,
    // the pixel (1000, 180) becomes (1, -0.5), with y growing downwards.
    const float halfHeight = static_cast<float>(mouse.windowHeight) * 0.5f;
    return Vector2(static_cast<float>(mouse.x - mouse.windowWidth / 2) / halfHeight,
                   static_cast<float>(mouse.y - mouse.windowHeight / 2) / halfHeight);
}

void Menu::update(float dt)
{
    if (active) {
        setMenuCursorVisible(true);
    }
    if (handlesLobbyInvitations) {
        NetworkManager::getInstance().handleLobbyJoinRequest();
    }
    onUpdate(dt);
    updateMusic();

    const MenuInputManager& input = MenuInputManager::getInstance();
    // Keys come before the pointer, so when both move the selection in one frame the pointer has
    // the last word.
    applyInput(input.getCurrentState(), input.getPreviousState(), dt);
    updateMouse();
}

void Menu::applyInput(const PlayerInputState& now, const PlayerInputState& before, float dt)
{
    const auto pressed = [](uint8_t current, uint8_t previous) { return current != 0 && previous == 0; };
    // An axis gives a step when it enters one side from zero or from the other side: going from
    // 0.5 to 0.8 is still the same push, while going from -0.3 to 0.5 is a step down.
    bool up = (now.moveY < 0.0f && before.moveY >= 0.0f) || pressed(now.dpadUp, before.dpadUp);
    bool down = (now.moveY > 0.0f && before.moveY <= 0.0f) || pressed(now.dpadDown, before.dpadDown);
    const bool left = (now.moveX < 0.0f && before.moveX >= 0.0f) || pressed(now.dpadLeft, before.dpadLeft);
    const bool right = (now.moveX > 0.0f && before.moveX <= 0.0f) || pressed(now.dpadRight, before.dpadRight);
    const bool confirm = pressed(now.confirm, before.confirm);
    const bool cancel = pressed(now.back, before.back);

    // Only the vertical axis repeats while held: the first step at once, the next after
    // MENU_KEY_REPEAT_START, then one every repeatContinuous. A repeat keeps the time the timer ran
    // past zero, so the steps keep their interval whatever the frame time (a timer set afresh would
    // lose up to a frame on every repeat).
    if (up || down) {
        repeatTimer = MENU_KEY_REPEAT_START;
    }
    // The timer runs only while an axis is off zero, so a d-pad button held by itself does not
    // repeat. Holding sideways runs it down too, but only the vertical axis turns that into a
    // step.
    if (now.moveY != 0.0f || now.moveX != 0.0f) {
        repeatTimer -= dt;
        if (repeatTimer < 0.0f && now.moveY != 0.0f) {
            if (now.moveY < 0.0f) {
                up = true;
            } else {
                down = true;
            }
            // With a repeat of 0.1 and 0.02 left, a frame of 0.05 brings the timer to -0.03, makes
            // one step and leaves 0.07. The lower bound of 0 stops a very long frame from piling
            // up a debt of steps.
            repeatTimer = std::max(repeatTimer + repeatContinuous, 0.0f);
        }
    }
    if (down) {
        selectNext();
    }
    if (up) {
        selectPrevious();
    }
    if (left) {
        onLeft();
    }
    if (right) {
        onRight();
    }
    // Confirm acts on the selection as the moves above have left it. The check also covers an
    // index that the items no longer reach.
    if (confirm && hasSelectedItem()) {
        onItemActivated(items[static_cast<size_t>(selectedIndex)]);
    }
    if (cancel && canGoBack) {
        back();
    }
}

void Menu::updateMusic()
{
    // A menu whose layout names no music leaves the sound manager alone, and so does a menu
    // updated while another state is current.
    if (StateManager::getInstance().getCurrentStateId() != kMenuStateId || musicName.empty()) {
        return;
    }
    SoundManager* sound = getSoundManager();
    if (sound == nullptr) {
        return;
    }
    sound->setMusicTracks(musicSet);
    for (size_t i = 0; i < trackVolumes.size(); ++i) {
        sound->setMusicParameter(static_cast<int>(i), static_cast<float>(trackVolumes[i]), musicName);
    }
}

bool Menu::containsPoint(const MenuItem& item, const Vector2& point)
{
    const Vector2 size = item.text->getScaledSize();
    const Vector2 at = item.text->getPosition();
    // The margin is a share of the text's height and is added on all four sides. For a size of 0.4
    // by 0.1 and a share of 0.5 it is 0.05, so a centred text at x = 0 is hit from -0.25 to 0.25,
    // and a right-aligned one from -0.45 to 0.05.
    const float b = size.y * MENU_MOUSE_HOVER_SIZE_BUFFER;
    float left = at.x - size.x / 2.0f;
    if (item.halign == kAlignLeft) {
        left = at.x;
    } else if (item.halign == kAlignRight) {
        left = at.x - size.x;
    }
    return point.x >= left - b && point.x <= left + size.x + b && point.y >= at.y - size.y / 2.0f - b &&
           point.y <= at.y + size.y / 2.0f + b;
}

void Menu::updateMouse()
{
    const MenuMouse mouse = readMenuMouse();
    const Vector2 p = toMenuUnits(mouse);
    // Stays at -1 when the pointer is over no visible button; where two overlap, the earlier in
    // the list wins.
    int32_t hit = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        // A hidden button (its text detached) cannot take the pointer from a visible one.
        if (isAttached(items[i].text) && containsPoint(items[i], p)) {
            hit = static_cast<int32_t>(i);
            break;
        }
    }
    if (hit < 0) {
        return;
    }
    // Only a pointer that has moved takes the selection, so one at rest does not undo what the
    // keys select. Moves with the button held are left until it is released.
    if (p != lastMousePosition && !mouse.down) {
        lastMousePosition = p;
        if (hit != selectedIndex && items[static_cast<size_t>(hit)].selectable) {
            // The target is selectable, so the walk lands on it at once: from item 1 to item 3 the
            // step is 2. This way also plays the move sound.
            moveSelection(hit - selectedIndex);
        }
    }
    // Only the press itself counts, not the holding, and it activates the button under the pointer
    // even if another one is selected.
    if (items[static_cast<size_t>(hit)].selectable && mouse.down && !mouse.wasDown) {
        onItemActivated(items[static_cast<size_t>(hit)]);
    }
}
