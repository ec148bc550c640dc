// A frame of a scene of many render instances drawn by the scene renderer: traversal, queues and
// render-list execution on the recording render interface (the engine's own cost), and the same
// frame drawn by the OpenGL back-end on Mesa, in the same run. Counters: fps, time per instance,
// shader state changes per frame (shader begins, pass begins, shader instance binds) and calls per
// instance: shader protocol calls plus, on the recording interface, every interface call it
// records, on Mesa the draw calls (GL's own calls are not intercepted).
#include "support/RecordingRenderInterface.h"

#include "base/PScratchHeap.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PDataType.h"
#include "core/PEngineModule.h"
#include "core/PLinkHandler.h"
#include "core/PRuviv.h"
#include "framework/PSceneRenderer.h"
#include "render/gl/PCoreGLRenderInterface.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderModule.h"
#include "render/PRenderNode.h"
#include "render/PRenderStream.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PShader.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "scene/PCameraNode.h"
#include "scene/PRootNode.h"
#include "scene/PSceneModule.h"
#include "scene/PTraversalContext.h"
#include "window/GLWindow.h"

#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace Ruviv;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// Every mask bit is set, so the mask passed to renderScene excludes no bit.
constexpr uint32_t kAllMasks = 0xFFFFFFFFu;
constexpr uint32_t kViewSize = 128;

// Counts the shader protocol calls of the shader it wraps (none: it only counts).
struct ShaderCounts
{
    int64_t stateChanges = 0;
    int64_t calls = 0;
};

// A decorator that counts and then forwards. With a null inner shader it answers success to each
// step by itself, so a renderer can walk the whole protocol with no real shader behind it. Neither
// the inner shader nor the counts are owned, and both must outlive the wrapper.
class CountingShader : public PShaderInterface
{
public:
    CountingShader(PShaderInterface* inner, ShaderCounts& counts) : inner(inner), counts(counts) {}

    uint32_t beginShader(PShaderContext* c) override
    {
        change();
        // Without an inner shader it returns 1, the value FeedScene in the parameter benchmark
        // also expects from a shader it can begin.
        return inner != nullptr ? inner->beginShader(c) : 1;
    }
    bool isPassEnabled(PShaderContext* c, uint32_t p) override
    {
        // A query rather than a step of the protocol, so it moves neither counter.
        return inner == nullptr || inner->isPassEnabled(c, p);
    }
    bool beginPass(PShaderContext* c, uint32_t p) override
    {
        change();
        return inner == nullptr || inner->beginPass(c, p);
    }
    bool bindShaderInstance(PShaderContext* c, PShaderInstance* i) override
    {
        // Counted before forwarding, so a bind that the inner shader refuses still counts as a
        // state change.
        change();
        return inner == nullptr || inner->bindShaderInstance(c, i);
    }
    bool bindRenderInstance(PShaderContext* c, PRenderInstance* i) override
    {
        // call() returns true, so the && serves to run the count first and then let the right-hand
        // side decide the result. The methods below use the same form.
        return call() && (inner == nullptr || inner->bindRenderInstance(c, i));
    }
    bool bindStreams(PShaderContext* c, PRenderInstance* i) override
    {
        return call() && (inner == nullptr || inner->bindStreams(c, i));
    }
    bool unbindStreams(PShaderContext* c, PRenderInstance* i) override
    {
        return call() && (inner == nullptr || inner->unbindStreams(c, i));
    }
    bool unbindRenderInstance(PShaderContext* c, PRenderInstance* i) override
    {
        return call() && (inner == nullptr || inner->unbindRenderInstance(c, i));
    }
    bool unbindShaderInstance(PShaderContext* c, PShaderInstance* i) override
    {
        return call() && (inner == nullptr || inner->unbindShaderInstance(c, i));
    }
    bool endPass(PShaderContext* c, uint32_t p) override
    {
        return call() && (inner == nullptr || inner->endPass(c, p));
    }
    bool endShader(PShaderContext* c) override { return call() && (inner == nullptr || inner->endShader(c)); }

private:
    // A state change is also a call, so both counters move. Beginning a shader, beginning a pass,
    // binding one shader instance, then ending the pass and the shader gives 3 state changes and 5
    // calls.
    void change()
    {
        ++counts.stateChanges;
        ++counts.calls;
    }
    bool call()
    {
        ++counts.calls;
        return true;
    }

    PShaderInterface* inner;
    ShaderCounts& counts;
};

