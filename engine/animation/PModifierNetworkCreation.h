#pragma once

#include "base/PError.h"

namespace Ruviv {

class PDatabase;
class PModifier;
class PModifierNetwork;

namespace Extra {

// A network of the one modifier, named from "%s_Network" with the modifier's name (made unique in
// the database) and prepared; null on failure, with nothing left in the database, and the code in
// result when given. Main thread, with the database held for writing.
PModifierNetwork* createModifierNetwork(PDatabase* database, const PModifier* modifier,
                                        PResult* result = nullptr);

} // namespace Extra

} // namespace Ruviv
