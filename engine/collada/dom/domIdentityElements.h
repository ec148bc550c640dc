#pragma once

#include "collada/dom/daeElement.h"

namespace Ruviv {

// The element classes that so far only know their type: they keep nothing of their own, and their
// children only in the chain and child array.
#define RUVIV_DAE_DECLARE_Identity(Name)                                                                     \
    class dom##Name final : public daeElement                                                                \
    {                                                                                                        \
        RUVIV_DAE_IDENTITY(Name)                                                                             \
                                                                                                             \
    public:                                                                                                  \
        using daeElement::daeElement;                                                                        \
        ~dom##Name() override;                                                                               \
    };
#define RUVIV_DAE_DECLARE_Full(Name)
#define RUVIV_DAE_DECLARE(number, Name, element, kind) RUVIV_DAE_DECLARE_##kind(Name)
RUVIV_COLLADA_TYPES(RUVIV_DAE_DECLARE)
#undef RUVIV_DAE_DECLARE
#undef RUVIV_DAE_DECLARE_Full
#undef RUVIV_DAE_DECLARE_Identity

} // namespace Ruviv