// Keeps one counting wrapper per group around whatever the interface's own shader is.
class ShaderWrappers
{
public:
    // Returns the same wrapper for a group on every request, so the pointer stays valid while this
    // object lives. The inner shader is taken on the first request for the group; a different one
    // passed later is ignored.
    PShaderInterface* wrap(PShaderGroup* group, PShaderInterface* inner)
    {
        // Indexing the map inserts a null entry for a new group, and the reference lets the line
        // below fill it in place.
        std::unique_ptr<CountingShader>& wrapper = wrappers[group];
        if (wrapper == nullptr) {
            wrapper = std::make_unique<CountingShader>(inner, counts);
        }
        return wrapper.get();
    }
    // One total shared by the wrappers of all groups. It is declared before the map, so it is
    // destroyed after the wrappers that refer to it.
    ShaderCounts counts;

private:
    std::map<PShaderGroup*, std::unique_ptr<CountingShader>> wrappers;
};

// The recording interface with a counting shader per group.
class RecordingWithShaders : public TestSupport::RecordingRenderInterface
{
public:
    // The null inner shader makes the wrapper count and succeed without doing shader work, which
    // keeps this benchmark to the cost of the renderer itself.
    PShaderInterface* getShaderInterface(PShaderGroup* group) override
    {
        return shaders.wrap(group, nullptr);
    }
    ShaderWrappers shaders;
};

// The OpenGL back-end with its shaders and draw calls counted.
class CountingCoreGL : public PCoreGLRenderInterface
{
public:
    PShaderInterface* getShaderInterface(PShaderGroup* group) override
    {
        PShaderInterface* inner = PCoreGLRenderInterface::getShaderInterface(group);
        // Null is passed on instead of wrapped, because a wrapper around null would report success
        // for a shader the back-end does not have.
        return inner != nullptr ? shaders.wrap(group, inner) : nullptr;
    }
    bool drawArrays(uint32_t primitive, uint32_t first, uint32_t count) override
    {
        // Counts attempts: the increment comes before the back-end's result is known.
        ++drawCalls;
        return PCoreGLRenderInterface::drawArrays(primitive, first, count);
    }
    bool drawIndexSource(PRenderIndexSource* indexSource) override
    {
        ++drawCalls;
        return PCoreGLRenderInterface::drawIndexSource(indexSource);
    }
    ShaderWrappers shaders;
    int64_t drawCalls = 0;
};

