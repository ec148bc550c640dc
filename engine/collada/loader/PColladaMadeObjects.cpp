#include "collada/loader/PColladaMadeObjects.h"

#include "core/PDatabase.h"
#include "core/PObject.h"
#include "scene/PRootNode.h"

namespace Ruviv {

void PColladaMadeObjects::objectAdded(PObject* object)
{
    if (object != nullptr) {
        made.push_back(object);
        if (!gone.empty()) {
            gone.erase(object);
        }
    }
}

void PColladaMadeObjects::objectRemoved(PObject* object)
{
    gone.insert(object);
}

size_t PColladaMadeObjects::getCount() const
{
    std::unordered_set<PObject*> present;
    for (PObject* object : made) {
        if (gone.count(object) == 0) {
            present.insert(object);
        }
    }
    return present.size();
}

void PColladaMadeObjects::removeAll()
{
    PDatabase* database = getDatabase();
    if (database == nullptr) {
        return;
    }
    // Each made object once, newest first; one that another deletion takes out lands in `gone`
    // and is passed over from then on.
    std::vector<PObject*> present;
    {
        std::unordered_set<PObject*> seen;
        for (size_t i = made.size(); i-- > 0;) {
            if (gone.count(made[i]) == 0 && seen.insert(made[i]).second) {
                present.push_back(made[i]);
            }
        }
    }
    const auto each = [this, &present](auto&& step) {
        for (PObject* object : present) {
            if (gone.count(object) == 0) {
                step(object);
            }
        }
    };
    each([database](PObject* object) {
        if (object->isA(&PRootNode::classDescriptor)) {
            (void)database->removeScene(object);
        }
    });
    each([](PObject* object) { object->releaseLinks(); });
    // Objects without owner first: an owner deletes what it owns, which then lands in `gone`.
    each([](PObject* object) {
        if (object->getOwner() == nullptr) {
            delete object;
        }
    });
    each([](PObject* object) { delete object; });
    made.clear();
    gone.clear();
}

} // namespace Ruviv
