#pragma once

#include "render/PRenderIndexSource.h"

namespace Ruviv {

// An index source whose indices are produced every frame in caller-owned memory
// ("DYNAMICINDEXSOURCE"): it never makes a buffer in a render interface and allocates nothing.
class PDynamicIndexSource : public PRenderIndexSource
{
public:
    static PClassDescriptor classDescriptor;

    PDynamicIndexSource(PDatabase* database, const char* name);

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Marks the bindings dirty and stores type, count and primitive; no check, no allocation; 0.
    [[nodiscard]] PResult setIndexFormat(const PDataType* type, uint32_t count, uint32_t primitive) override;

    PRenderInterfaceBoundData* createRenderInterfaceData(PRenderInterface& renderInterface) override;
    PRenderInterfaceBoundData* updateRenderInterfaceData(PRenderInterface& renderInterface,
                                                         PRenderInterfaceBoundData* handle,
                                                         uint32_t dirtyMask) override;
    void releaseRenderInterfaceData(PRenderInterface& renderInterface, PRenderInterfaceBoundData* handle) override;
    [[nodiscard]] PResult allocateLocalData() override;
    void freeLocalData() override;
};

} // namespace Ruviv
