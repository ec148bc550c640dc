/*
 * Expands the shared type table into destructors for the Identity classes; entries marked Full
 * expand to nothing here.
 */
#include "collada/dom/domIdentityElements.h"

namespace Ruviv {

#define RUVIV_DAE_DEFINE_Identity(Name) dom##Name::~dom##Name() = default;
#define RUVIV_DAE_DEFINE_Full(Name)
#define RUVIV_DAE_DEFINE(number, Name, element, kind) RUVIV_DAE_DEFINE_##kind(Name)
RUVIV_COLLADA_TYPES(RUVIV_DAE_DEFINE)
#undef RUVIV_DAE_DEFINE
#undef RUVIV_DAE_DEFINE_Full
#undef RUVIV_DAE_DEFINE_Identity

} // namespace Ruviv
