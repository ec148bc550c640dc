/*
 * Helpers for states that draw over the whole window: opening a database and registering it with
 * its state, making a scene with a fixed camera, and making a tinted quad that fills the view. The
 * scene and the quad have to be given the same aspect ratio for the quad to cover the view
 * exactly.
 */
#include "Menus/detail/PopupLayer.h"

#include "Client/Sprite.h"

#include "Application/State.h"

#include "Presentation/Scene.h"

#include "Foundation/GameContext.h"
#include "Foundation/Log.h"
#include "Foundation/RootDirectory.h"

#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "scene/PCameraNode.h"

#include <string>

namespace {

// Centre anchors of a sprite.
constexpr int32_t kAnchorCentre = 1;

} // namespace

float popupAspectRatio()
{
    const GameContext* context = getGameContext();
    return context != nullptr ? context->getAspectRatio() : 1.0f;
}

uint32_t openPopupDatabase(const char* name, State& state)
{
    std::string folder = getRootDirectory();
    // Only a leading "file:" is cut off, its five characters; elsewhere in the path it stays.
    if (folder.rfind("file:", 0) == 0) {
        folder.erase(0, 5);
    }
    uint32_t id = 0;
    const Ruviv::PResult created = Ruviv::PDatabase::createDatabase(name, folder.c_str(), id);
    // A name already in use counts as success, and the id is still registered with the state.
    if (created != Ruviv::PE_RESULT_NO_ERROR && created != Ruviv::PE_RESULT_NAME_ALREADY_EXISTS) {
        Log::write(std::string("menus: the popup database ") + name + " cannot be created");
        return 0;
    }
    if (Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id)) {
        database->setLoaded();
    }
    state.addDatabase(id);
    return id;
}

std::unique_ptr<Scene> makePopupScene(uint32_t database, float aspect)
{
    auto scene = std::make_unique<Scene>(database);
    if (Ruviv::PCameraNode* camera = scene->getCamera()) {
        camera->setOrthographic(-aspect, aspect, -aspect, aspect);
        camera->lookAt(Vectormath::Aos::Point3(0.0f, 0.0f, 30.0f), Vectormath::Aos::Point3(0.0f, 0.0f, 0.0f),
                       Vectormath::Aos::Vector3(0.0f, 1.0f, 0.0f));
    }
    return scene;
}

std::unique_ptr<Sprite> makeScreenQuad(float aspect, const Vectormath::Aos::Vector4& tint)
{
    auto quad = std::make_unique<Sprite>("white", kAnchorCentre, kAnchorCentre, -1, true);
    quad->setTint(tint);
    // At aspect 1.5 this is 3 by 2 units, from -1.5 to 1.5 across and from -1 to 1 up.
    quad->setSize(Vector2(2.0f * aspect, 2.0f));
    quad->setPosition(Vector2(0.0f, 0.0f));
    return quad;
}
