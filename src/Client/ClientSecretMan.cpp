/*
 * Mirrors the character of a secret level. The constructor builds the model, eyes and blinker from
 * the settings record, applyState moves the model with the packets, and update steps the bubble
 * part, the eyes, the blinker and the board if there is one. Position questions are answered from
 * the model, so it must be built and placed before getPosition, isInLimbo or the board are used.
 * The level name steers the rest: empty it opens nothing, "back" leads home, and another name
 * becomes a level number in the bubble and in the message to the server.
 */
#include "Client/ClientSecretMan.h"

#include "Client/EyeShape.h"
#include "Client/EyeStates.h"
#include "Client/Eyes.h"
#include "Client/LevelSelectBubble.h"
#include "Client/LevelmanSettings.h"
#include "Client/Model.h"
#include "Client/TrinkScoreBoard.h"

#include "Application/InGameState.h"
#include "Application/InputManager.h"
#include "Application/NetworkServices.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Foundation/SaveServices.h"
#include "Levels/Level.h"
#include "Networking/LevelFlowMessages.h"
#include "Networking/ObjectStatePackets.h"
#include "Presentation/ContentManager.h"
#include "Presentation/LevelServices.h"
#include "Server/Server.h"

namespace {

// The colour-and-shadow palette controller.
constexpr int32_t kSecretManPaletteKind = 1;
// The eyes' shader variant of the level-select characters.
constexpr int32_t kSecretManEyeShader = 4;
// The eyes stand this far in front of the model.
constexpr float kEyeDepthRaise = 7.0f;
// The level name of the way back from a secret level.
const char* const kWayBack = "back";

// Gives 0 when no in-game state is there, so that createBubble can compare the kind without a null
// check.
int32_t runningStartKind()
{
    const auto* game = StateManager::getInstance().getInGameState();
    return game != nullptr ? game->getStartKind() : 0;
}

} // namespace

ClientSecretMan::ClientSecretMan(const SecretManPacket& message)
    : ClientObject(message), LevelSelectBubbleOwner(message, this), levelName(message.levelName),
      facing(message.flip)
{
    recordName = "secretman_" + std::to_string(message.index);
    Vector2i palette;
    EyeShape shape;
    // Without the settings document the palette and the eye shape stay as default-constructed and
    // the model is still built.
    if (const LevelmanSettings* settings =
            ContentManager::getInstance().getLevelManSettings(LEVELMAN_SECRETMEN_DATA_FILE)) {
        palette = settings->getPalette(recordName);
        shape = settings->getEyeShape(recordName);
    }
    model.reset(Model::createFromFile(level, recordName + ".ruvv", kSecretManPaletteKind, palette,
                                      Vector2i(LEVELMAN_SWATCH_SHADOW_ID_X, LEVELMAN_SWATCH_SHADOW_ID_Y),
                                      -1));
    model->setUniformScale(LEVELMAN_MODEL_SCALE);
    model->setPosition(message.position.x, message.position.y);
    // The eyes take their own depth from the model further down, so this has to be set before they
    // are made.
    model->setDepth(Z_DEPTHS_LEVELMEN_FRONT - Z_DEPTHS_LEVELMEN_DISTANCE_PER_LAYER);

    Vectormath::Aos::Matrix4 base = Vectormath::Aos::Matrix4::identity();
    // Negating the first diagonal element mirrors x alone: a model point at (2, 5) is drawn at
    // (-2, 5). A facing of 0 counts as unmirrored.
    if (facing < 0) {
        base.setElem(0, 0, -1.0f);
    }
    model->setBaseMatrix(base);

    eyes =
        std::make_unique<Eyes>(this, shape, model->getPosition().getZ(), 1, -1, false, kSecretManEyeShader);
    eyes->setDepth(eyes->getDepth() + kEyeDepthRaise);
    eyes->clearLookTarget();
    eyeState = std::make_unique<LevelManEyeState>(this);

    // A name the level list does not hold would be numbered as some real level: entering its bubble
    // would start the wrong one.
    if (!levelName.empty() && levelName != kWayBack && !saveServices().hasLevel(levelName)) {
        Log::write("ClientSecretMan: the level \"" + levelName + "\" of secret man " + recordName +
                   " is not in the level list; it opens no bubble");
        // levelName is this class's own and levelCode is inherited, so both are emptied. The empty
        // name also skips the board below.
        levelName.clear();
        levelCode.clear();
    }
    if (!levelName.empty() && isInLimbo()) {
        createTrinkScoreboard();
    }
}