// A scene of `instances` quads on a grid in front of the camera, each its own render node and
// render stream instance over one shared quad, with `materials` shader instances of the built-in
// untextured group dealt out in turn.
class SceneSession
{
public:
    // Brings the engine up in stages and stops at the first failure, after marking the benchmark
    // as skipped. The database pointer then stays null, and callers must test it before they call
    // build.
    SceneSession(benchmark::State& state, bool withWindow) : state(state)
    {
        // The final 0 keeps a value already in the environment, so a different video driver can be
        // chosen from outside.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (registerEngineModule(getSceneEngineModule()) != PE_RESULT_NO_ERROR ||
            registerEngineModule(getRenderEngineModule()) != PE_RESULT_NO_ERROR ||
            initialise() != PE_RESULT_NO_ERROR) {
            state.SkipWithError("the engine cannot be initialised");
            return;
        }
        // Set once initialise has succeeded, so that the destructor does not terminate an engine
        // that never came up.
        engineUp = true;
        if (withWindow) {
            Platform::GLWindowSettings settings;
            settings.width = kViewSize;
            settings.height = kViewSize;
            std::string error;
            if (!window.create(settings, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
        }
        if (PDatabase::createDatabase("sceneBench", nullptr, databaseId) != PE_RESULT_NO_ERROR) {
            state.SkipWithError("no database");
            return;
        }
        database = PDatabaseRegistry::getDatabase(databaseId);
    }
    // Tears down in reverse order of dependence: the scene's objects, then the render interface
    // while the window and its context still exist, then the window, and the engine last.
    ~SceneSession()
    {
        releaseDatabase();
        glInterface.reset();
        window.destroy();
        if (engineUp) {
            terminate();
        }
    }
    SceneSession(const SceneSession&) = delete;
    SceneSession& operator=(const SceneSession&) = delete;

    // The database goes before the render interfaces its objects are bound to.
    void releaseDatabase()
    {
        // An id of 0 means no database. Clearing it makes a second call do nothing, which matters
        // because the recording benchmark releases early and the destructor calls this again.
        if (databaseId != 0) {
            (void)PDatabaseRegistry::removeDatabase(databaseId);
            databaseId = 0;
            database = nullptr;
        }
    }

    // Needs a session made with a window, since the interface is initialised from the window's
    // native and context handles. The session keeps ownership of the returned interface; null
    // means the benchmark has already been marked as skipped.
    CountingCoreGL* openGL()
    {
        glInterface = std::make_unique<CountingCoreGL>();
        const PWindowContext context{window.getNativeHandle(), window.getContextHandle()};
        if (glInterface->initialise(&context) != PE_RESULT_NO_ERROR) {
            state.SkipWithError("the render interface cannot be initialised");
            return nullptr;
        }
        glInterface->setViewport(0, 0, kViewSize, kViewSize);
        return glInterface.get();
    }

    // Makes the root, camera, shared quad, materials and instances in the session's database, and
    // returns false at the first one that fails. Objects made before a failure stay in the
    // database and go with it. The number of materials must not be zero when there are instances,
    // since it is used as a divisor.
    bool build(uint32_t instances, uint32_t materials)
    {
        PShaderGroup* group = getBuiltInShaderGroup(0);
        root = make<PRootNode>("root");
        camera = make<PCameraNode>("camera");
        if (group == nullptr || root == nullptr || camera == nullptr ||
            root->addChild(camera) != PE_RESULT_NO_ERROR) {
            return false;
        }
        camera->setFarPlane(1000.0f);
        // A null quad is not tested here; addInstance refuses it, so build fails on the first
        // instance.
        PRenderDataSource* quad = quadSource();
        std::vector<PShaderInstance*> shaders;
        for (uint32_t m = 0; m < materials; ++m) {
            PShaderInstance* shader =
                group->createShaderInstance(database, ("material" + std::to_string(m)).c_str(), nullptr);
            if (shader == nullptr) {
                return false;
            }
            shaders.push_back(shader);
        }
        // Quads fill layers of 100 by 100, spaced 0.4 apart. Instance 1234 is in column 34 and row
        // 12, so x = (34 - 50) * 0.4 = -6.4, y = (12 - 50) * 0.4 = -15.2 and z = -50. Instance
        // 10000 would start a second layer at z = -51.
        const uint32_t side = 100;
        for (uint32_t i = 0; i < instances; ++i) {
            const float x = (static_cast<float>(i % side) - side / 2.0f) * 0.4f;
            const float y = (static_cast<float>(i / side % side) - side / 2.0f) * 0.4f;
            const float z = -50.0f - static_cast<float>(i / (side * side));
            // Neighbouring instances get different materials when there are several: with 50 of
            // them, instances 0, 50 and 100 share the first.
            if (!addInstance(i, quad, shaders[i % materials], Vector3(x, y, z))) {
                return false;
            }
        }
        return true;
    }

    PDatabase* database = nullptr;
    PRootNode* root = nullptr;
    PCameraNode* camera = nullptr;

private:
    // Creates an object in the session's database under the given name and turns a failed result
    // into null, so callers have a single thing to test.
    template <typename T> T* make(const std::string& name)
    {
        T* object = nullptr;
        return database->createObject(name.c_str(), object) == PE_RESULT_NO_ERROR ? object : nullptr;
    }

    // Builds the one quad that the instances share: four vertices of three floats and two
    // triangles of 16-bit indices. Null is returned if either object or its layout cannot be made.
    PRenderDataSource* quadSource()
    {
        const PDataBlockStreamType types[] = {{kDataTypeFloat3, &PRenderType::vertex}};
        auto* data = make<PRenderDataSource>("quad");
        auto* indices = make<PRenderIndexSource>("quadIndices");
        if (data == nullptr || indices == nullptr ||
            data->setInterleavedStreams(1, types, 4) != PE_RESULT_NO_ERROR ||
            indices->setIndexFormat(getRenderDataType(kDataTypeUshort), 6, kPrimitiveTriangles) !=
                PE_RESULT_NO_ERROR) {
            return nullptr;
        }
        const float corners[] = {-0.15f, -0.15f, 0, 0.15f, -0.15f, 0, 0.15f, 0.15f, 0, -0.15f, 0.15f, 0};
        // The copy relies on the block holding four tightly packed positions: 4 * 3 floats make
        // the 48 bytes of the array.
        std::memcpy(data->getStream(0)->getDataBlock()->getData(), corners, sizeof corners);
        const uint16_t triangles[] = {0, 1, 2, 0, 2, 3};
        // The six indices match the count given to setIndexFormat. They must be in place before
        // the index range is computed from them.
        std::memcpy(indices->getIndices(), triangles, sizeof triangles);
        (void)indices->computeIndexRange();
        data->setIndexSource(indices);
        return data;
    }

    bool addInstance(uint32_t i, PRenderDataSource* quad, PShaderInstance* shader, const Vector3& at)
    {
        auto* node = make<PRenderNode>("node" + std::to_string(i));
        auto* draw = make<PRenderStreamInstance>("instance" + std::to_string(i));
        if (quad == nullptr || node == nullptr || draw == nullptr) {
            return false;
        }
        node->setLocalMatrix(Matrix4::translation(at));
        // The box matches the quad's corners before the node's translation is applied, and it is
        // flat in z as the quad is.
        node->setBounds(Point3(-0.15f, -0.15f, 0), Point3(0.15f, 0.15f, 0));
        PLinkHandler& handler = getDefaultLinkHandler();
        // The chain stops at the first failure. The stream map is built after the shader instance,
        // source, indices and map entry are set, and the draw is attached to its node last, so a
        // half-prepared instance does not reach the scene.
        return root->addChild(node) == PE_RESULT_NO_ERROR &&
               draw->setShaderInstance(shader, false) == PE_RESULT_NO_ERROR &&
               draw->addSource(quad, handler) == PE_RESULT_NO_ERROR &&
               draw->setIndices(quad, handler) == PE_RESULT_NO_ERROR &&
               draw->setStreamMapEntry(0, 0, 0) == PE_RESULT_NO_ERROR &&
               draw->buildStreamMap() == PE_RESULT_NO_ERROR &&
               node->addRenderInstance(draw) == PE_RESULT_NO_ERROR;
    }

    benchmark::State& state;
    Platform::GLWindow window;
    std::unique_ptr<CountingCoreGL> glInterface;
    uint32_t databaseId = 0;
    bool engineUp = false;
};

// Turns totals gathered over the whole run into per-frame figures. The counts must cover exactly
// the frames that were timed, as they are divided by the iteration count.
void reportFrame(benchmark::State& state, uint32_t instances, const ShaderCounts& counts,
                 int64_t interfaceCalls)
{
    const auto frames = static_cast<double>(state.iterations());
    // This flag multiplies the value by the iterations and divides by the elapsed time: 100 frames
    // in 0.5 seconds give 200 fps.
    state.counters["fps"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    // Seconds per instance, printed with its prefix (ns, us).
    state.counters["time_per_instance"] = benchmark::Counter(
        instances, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["state_changes"] = static_cast<double>(counts.stateChanges) / frames;
    // For example, 10 frames of 5,000 instances with 200,000 calls in all give 200,000 / 50,000 =
    // 4 calls per instance.
    state.counters["calls_per_instance"] =
        static_cast<double>(counts.calls + interfaceCalls) / (frames * instances);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * instances);
}

void BM_SceneFrameRecording(benchmark::State& state)
{
    const auto instances = static_cast<uint32_t>(state.range(0));
    const auto materials = static_cast<uint32_t>(state.range(1));
    SceneSession session(state, false);
    // The test for null comes first because build uses the database without checking it.
    if (session.database == nullptr || !session.build(instances, materials)) {
        state.SkipWithError("the scene cannot be built");
        return;
    }
    RecordingWithShaders recorder;
    int64_t interfaceCalls = 0;
    for (auto _ : state) {
        // Emptied before every frame so that the size of the log, added below, is that of one
        // frame. The shader counts are left to accumulate.
        recorder.clearLog();
        benchmark::DoNotOptimize(Extra::renderScene(&recorder, session.root, session.camera, kAllMasks,
                                                    &PTraversalContext::create));
        interfaceCalls += static_cast<int64_t>(recorder.calls.size());
    }
    reportFrame(state, instances, recorder.shaders.counts, interfaceCalls);
    // The recorder was declared after the session and so is destroyed before it; the database has
    // to be released here, while the recorder still exists.
    session.releaseDatabase();
}
BENCHMARK(BM_SceneFrameRecording)
    ->Args({10000, 100})
    ->Args({5000, 1})
    ->Args({5000, 50})
    ->Unit(benchmark::kMicrosecond);

void BM_SceneFrameMesa(benchmark::State& state)
{
    const auto instances = static_cast<uint32_t>(state.range(0));
    const auto materials = static_cast<uint32_t>(state.range(1));
    SceneSession session(state, true);
    if (session.database == nullptr || !session.build(instances, materials)) {
        state.SkipWithError("the scene cannot be built");
        return;
    }
    CountingCoreGL* gl = session.openGL();
    // openGL has already given the reason for the skip.
    if (gl == nullptr) {
        return;
    }
    for (auto _ : state) {
        (void)gl->beginScene(PRenderInterface::kClearColour | PRenderInterface::kClearDepth);
        benchmark::DoNotOptimize(
            Extra::renderScene(gl, session.root, session.camera, kAllMasks, &PTraversalContext::create));
        (void)gl->endScene();
        // Waits until GL has completed the frame, so that the drawing itself is timed and not just
        // the submission of its commands.
        glFinish();
    }
    reportFrame(state, instances, gl->shaders.counts, gl->drawCalls);
}
// The same instance and material pairs as the recording benchmark, so the two sets of rows can be
// compared directly.
BENCHMARK(BM_SceneFrameMesa)
    ->Args({10000, 100})
    ->Args({5000, 1})
    ->Args({5000, 50})
    ->Unit(benchmark::kMicrosecond);

} // namespace
