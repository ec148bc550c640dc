#include "Levels/ActivationRegion.h"

#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectFactory.h"

#include <algorithm>
#include <utility>

ActivationRegion::ActivationRegion(std::string name, const Rectanglei& area) : name(std::move(name)), area(area) {}

void ActivationRegion::move(int32_t columns, int32_t rows)
{
    area.translate(Vector2i(columns, rows));
}

void ActivationRegion::activate()
{
    const ServerObjectFactory* factory = Server::getInstance().getFactory();
    if (factory == nullptr) {
        return;
    }
    // Handles of objects gone since the last spawn would only pile up with every respawn and restart.
    std::erase_if(heldObjects, [](const ServerObjectHandle& h) { return h.resolve() == nullptr; });
    for (ServerObject* object : factory->getObjectList()) {
        if (!object->hasBox()) {
            continue;
        }
        const Vector2 centre = object->getBox()->getPosition();
        if (!area.contains(centre.x, centre.y)) {
            continue;
        }
        // The object is live, so a held handle resolves to it exactly when it carries its runtime id:
        // the same answer as isHeld without resolving every held handle.
        const int32_t runtimeId = object->getRuntimeId();
        const bool held = std::any_of(heldObjects.begin(), heldObjects.end(),
                                      [runtimeId](const ServerObjectHandle& h) { return h.getRuntimeId() == runtimeId; });
        if (!held) {
            heldObjects.emplace_back(object);
        }
        // The object's token set keeps the region once, however often it is met.
        object->disable(this);
    }
}

void ActivationRegion::release()
{
    for (const ServerObjectHandle& handle : heldObjects) {
        if (ServerObject* object = handle.resolve()) {
            object->enable(this);
        }
    }
    heldObjects.clear();
}

bool ActivationRegion::isHeld(const ServerObjectHandle& handle) const
{
    return std::find(heldObjects.begin(), heldObjects.end(), handle) != heldObjects.end();
}
