#include "collada/dom/daeElementFactory.h"

#include "collada/dom/domAnimations.h"
#include "collada/dom/domAny.h"
#include "collada/dom/domBindings.h"
#include "collada/dom/domControllers.h"
#include "collada/dom/domDocument.h"
#include "collada/dom/domEffects.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domIdentityElements.h"
#include "collada/dom/domInstances.h"
#include "collada/dom/domLibraries.h"
#include "collada/dom/domParams.h"
#include "collada/dom/domPrimitives.h"
#include "collada/dom/domRenderStates.h"
#include "collada/dom/domShaderElements.h"
#include "collada/dom/domTransforms.h"

namespace Ruviv {

namespace {

// The element comes from the parse's element store (the heap without a parse); the allocation
// operators answer null without memory, and then nothing is constructed.
template <typename T> daeElement* createElement(PColladaLoaderExpat* context)
{
    return new (context) T(context);
}

} // namespace

daeElementFactoryMap& elementFactoryMap()
{
    static daeElementFactoryMap map;
    return map;
}

void fillElementFactoryMap()
{
    daeElementFactoryMap& map = elementFactoryMap();
#define RUVIV_DAE_FACTORY(number, Name, element, kind)                                                       \
    map.insert_or_assign(element, &createElement<dom##Name>);
    RUVIV_COLLADA_TYPES(RUVIV_DAE_FACTORY)
#undef RUVIV_DAE_FACTORY
}

} // namespace Ruviv
