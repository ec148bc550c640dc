#pragma once

#include "animation/PDynamicStream.h"
#include "animation/PModifierJobDescriptor.h"
#include "base/PCompactArray.h"
#include "base/PError.h"
#include "render/PRenderStreamInstance.h"
#include "render/PShaderParameterGroup.h"

#include <cstdint>

namespace Ruviv {

class PCameraNode;
class PFreelistAllocatedThreadPoolJob;
class PModifierNetwork;
class PRenderIndexSource;
class PRenderInterface;
class PRenderStream;
class PRenderType;

// Which stream of which source feeds one network input; kUnbound in both when none does.
struct PModifierInputPair
{
    static constexpr uint32_t kUnbound = 0xFFFFFFFFu;

    uint32_t source = kUnbound;
    uint32_t stream = kUnbound;
};

// One distinct (source, stream) pair the network inputs read, with its element size and the stream.
struct PModifierUniqueInput
{
    uint32_t source = 0;
    uint32_t stream = 0;
    uint32_t elementSize = 0;
    PRenderStream* renderStream = nullptr;
};

// The instance's own copy of a skin-index unique input whose source holds indices at or above
// the skin's joint count: the copy has them replaced by joint 0, the source stays as it is (other
// skins may share it).
struct PModifierSkinIndexCopy
{
    uint32_t unique = 0;
    // Owned (PMemory).
    uint8_t* data = nullptr;
};

// One packet-size class of a packet plan: a source and the packet list of its stream.
struct PModifierPacketInput
{
    uint32_t source = 0;
    uint32_t list = 0;
};

// The render interface's extension values a caller may hand to process: the packet header carries
// values 0, 3, 4 and 5, and with the interface's extension record the temporary buffer holds at
// least temporaryBytes + 128 bytes.
struct PModifierProcessOptions
{
    uint32_t values[6] = {};
    uint32_t temporaryBytes = 0;
};

// Where the notify word of a job goes: the job writes value to address when it ends.
struct PModifierNotify
{
    uint32_t* address = nullptr;
    uint32_t value = 0;
};

// A render instance that draws a mesh through a modifier network ("MODIFIERNETWORKINSTANCE"):
// every frame the network's modifiers read the mesh's stored streams and write the output streams
// the shader reads in their place. The network is shared; the instance holds what is per mesh: the
// source stream of every network input, the output and write-back streams, the modifiers' run
// records and parameter values, the memory plan of a frame and the job in flight. A network with
// packet (culling) modifiers runs the mesh packet by packet and draws the indices it produced.
//
// Main thread, under the database's lock. While a job is in flight (process returned true and
// isProcessComplete has not yet) the job reads the sources and writes the output memory; the main
// thread must not touch them until isProcessComplete returns true.
class PModifierNetworkInstance : public PRenderStreamInstance, public PShaderParameterGroup
{
public:
    static PClassDescriptor classDescriptor;
    static PClassDescriptor modifierInputClass;
    static PClassDescriptor dynamicStreamClass;
    static PClassDescriptor compileClass;
    static PClassDescriptor uniqueInputClass;
    static PClassDescriptor uniqueModifierInputClass;
    static PClassDescriptor dynamicStreamTypeClass;
    static PClassDescriptor packetSizeIdsClass, packetSizeSourcesClass, packetClass;
    static PClassDescriptor inputElementSizesClass, inputRealignFlagsClass;

    PModifierNetworkInstance(PDatabase* database, const char* name);
    // Gives a descriptor still held back to the job memory pool (waiting for its job first).
    ~PModifierNetworkInstance() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // Parameter i is the network's unique modifier parameter i; none without a network.
    const PShaderParameterDefinition* getParameterDefinition(uint32_t index) const override;

    PModifierNetwork* getNetwork() const { return network; }
    // Attaches the network (prepared first when it is not): sizes the run records, the input pairs
    // (kept unless discardInputs; new ones unbound), the parameters, the write-back streams and the
    // output index source. With a shader instance the shader streams are bound again in full.
    [[nodiscard]] virtual PResult setNetwork(PModifierNetwork* newNetwork, bool discardInputs);

    // Binding (see the .cpp files for the rules). full binds every shader input that a network
    // output can feed; otherwise only those the sources cannot.
    [[nodiscard]] PResult bindShaderStreams(bool full);
    [[nodiscard]] PResult bindNetworkInputs();
    [[nodiscard]] PResult buildStreamMap() override;
    void clearStreamMap() override;
    [[nodiscard]] PResult setShaderInstance(PShaderInstance* instance, bool remap) override;
    // The stream hash the opaque queue sorts by: the 12-bit key of the sources that feed the
    // network inputs (0 without network), not of the linked streams; recomputed by every build.
    void updateStreamHash() override;

