#include "render/PRenderInterface.h"

namespace Ruviv {

namespace {

PRenderInterface* liveRenderInterfaces = nullptr;
uint32_t nextRenderInterfaceId = 1;

} // namespace

PClassDescriptor PRenderInterface::classDescriptor(&PBase::classDescriptor);

PRenderInterface::PRenderInterface() : id(nextRenderInterfaceId++)
{
    addToList(liveRenderInterfaces);
}

PRenderInterface::~PRenderInterface()
{
    (void)removeFromList(liveRenderInterfaces);
}

PRenderInterface* PRenderInterface::findRenderInterface(uint32_t id)
{
    if (id == 0) {
        return nullptr;
    }
    for (PRenderInterface* each = liveRenderInterfaces; each != nullptr; each = each->getNext()) {
        if (each->id == id) {
            return each;
        }
    }
    return nullptr;
}

} // namespace Ruviv
