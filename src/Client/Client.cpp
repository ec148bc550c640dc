/*
 * Owns the client objects and the services they draw and sound through, and runs them once per
 * frame. init builds the services and publishes some through global registrations; shutdown
 * withdraws each registration before deleting what it points to. The objects sit in a list for
 * walking and in an index by runtime id for lookup, and both must change together. During update,
 * objects may ask for a second pass that runs after all have had their first, and layer requests
 * wait until the end.
 */
#include "Client/Client.h"

#include "Client/ClientObject.h"
#include "Client/ClientObjectCollectionListener.h"
#include "Client/ClientTuk.h"
#include "Client/PaletteManager.h"

#include "Application/Console.h"
#include "Application/SFXSystem.h"
#include "Foundation/Stats.h"
#include "Foundation/StatsEntry.h"
#include "Foundation/StringUtils.h"
#include "Networking/ObjectType.h"
#include "Networking/SoundPackets.h"
#include "Particles/ParticleFactory.h"
#include "Particles/ParticleManager.h"
#include "Particles/ParticleManagerServices.h"
#include "Presentation/Camera.h"
#include "Presentation/PaletteListeners.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"

#include <algorithm>

Client::Client() = default;

// Defined here because the unique_ptr to Scene needs the complete type, which the header only
// declares.
Client::~Client() = default;

void Client::init(const std::vector<uint32_t>& databaseHandles, int32_t sceneIndex,
                  SoundManager* soundManager)
{
    Stats::getInstance().addGroup("Game Objects", Stats::kPolicyReuse);
    debugEntry = new StatsVals("Client", "");
    ownScene = std::make_unique<Scene>(databaseHandles, uint32_t(sceneIndex));
    pushScene(ownScene.get());
    camera = new Camera();
    paletteManager = new PaletteManager();
    registerPaletteManager(paletteManager);
    particleManager = new ParticleManager();
    particleFactory = new ParticleFactory(particleManager);
    registerParticleServices(*particleManager, *particleFactory);
    sfxSystem = new SFXSystem(soundManager);
    StandardSoundPacket::setSoundEffects(sfxSystem);
    collectionListener = new ClientObjectCollectionListener();
    // From here on the collection listener hears of objects added and removed.
    addListener(collectionListener);
}

void Client::shutdown()
{
    // takeObjects empties the list and index first, so a destructor that looks for another object
    // finds none.
    for (ClientObject* object : takeObjects()) {
        delete object;
    }
    deferredUpdates.clear();
    // Scenes others left pushed are only popped; the bottom one is the client's own.
    SceneStack& stack = SceneStack::getInstance();
    // The stack holds plain pointers, so it must be empty before the client's own scene is deleted
    // below.
    while (stack.getTopScene() != nullptr) {
        stack.popScene();
    }
    ownScene.reset();
    delete camera;
    camera = nullptr;
    // Withdrawn before the delete, so the registration does not keep a pointer to a deleted
    // manager.
    registerPaletteManager(nullptr);
    delete paletteManager;
    paletteManager = nullptr;
    // The trails take their emitters out of the manager before it and the factory go.
    unregisterParticleServices();
    // The factory was built on the manager, so it goes first.
    delete particleFactory;
    particleFactory = nullptr;
    delete particleManager;
    particleManager = nullptr;
    StandardSoundPacket::setSoundEffects(nullptr);
    delete sfxSystem;
    sfxSystem = nullptr;
    // The list would point at the deleted collection listener and at whatever else has gone by exit.
    listeners.clear();
    delete collectionListener;
    collectionListener = nullptr;
}

