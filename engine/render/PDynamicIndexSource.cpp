/*
 * Records the format of indices that live in the caller's memory: a new format dirties the
 * bindings and is stored, while the hooks for render interface data and local data are empty, so
 * no handle exists to update or release.
 */
#include "render/PDynamicIndexSource.h"

namespace Ruviv {

PClassDescriptor PDynamicIndexSource::classDescriptor("DYNAMICINDEXSOURCE", &createInstance<PDynamicIndexSource>,
                                                      &PRenderIndexSource::classDescriptor, nullptr, 0);

PDynamicIndexSource::PDynamicIndexSource(PDatabase* database, const char* name) : PRenderIndexSource(database, name)
{
}

PResult PDynamicIndexSource::setIndexFormat(const PDataType* type, uint32_t newCount, uint32_t kind)
{
    // The comparison must run before storeFormat replaces the old type and count, or it would find
    // no difference. A change of kind alone passes false here.
    markBindingsDirty(true, type != getIndexType() || newCount != getCount());
    storeFormat(type, newCount, kind);
    return PE_RESULT_NO_ERROR;
}

PRenderInterfaceBoundData* PDynamicIndexSource::createRenderInterfaceData(PRenderInterface&)
{
    return nullptr;
}

PRenderInterfaceBoundData* PDynamicIndexSource::updateRenderInterfaceData(PRenderInterface&,
                                                                          PRenderInterfaceBoundData*, uint32_t)
{
    return nullptr;
}

void PDynamicIndexSource::releaseRenderInterfaceData(PRenderInterface&, PRenderInterfaceBoundData*) {}

PResult PDynamicIndexSource::allocateLocalData()
{
    return PE_RESULT_NO_ERROR;
}

void PDynamicIndexSource::freeLocalData() {}

} // namespace Ruviv
