/*
 * Keeps the list of live render interfaces and supplies the default answers a back-end inherits
 * when it leaves an optional operation alone. Construction numbers an object and links it into the
 * list, destruction unlinks it, and findRenderInterface walks that list so that a stored id can be
 * checked before the interface is used. The defaults leave the interface unchanged: they report
 * success, no data or unsupported, and setStencil alone forwards to a pure virtual operation.
 */
#include "render/PRenderInterface.h"

#include "core/PParser.h"
#include "render/PRenderIndexSource.h"

namespace Ruviv {

namespace {

PRenderInterface* liveRenderInterfaces = nullptr;
// Starts at 1 because 0 stands for no interface, both in lookups and in empty binding records.
uint32_t nextRenderInterfaceId = 1;

} // namespace

PClassDescriptor PRenderInterface::classDescriptor(&PBase::classDescriptor);

PRenderInterface::PRenderInterface() : id(nextRenderInterfaceId++)
{
    addToList(liveRenderInterfaces);
}

// Unlinking here makes later lookups of this id return null, so a bound object that outlives the
// interface skips the release call.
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

PRenderInterface* PRenderInterface::getFirstRenderInterface()
{
    return liveRenderInterfaces;
}

const char* PRenderInterface::getPrimitiveName(uint32_t kind)
{
    // Values past the signed range are not in the table either.
    if (kind > static_cast<uint32_t>(INT32_MAX)) {
        return "UNKNOWN";
    }
    // The cast cannot go negative here: 0xFFFFFFFF, which would turn into -1, has already been
    // answered above.
    return enumNameFromValue(getPrimitiveTable(), static_cast<int32_t>(kind));
}

uint32_t PRenderInterface::getPrimitiveType(const char* name)
{
    return static_cast<uint32_t>(enumValueFromName(getPrimitiveTable(), name));
}

PRenderInterfaceBoundData* PRenderInterface::createRenderInstanceData(PRenderInstance*)
{
    return nullptr;
}

// Null matches the default create, which makes no data that could be kept.
PRenderInterfaceBoundData* PRenderInterface::updateRenderInstanceData(PRenderInstance*,
                                                                      PRenderInterfaceBoundData*, uint32_t)
{
    return nullptr;
}

void PRenderInterface::releaseRenderInstanceData(PRenderInterfaceBoundData*) {}

bool PRenderInterface::beginScene(uint32_t)
{
    return true;
}

bool PRenderInterface::endScene()
{
    return true;
}

bool PRenderInterface::reserved40(uint32_t, uint32_t)
{
    return true;
}

PResult PRenderInterface::drawProcessed(uintptr_t)
{
    return PE_RESULT_UNSUPPORTED;
}

bool PRenderInterface::getExtensionRecord(const void*& data, uint32_t& size)
{
    // Both outputs are cleared before answering false, so they hold an empty record and not the
    // caller's old values.
    data = nullptr;
    size = 0;
    return false;
}

PResult PRenderInterface::filterTextures(const PImageFilter*, uint32_t, PTexture* const*, uint32_t,
                                         PTexture* const*, uint32_t, uintptr_t, uintptr_t, uintptr_t)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PRenderInterface::filterTexture(const PImageFilter*, PTexture*, PTexture*, uintptr_t, uintptr_t, uint32_t,
                                        uint32_t)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PRenderInterface::reserved62(uint32_t)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PRenderInterface::reserved63(uint32_t, uint32_t)
{
    return PE_RESULT_NO_ERROR;
}

PResult PRenderInterface::reserved64(uint32_t)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PRenderInterface::reserved65(uint32_t)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PRenderInterface::reserved66()
{
    return PE_RESULT_NO_ERROR;
}

PResult PRenderInterface::reserved67(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                     uint32_t)
{
    return PE_RESULT_NO_ERROR;
}

PResult PRenderInterface::reserved68(uint32_t, uint32_t)
{
    return PE_RESULT_UNSUPPORTED;
}

PResult PRenderInterface::setStencil(uint8_t enable, uint32_t function, uint32_t reference, uint32_t mask,
                                     uint32_t fail, uint32_t depthFail, uint32_t pass, uint32_t writeMask)
{
    // A back-end needs to implement only the two-sided call; enable is passed once because it
    // covers both faces.
    return setStencilSeparate(enable, function, reference, mask, fail, depthFail, pass, writeMask, function,
                              reference, mask, fail, depthFail, pass, writeMask);
}

} // namespace Ruviv