    // Per frame, in this order: prepareForRender (the traversal, main thread) runs the setup
    // functions; kick installs the frame's memory and runs process, which packs the descriptor and
    // starts the job; isProcessComplete waits for it; draw draws the output streams. prepareForRender
    // is false for an instance that is not built or whose setup function gave no parameters; process
    // is false when no job could be started (the instance then reports complete).
    bool prepareForRender(uint32_t frameStamp, PCameraNode* camera);
    bool kick(PRenderInterface* renderInterface, void* vertexMemory, void* indexMemory);
    bool process(PRenderInterface* renderInterface, PModifierNotify notify,
                 const PModifierProcessOptions* options = nullptr);
    bool isProcessComplete(PRenderInterface* renderInterface);
    bool requestRenderInterfaceProcess(PRenderInterface* renderInterface, void* vertexMemory,
                                       void* indexMemory, uintptr_t& handle);
    bool draw(PRenderInterface& renderInterface) override;
    // With packet modifiers the render interface's processed draw of the handle (true when it
    // answers 0; the OpenGL back-end draws nothing there); otherwise draw.
    bool render(PRenderInterface& renderInterface, uintptr_t value) override;

    // The render instance's per-frame hooks, in the order the render-list executor calls them.
    bool preRender(uint32_t traversalId, PCameraNode* camera) override;
    bool queryHook(uintptr_t renderInterface, uintptr_t vertexMemory, uintptr_t indexMemory,
                   uintptr_t& handle) override;
    bool notifyHook(uintptr_t renderInterface, uintptr_t notifyAddress, uintptr_t notifyValue) override;
    bool prepareHook(uintptr_t renderInterface, uintptr_t vertexMemory, uintptr_t indexMemory) override;
    bool finishHook(uintptr_t renderInterface) override;

    // 3 when i is not below the input count or source not below the source count.
    [[nodiscard]] PResult setModifierInput(uint32_t i, uint32_t source, uint32_t stream);
    PModifierInputPair getModifierInput(uint32_t i) const;
    uint32_t getModifierInputCount() const { return modifierInputs.getCount(); }
    // 3 bad index, 21 when stream i is missing.
    [[nodiscard]] PResult setDynamicStreamId(uint32_t i, uint32_t id);
    // 3 bad index or no output block.
    [[nodiscard]] PResult setDynamicStreamRenderType(uint32_t i, const PRenderType* renderType);
    // 3 when i is not below the input count or the map is missing.
    [[nodiscard]] PResult setUniqueModifierInput(uint32_t i, uint32_t unique);
    // Checks the sources that feed SkinIndices inputs against jointCount, once per build and joint
    // count: a source with an index byte not below it is read from the instance's own copy, in
    // which such bytes are 0 (joint 0). The sources are never written. Main thread, no job in
    // flight.
    void clampSkinIndices(uint32_t jointCount);
    // The memory the jobs read unique input u from: the instance's skin-index copy when it has
    // one, else the stream's data; null without either.
    uint8_t* getUniqueInputData(uint32_t u) const;
    // Sets the matrix of every named parameter set here on other's parameter of that name; 21
    // without a network, else the first failure.
    [[nodiscard]] PResult copyMatrixParameters(PShaderParameterGroup& other) const;

