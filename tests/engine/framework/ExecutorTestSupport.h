#pragma once

#include "support/RecordingRenderInterface.h"

#include "framework/PRenderInterfaceProcessing.h"

#include "core/PDatabase.h"
#include "render/PRenderInstance.h"
#include "render/PShader.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ExecutorTest {

class ExecutorRenderInterface;

// A back-end shader that writes each protocol call into its render interface's log: "begin <group>",
// "pass <n>", "bind <shader instance>", "draw <render instance>" (the instance's draw, between the
// stream binds), "unbind <shader instance>", "endPass <n>", "end <group>". Passes in `disabledPasses`
// are not enabled; refuseBegin makes beginShader answer 0.
class LoggingShader : public Ruviv::PShaderInterface
{
public:
    LoggingShader(ExecutorRenderInterface& renderInterface, Ruviv::PShaderGroup* group)
        : renderInterface(renderInterface), group(group)
    {
    }

    uint32_t beginShader(Ruviv::PShaderContext* context) override;
    bool isPassEnabled(Ruviv::PShaderContext* context, uint32_t pass) override;
    bool beginPass(Ruviv::PShaderContext* context, uint32_t pass) override;
    bool bindShaderInstance(Ruviv::PShaderContext* context, Ruviv::PShaderInstance* instance) override;
    bool bindRenderInstance(Ruviv::PShaderContext* context, Ruviv::PRenderInstance* instance) override;
    bool bindStreams(Ruviv::PShaderContext* context, Ruviv::PRenderInstance* instance) override;
    bool unbindStreams(Ruviv::PShaderContext* context, Ruviv::PRenderInstance* instance) override;
    bool unbindRenderInstance(Ruviv::PShaderContext* context, Ruviv::PRenderInstance* instance) override;
    bool unbindShaderInstance(Ruviv::PShaderContext* context, Ruviv::PShaderInstance* instance) override;
    bool endPass(Ruviv::PShaderContext* context, uint32_t pass) override;
    bool endShader(Ruviv::PShaderContext* context) override;

    std::set<uint32_t> disabledPasses;
    bool refuseBegin = false;

private:
    ExecutorRenderInterface& renderInterface;
    Ruviv::PShaderGroup* group;
};

// The recording render interface with a logging shader per group (none for groups in
// `withoutShader`), real memory behind both dynamic buffer sets (none while mapNothing is set), and
// the per-instance processing capability when processPerInstance is set (handles count from 1).
class ExecutorRenderInterface : public TestSupport::RecordingRenderInterface,
                                public Ruviv::Extra::PRenderInterfaceProcessing
{
public:
    void note(const std::string& line) { calls.push_back(line); }
    LoggingShader& shaderOf(Ruviv::PShaderGroup* group);
    // The calls whose name is one of the shader protocol's or the instances' own (kick, draw, ...).
    std::vector<std::string> drawing() const;

    Ruviv::PShaderInterface* getShaderInterface(Ruviv::PShaderGroup* group) override;
    uint32_t getCapabilities() const override;
    Ruviv::PResult getProcessNotify(uintptr_t handle, uint32_t*& address, uint32_t& value) override;
    Ruviv::PResult releaseProcess(uintptr_t handle) override;
    Ruviv::PResult createDynamicBuffers(uint32_t vertexBytes, uint32_t indexCount16,
                                        uint32_t indexCount32) override;
    void mapDynamicBuffers(uint32_t set, void** vertices, uint16_t** indices16,
                           uint32_t** indices32) override;

    // Where a pointer points: "v<set>+<byte offset>", "i16:<set>+<index>", "i32:<set>+<index>" into the
    // dynamic buffers, "p+<byte offset>" into [processBase, processBase + processSize), "null", or "?".
    std::string where(const void* pointer) const;

    std::set<Ruviv::PShaderGroup*> withoutShader;
    bool processPerInstance = false;
    bool mapNothing = false;
    uint32_t notifyWord = 0;
    const uint8_t* processBase = nullptr;
    size_t processSize = 0;

private:
    std::map<Ruviv::PShaderGroup*, std::unique_ptr<LoggingShader>> shaders;
    std::vector<uint8_t> vertexSets[2];
    std::vector<uint16_t> index16Sets[2];
    std::vector<uint32_t> index32Sets[2];
    uintptr_t nextHandle = 1;
};

// A render instance whose per-frame hooks log into the render interface they are given (the
// executor passes it through the hooks' first value): "kick <name> <where>", "draw <name>",
// "query <name>", "notify <name>", "render <name> #<handle>". kickResult and notifyResult choose
// the answers; the computation completes after `pollsUntilComplete` polls.
class ExecutorInstance : public Ruviv::PRenderInstance
{
public:
    static Ruviv::PClassDescriptor classDescriptor;

    using PRenderInstance::PRenderInstance;
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }

    bool queryHook(uintptr_t renderInterface, uintptr_t vertexMemory, uintptr_t indexMemory,
                   uintptr_t& handle) override;
    bool notifyHook(uintptr_t renderInterface, uintptr_t notifyAddress, uintptr_t notifyValue) override;
    bool prepareHook(uintptr_t renderInterface, uintptr_t vertexMemory, uintptr_t indexMemory) override;
    bool finishHook(uintptr_t renderInterface) override;
    bool render(Ruviv::PRenderInterface& renderInterface, uintptr_t value) override;
    bool draw(Ruviv::PRenderInterface& renderInterface) override;

    // Where the draws of instances of no render interface (the static path kicks with none) go.
    static ExecutorRenderInterface* current;

    bool kickResult = true;
    bool drawResult = true;
    bool notifyResult = true;
    uint32_t pollsUntilComplete = 0;
    uint32_t polls = 0;
};

// The engine with the scene and render modules and ExecutorInstance registered, one database
// "executor", a camera, and an ExecutorRenderInterface.
class ExecutorFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    template <typename T> T* make(const char* name, Ruviv::PDatabase* in = nullptr)
    {
        T* object = nullptr;
        EXPECT_EQ((in != nullptr ? in : database)->createObject(name, object), Ruviv::PE_RESULT_NO_ERROR)
            << name;
        return object;
    }
    // A shader group of that many passes, optionally sorting its instances.
    Ruviv::PShaderGroup* group(const char* name, uint32_t passes, bool sorting = false,
                               Ruviv::PDatabase* in = nullptr);
    Ruviv::PShaderInstance* material(Ruviv::PShaderGroup* group, const char* name,
                                     Ruviv::PDatabase* in = nullptr);
    ExecutorInstance* instance(const char* name, Ruviv::PShaderInstance* material, uint32_t vertexBytes = 0,
                               int32_t indexCount = 0, Ruviv::PDatabase* in = nullptr);
    Ruviv::PDatabase* makeDatabase(const char* name);

    Ruviv::PDatabase* database = nullptr;
    Ruviv::PCameraNode* camera = nullptr;
    std::unique_ptr<ExecutorRenderInterface> renderInterface;

private:
    std::vector<uint32_t> ids;
};

} // namespace ExecutorTest
