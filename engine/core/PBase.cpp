/*
 * Defines the class descriptor that a plain PBase returns from getType.
 */
#include "core/PBase.h"

namespace Ruviv {

PClassDescriptor PBase::classDescriptor(nullptr);

} // namespace Ruviv
