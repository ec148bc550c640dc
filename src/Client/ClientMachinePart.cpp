/*
 * Raises a machine part from flat to full height and lets a themed part ask for a palette change.
 * The constructor makes the model from checked names; update then advances constructionProgress,
 * from which the height and the shake are worked out. The parts depend on one another through the
 * constructed flag: waitsForPartBelow reads it on the others, and setting it releases the parts
 * above. applyState deals with the theme and leaves the construction alone.
 */
#include "Client/ClientMachinePart.h"

#include "Client/Client.h"
#include "Client/ClientObjectCollectionListener.h"
#include "Client/Model.h"
#include "Client/PaletteManager.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Foundation/StringUtils.h"
#include "Levels/Level.h"
#include "Networking/MachinePartPackets.h"
#include "Presentation/Camera.h"
#include "Presentation/ContentManifest.h"
#include "Presentation/LevelServices.h"
#include "Server/MachineManager.h"
#include "Server/Server.h"

#include <string>
#include <string_view>

namespace {

// Palette kind 2: one swatch.
constexpr int32_t kOneColourPalette = 2;

// Names from messages, the peer's too, become file names: a bare file name only.
bool isBareName(const std::string& name)
{
    return name.find('/') == std::string::npos && isSafeContentName(name);
}

// The name, or empty with a log line when it is not a bare file name.
std::string checkedName(std::string_view text, const char* field)
{
    std::string name(text);
    // An empty name means none was given, so it passes without a log line.
    if (name.empty() || isBareName(name)) {
        return name;
    }
    Log::write(std::string("ClientMachinePart: the ") + field + " \"" + name +
               "\" is not a bare file name and is ignored");
    return std::string();
}

bool isMachinePart(const ClientObject& object)
{
    // waitsForPartBelow casts whatever passes here to ClientMachinePart, so a type added to this
    // test must derive from that class.
    return object.getObjectType() == ObjectType::Machine || object.getObjectType() == ObjectType::Valve;
}

// The side of the split under the cell of the world position; the down side without a level.
int32_t tileKindUnder(Level* level, const Vector2& position)
{
    if (level == nullptr) {
        return 1;
    }
    const Vector2i cell = Level::worldToCell(position.x, position.y);
    return getLevelServices().lookupTileKind(*level, cell.x, cell.y);
}

} // namespace

ClientMachinePart::ClientMachinePart(const MachinePartPacket& message)
    : ClientObject(message), basePosition(message.cellCentre), themeField(message.theme),
      theme(checkedName(message.theme, "theme"))
{
    const std::string modelName = checkedName(message.modelName, "model name");
    if (!modelName.empty()) {
        // The animation set shares the model's name without its endings: "pump.ruvv.dae" becomes
        // "pump.ruvv", then "pump".
        const std::string animationSetName = eraseAll(eraseAll(modelName, ".dae"), ".ruvv");
        model.reset(
            Model::createAnimatedFromFile(this, level, modelName, kOneColourPalette,
                                          Vector2i(PALETTES_COORDINATE_SPLIT_X, PALETTES_COORDINATE_SPLIT_Y),
                                          Vector2i(0, 0), animationSetName, -1));
        // Flat until it grows.
        model->setScale(MACHINE_MODEL_SCALE, 0.0f);
        model->setBoxSize(message.cellSize);
        model->setPosition(basePosition.x, basePosition.y);
    }
    // Every new part lets the construction sound play again in every row.
    if (MachineManager* machines = Server::getInstance().getMachineManager()) {
        machines->clearBuildSounds();
    }
}

ClientMachinePart::~ClientMachinePart() = default;

void ClientMachinePart::applyState(const StatePacket& message, float)
{
    const auto& part = static_cast<const MachinePartPacket&>(message);
    // The raw field is compared, not the checked name, so a refused name is logged when it first
    // arrives and not again with each repeat.
    if (std::string_view(part.theme) != themeField) {
        themeField = part.theme;
        theme = checkedName(themeField, "theme");
    }
    if (theme.empty()) {
        return;
    }
    Client& client = Client::getInstance();
    const Camera* camera = client.getCamera();
    PaletteManager* palettes = client.getPaletteManager();
    if (camera == nullptr || palettes == nullptr) {
        return;
    }
    const float c = camera->getPosition().x;
    const float halfWidth = camera->getZoom() / 2.0f;
    const float x = getPosition().x;
    // The zoom is used as the width of the view: with the camera at x 5 and a zoom of 20, parts
    // from -5 up to but not including 15 are in view.
    if (x >= c - halfWidth && x < c + halfWidth) {
        palettes->startSwitch(theme, MACHINE_OVERRIDE_THEME_CROSSFADE_TIME);
    }
}

