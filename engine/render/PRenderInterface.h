#pragma once

#include "base/PSimpleList.h"
#include "core/PBase.h"

#include <cstdint>

namespace Ruviv {

class PDataBlock;
class PRenderIndexSource;
class PRenderInterfaceBound;
class PTexture;

// Base of the data a render interface makes for one bound object (a vertex buffer, an index
// buffer, a texture record): the handle a binding keeps. Owned by the render interface that made
// it, which deletes it in its release operation.
class PRenderInterfaceBoundData
{
public:
    explicit PRenderInterfaceBoundData(PRenderInterfaceBound* owner) : owner(owner) {}
    virtual ~PRenderInterfaceBoundData() = default;
    PRenderInterfaceBoundData(const PRenderInterfaceBoundData&) = delete;
    PRenderInterfaceBoundData& operator=(const PRenderInterfaceBoundData&) = delete;

    PRenderInterfaceBound* getOwner() const { return owner; }

private:
    PRenderInterfaceBound* owner;
};

// The graphics back-end as the render data objects see it: the create, update and release
// operations of their per-interface data and the two draws of an index source. Each interface
// carries a unique non-zero id (never reused) and sits in the engine-wide list of live interfaces,
// by which bound objects find out whether an interface still exists. Main thread only; the id
// counter and the list are not locked.
class PRenderInterface : public PBase, public PSimpleListElement<PRenderInterface>
{
public:
    static PClassDescriptor classDescriptor;

    // Takes the next id and enters the list of live interfaces.
    PRenderInterface();
    // Leaves the list; its id is not given out again.
    ~PRenderInterface() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }
    uint32_t getId() const { return id; }

    // The live interface of that id; null for 0 and for an interface that no longer exists.
    static PRenderInterface* findRenderInterface(uint32_t id);

    // Create operations return the new data, or null for none (the object then records no binding
    // and asks again on its next bind). Update operations get the dirty mask gathered since the last
    // update and return the data to keep. Release operations delete the data.
    virtual PRenderInterfaceBoundData* createIndexSourceData(PRenderIndexSource* indexSource) = 0;
    virtual PRenderInterfaceBoundData* createDataBlockData(PDataBlock* dataBlock) = 0;
    virtual PRenderInterfaceBoundData* createTextureData(PTexture* texture) = 0;
    virtual PRenderInterfaceBoundData* updateIndexSourceData(PRenderIndexSource* indexSource,
                                                             PRenderInterfaceBoundData* data, uint32_t dirtyMask) = 0;
    virtual PRenderInterfaceBoundData* updateDataBlockData(PDataBlock* dataBlock, PRenderInterfaceBoundData* data,
                                                           uint32_t dirtyMask) = 0;
    virtual PRenderInterfaceBoundData* updateTextureData(PTexture* texture, PRenderInterfaceBoundData* data,
                                                         uint32_t dirtyMask) = 0;
    virtual void releaseTextureData(PRenderInterfaceBoundData* data) = 0;
    virtual void releaseDataBlockData(PRenderInterfaceBoundData* data) = 0;
    virtual void releaseIndexSourceData(PRenderInterfaceBoundData* data) = 0;

    // Draws count vertices from first as primitives of that kind; true when the device reported no
    // error.
    virtual bool drawArrays(uint32_t primitive, uint32_t first, uint32_t count) = 0;
    // Draws the primitives of an index source; true when the device reported no error.
    virtual bool drawIndexSource(PRenderIndexSource* indexSource) = 0;

private:
    uint32_t id;
};

} // namespace Ruviv
