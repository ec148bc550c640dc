#include "collada/loader/PColladaMadeObjects.h"

#include "core/PDatabase.h"
#include "core/PObject.h"
#include "scene/PRootNode.h"

namespace Ruviv {

void PColladaMadeObjects::objectAdded(PObject* object)
{
    if (object != nullptr && present.insert(object).second) {
        made.push_back(object);
    }
}

void PColladaMadeObjects::objectRemoved(PObject* object)
{
    present.erase(object);
}

void PColladaMadeObjects::removeAll()
{
    PDatabase* database = getDatabase();
    if (database == nullptr) {
        return;
    }
    // A made object gone from the database (deleted by another) is never reached through `made`
    // again: each step looks it up in `present` first.
    const auto each = [this](auto&& step) {
        for (size_t i = made.size(); i-- > 0;) {
            if (present.count(made[i]) != 0) {
                step(made[i]);
            }
        }
    };
    each([database](PObject* object) {
        if (object->isA(&PRootNode::classDescriptor)) {
            (void)database->removeScene(object);
        }
    });
    each([](PObject* object) { object->releaseLinks(); });
    // Objects without owner first: an owner deletes what it owns, which then leaves `present`.
    each([](PObject* object) {
        if (object->getOwner() == nullptr) {
            delete object;
        }
    });
    each([](PObject* object) { delete object; });
    made.clear();
    present.clear();
}

} // namespace Ruviv
