/*
 * Builds a text overlay in a scene and database of its own and refills it from the current group
 * of debug values while it is open. init has to build the scene before anything shows; show and
 * hide then just attach and detach the root node that carries panel and text. update passes the
 * frame time to refresh, which limits the rebuilding by a clock. release takes everything down but
 * the database, and a later init can build again on it.
 */
#include "Application/Console.h"

#include "Application/ConsolePanel.h"
#include "Application/MenuServices.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/GameContext.h"
#include "Foundation/Log.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/Stats.h"
#include "Foundation/StatsEntry.h"
#include "Foundation/StringUtils.h"

#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"
#include "Presentation/TextSprite.h"

#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PUniqueName.h"
#include "scene/PCameraNode.h"
#include "scene/PNode.h"
#include "scene/PRootNode.h"

namespace {

using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr char kDatabaseName[] = "ConsoleDB";
// The text's alignment: its left and top edges at its position.
constexpr int32_t kAlignLeftOrTop = 0;
// Black at 60 % opacity.
const Vector4 kPanelTint(0.0f, 0.0f, 0.0f, 0.6f);

float aspectRatio()
{
    // Without a game context the view is taken as square.
    const GameContext* context = getGameContext();
    return context != nullptr ? context->getAspectRatio() : 1.0f;
}

} // namespace

Console::Console() = default;
Console::~Console() = default;

bool Console::isEnabled()
{
    return DEBUGGING_ENABLE_CONSOLE && !DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
}

void Console::init()
{
    open = false;
    fontName = MENU_DEFAULTS_FONT;
    if (!isEnabled() || scene != nullptr) {
        return;
    }
    // The database lies in the game root's folder; nothing loads into it.
    std::string folder = getRootDirectory();
    // rfind with position 0 matches at the very start alone, so "file:data" becomes "data" and a
    // path with "file:" further on stays whole.
    if (folder.rfind("file:", 0) == 0) {
        folder.erase(0, 5);
    }
    // A console made again in the same run finds its database there already.
    const Ruviv::PResult created = Ruviv::PDatabase::createDatabase(kDatabaseName, folder.c_str(), databaseId);
    if (created != Ruviv::PE_RESULT_NO_ERROR && created != Ruviv::PE_RESULT_NAME_ALREADY_EXISTS) {
        Log::write("Console: the database ConsoleDB cannot be created");
        databaseId = 0;
        return;
    }
    // No load will run that could mark the database as loaded, so it is marked by hand.
    Ruviv::PDatabaseRegistry::getDatabase(databaseId)->setLoaded();
    scene = std::make_unique<Scene>(databaseId);
    SceneStack& stack = SceneStack::getInstance();
    // From here to popScene the console's scene is the top one, which makes getTopScene return its
    // camera and the panel's quad land in it. A return in between must pop it too.
    stack.pushScene(scene.get());
    if (Ruviv::PDatabase* database = lockDatabase(databaseId, kDatabaseExclusive)) {
        // The root of an earlier console stays in this database, so the plain name may be taken
        // and a unique one is derived from it.
        Ruviv::PUniqueName name(database, "%s", "consoleroot");
        if (name.c_str() == nullptr || database->createObject(name.c_str(), root) != Ruviv::PE_RESULT_NO_ERROR) {
            root = nullptr;
        } else {
            static_cast<void>(scene->getRootNode()->addChild(root));
        }
    }
    unlockDatabase(databaseId);
    // With root still null, show and hide return early, and with no text refresh does too.
    if (root == nullptr) {
        Log::write("Console: its root node cannot be created");
        stack.popScene();
        return;
    }
    const float a = aspectRatio();
    Ruviv::PCameraNode* camera = stack.getTopScene()->getCamera();
    camera->setOrthographic(-a, a, -a, a);
    camera->lookAt(Point3(0, 0, 30), Point3(0, 0, 0), Vector3(0, 1, 0));

    background = getMenuServices().createConsolePanel("white", -1, true);
    if (background != nullptr) {
        background->setPosition(Vector2(-a, -1.0f));
        background->setTint(kPanelTint);
        background->moveUnder(root);
    } else {
        Log::write("Console: no panel sprite registered; the console draws without its panel");
    }
    // These words are replaced by the first refresh that finds a current group.
    text = std::make_unique<TextSprite>(fontName, L"console action", 0.0f, kAlignLeftOrTop, kAlignLeftOrTop);
    text->setPosition(-a, -1.0f);
    text->setHeight(kLineHeight);
    // The text moves from the place it was created in to the console's root, so that one attach or
    // detach covers both panel and text.
    text->detach();
    text->attachTo(root);
    stack.popScene();
}

std::wstring Console::getText() const
{
    return text != nullptr ? text->getText() : std::wstring();
}

void Console::show()
{
    if (!isEnabled() || root == nullptr) {
        return;
    }
    open = true;
    // A node that already has a parent is not added again: init leaves the root attached, and show
    // may be called twice.
    if (root->getParent() == nullptr) {
        if (lockDatabase(databaseId, kDatabaseExclusive) != nullptr) {
            static_cast<void>(scene->getRootNode()->addChild(root));
        }
        unlockDatabase(databaseId);
    }
}

void Console::hide()
{
    if (!isEnabled() || root == nullptr) {
        return;
    }
    open = false;
    if (lockDatabase(databaseId, kDatabaseExclusive) != nullptr) {
        // Panel and text stay children of the root, so the next show brings them back with their
        // last content.
        static_cast<void>(root->detach());
    }
    unlockDatabase(databaseId);
}

void Console::update(float frameTime)
{
    if (isEnabled()) {
        refresh(frameTime);
    }
}

void Console::refresh(float frameTime)
{
    if (!open || text == nullptr) {
        return;
    }
    refreshClock += frameTime;
    if (refreshClock <= kRefreshPeriod) {
        return;
    }
    // Subtracting the period instead of zeroing the clock keeps the remainder: 0.19 plus a frame
    // of 0.03 gives 0.22, which refreshes and leaves 0.02. After a frame of one second 0.8
    // remains, so the next few calls refresh as well, once per call.
    refreshClock -= kRefreshPeriod;
    SceneStack& stack = SceneStack::getInstance();
    stack.pushScene(scene.get());
    Stats& stats = Stats::getInstance();
    // Without a current group the old text and panel size stay.
    if (const StatsGroup* group = stats.getCurrentGroup()) {
        std::string lines = stats.getCurrentGroupName() + "\n\n";
        for (const auto& entry : group->getEntries()) {
            lines += entry->getLabel() + "\n";
        }
        // Labels are UTF-8: decoded, not widened byte by byte.
        text->setText(fromUtf8(lines));
        if (background != nullptr) {
            // The size is read after setText, so the panel fits the new lines and not the previous
            // ones.
            background->setSize(text->getScaledSize());
        }
    }
    stack.popScene();
}

void Console::release()
{
    // Text and panel hang under the root, so they go while the root and the scene still exist.
    text.reset();
    background.reset();
    if (root != nullptr && lockDatabase(databaseId, kDatabaseExclusive) != nullptr) {
        static_cast<void>(root->detach());
    }
    if (root != nullptr) {
        unlockDatabase(databaseId);
    }
    // The root node stays an object of the console's database, which lives until exit.
    root = nullptr;
    // An empty scene pointer is also what lets init build the console again.
    scene.reset();
    databaseId = 0;
    open = false;
}
