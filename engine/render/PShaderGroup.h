#pragma once

#include "core/PObject.h"
#include "render/PRenderLayer.h"
#include "render/PShaderGroupPass.h"
#include "render/PShaderParameterGroup.h"
#include "render/PShaderProgram.h"

#include <cstdint>

namespace Ruviv {

class PRenderType;
class PShader;
class PShaderInstance;

// A material template ("SHADERGROUP"): the parameter definitions and their default values, the
// vertex-stream inputs its programs consume, its passes with programs and render state, a render
// sort default for its instances and a layer set. Usually built from one vertex and one fragment
// program (updateFromPrograms). Main thread, or the loading thread of its database.
class PShaderGroup : public PObject, public PShaderParameterGroup, public PLayerUser
{
public:
    static PClassDescriptor classDescriptor;
    static PClassDescriptor streamDefinitionClass;

    static constexpr uint32_t kBuiltInGroupCount = 6;

    PShaderGroup(PDatabase* database, const char* name);
    ~PShaderGroup() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    const PShaderParameterDefinition* getParameterDefinition(uint32_t index) const override
    {
        return index < getParameterCount() ? &definitions[index] : nullptr;
    }
    // 3 out of range, 1 null name, 13 without memory.
    [[nodiscard]] PResult setParameterDefinition(uint32_t index, const char* name, PShaderParameterType type,
                                                 uint32_t format);
    // Definitions and default values; new definitions are {no name, 50, 37}. 13 without memory.
    [[nodiscard]] virtual PResult setParameterCount(uint32_t count);

    void setInstancesRequireSorting(bool sorting) { instancesRequireSorting = sorting; }
    bool getInstancesRequireSorting() const { return instancesRequireSorting; }
    void setDefaultRenderSortPriority(uint32_t priority) { defaultRenderSortPriority = priority; }
    uint32_t getDefaultRenderSortPriority() const { return defaultRenderSortPriority; }

    uint32_t getStreamInputCount() const { return streamInputCount; }
    const PShaderStreamInput* getStreamInput(uint32_t index) const
    {
        return index < streamInputCount ? &streamInputs[index] : nullptr;
    }
    // 3 out of range, 1 null name, 13 without memory; the data type becomes 37.
    [[nodiscard]] PResult setStreamInput(uint32_t index, const char* name, const PRenderType* renderType);
    [[nodiscard]] PResult setStreamInputCount(uint32_t count);

    uint32_t getPassCount() const { return passCount; }
    PShaderGroupPass* getPass(uint32_t index) const { return index < passCount ? &passes[index] : nullptr; }
    // Kept passes are copied (links made anew); 13 without memory.
    [[nodiscard]] PResult setPassCount(uint32_t count);
    // 3 when either index is not below the pass count.
    [[nodiscard]] PResult copyPass(uint32_t source, uint32_t destination, PLinkHandler& handler);
    void updatePassConfigMask();
    uint32_t getPassConfigMask() const { return passConfigMask; }
    uint32_t getChangeCount() const { return changeCount; }
    void incrementChangeCount() { ++changeCount; }

    // Gathers the stream inputs and parameters of the passes' programs and folds the fragment
    // programs' names into the sort priority; the result of the stream step.
    [[nodiscard]] PResult updateFromPrograms();
    [[nodiscard]] PResult addStreamsFromProgramCode(const PShaderProgramCode* const* codes, uint32_t count);
    [[nodiscard]] PResult addParametersFromProgramCode(const PShaderProgramCode* const* codes,
                                                       uint32_t count);

    // Back-end shaders made for this group, first of a list each shader links on. addShader puts
    // the shader first and makes this group its owner (5 when the owner rule refuses it).
    [[nodiscard]] PResult addShader(PShader* shader);
    PShader* getFirstShader() const { return shaders; }
    // The first shader of that class or a subclass, moved to the front of the list; null if none.
    PShader* findShader(const PClassDescriptor* descriptor);

    // A new instance in the database attached to this group (result may be null).
    PShaderInstance* createShaderInstance(PDatabase* database, const char* name, PResult* result);

    // 6 for a missing attribute, a wrong child or an unknown render type.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;

    // The built-in groups of the internal database: made by engine initialise, forgotten at terminate.
    static void createBuiltInGroups();
    static void forgetBuiltInGroups();

private:
    [[nodiscard]] PResult loadDefinitions(PParser& parser, uint32_t count);
    [[nodiscard]] PResult loadStreamInputs(PParser& parser, uint32_t count);
    [[nodiscard]] PResult loadShaders(PParser& parser);

    PShader* shaders = nullptr;
    bool instancesRequireSorting = false;
    uint32_t defaultRenderSortPriority = 0x80000000u;
    PShaderParameterDefinition* definitions = nullptr;
    uint32_t definitionCapacity = 0;
    uint32_t streamInputCount = 0;
    PShaderStreamInput* streamInputs = nullptr;
    uint32_t passCount = 0;
    PShaderGroupPass* passes = nullptr;
    uint32_t changeCount = 1;
    uint32_t passConfigMask = 1;
};

// Built-in group 0-5, null for any other index or a group that could not be made.
PShaderGroup* getBuiltInShaderGroup(int32_t index);
// A group with one pass running the two programs, its inputs and parameters gathered from them;
// null on failure (nothing left behind), result (may be null) says why.
PShaderGroup* createShaderGroup(PShaderProgram* vertexProgram, PShaderProgram* fragmentProgram,
                                PDatabase* database, const char* name, PResult* result);
// createShaderInstance on built-in group index; 5 and null when that group does not exist.
PShaderInstance* createDefaultShaderInstance(int32_t index, PDatabase* database, const char* name,
                                             PResult* result);

} // namespace Ruviv
