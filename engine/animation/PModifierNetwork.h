#pragma once

#include "base/PCompactArray.h"
#include "base/PError.h"
#include "core/PObject.h"

#include <cstdint>

namespace Ruviv {

class PModifier;
class PRenderDataSource;
class PRenderType;
struct PModifierParameterDefinition;
struct PModifierStreamDefinition;

// Where one modifier input takes its data from: an output of an earlier modifier, or a network
// input (source kNetworkInput, with the network-input record's index, written by prepare).
struct PModifierConnection
{
    static constexpr uint32_t kNetworkInput = 0xFFFFFFFFu;

    uint32_t sourceModifier = kNetworkInput;
    uint32_t sourceOutput = kNetworkInput;
};

// One modifier of a network: the descriptor (null marks the end of the list), the offsets of its
// regions in the instance memory and the job scratch, and one connection per input (owned).
struct PModifierNetworkEntry
{
    const PModifier* modifier = nullptr;
    uint32_t instanceMemoryOffset = 0;
    uint32_t jobScratchOffset = 0;
    PModifierConnection* connections = nullptr;
};

// A network input or an output: its render type, the modifier, the input or output index within
// it, and the element size in bytes of its data type.
struct PModifierNetworkStream
{
    const PRenderType* renderType = nullptr;
    uint32_t modifier = 0;
    uint32_t index = 0;
    uint32_t elementSize = 0;
};

// A network input whose source stream receives the data of an output.
struct PModifierWriteBackPair
{
    uint32_t networkInput = 0;
    uint32_t output = 0;
};

// How instances of the network batch their work.
enum class PModifierStreamingStrategy : int32_t {
    ReduceLatency = 0,
    LargeBatches = 1,
};

// The stored definition of a per-frame vertex-processing graph ("MODIFIERNETWORK"): the modifiers
// in execution order and, for every input, the earlier output or network input it reads. After
// every edit the network is prepared, which trims the list and derives the tables the instances
// read. Shared read-only by any number of instances; edited on the main thread under the
// database's lock.
class PModifierNetwork : public PObject
{
public:
    static PClassDescriptor classDescriptor;
    static PClassDescriptor entryClass;
    static PClassDescriptor connectionClass;

    // Slots of the built-in networks.
    static constexpr uint32_t kBuiltInNetworkCount = 9;

    PModifierNetwork(PDatabase* database, const char* name);
    ~PModifierNetwork() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Editing. Shrinking frees the dropped entries' connections; new entries are empty. 13 when the
    // list cannot grow.
    [[nodiscard]] PResult setModifierCount(uint32_t count);
    // 3 bad index; 5 for a modifier with more than PModifier::kMaxStreams inputs or outputs; 13 when
    // the connections cannot be allocated. Every input starts unconnected; a null descriptor leaves
    // the entry empty.
    [[nodiscard]] PResult setModifier(uint32_t index, const PModifier* descriptor);
    // 3 bad index, 17 an empty entry, 5 a type mismatch or a source that is not earlier. A source of
    // kNetworkInput is stored unchecked.
    [[nodiscard]] PResult connectInput(uint32_t modifier, uint32_t input, uint32_t sourceModifier,
                                       uint32_t sourceOutput);
    // Connects the first input and output of that render type (falling back to an untyped one on
    // either side); 5 when the source is not earlier, 3 an empty entry, 17 when no pair is found.
    [[nodiscard]] PResult connectInputByRenderType(uint32_t modifier, uint32_t sourceModifier,
                                                   const PRenderType* renderType);
    // Sets count entries and fills them with modifiers that supply the shader stream inputs the data
    // source lacks: for each such render type the newest registered modifier with that output, no
    // parameters, and every input met by a source stream of the same render and data type. 5 without
    // shader inputs, 7 when no modifier has the output at all; then prepare's result.
    [[nodiscard]] PResult buildForShader(const PRenderDataSource& source,
                                         const PRenderType* const* shaderInputs, uint32_t shaderInputCount,
                                         uint32_t count);
    // Trims the list at the first empty entry and derives the tables. 0 and unprepared with no
    // entries, 17 when the first entry is empty, 13 without memory.
    [[nodiscard]] PResult prepare();

