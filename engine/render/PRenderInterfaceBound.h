#pragma once

#include "base/PError.h"
#include "core/PObject.h"

#include <cstdint>

namespace Ruviv {

class PRenderInterface;
class PRenderInterfaceBoundData;

// Base of the database objects whose data also lives inside render interfaces (data blocks,
// index sources, textures, render instances): per render interface it keeps the handle that
// interface made and a mask of what changed since the handle was brought up to date, and it
// decides whether the object keeps a local copy of its data in system memory. Subclasses map the
// three binding operations onto their own render-interface operations. Main thread only, under the
// database's lock; no locks of its own.
class PRenderInterfaceBound : public PObject
{
public:
    static PClassDescriptor classDescriptor;

    // Flag bits. The allocation strategy is one of 0, 64, 128 and 192 (two bits in place).
    static constexpr uint32_t kLocalData = 1u << 0;
    static constexpr uint32_t kIsRenderTarget = 1u << 1;
    static constexpr uint32_t kAllocateSystem = 1u << 2;
    static constexpr uint32_t kPrioritizeRead = 1u << 3;
    static constexpr uint32_t kAutomaticBind = 1u << 4;
    static constexpr uint32_t kDiscardLocalAfterBind = 1u << 5;
    static constexpr uint32_t kAllocationStrategyMask = 3u << 6;
    // Flags of a new object: local data, prioritize read and automatic bind.
    static constexpr uint32_t kDefaultFlags = kLocalData | kPrioritizeRead | kAutomaticBind;

    // Dirty-mask bits: contents changed (upload again), size changed (reallocate), texture settings
    // changed, and from bit 5 up texture images changed.
    static constexpr uint32_t kDirtyData = 1u << 0;
    static constexpr uint32_t kDirtySize = 1u << 1;
    static constexpr uint32_t kDirtySettings = 1u << 4;
    // What every data change marks besides the two low bits.
    static constexpr uint32_t kDirtyAlways = 0xFFFFFFF0u;

    // What a bound object asks to dispose of its local copy.
    class PLocalDataManager
    {
    public:
        virtual ~PLocalDataManager() = default;
        // Frees a block of local data the object allocated with the engine heap.
        [[nodiscard]] virtual PResult releaseLocalData(PRenderInterfaceBound* object, void* block) = 0;
        // Told before the object's local data is used.
        [[nodiscard]] virtual PResult reserveLocalData(PRenderInterfaceBound* object, void* value) = 0;
    };
    // The engine's manager: frees blocks with the engine heap and does nothing on reserve.
    class PLocalDataManagerCore final : public PLocalDataManager
    {
    public:
        PResult releaseLocalData(PRenderInterfaceBound* object, void* block) override;
        PResult reserveLocalData(PRenderInterfaceBound* object, void* value) override;
    };
    static PLocalDataManager& getCoreLocalDataManager();

    // One render interface's binding: its handle (null = none), the interface's id (0 = a free
    // record) and the dirty mask.
    struct PBinding
    {
        PBinding* next = nullptr;
        PRenderInterfaceBoundData* handle = nullptr;
        uint32_t renderInterfaceId = 0;
        uint32_t dirtyMask = 0xFFFFFFFFu;
    };

    PRenderInterfaceBound(PDatabase* database, const char* name);
    // Frees the chained binding records; subclasses release their handles first (releaseBindings).
    ~PRenderInterfaceBound() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // The handle to draw with on `renderInterface`: made on the first bind (a null handle records
    // nothing and is returned as null), brought up to date while its dirty mask is not 0. With
    // "discardLocalAfterBind" and the engine's keep-local-data switch off, the local copy is dropped
    // after a successful bind or update. Only walks the bindings when nothing is dirty.
    PRenderInterfaceBoundData* bind(PRenderInterface& renderInterface);
    // Releases the binding of `renderInterface` (its handle through the release operation).
    void unbind(PRenderInterface& renderInterface);
    // The binding of a render interface id; null when there is none.
    const PBinding* findBinding(uint32_t renderInterfaceId) const;
    // The record held inside the object: the newest binding, or a free record.
    const PBinding& getFirstBinding() const { return firstBinding; }

