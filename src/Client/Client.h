#pragma once

#include "Client/RuntimeIdIndex.h"

#include "Foundation/Singleton.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class Camera;
class ClientObject;
class ClientObjectCollectionListener;
class IClientObjectListener;
class PaletteManager;
class ParticleFactory;
class ParticleManager;
class Scene;
class SFXSystem;
class SoundManager;
class StatePacket;
class StatsVals;

// The drawable half of the game world: one client object mirroring each server object, made, changed
// and removed by state and destruction messages, and the camera, palette manager, particle manager,
// sound effects and scene stack they draw and sound through. It only mirrors the server world and
// never decides game rules. Usable empty before init (draw layers may be hidden that early). Main
// thread only.
class Client : public Singleton<Client>
{
public:
    // How many destroyed runtime ids are remembered.
    static constexpr size_t kDestroyedIdLimit = 100;

    Client();
    // Leaves the managers to shutdown.
    ~Client() override;

    // Builds the bottom scene over the render databases (sceneIndex current), the camera, the palette
    // and particle managers, the particle factory, the sound effects on soundManager and the
    // collection listener.
    void init(const std::vector<uint32_t>& databaseHandles, int32_t sceneIndex, SoundManager* soundManager);
    // The managers' start-up hook stays callable beside the world's own set-up.
    using Singleton<Client>::init;
    // Deletes the objects (listeners not told), the bottom scene and the managers, and forgets the
    // listeners; scenes others still have pushed are popped without being deleted.
    void shutdown();
    // The frame: the camera, every object once, the late updates, emitters outside the level, the
    // console's object list, then the draw-layer requests of the frame.
    void update(float frameTime);

    ClientObject* findObject(uint32_t runtimeId) const { return objectsById.find(runtimeId); }
    // Makes the mirror of a state message whose runtime id has none (an id with a mirror keeps it),
    // unless the id was destroyed, the message is not of its object type's class or the type has no
    // client class yet.
    void createObject(const StatePacket& message, float frameTime);
    // Hands a state message to its object; dropped when the message is of another type.
    void applyState(ClientObject& object, const StatePacket& message, float frameTime);
    // Remembers the id and removes its object, when there is one.
    void destroyObject(uint32_t runtimeId);
    // Removes every object, telling the listeners, and forgets the destroyed ids.
    void clearObjects();
    // The stencil test of every player character the collection listener holds.
    void setPlayersStencilTest(int32_t reference, bool enable);

    void addListener(IClientObjectListener* listener);
    void notifyObjectAdded(ClientObject* object);
    void notifyObjectRemoved(ClientObject* object);

    // The scene stack. The bottom scene is the client's own; whoever pushes another pops it again
    // within the same call.
    void pushScene(Scene* scene);
    void popScene();
    Scene* getTopScene() const;

    // False when the object is already listed for this frame's second pass, else lists it.
    bool requestLateUpdate(ClientObject* object);

    // Requests that take effect at the end of the next update; a layer hidden and shown in one frame
    // stays visible.
    void hideDatabase(uint32_t databaseId);
    void showDatabase(uint32_t databaseId);
    bool isDatabaseHidden(uint32_t databaseId) const { return hiddenLayers.count(databaseId) != 0; }

    Camera* getCamera() const { return camera; }
    PaletteManager* getPaletteManager() const { return paletteManager; }
    ParticleManager* getParticleManager() const { return particleManager; }
    // Null before init and after shutdown.
    ParticleFactory* getParticleFactory() const { return particleFactory; }
    SFXSystem* getSFXSystem() const { return sfxSystem; }
    ClientObjectCollectionListener* getCollectionListener() const { return collectionListener; }
    const std::vector<ClientObject*>& getObjects() const { return objects; }
    const std::vector<uint32_t>& getDestroyedIds() const { return destroyedIds; }
    // The console's text of the objects: type initial, runtime id and a space for each.
    const StatsVals* getDebugEntry() const { return debugEntry; }

private:
    // Erases the object from the list and the index.
    void unlist(ClientObject* object);
    // Takes every object out of the list, leaving it and the index empty.
    std::vector<ClientObject*> takeObjects();

    std::vector<IClientObjectListener*> listeners;
    std::vector<ClientObject*> objects;
    // The objects of the list by runtime id, for lookups in large worlds.
    RuntimeIdIndex objectsById;
    std::vector<ClientObject*> deferredUpdates;
    std::vector<uint32_t> destroyedIds;
    std::unique_ptr<Scene> ownScene;
    Camera* camera = nullptr;
    PaletteManager* paletteManager = nullptr;
    ParticleManager* particleManager = nullptr;
    ParticleFactory* particleFactory = nullptr;
    SFXSystem* sfxSystem = nullptr;
    ClientObjectCollectionListener* collectionListener = nullptr;
    // Owned by the debug registry.
    StatsVals* debugEntry = nullptr;
    // The frame's requests, applied at its end; lists that keep their room from frame to frame.
    std::vector<uint32_t> showRequests;
    std::vector<uint32_t> hideRequests;
    std::set<uint32_t> hiddenLayers;
};