    uint32_t getModifierCount() const { return entries.getCount(); }
    const PModifierNetworkEntry* getEntry(uint32_t i) const { return entries.get(i); }
    uint32_t getTotalInputCount() const { return totalInputCount; }
    uint32_t getNetworkInputCount() const { return networkInputs.getCount(); }
    const PModifierNetworkStream* getNetworkInput(uint32_t i) const { return networkInputs.get(i); }
    uint32_t getOutputCount() const { return outputs.getCount(); }
    const PModifierNetworkStream* getOutput(uint32_t i) const { return outputs.get(i); }
    uint32_t getWriteBackPairCount() const { return writeBackPairs.getCount(); }
    const PModifierWriteBackPair* getWriteBackPair(uint32_t i) const { return writeBackPairs.get(i); }
    uint32_t getTotalOutputElementSize() const { return totalOutputElementSize; }
    uint32_t getReservedWorkingSize() const { return reservedWorkingSize; }
    uint32_t getInstanceMemoryTotal() const { return instanceMemoryTotal; }
    uint32_t getJobScratchTotal() const { return jobScratchTotal; }
    PModifierStreamingStrategy getStreamingStrategy() const { return streamingStrategy; }
    void setStreamingStrategy(PModifierStreamingStrategy strategy) { streamingStrategy = strategy; }
    bool isPrepared() const { return prepared; }
    int32_t getFirstPacketModifier() const { return firstPacketModifier; }
    uint32_t getPacketModifierCount() const { return packetModifierCount; }
    uint32_t getPacketInputCount() const { return packetInputCount; }
    uint32_t getPacketOutputCount() const { return packetOutputCount; }
    const PModifierStreamDefinition* getPacketIndexOutput() const { return packetIndexOutput; }
    // One network input index per modifier before the first packet modifier; null when none.
    const uint32_t* getPrimaryInputMap() const { return primaryInputMap; }
    uint32_t getUniqueParameterCount() const { return uniqueParameterCount; }
    const PModifierParameterDefinition* getUniqueParameter(uint32_t i) const
    {
        return i < uniqueParameterCount ? uniqueParameters[i] : nullptr;
    }

    // 6 for a missing "modifierCount", entry, "name", connection or connection attribute, or an
    // unregistered modifier name; 13 without memory.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    // The clone gets the strategy, the descriptors and the connections, and is prepared.
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;

    // Creates the nine built-in networks in the engine's internal database; 14 when it cannot be
    // locked, else the first failing step's result.
    [[nodiscard]] static PResult createBuiltInModifierNetworks();
    static void clearBuiltInModifierNetworks();

private:
    void freeConnections(uint32_t from);
    [[nodiscard]] PResult loadEntry(PParser& parser, uint32_t index, bool& complete);
    [[nodiscard]] PResult collectNetworkInputs();
    void computeOffsets();
    [[nodiscard]] PResult buildPrimaryInputMap();
    [[nodiscard]] PResult collectOutputs();
    [[nodiscard]] PResult collectWriteBackPairs();
    [[nodiscard]] PResult collectUniqueParameters();

    PCompactArray<PModifierNetworkEntry> entries;
    uint32_t totalInputCount = 0;
    PCompactArray<PModifierNetworkStream> networkInputs;
    PCompactArray<PModifierNetworkStream> outputs;
    PCompactArray<PModifierWriteBackPair> writeBackPairs;
    uint32_t totalOutputElementSize = 0;
    uint32_t reservedWorkingSize = 0;
    uint32_t instanceMemoryTotal = 0;
    uint32_t jobScratchTotal = 0;
    PModifierStreamingStrategy streamingStrategy = PModifierStreamingStrategy::ReduceLatency;
    bool prepared = false;
    int32_t firstPacketModifier = 0;
    uint32_t packetModifierCount = 0;
    uint32_t packetInputCount = 0;
    uint32_t packetOutputCount = 0;
    const PModifierStreamDefinition* packetIndexOutput = nullptr;
    uint32_t* primaryInputMap = nullptr;
    uint32_t uniqueParameterCount = 0;
    const PModifierParameterDefinition** uniqueParameters = nullptr;
};

// The built-in network of a slot, null for 9 and above or before it is made.
PModifierNetwork* getBuiltInModifierNetwork(uint32_t index);

} // namespace Ruviv