void Client::update(float frameTime)
{
    if (camera != nullptr) {
        camera->update(frameTime);
        if (const Scene* top = getTopScene()) {
            camera->applyToScene(*top);
        }
    }
    // Requests for the second pass count only from here on; the ones run in the previous frame are
    // dropped.
    deferredUpdates.clear();
    if (sfxSystem != nullptr) {
        sfxSystem->clearPlayedThisFrame();
    }
    // By index: an update that removes an object never leaves the walk on a freed element.
    for (size_t i = 0; i < objects.size(); ++i) {
        objects[i]->update(frameTime);
    }
    // By index, since a late update may list further objects and make the vector reallocate; those
    // run in this same pass. An object still listed is refused by requestLateUpdate, so it does
    // not run twice.
    for (size_t i = 0; i < deferredUpdates.size(); ++i) {
        deferredUpdates[i]->update(frameTime);
    }
    if (particleManager != nullptr) {
        particleManager->removeEmittersOutsideLevel();
    }
    // The text is built only while the console is open, as it is remade from every object each
    // frame.
    if (debugEntry != nullptr && Console::getInstance().isOpen()) {
        std::string text;
        for (const ClientObject* object : objects) {
            text += objectTypeInitial(object->getObjectType()) +
                    intToString(int32_t(object->getRuntimeId())) + " ";
        }
        debugEntry->value = text;
    }
    // Hides go in before shows, so an id in both lists ends up visible. Applying them here keeps
    // isDatabaseHidden's answer steady throughout the object updates.
    for (uint32_t id : hideRequests) {
        hiddenLayers.insert(id);
    }
    for (uint32_t id : showRequests) {
        hiddenLayers.erase(id);
    }
    showRequests.clear();
    hideRequests.clear();
}

void Client::destroyObject(uint32_t runtimeId)
{
    ClientObject* object = findObject(runtimeId);
    // Noted before the null check, so an id that has no object here is remembered too.
    destroyedIds.push_back(runtimeId);
    // The 101st id pushes out the oldest, at the front.
    if (destroyedIds.size() > kDestroyedIdLimit) {
        destroyedIds.erase(destroyedIds.begin());
    }
    if (object == nullptr) {
        return;
    }
    // onDestroy runs while the object can still be found by id. The listeners then get it unlisted
    // but alive, and the delete comes last.
    object->onDestroy();
    unlist(object);
    notifyObjectRemoved(object);
    delete object;
}

void Client::clearObjects()
{
    // The list is emptied first: a destructor that looks objects up meets only living ones.
    for (ClientObject* object : takeObjects()) {
        // The listeners are told, but onDestroy is not called, unlike in destroyObject.
        notifyObjectRemoved(object);
        delete object;
    }
    destroyedIds.clear();
}

void Client::setPlayersStencilTest(int32_t reference, bool enable)
{
    if (collectionListener == nullptr) {
        return;
    }
    for (int32_t slot = 0; slot < 3; ++slot) {
        // The cast is unchecked: the collection listener must hold only ClientTuk objects as
        // players. Empty slots are skipped.
        if (auto* player = static_cast<ClientTuk*>(collectionListener->getPlayer(slot))) {
            player->setStencilTest(reference, enable);
        }
    }
}

void Client::addListener(IClientObjectListener* listener)
{
    // The pointer is not owned, and a listener added twice is told twice.
    listeners.push_back(listener);
}

void Client::notifyObjectAdded(ClientObject* object)
{
    for (IClientObjectListener* listener : listeners) {
        listener->onAdded(object);
    }
}

void Client::notifyObjectRemoved(ClientObject* object)
{
    for (IClientObjectListener* listener : listeners) {
        listener->onRemoved(object);
    }
}

void Client::pushScene(Scene* scene)
{
    SceneStack::getInstance().pushScene(scene);
}

void Client::popScene()
{
    SceneStack::getInstance().popScene();
}

Scene* Client::getTopScene() const
{
    return SceneStack::getInstance().getTopScene();
}

bool Client::requestLateUpdate(ClientObject* object)
{
    if (std::find(deferredUpdates.begin(), deferredUpdates.end(), object) != deferredUpdates.end()) {
        return false;
    }
    deferredUpdates.push_back(object);
    return true;
}

void Client::hideDatabase(uint32_t databaseId)
{
    if (std::find(hideRequests.begin(), hideRequests.end(), databaseId) == hideRequests.end()) {
        hideRequests.push_back(databaseId);
    }
}

void Client::showDatabase(uint32_t databaseId)
{
    if (std::find(showRequests.begin(), showRequests.end(), databaseId) == showRequests.end()) {
        showRequests.push_back(databaseId);
    }
}

void Client::unlist(ClientObject* object)
{
    objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
    // Without this the second pass would update a deleted object.
    deferredUpdates.erase(std::remove(deferredUpdates.begin(), deferredUpdates.end(), object),
                          deferredUpdates.end());
    // Reads the id from the object, so unlist must come before the delete.
    objectsById.erase(object->getRuntimeId());
}

std::vector<ClientObject*> Client::takeObjects()
{
    // The caller takes over deleting the returned objects.
    std::vector<ClientObject*> taken;
    taken.swap(objects);
    objectsById.clear();
    deferredUpdates.clear();
    return taken;
}
