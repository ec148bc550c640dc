#include "core/PDatabaseTraversal.h"

#include "core/PDatabaseIterator.h"
#include "core/PObject.h"

namespace Ruviv {

bool PDatabaseTraversal::traverse(PDatabase* database)
{
    for (PDatabaseListableIterator<PObject> it(database); it.isValid(); it.next()) {
        if (!visit(it.getCurrent())) {
            return false;
        }
    }
    return true;
}

} // namespace Ruviv