    const PDynamicStreamArray& getOutputStreams() const { return outputStreams; }
    const PDynamicStreamArray& getWritebackStreams() const { return writebackStreams; }
    uint32_t getUniqueInputCount() const { return uniqueInputs.getCount(); }
    const PModifierUniqueInput* getUniqueInput(uint32_t i) const { return uniqueInputs.get(i); }
    uint32_t getUniqueInputOfInput(uint32_t i) const;
    uint32_t getMaxElementCount() const { return maxElementCount; }
    void setMaxElementCount(uint32_t count) { maxElementCount = count; }
    // Bytes of per-frame vertex memory the instance needs (and may use).
    uint32_t getMemorySizeForProcess() const { return getDynamicVertexBytes(); }
    void setMemorySizeForProcess(uint32_t bytes) { setDynamicVertexBytes(bytes); }
    // Per-frame index count, negative for 16-bit indices.
    int32_t getIndexCountForProcess() const { return getDynamicIndexCount(); }
    uint32_t getDescriptorSize() const { return descriptorSize; }
    // The job descriptor of the frame until isProcessComplete gives it back; null without one.
    void* getDescriptor() const { return descriptor; }
    void setDescriptorSize(uint32_t bytes) { descriptorSize = bytes; }
    uint32_t getInputBytesPerElement() const { return inputBytesPerElement; }
    void setInputBytesPerElement(uint32_t bytes) { inputBytesPerElement = bytes; }
    // The sizes of the packet plan, set as they stand (a loaded or copied plan).
    void setMaxPacketOutputSize(uint32_t elements) { maxPacketOutputSize = elements; }
    void setMaxPacketIndexOutputSize(uint32_t indices) { maxPacketIndexOutputSize = indices; }
    void setMaxTemporaryBufferSize(uint32_t bytes) { maxTemporaryBufferSize = bytes; }
    void setTotalInputPacketSize(uint32_t bytes) { totalInputPacketSize = bytes; }
    // Entries of the packet plan's arrays: 21 when the array is missing, 3 for an index past it
    // (for the three per packet-modifier-input arrays: not below getPacketModifierInputCount).
    [[nodiscard]] PResult setPacketSizeId(uint32_t i, uint32_t id);
    [[nodiscard]] PResult setPacketInput(uint32_t i, PModifierPacketInput input);
    [[nodiscard]] PResult setPacketSizeSource(uint32_t i, uint32_t id);
    [[nodiscard]] PResult setInputElementSize(uint32_t i, uint32_t bytes);
    [[nodiscard]] PResult setInputRealignFlag(uint32_t i, int32_t flag);
    uint32_t getExternalOutputCount() const { return externalOutputCount; }
    uint32_t getInternalOutputCount() const { return internalOutputCount; }
    uint32_t getLastIndexCount() const { return lastIndexCount; }
    uint32_t getLastSecondCount() const { return lastSecondCount; }
    PRenderIndexSource* getOutputIndexSource() const { return outputIndexSource; }
    uint32_t getIndexCapacity() const { return indexCapacity; }
    // The packet plan (all 0 in stream mode).
    uint32_t getPacketCount() const { return packetCount; }
    uint32_t getPacketSizeCount() const { return packetInputs.getCount(); }
    const PModifierPacketInput* getPacketInput(uint32_t i) const { return packetInputs.get(i); }
    uint32_t getPacketSizeId(uint32_t unique) const;
    uint32_t getPacketModifierInputCount() const { return packetSizeSources.getCount(); }
    uint32_t getPacketSizeSource(uint32_t i) const;
    uint32_t getInputElementSize(uint32_t i) const;
    int32_t getInputRealignFlag(uint32_t i) const;
    uint32_t getMaxPacketOutputSize() const { return maxPacketOutputSize; }
    uint32_t getMaxPacketIndexOutputSize() const { return maxPacketIndexOutputSize; }
    uint32_t getMaxTemporaryBufferSize() const { return maxTemporaryBufferSize; }
    uint32_t getTotalInputPacketSize() const { return totalInputPacketSize; }
    const PModifierRunRecord* getModifierRecord(uint32_t i) const { return modifierRecords.get(i); }
    uint8_t* getParameterScratch() const { return parameterScratch; }
    bool hasJobInFlight() const { return descriptor != nullptr; }

