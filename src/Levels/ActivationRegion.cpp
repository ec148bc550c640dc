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
    for (ServerObject* object : factory->getObjectList()) {
        if (!object->hasBox()) {
            continue;
        }
        const Vector2 centre = object->getBox()->getPosition();
        if (!area.contains(centre.x, centre.y)) {
            continue;
        }
        const ServerObjectHandle handle(object);
        if (!isHeld(handle)) {
            heldObjects.push_back(handle);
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
