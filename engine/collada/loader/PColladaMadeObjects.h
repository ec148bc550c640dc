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
    size_t getCount() const;
    // Removes and deletes every object made; afterwards none is left.
    void removeAll();

private:
    // In the order they were filed, an object filed again (its address given to a new one) twice.
    // Recording costs an append: a load files many objects and takes out few.
    std::vector<PObject*> made;
    // Made objects that left again; an address filed anew leaves this set.
    std::unordered_set<PObject*> gone;
};

} // namespace Ruviv