    // 6 for missing required values or unknown stream types, 13 without memory; the base's
    // failures otherwise.
    [[nodiscard]] PResult load(PParser& parser) override;
    // The compile element (with the packet plan in packet mode) only for a built instance.
    [[nodiscard]] PResult save(PParser& parser) override;
    // A clone of a built packet instance is built by its own completion.
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;
    // Builds the instance, or checks a loaded built one against its sources (rebuilding it when
    // maxElementCount exceeds a source stream or a stored packet plan is not the one its sources
    // give); 21 or 6 when inputs, types or sizes do not fit.
    [[nodiscard]] PResult onCloneComplete() override;

protected:
    // The non-virtual part of setNetwork.
    [[nodiscard]] PResult attachNetwork(PModifierNetwork* newNetwork, bool discardInputs);

private:
    [[nodiscard]] PResult setupWritebackStreams();
    [[nodiscard]] PResult refreshOutputIndexSource();
    void deleteOutputIndexSource();
    [[nodiscard]] PResult allocateParameterScratch();
    [[nodiscard]] PResult sizeParameters();
    [[nodiscard]] PResult resizeOutputStreams(uint32_t count);
    void clearDynamicBindings();
    void releaseUniqueInputLinks();
    [[nodiscard]] PResult linkUniqueInputs();
    [[nodiscard]] PResult collectUniqueInputs();
    [[nodiscard]] PResult setupStorage(uint32_t elementCount, uint32_t indexCount);
    [[nodiscard]] PResult layoutOutputBlock(uint32_t limit);
    void applyStreamMap();
    void countOutputs();
    uint32_t computeDescriptorSize() const;
    bool isExternalOutput(uint32_t output) const;
    [[nodiscard]] PResult checkLoadedBuild();
    [[nodiscard]] PResult bindFull();
    [[nodiscard]] PResult bindIncremental();
    bool sourceHasStream(const PRenderType* renderType, uint32_t dataTypeId) const;
    const PRenderType* getOutputStreamRenderType(uint32_t outputStream) const;
    void deriveShaderMap();
    [[nodiscard]] PResult resetShaderMap();
    void releaseDescriptor();
    bool fillDescriptor(PRenderInterface* renderInterface, PModifierNotify notify,
                        const PModifierProcessOptions* options);
    bool fillStreamTail(uint32_t cursor);
    bool fillDynamicStreams(PModifierJobStream* dynamic, const uint32_t* outputReferences);
    bool fillPacketTail(uint32_t cursor, uint32_t jobScratchOffset, PRenderInterface* renderInterface,
                        const PModifierProcessOptions* options);
    [[nodiscard]] PResult buildPacketPlan();
    [[nodiscard]] PResult sizePackets(uint32_t& indexCount);
    void computeRealignFlags();
    void clearPacketPlan();
    uint32_t upstreamNetworkInput(uint32_t modifier, uint32_t input, bool sameIndex) const;
    uint32_t packetClassOfNetworkInput(uint32_t networkInput) const;
    [[nodiscard]] PResult checkLoadedPacketPlan();
    [[nodiscard]] PResult loadCompile(PParser& parser);
    [[nodiscard]] PResult loadPacketSizes(PParser& parser);
    [[nodiscard]] PResult loadPacketPlan(PParser& parser);
    [[nodiscard]] PResult saveCompile(PParser& parser);
    [[nodiscard]] PResult savePacketPlan(PParser& parser);
    [[nodiscard]] PResult loadChildren(PParser& parser, uint32_t dynamicStreamCount,
                                       uint32_t savedParameters);

    PModifierNetwork* network = nullptr;
    PCompactArray<PModifierInputPair> modifierInputs;
    // Per shader input: (source, stream), or (kUnbound, d) for output stream d.
    PCompactArray<PModifierInputPair> shaderMap;
    // The joint count the skin-index sources were last checked against; 0 until they are.
    uint32_t skinIndexJointCount = 0;
    PCompactArray<PModifierSkinIndexCopy> skinIndexCopies;
    uint32_t modifierCount = 0;
    uint32_t packetModifierCount = 0;
    PDynamicStreamArray outputStreams;
    PDynamicStreamArray writebackStreams;
    uint32_t descriptorSize = 0;
    PCompactArray<PModifierUniqueInput> uniqueInputs;
    PCompactArray<uint32_t> uniqueInputOfInput;
    uint32_t inputBytesPerElement = 0;
    uint32_t externalOutputCount = 0;
    uint32_t internalOutputCount = 0;
    PCompactArray<PModifierRunRecord> modifierRecords;
    uint32_t packetCount = 0;
    PCompactArray<uint32_t> packetSizeIds;
    PCompactArray<PModifierPacketInput> packetInputs;
    PCompactArray<uint32_t> packetSizeSources;
    PCompactArray<uint32_t> inputElementSizes;
    PCompactArray<int32_t> inputRealignFlags;
    uint32_t maxPacketOutputSize = 0;
    uint32_t maxPacketIndexOutputSize = 0;
    uint32_t maxTemporaryBufferSize = 0;
    uint32_t totalInputPacketSize = 0;
    uint32_t maxElementCount = 0;
    uint32_t indexCapacity = 0;
    PRenderIndexSource* outputIndexSource = nullptr;
    uint32_t lastIndexCount = 0;
    uint32_t lastSecondCount = 0;
    void* descriptor = nullptr;
    uint32_t heldDescriptorSize = 0;
    uint16_t descriptorFlags = 0;
    uint8_t* parameterScratch = nullptr;
    PFreelistAllocatedThreadPoolJob* job = nullptr;
    // The network's parameter definitions as the parameter group hands them out.
    PShaderParameterDefinition* parameterDefinitions = nullptr;
    uint32_t parameterDefinitionCount = 0;
};

} // namespace Ruviv