    // ORs the mask into every binding that holds a handle.
    void markDirty(uint32_t mask);
    // markDirty with bits 4-31, plus bit 0 when the contents changed and bit 1 when the size did.
    void markBindingsDirty(bool dataChanged, bool sizeChanged);

    uint32_t getFlags() const { return flags; }
    bool hasLocalData() const { return (flags & kLocalData) != 0; }
    // Switching on allocates the local copy (allocateLocalData's result); off frees it. 0 and no
    // change when the flag already has that value.
    [[nodiscard]] PResult setLocalData(bool on);
    bool isRenderTarget() const { return (flags & kIsRenderTarget) != 0; }
    void setRenderTarget(bool on) { setFlag(kIsRenderTarget, on); }
    bool isAllocateSystem() const { return (flags & kAllocateSystem) != 0; }
    void setAllocateSystem(bool on) { setFlag(kAllocateSystem, on); }
    bool isPrioritizeRead() const { return (flags & kPrioritizeRead) != 0; }
    void setPrioritizeRead(bool on) { setFlag(kPrioritizeRead, on); }
    bool isAutomaticBind() const { return (flags & kAutomaticBind) != 0; }
    void setAutomaticBind(bool on) { setFlag(kAutomaticBind, on); }
    bool isDiscardLocalAfterBind() const { return (flags & kDiscardLocalAfterBind) != 0; }
    void setDiscardLocalAfterBind(bool on) { setFlag(kDiscardLocalAfterBind, on); }
    uint32_t getAllocationStrategy() const { return flags & kAllocationStrategyMask; }
    // 3 for a value other than 0, 64, 128 and 192 (the flags stay as they are).
    [[nodiscard]] PResult setAllocationStrategy(uint32_t strategy);
    bool hasOwner() const { return getOwner() != nullptr; }
    PLocalDataManager* getLocalDataManager() const { return localDataManager; }

    // Reads the seven flag attributes (each absent one takes its loading default), then the object.
    [[nodiscard]] PResult load(PParser& parser) override;
    // Writes the flag attributes that differ from their loading default, then the object.
    [[nodiscard]] PResult save(PParser& parser) override;
    // The object's copy, then the local-data switch of the clone (through its own allocate and free)
    // and the other flags.
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;

    // The render-interface operations each subclass maps onto its own.
    virtual PRenderInterfaceBoundData* createRenderInterfaceData(PRenderInterface& renderInterface) = 0;
    virtual PRenderInterfaceBoundData* updateRenderInterfaceData(PRenderInterface& renderInterface,
                                                                 PRenderInterfaceBoundData* handle,
                                                                 uint32_t dirtyMask) = 0;
    virtual void releaseRenderInterfaceData(PRenderInterface& renderInterface, PRenderInterfaceBoundData* handle) = 0;
    // Makes and drops the local copy; the base has none.
    [[nodiscard]] virtual PResult allocateLocalData() { return PE_RESULT_NO_ERROR; }
    virtual void freeLocalData() {}

protected:
    // Releases every handle whose render interface still exists and clears the bindings; each
    // subclass's destructor calls it while its own release operation is still the one called.
    void releaseBindings();
    // Hands a block of local data to the local-data manager.
    void releaseLocalBlock(void* block);

private:
    void setFlag(uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
    PBinding* findBindingRecord(uint32_t renderInterfaceId);
    // False when the chained record cannot be allocated.
    bool addBinding(uint32_t renderInterfaceId, PRenderInterfaceBoundData* handle);
    void removeBinding(PBinding* binding);
    void discardLocalAfterBind();

    PBinding firstBinding;
    uint32_t flags = kDefaultFlags;
    PLocalDataManager* localDataManager;
};

} // namespace Ruviv
