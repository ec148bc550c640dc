#pragma once

#include "base/PCompactArray.h"
#include "base/PError.h"
#include "render/PRenderInterfaceBound.h"
#include "render/PRenderLayer.h"

#include <cstdint>

namespace Ruviv {

class PCameraNode;
class PNode;
class PRenderStream;
class PShaderGroup;
class PShaderInstance;

// The key a render instance is queued under. Keys compare by the high word, then by the low
// word, both unsigned.
struct PRenderSortKey
{
    uint32_t high = 0;
    uint32_t low = 0;

    friend constexpr bool operator==(const PRenderSortKey& a, const PRenderSortKey& b)
    {
        return a.high == b.high && a.low == b.low;
    }
    friend constexpr bool operator<(const PRenderSortKey& a, const PRenderSortKey& b)
    {
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
};

// Key of an instance drawn back to front: the depth (negative depths count as 0) as a float's bit
// pattern with its 31 low bits inverted, so an ascending walk meets far instances first.
PRenderSortKey makeSortedSortKey(float depth);
// Key of an opaque instance: the render sort priority OR the stream hash, then the depth's bit
// pattern (negative depths count as 0), so instances sharing a material and streams sit together
// and go near to far.
PRenderSortKey makeOpaqueSortKey(uint32_t renderSortPriority, uint32_t streamHash, float depth);

// One drawable thing in a scene ("RENDERINSTANCE", abstract): a material (a shader instance) and
// the render streams that feed the vertex inputs of the material's shader group, in input order,
// with its own render layers. Render nodes keep their instances in a list through each instance's
// next link and owning node; traversals queue them by sort key and draw them through render. Main
// thread, under the database's lock.
class PRenderInstance : public PRenderInterfaceBound, public PLayerUser
{
public:
    static PClassDescriptor classDescriptor;
    // The file element of one stream link: "stream" (link) and "id" (the stream index).
    static PClassDescriptor streamClass;

    PRenderInstance(PDatabase* database, const char* name);
    // Leaves the owning node's list, releases the links and the render-interface bindings.
    ~PRenderInstance() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Streams, one per vertex input of the shader group.
    uint32_t getStreamCount() const { return streams.getCount(); }
    // Stream i; null when unset or when i is out of range.
    PRenderStream* getArrayEntry(uint32_t i) const;
    // 12-bit hash of the linked streams' names, as last computed by updateStreamHash.
    uint32_t getStreamHash() const { return streamHash; }

    PShaderInstance* getShaderInstance() const { return shaderInstance; }
    // The shader instance's group; null without either.
    PShaderGroup* getShaderGroup() const;

    // Effective layers = own layers plus the shader group's layers.
    void updateLayerMask();
    uint64_t getEffectiveLayers() const { return effectiveLayers; }
    // True when the effective layers hold every bit of mask (the empty mask always).
    bool isInLayers(uint64_t mask) const { return layerMaskContains(effectiveLayers, mask); }

    bool isStreamMapValid() const { return streamMapValid; }

    // Per-frame geometry written into the render interface's dynamic buffers: vertex bytes, and
    // the index count (negated for 16-bit indices, positive for 32-bit ones). 0 unless a subclass
    // builds its geometry each frame.
    uint32_t getDynamicVertexBytes() const { return dynamicVertexBytes; }
    void setDynamicVertexBytes(uint32_t bytes) { dynamicVertexBytes = bytes; }
    int32_t getDynamicIndexCount() const { return dynamicIndexCount; }
    void setDynamicIndexCount(int32_t count) { dynamicIndexCount = count; }

    // The render node whose list holds the instance (null when none), and that list's next entry.
    // listHead is the field of the node that heads the list; an instance destroyed while still on
    // it unlinks itself from there.
    PNode* getOwningNode() const { return owningNode; }
    void setOwningNode(PNode* node, PRenderInstance** listHead);
    PRenderInstance* getNextRenderInstance() const { return next; }
    void setNextRenderInstance(PRenderInstance* instance) { next = instance; }
    // Unlinks the instance from its owning node's list and forgets the node; false when it has none
    // or is not on that list (it forgets the node either way).
    bool detachFromOwningNode();