int32_t ClientMachinePart::getUprightValue() const
{
    // The model's answer and the tile kind must use the same numbers, since waitsForPartBelow
    // compares this result with the tile kind under other parts.
    return model != nullptr ? model->isUpright() : tileKindUnder(level, basePosition);
}

// Neither the horizontal distance nor the machine a part belongs to is looked at: one unbuilt part
// lower on the same side holds this one back, however far along the level it is.
bool ClientMachinePart::waitsForPartBelow() const
{
    const ClientObjectCollectionListener* listener = Client::getInstance().getCollectionListener();
    if (listener == nullptr) {
        return false;
    }
    const int32_t side = getUprightValue();
    const float y = getPosition().y;
    // Nothing in this walk changes the list, so it is read in place.
    for (const ClientObject* object : listener->getObjects()) {
        if (object == this || !isMachinePart(*object)) {
            continue;
        }
        const auto* part = static_cast<const ClientMachinePart*>(object);
        if (part->constructed) {
            continue;
        }
        const Vector2 at = part->getPosition();
        if (tileKindUnder(level, at) != side) {
            continue;
        }
        // Below is down the screen on the upright side, up it on the mirrored side.
        if (side == 1 ? at.y > y : at.y < y) {
            // The comparison is strict, so parts at equal height do not wait for each other. On
            // side 1 a part at y 10 waits for one at y 12, not for another at y 10.
            return true;
        }
    }
    return false;
}

void ClientMachinePart::update(float frameTime)
{
    // This is asked after the part is built too, so a new unbuilt part lower down also pauses the
    // animation of a finished one.
    if (waitsForPartBelow()) {
        return;
    }
    // Progress leaves 0 with the first step, so the sound is asked for when building starts and
    // not while the part waits. The test has to come before the addition below.
    if (constructionProgress == 0.0f) {
        if (MachineManager* machines = Server::getInstance().getMachineManager()) {
            const Vector2 at = getPosition();
            const Vector2i cell = Level::worldToCell(at.x, at.y);
            machines->playBuildSound(cell.x, cell.y);
        }
    }
    constructionProgress += frameTime / MACHINE_CONSTRUCTION_TIME;
    if (constructionProgress >= 1.0f) {
        constructionProgress = 1.0f;
        // Set before the model test, so that a part without a model also releases the parts above
        // it.
        constructed = true;
    }
    if (model == nullptr) {
        return;
    }
    const float p = constructionProgress;
    // The growth is quick at first and slows towards the end: progress 0 gives height 0, 0.5 gives
    // 0.875 of the full scale and 1 gives all of it. The shake fades the same way, from 1 through
    // 0.125 to 0.
    const float height = MACHINE_MODEL_SCALE * ((p - 1.0f) * (p - 1.0f) * (p - 1.0f) + 1.0f);
    const float shake = (1.0f - p) * (1.0f - p) * (1.0f - p);
    // Worked out from the base position each time, so that the random shifts do not add up.
    const Vector2 q = basePosition + modelOffset * model->getUpSign();
    // The exact comparison works because progress was set to 1.0f above when it reached or passed
    // it.
    if (p == 1.0f) {
        model->setPosition(q.x, q.y);
    } else {
        const float r =
            randomFloat(-MACHINE_CONSTRUCTION_SHAKE_AMPLITUDE, MACHINE_CONSTRUCTION_SHAKE_AMPLITUDE);
        // The shake moves x alone; y is what waitsForPartBelow orders the parts by.
        model->setPosition(q.x + r * shake, q.y);
    }
    model->setScale(MACHINE_MODEL_SCALE, height);
    model->update(frameTime);
}

Vector2 ClientMachinePart::getPosition() const
{
    return model != nullptr ? model->getPositionXY() : basePosition;
}