// Tears down in the reverse of the order in which the constructor built the parts, so the blinker
// and the eyes, which were handed this object, go while the model still exists.
ClientSecretMan::~ClientSecretMan()
{
    trinkScoreboard.reset();
    eyeState.reset();
    eyes.reset();
    model.reset();
}

// Dereferences the model, so it must not be reached before the constructor has made it.
Vector2 ClientSecretMan::getPosition() const
{
    return model->getPositionXY();
}

// The cast is unchecked: the packet must be a SecretManPacket. Facing and level name are read at
// construction and not again here.
void ClientSecretMan::applyState(const StatePacket& message, float frameTime)
{
    LevelSelectBubbleOwner::applyState(message, frameTime);
    const auto& state = static_cast<const SecretManPacket&>(message);
    model->setPosition(state.position.x, state.position.y);
}

void ClientSecretMan::update(float frameTime)
{
    LevelSelectBubbleOwner::update(frameTime);
    eyes->update(frameTime);
    eyeState->update(frameTime);
    if (trinkScoreboard != nullptr) {
        trinkScoreboard->update(frameTime);
    }
}

// The chunk is found from the column alone; y is passed because the conversion takes a point.
// Without a level the answer is false, so no board is made and a bubble entry counts as one
// outside the hub.
bool ClientSecretMan::isInLimbo() const
{
    if (level == nullptr) {
        return false;
    }
    const Vector2 at = getPosition();
    return getLevelServices().getChunkProperty(*level, Level::worldToCell(at.x, at.y).x) == LEVEL_LIMBO;
}

void ClientSecretMan::createTrinkScoreboard()
{
    trinkScoreboard = std::make_unique<TrinkScoreBoard>(
        model->getPositionXY().x, model->getFloorEdgeY() - LEVELMAN_LIMBO_SCOREBOARD_EXTRA_HEIGHT,
        getWorldSide());
    // A slot without a profile holds no progress and gives no record.
    for (const PlayerLevelRecord& record : saveServices().getPlayerLevelRecords(levelName)) {
        // Records that are not unlocked are passed over, leaving their slots on the board as they
        // were made.
        if (record.unlocked) {
            trinkScoreboard->setTrinkCollected(record.slot, record.trinkFound);
        }
    }
}

// For "back" the start kind of the running game decides: kStartIntoSecret gives LIMBO_LIMBO_MASK,
// any other kind LIMBO_LEVEL_MASK. Other names are looked up, which relies on the constructor
// having emptied names the list lacks.
void ClientSecretMan::createBubble(const Vector2& position, int32_t side, std::string name)
{
    const int32_t number =
        name == kWayBack ? (runningStartKind() == kStartIntoSecret ? LIMBO_LIMBO_MASK : LIMBO_LEVEL_MASK)
                         : saveServices().getLevelNumber(name);
    bubble = std::make_unique<LevelSelectBubble>(position, side, number);
}

// A machine without authority leaves before anything changes: entered stays as it was and the
// input stays open.
void ClientSecretMan::onBubbleEntered()
{
    if (!getNetworkServices().isAuthority()) {
        return;
    }
    auto message = std::make_unique<LevelMenBubbleEnteredMessage>();
    if (levelName == kWayBack) {
        // The way back names no level, so the number is -1 and the kind alone carries the choice.
        message->levelNumber = -1;
        message->kind = uint8_t(kStartBackFromSecret);
    } else {
        message->levelNumber = saveServices().getLevelNumber(levelName);
        // kStartIntoSecret is the value createBubble tests for, so the kind chosen here bears on
        // where a way back leads.
        message->kind = uint8_t(isInLimbo() ? kStartIntoSecret : kStartIntoSecretAlt);
    }
    entered = true;
    Server::getInstance().queueMessage(std::move(message));
    InputManager::getInstance().blockInput();
}
