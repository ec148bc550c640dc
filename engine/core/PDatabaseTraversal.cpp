/*
 * Passes the visitor to the database; a null database counts as a completed walk.
 */
#include "core/PDatabaseTraversal.h"

#include "core/PDatabase.h"

namespace Ruviv {

bool PDatabaseTraversal::traverse(PDatabase* database)
{
    return database == nullptr || database->traverse(*this);
}

} // namespace Ruviv
