#pragma once

#include "Foundation/Vector2.h"
#include "Presentation/LevelManRecord.h"

#include <cstdint>
#include <string>
#include <vector>

class Camera;
class DecorationModel;
class ParticleEmitter;
class Vector2;

// What the game below the client world asks of it: its start with the render databases, and which
// databases it keeps hidden (the decoration bubble databases until a bubble shows them), where the
// players' characters are. The client
// library registers its implementation from main; while none is registered each call is logged once,
// nothing is hidden, nothing starts and no slot has a character. Main thread only.
class ClientServices
{
public:
    virtual ~ClientServices() = default;

    // The client world's start: a copy of the render database list (one per draw order) and the draw
    // order of the main render database.
    virtual void init(const std::vector<uint32_t>& renderDatabases, int32_t defaultDrawOrder) = 0;
    virtual void hideDatabase(uint32_t databaseId) = 0;
    virtual bool isDatabaseHidden(uint32_t databaseId) = 0;
    // The position of the slot's client-side player character; false, position left alone, when the
    // slot has none.
    virtual bool getPlayerPosition(int32_t slot, Vector2& position) = 0;

    // The in-game state's client world and camera. Each has an empty form here: no objects, no
    // first player, no camera.
    // Takes the client world down at exit: its objects, scene and managers.
    virtual void shutdown();
    virtual void clearObjects();
    virtual void update(float dt);
    // True once the client's collection listener holds player character 0.
    virtual bool hasFirstPlayer();
    // The client's camera (it owns it); null while there is none.
    virtual Camera* getCamera();
    // The client world's player characters by slot (0 the first, 1 the second): false when the slot
    // has none, else true with its position in normalised screen coordinates; and its phase sine.
    virtual bool getCharacterScreenPosition(int32_t slot, float& x, float& y);
    virtual float getCharacterPhaseSine(int32_t slot);
    // The game camera's current zoom; 0 while there is no camera.
    virtual float getCameraZoom();
    // What the particle shader lights: the slot's character's normalised screen position and the sine
    // of its flicker phase; false, both left alone, when the slot has none.
    virtual bool getPlayerGlow(int32_t slot, Vector2& screenPosition, float& phaseSine);
    // Tells the client object of that runtime id, when it still exists, that the emitter it may hold
    // is being destroyed.
    virtual void notifyEmitterDestroyed(int32_t runtimeId, ParticleEmitter* emitter);
    // Shows a database hidden before, from the end of the next update on (a decoration's bubble asks
    // every frame it is seen).
    virtual void showDatabase(uint32_t databaseId);
    // The palette manager's theme switch fades out again.
    virtual void cancelPaletteSwitch();
    // The palette manager's theme switch to the named palette over its usual time.
    virtual void requestTheme(const std::string& name);
    // The palette manager's frame: the level's palettes at the camera under the theme switch.
    virtual void updatePalettes(float dt);
    // Whether a gravity leak of the client's list holds the world point (up and down sides swap
    // inside it); false while there is none.
    virtual bool isInGravityLeak(const Vector2& point);
    // False only while isInGravityLeak is sure to answer false everywhere (the client world holds no
    // leak), so that the level's cell queries, which ask before every lookup, skip the call. True
    // unless the implementation says otherwise.
    bool mayHoldGravityLeaks() const { return gravityLeaksPossible; }
    // The client particle factory's object-death effect at a world point, of the size kind; a
    // crawler's bursts only upwards. Nothing while there is no factory.
    virtual void createObjectDeath(const Vector2& position, int32_t sizeKind, bool crawler);
    // A decoration's model: the named model loaded into the top scene's layer (a draw order), without
    // a palette controller of its own. The caller owns it; null when it cannot be made.
    virtual DecorationModel* createDecorationModel(const std::string& modelName, int32_t layer);
    // The record of that name in the level-man settings document of that name. False when the
    // document lacks it; the record then holds the default body (box 0, mass 0, offset 0) with the
    // level man's default eyes. False, record left alone, while there is no client.
    virtual bool findLevelManRecord(const std::string& settingsName, const std::string& recordName,
                                    LevelManRecord& record);
    // The client-side level man of that runtime id shows its score board with the totem's values, or
    // starts its score transformation; nothing when the client has no such level man.
    virtual void showLevelManScoreboard(int32_t runtimeId, int32_t done, int32_t total, int32_t danceStep);
    virtual void startLevelManScoreTransform(int32_t runtimeId);

protected:
    // An implementation that knows when it holds no leak says so here; see mayHoldGravityLeaks.
    void setMayHoldGravityLeaks(bool possible) { gravityLeaksPossible = possible; }

private:
    bool gravityLeaksPossible = true;
};

namespace client_services_detail {
// The registered services, or the empty ones while none is; never null.
extern ClientServices* current;
} // namespace client_services_detail

// The registered services, or the empty ones; never null. Inline, since the level's cell queries ask
// for them before every lookup.
inline ClientServices& getClientServices()
{
    return *client_services_detail::current;
}
// Registers the implementation (kept by pointer; it must outlive its use); null empties the seam.
void setClientServices(ClientServices* services);
