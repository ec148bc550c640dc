/*
 * Joins the interfaces through which other code reaches the client world to the single Client
 * instance. registerClientSeams hands out the three static objects defined here; calls on them
 * then go to the Client, to one of its managers or to a character in a player slot. Where the
 * camera, palette manager, particle factory or player needed is absent, the call does nothing or
 * answers false, zero or null.
 */
#include "Client/ClientSeams.h"

#include "Client/Client.h"
#include "Client/ClientDecorationModel.h"
#include "Client/ClientGravityLeak.h"
#include "Client/ClientLevelMan.h"
#include "Client/ClientObject.h"
#include "Client/ClientObjectCollectionListener.h"
#include "Client/ClientTuk.h"
#include "Client/GravityLeakWobbleEffect.h"
#include "Client/LevelmanRecordLookup.h"
#include "Client/PaletteManager.h"

#include "Application/SoundManager.h"
#include "Networking/ClientObjectStore.h"
#include "Particles/ParticleFactory.h"
#include "Presentation/Camera.h"
#include "Presentation/CameraQueries.h"
#include "Presentation/ClientServices.h"

namespace {

// The player character in the collection listener's slot, or null.
ClientTuk* playerInSlot(int32_t slot)
{
    const ClientObjectCollectionListener* listener = Client::getInstance().getCollectionListener();
    // The range test is needed because getPlayer treats every index other than 0 and 1 as slot 2:
    // without it, slot 5 would give the third character.
    if (listener == nullptr || slot < 0 || slot > 2) {
        return nullptr;
    }
    return static_cast<ClientTuk*>(listener->getPlayer(slot));
}

// The level man of that runtime id, or null.
ClientLevelMan* findLevelMan(int32_t runtimeId)
{
    // The id may belong to an object of another kind, so the cast is a checked one and gives null
    // for it.
    return dynamic_cast<ClientLevelMan*>(Client::getInstance().findObject(uint32_t(runtimeId)));
}

// Answers general questions about the client world and passes commands to it. It keeps no pointers
// between calls but asks the Client afresh, so a camera or manager that has been replaced is
// picked up with the next call.
class ClientWorldServices final : public ClientServices
{
public:
    // Starts out reporting no gravity leaks, until noteClientGravityLeaksAlive gives a count above
    // zero.
    ClientWorldServices() { setMayHoldGravityLeaks(false); }
    void setLeaksAlive(bool any) { setMayHoldGravityLeaks(any); }
    void init(const std::vector<uint32_t>& renderDatabases, int32_t defaultDrawOrder) override
    {
        // The sound manager is fetched at this moment, so the client gets whichever one is set
        // when init is called.
        Client::getInstance().init(renderDatabases, defaultDrawOrder, getSoundManager());
    }
    void hideDatabase(uint32_t databaseId) override { Client::getInstance().hideDatabase(databaseId); }
    void showDatabase(uint32_t databaseId) override { Client::getInstance().showDatabase(databaseId); }
    bool isDatabaseHidden(uint32_t databaseId) override
    {
        return Client::getInstance().isDatabaseHidden(databaseId);
    }
    bool getPlayerPosition(int32_t slot, Vector2& position) override
    {
        const ClientTuk* player = playerInSlot(slot);
        if (player == nullptr) {
            // The caller's position is left untouched when the slot is empty, so it must look at
            // the result before using it.
            return false;
        }
        position = player->getPosition();
        return true;
    }
    void shutdown() override { Client::getInstance().shutdown(); }
    void clearObjects() override { Client::getInstance().clearObjects(); }
    void update(float dt) override { Client::getInstance().update(dt); }
    bool hasFirstPlayer() override { return playerInSlot(0) != nullptr; }
    Camera* getCamera() override { return Client::getInstance().getCamera(); }
    bool getCharacterScreenPosition(int32_t slot, float& x, float& y) override
    {
        ClientTuk* player = playerInSlot(slot);
        if (player == nullptr) {
            return false;
        }
        const Vector2 p = player->getScreenPosition();
        x = p.x;
        y = p.y;
        return true;
    }
    float getCharacterPhaseSine(int32_t slot) override
    {
        const ClientTuk* player = playerInSlot(slot);
        // A sine can itself be 0, so this result does not tell an empty slot from a character;
        // getPlayerGlow does, through its return value.
        return player != nullptr ? player->getPhaseSine() : 0.0f;
    }
    float getCameraZoom() override
    {
        const Camera* camera = Client::getInstance().getCamera();
        // A zoom of 0 stands for no camera, so a caller that divides by the zoom has to test for
        // it.
        return camera != nullptr ? camera->getZoom() : 0.0f;
    }
    bool getPlayerGlow(int32_t slot, Vector2& screenPosition, float& phaseSine) override
    {
        ClientTuk* player = playerInSlot(slot);
        if (player == nullptr) {
            return false;
        }
        screenPosition = player->getScreenPosition();
        phaseSine = player->getPhaseSine();
        return true;
    }
    void notifyEmitterDestroyed(int32_t runtimeId, ParticleEmitter* emitter) override
    {
        // Emitters know their listener by runtime id, as ClientMachine registers itself, and can
        // outlast it; an id that finds no object is passed over.
        if (ClientObject* object = Client::getInstance().findObject(uint32_t(runtimeId))) {
            object->onEmitterDestroyed(emitter);
        }
    }
    void cancelPaletteSwitch() override
    {
        if (PaletteManager* palettes = Client::getInstance().getPaletteManager()) {
            palettes->cancelPendingSwitch();
        }
    }
    void requestTheme(const std::string& name) override
    {
        if (PaletteManager* palettes = Client::getInstance().getPaletteManager()) {
            // No crossfade time is given here, unlike in ClientMachinePart, which passes its own.
            palettes->startSwitch(name);
        }
    }
    void updatePalettes(float dt) override
    {
        if (PaletteManager* palettes = Client::getInstance().getPaletteManager()) {
            palettes->update(dt);
        }
    }
    bool isInGravityLeak(const Vector2& point) override
    {
        const ClientObjectCollectionListener* listener = Client::getInstance().getCollectionListener();
        if (listener == nullptr) {
            return false;
        }
        for (const ClientObject* leak : listener->getGravityLeaks()) {
            // The cast relies on the listener's leak list holding just objects of type
            // GravityLeak. One leak around the point settles the answer, so overlapping leaks need
            // no care.
            if (static_cast<const ClientGravityLeak*>(leak)->contains(point.x, point.y)) {
                return true;
            }
        }
        return false;
    }
    void createObjectDeath(const Vector2& position, int32_t sizeKind, bool crawler) override
    {
        // What the factory returns is dropped, so nothing here can stop or follow the effect once
        // it has started.
        if (ParticleFactory* factory = Client::getInstance().getParticleFactory()) {
            (void)factory->createObjectDeath(position.x, position.y, sizeKind, crawler);
        }
    }
    DecorationModel* createDecorationModel(const std::string& modelName, int32_t layer) override
    {
        return ClientDecorationModel::create(modelName, layer);
    }
    bool findLevelManRecord(const std::string& settingsName, const std::string& recordName,
                            LevelManRecord& record) override
    {
        return findLevelmanRecord(settingsName, recordName, record);
    }
    // A totem's score reaches the level man's sign; the sign opens when both players come near, and
    // its opening starts the transformation of a step of gold or better, which the server twin's jump
    // waits for.
    void showLevelManScoreboard(int32_t runtimeId, int32_t done, int32_t total, int32_t danceStep) override
    {
        if (ClientLevelMan* man = findLevelMan(runtimeId)) {
            man->setScore(done, total, danceStep);
        }
    }
    void startLevelManScoreTransform(int32_t runtimeId) override
    {
        if (ClientLevelMan* man = findLevelMan(runtimeId)) {
            // Opening the sign is all that is asked for; the transformation follows from the
            // opening and uses the score that showLevelManScoreboard set, so that call has to come
            // first.
            man->showScoreboard();
        }
    }
};

// Lets the networking side find, make, change and remove client objects by runtime id or packet
// without touching the Client itself.
class ClientWorldStore final : public ClientObjectStore
{
public:
    ClientObject* findObject(uint32_t runtimeId) override
    {
        return Client::getInstance().findObject(runtimeId);
    }
    void createObjectFromState(const StatePacket& packet, float dt) override
    {
        Client::getInstance().createObject(packet, dt);
    }
    void removeObject(uint32_t runtimeId) override { Client::getInstance().destroyObject(runtimeId); }
    void applyState(ClientObject& object, const StatePacket& packet, float dt) override
    {
        // An object's own applyState may cast the packet without a check, as ClientMachine does,
        // so the packet must be of the object's type by the time it gets there.
        Client::getInstance().applyState(object, packet, dt);
    }
};

class ClientCameraCharacters final : public CameraClientServices
{
public:
    // An empty slot or one outside 0 to 2 gives null, so the camera code has to expect it.
    const CameraCharacter* getPlayer(int32_t slot) const override { return playerInSlot(slot); }
};

// These three live until the program ends, which the registration below depends on, since it hands
// out their addresses and not copies.
ClientWorldServices services;
ClientWorldStore store;
ClientCameraCharacters cameraCharacters;

} // namespace

// Has to run before other code uses these interfaces to reach the client world.
void registerClientSeams()
{
    setClientServices(&services);
    ClientObjectStore::registerStore(&store);
    setCameraClientServices(&cameraCharacters);
    registerWobbleEffectFactory(&GravityLeakWobbleEffect::make);
}

void noteClientGravityLeaksAlive(int32_t count)
{
    // Works on the static object directly, so it may be called before registerClientSeams. The
    // count is reduced to a yes or no: 3 gives true, 0 gives false.
    services.setLeaksAlive(count > 0);
}
