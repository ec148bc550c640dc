#pragma once

#include "core/PDatabaseIterator.h"

#include <cstddef>
#include <unordered_set>
#include <vector>

namespace Ruviv {

class PDatabase;
class PObject;

// Watches a database while a document is converted into it and knows every object filed there
// since, so that a conversion which fails half-way can take out all it made: the root nodes it
// listed as scenes leave the scene list, every object made lets go of its links, and then all of
// them are deleted, owners before what they own. Objects that were there before are not touched.
// Used under the database's lock, on the thread of the conversion.
class PColladaMadeObjects final : public PDatabaseMonitor
{
public:
    explicit PColladaMadeObjects(PDatabase* database) : PDatabaseMonitor(database) {}

    void objectAdded(PObject* object) override;
    void objectRemoved(PObject* object) override;

    // The objects made and still in the database.
    size_t getCount() const { return present.size(); }
    // Removes and deletes every object made; afterwards none is left.
    void removeAll();

private:
    // In the order they were filed; an entry no longer in `present` has gone.
    std::vector<PObject*> made;
    std::unordered_set<PObject*> present;
};

} // namespace Ruviv