    // Queue keys for a camera: sorted (back to front) or opaque, from getSortDepth. The instance
    // must have an owning node and a shader instance.
    PRenderSortKey getSortedSortKey(const PCameraNode& camera) const;
    PRenderSortKey getOpaqueSortKey(const PCameraNode& camera) const;

    // 6 for a missing "streamCount" or "shader", a RISTREAM without "id" or "stream" or with an id
    // not below the stream count; else a link request's or the layers' failure.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    // The bound-object copy; a clone without a shader gets this one's (through the handler); both
    // layer sets are copied and the clone gets as many empty streams as this instance has.
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;
    // After cloning and when the links complete: 22 when the stream count differs from the shader
    // group's number of stream inputs, else buildStreamMap's failure, else the layers are updated
    // and 0.
    [[nodiscard]] PResult onCloneComplete() override;

    // The render interface's render-instance data operations.
    PRenderInterfaceBoundData* createRenderInterfaceData(PRenderInterface& renderInterface) override;
    PRenderInterfaceBoundData* updateRenderInterfaceData(PRenderInterface& renderInterface,
                                                         PRenderInterfaceBoundData* handle,
                                                         uint32_t dirtyMask) override;
    void releaseRenderInterfaceData(PRenderInterface& renderInterface,
                                    PRenderInterfaceBoundData* handle) override;

    // XOR of the hashes of the linked streams' names, shifted right by 4 and cut to 12 bits.
    virtual void updateStreamHash();
    // 3 when i is not below the stream count; sets link i through the handler, then the hash.
    [[nodiscard]] virtual PResult setStream(uint32_t i, PRenderStream* stream, PLinkHandler& handler);
    // Shrinking releases the links that drop out; growing gives n empty entries and releases every
    // old link (13 without memory, nothing changed).
    [[nodiscard]] virtual PResult setStreamCount(uint32_t n);
    // The camera's depth of the centre of the owning node's bounds in world space.
    virtual float getSortDepth(const PCameraNode& camera) const;
    // Called by the render traversal before it queues the instance; the answer is ignored.
    virtual bool preRender(uint32_t traversalId, PCameraNode* camera);
    // Hooks for subclasses; the base sets value to 0 and answers false, and answers true.
    virtual bool queryHook(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t& value);
    virtual bool notifyHook(uintptr_t a, uintptr_t b, uintptr_t c);
    // Draws the instance (draw).
    virtual bool render(PRenderInterface& renderInterface, uintptr_t value);
    virtual bool prepareHook(uintptr_t a, uintptr_t b, uintptr_t c) = 0;
    virtual bool finishHook(uintptr_t a) = 0;
    // Issues the instance's draw call; true when something was drawn without a device error.
    virtual bool draw(PRenderInterface& renderInterface) = 0;
    // Nothing when it is the linked one. Else marks the bindings dirty; 5 for a shader instance
    // without a group (nothing else changed); links it (default handler); a new group updates the
    // layers and sizes the streams to its inputs. remap is for subclasses that map streams.
    [[nodiscard]] virtual PResult setShaderInstance(PShaderInstance* instance, bool remap);
    // Marks the stream map valid; 0.
    [[nodiscard]] virtual PResult buildStreamMap();
    virtual void clearStreamMap();

protected:
    // For subclasses whose key comes from other streams than the linked ones.
    void setStreamHash(uint32_t hash) { streamHash = hash; }

private:
    void releaseStreamLinks(uint32_t from);
    [[nodiscard]] PResult loadStreams(PParser& parser);

    PCompactArray<PRenderStream*> streams;
    PNode* owningNode = nullptr;
    PRenderInstance** owningList = nullptr;
    PShaderInstance* shaderInstance = nullptr;
    PRenderInstance* next = nullptr;
    bool streamMapValid = false;
    uint32_t streamHash = 0;
    uint32_t dynamicVertexBytes = 0;
    int32_t dynamicIndexCount = 0;
    uint64_t effectiveLayers = 0;
};

} // namespace Ruviv
