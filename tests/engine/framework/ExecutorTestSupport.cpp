/*
 * Turns what is asked of shaders, render instances and the render interface into one ordered list
 * of text lines. They all append through note, so a test can check the order of kicks, binds and
 * draws across objects. Instances keep no pointer to the interface: the logging hooks receive it
 * as an integer and fall back on a static pointer when it is zero, which the fixture sets before a
 * test body runs and clears afterwards. Memory addresses are logged as offsets into known buffers,
 * which keeps expected lines the same from run to run.
 */
#include "ExecutorTestSupport.h"

#include "base/PScratchHeap.h"
#include "core/PDatabaseRegistry.h"
#include "core/PElementClasses.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "render/PRenderModule.h"
#include "scene/PCameraNode.h"
#include "scene/PSceneModule.h"

#include <cstring>

namespace ExecutorTest {

using namespace Ruviv;

PClassDescriptor ExecutorInstance::classDescriptor("TESTEXECUTORINSTANCE", &createInstance<ExecutorInstance>,
                                                   &PRenderInstance::classDescriptor, nullptr, 0);
ExecutorRenderInterface* ExecutorInstance::current = nullptr;

namespace {

// Handed to the engine as a callback by the fixture, since the descriptor itself is built without
// the size of the class.
void registerExecutorTestClasses()
{
    ExecutorInstance::classDescriptor.setObjectSize(sizeof(ExecutorInstance));
}

std::string nameOf(const PObject* object)
{
    return object != nullptr && object->getName() != nullptr ? object->getName() : "null";
}

// The integer must have been made from a PRenderInterface pointer, because the recorder has
// several bases and their addresses can differ. Zero selects the static current interface. The
// hooks use the result without testing it, so one of the two has to be a live recorder.
ExecutorRenderInterface* recorder(uintptr_t renderInterface)
{
    auto* given = reinterpret_cast<PRenderInterface*>(renderInterface);
    return given != nullptr ? dynamic_cast<ExecutorRenderInterface*>(given) : ExecutorInstance::current;
}

// Compared with the first word of a log line, so a new kind of line must be listed here before
// drawing() will return it.
const char* const kDrawingCalls[] = {"begin",
                                     "pass",
                                     "bind",
                                     "draw",
                                     "unbind",
                                     "endPass",
                                     "end",
                                     "kick",
                                     "query",
                                     "notify",
                                     "render",
                                     "release",
                                     "notifyQuery",
                                     "createDynamicBuffers",
                                     "mapDynamicBuffers",
                                     "unmapDynamicBuffers"};

} // namespace

// The line is logged even when the shader refuses, so a refused group still shows its "begin".
// Otherwise the answer is the group's own pass count.
uint32_t LoggingShader::beginShader(PShaderContext*)
{
    renderInterface.note("begin " + nameOf(group));
    return refuseBegin ? 0 : group->getPassCount();
}

bool LoggingShader::isPassEnabled(PShaderContext*, uint32_t pass)
{
    return disabledPasses.count(pass) == 0;
}

bool LoggingShader::beginPass(PShaderContext*, uint32_t pass)
{
    renderInterface.note("pass " + std::to_string(pass));
    return true;
}

bool LoggingShader::bindShaderInstance(PShaderContext*, PShaderInstance* instance)
{
    renderInterface.note("bind " + nameOf(instance));
    return true;
}

// Succeeds without logging, as do the stream calls and unbindRenderInstance, which keeps the log
// to shader instance binds and the instances' own lines.
bool LoggingShader::bindRenderInstance(PShaderContext*, PRenderInstance*)
{
    return true;
}

bool LoggingShader::bindStreams(PShaderContext*, PRenderInstance*)
{
    return true;
}

bool LoggingShader::unbindStreams(PShaderContext*, PRenderInstance*)
{
    return true;
}

bool LoggingShader::unbindRenderInstance(PShaderContext*, PRenderInstance*)
{
    return true;
}

bool LoggingShader::unbindShaderInstance(PShaderContext*, PShaderInstance* instance)
{
    renderInterface.note("unbind " + nameOf(instance));
    return true;
}

bool LoggingShader::endPass(PShaderContext*, uint32_t pass)
{
    renderInterface.note("endPass " + std::to_string(pass));
    return true;
}

bool LoggingShader::endShader(PShaderContext*)
{
    renderInterface.note("end " + nameOf(group));
    return true;
}

// Creates the shader on first request and returns the same one from then on. A test can therefore
// set disabledPasses or refuseBegin through this call before drawing, and getShaderInterface will
// hand out that configured object.
LoggingShader& ExecutorRenderInterface::shaderOf(PShaderGroup* group)
{
    std::unique_ptr<LoggingShader>& shader = shaders[group];
    if (shader == nullptr) {
        shader = std::make_unique<LoggingShader>(*this, group);
    }
    return *shader;
}

std::vector<std::string> ExecutorRenderInterface::drawing() const
{
    std::vector<std::string> result;
    for (const std::string& call : calls) {
        // Cuts the line at the first space or bracket, so "bind red" is matched as "bind". A line
        // with neither is taken whole, because substr accepts npos as its length.
        const std::string name = call.substr(0, call.find_first_of(" ("));
        for (const char* kind : kDrawingCalls) {
            if (name == kind) {
                result.push_back(call);
                break;
            }
        }
    }
    return result;
}

PShaderInterface* ExecutorRenderInterface::getShaderInterface(PShaderGroup* group)
{
    if (withoutShader.count(group) != 0) {
        return nullptr;
    }
    return &shaderOf(group);
}

uint32_t ExecutorRenderInterface::getCapabilities() const
{
    return processPerInstance ? kCapabilityProcessPerInstance : 0;
}

PResult ExecutorRenderInterface::getProcessNotify(uintptr_t handle, uint32_t*& address, uint32_t& value)
{
    note("notifyQuery #" + std::to_string(handle));
    address = &notifyWord;
    // The offset keeps the notify value distinct from the handle in the log: handle 7 yields 107.
    // Both outputs are filled in whatever stateResult says.
    value = static_cast<uint32_t>(handle) + 100;
    return stateResult;
}

PResult ExecutorRenderInterface::releaseProcess(uintptr_t handle)
{
    note("release #" + std::to_string(handle));
    return PE_RESULT_NO_ERROR;
}

PResult ExecutorRenderInterface::createDynamicBuffers(uint32_t vertexBytes, uint32_t indexCount16,
                                                      uint32_t indexCount32)
{
    // Index sizes are element counts, not bytes. Assigning again zeroes the contents and may move
    // the storage, so pointers mapped earlier must not be kept across this call.
    for (int set = 0; set < 2; ++set) {
        vertexSets[set].assign(vertexBytes, 0);
        index16Sets[set].assign(indexCount16, 0);
        index32Sets[set].assign(indexCount32, 0);
    }
    return RecordingRenderInterface::createDynamicBuffers(vertexBytes, indexCount16, indexCount32);
}

void ExecutorRenderInterface::mapDynamicBuffers(uint32_t set, void** vertices, uint16_t** indices16,
                                                uint32_t** indices32)
{
    // The base call comes first because it receives the same output pointers; the real addresses
    // have to be written after it to stand. With mapNothing set, or a set number above 1, the
    // base's outputs are left as they are.
    RecordingRenderInterface::mapDynamicBuffers(set, vertices, indices16, indices32);
    if (!mapNothing && set < 2) {
        *vertices = vertexSets[set].data();
        *indices16 = index16Sets[set].data();
        *indices32 = index32Sets[set].data();
    }
}

std::string ExecutorRenderInterface::where(const void* pointer) const
{
    if (pointer == nullptr) {
        return "null";
    }
    const auto* p = static_cast<const uint8_t*>(pointer);
    // The end address counts as inside, so a pointer just past a full buffer is still reported
    // with an offset equal to its size. The null test covers vectors that have no storage yet.
    auto inside = [p](const void* data, size_t bytes) {
        const auto* begin = static_cast<const uint8_t*>(data);
        return begin != nullptr && p >= begin && p <= begin + bytes;
    };
    // Buffers are tried in a fixed order and the first match wins. Index offsets are divided by
    // the element size: 6 bytes into the 16-bit buffer of set 0 gives "i16:0+3", and 8 bytes into
    // the 32-bit buffer of set 1 gives "i32:1+2".
    for (int set = 0; set < 2; ++set) {
        const std::string s = std::to_string(set);
        if (inside(vertexSets[set].data(), vertexSets[set].size())) {
            return "v" + s + "+" + std::to_string(p - vertexSets[set].data());
        }
        if (inside(index16Sets[set].data(), index16Sets[set].size() * 2)) {
            return "i16:" + s + "+" +
                   std::to_string((p - reinterpret_cast<const uint8_t*>(index16Sets[set].data())) / 2);
        }
        if (inside(index32Sets[set].data(), index32Sets[set].size() * 4)) {
            return "i32:" + s + "+" +
                   std::to_string((p - reinterpret_cast<const uint8_t*>(index32Sets[set].data())) / 4);
        }
    }
    if (inside(processBase, processSize)) {
        return "p+" + std::to_string(p - processBase);
    }
    return "?";
}

bool ExecutorInstance::queryHook(uintptr_t renderInterface, uintptr_t vertexMemory, uintptr_t,
                                 uintptr_t& handle)
{
    ExecutorRenderInterface* log = recorder(renderInterface);
    handle = static_cast<uintptr_t>(getDynamicVertexBytes() != 0 ? 7 : 3);
    log->note("query " + nameOf(this) + " " + log->where(reinterpret_cast<const void*>(vertexMemory)));
    return true;
}

bool ExecutorInstance::notifyHook(uintptr_t renderInterface, uintptr_t, uintptr_t notifyValue)
{
    recorder(renderInterface)->note("notify " + nameOf(this) + " " + std::to_string(notifyValue));
    return notifyResult;
}

bool ExecutorInstance::prepareHook(uintptr_t renderInterface, uintptr_t vertexMemory, uintptr_t indexMemory)
{
    ExecutorRenderInterface* log = recorder(renderInterface);
    // Each kick restarts the count, so an instance reused in a later frame needs its full number
    // of polls again.
    polls = 0;
    log->note("kick " + nameOf(this) + " " + log->where(reinterpret_cast<const void*>(vertexMemory)) + " " +
              log->where(reinterpret_cast<const void*>(indexMemory)));
    return kickResult;
}

bool ExecutorInstance::finishHook(uintptr_t)
{
    // The comparison uses the count before the increment. With pollsUntilComplete at 2, the first
    // two polls answer false and the third true; at 0 the first poll already succeeds.
    return polls++ >= pollsUntilComplete;
}

bool ExecutorInstance::render(PRenderInterface& renderInterface, uintptr_t value)
{
    // Unlike the hooks, this receives a typed reference and has no fallback; the unchecked cast
    // requires it to be an ExecutorRenderInterface.
    static_cast<ExecutorRenderInterface&>(renderInterface)
        .note("render " + nameOf(this) + " #" + std::to_string(value));
    return true;
}

bool ExecutorInstance::draw(PRenderInterface& renderInterface)
{
    static_cast<ExecutorRenderInterface&>(renderInterface).note("draw " + nameOf(this));
    return drawResult;
}

void ExecutorFixture::SetUp()
{
    ASSERT_EQ(registerEngineModule(getSceneEngineModule()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(registerEngineModule(getRenderEngineModule()), PE_RESULT_NO_ERROR);
    // The modules and the class callback are registered ahead of initialise, so they are in place
    // when the engine starts. A failed assertion leaves SetUp at once, with the later members
    // still null.
    setApplicationClassRegistration(&registerExecutorTestClasses);
    ASSERT_EQ(initialise(), PE_RESULT_NO_ERROR);
    getGlobalScratchHeap().reset();
    // The database comes before the camera because make creates objects in it by default.
    database = makeDatabase("executor");
    camera = make<PCameraNode>("camera");
    camera->updateViewMatrices();
    renderInterface = std::make_unique<ExecutorRenderInterface>();
    ExecutorInstance::current = renderInterface.get();
}

void ExecutorFixture::TearDown()
{
    // Databases go while the engine is still running, before terminate. The result is discarded,
    // so an id that can no longer be removed does not fail the teardown.
    for (uint32_t id : ids) {
        (void)PDatabaseRegistry::removeDatabase(id);
    }
    ids.clear();
    renderInterface.reset();
    ExecutorInstance::current = nullptr;
    terminate();
    setApplicationClassRegistration(nullptr);
}

PDatabase* ExecutorFixture::makeDatabase(const char* name)
{
    uint32_t id = 0;
    EXPECT_EQ(PDatabase::createDatabase(name, nullptr, id), PE_RESULT_NO_ERROR);
    // Each id is remembered so that TearDown removes extra databases made by a test along with the
    // default one.
    ids.push_back(id);
    return PDatabaseRegistry::getDatabase(id);
}

PShaderGroup* ExecutorFixture::group(const char* name, uint32_t passes, bool sorting, PDatabase* in)
{
    auto* g = make<PShaderGroup>(name, in);
    EXPECT_EQ(g->setPassCount(passes), PE_RESULT_NO_ERROR);
    g->setInstancesRequireSorting(sorting);
    return g;
}

PShaderInstance* ExecutorFixture::material(PShaderGroup* g, const char* name, PDatabase* in)
{
    PShaderInstance* shader = g->createShaderInstance(in != nullptr ? in : database, name, nullptr);
    EXPECT_NE(shader, nullptr) << name;
    return shader;
}

ExecutorInstance* ExecutorFixture::instance(const char* name, PShaderInstance* shader, uint32_t vertexBytes,
                                            int32_t indexCount, PDatabase* in)
{
    auto* i = make<ExecutorInstance>(name, in);
    if (i != nullptr) {
        // A null shader is allowed and leaves the instance without a material, for tests of that
        // case.
        if (shader != nullptr) {
            EXPECT_EQ(i->setShaderInstance(shader, false), PE_RESULT_NO_ERROR) << name;
        }
        i->setDynamicVertexBytes(vertexBytes);
        i->setDynamicIndexCount(indexCount);
    }
    return i;
}

} // namespace ExecutorTest
