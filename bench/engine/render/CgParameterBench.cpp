/*
 * Measures what it costs to feed eight vec4 constants to a fragment program for each of 5,000
 * materials. FeedScene makes the materials and leaves a shader pass begun, the state in which
 * binds and uniform calls are made. Two benchmarks bind the materials through the engine's shader,
 * with shared or with individual values, and a third calls GL directly as the reference. The
 * number of uniforms sent comes from the Cg layer's counters for the first two and is computed for
 * the third.
 */
#include "GLBenchSession.h"

#include "render/gl/PCoreGLShader.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PShaderProgram.h"
#include "scene/PCameraNode.h"
#include "cg/Cg.h"

// Must be defined before the GL headers, which otherwise leave out the declarations of functions
// such as glUniform4fv.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using GLBench::GLSession;
using Vectormath::Aos::Vector4;

constexpr uint32_t kObjects = 5000;
constexpr uint32_t kUniforms = 8;

// Has no uniforms of its own, so the group's parameter count is expected to be just the eight of
// the fragment program.
constexpr const char* kVertexProgram = "attribute vec4 position : POSITION;\n"
                                       "void main() { gl_Position = position; }\n";
// All eight constants go into the colour, because a GLSL linker may drop a uniform that does not
// affect the output.
constexpr const char* kFragmentProgram =
    R"(uniform vec4 c0; uniform vec4 c1; uniform vec4 c2; uniform vec4 c3;
uniform vec4 c4; uniform vec4 c5; uniform vec4 c6; uniform vec4 c7;
void main() { gl_FragColor = c0 + c1 + c2 + c3 + c4 + c5 + c6 + c7; }
)";

// 5,000 materials of one program pair whose fragment program has eight constant uniforms, the
// pass begun: each material's own values (ownValues) or all of them the group's.
class FeedScene
{
public:
    FeedScene(benchmark::State& state, bool ownValues) : session(state, true)
    {
        if (session.database == nullptr) {
            return;
        }
        PDatabase* database = session.database;
        PResult result = PE_RESULT_NO_ERROR;
        PShaderProgram* vertex = createShaderProgram(database, "vp", kVertexProgram, nullptr, 6145, 1,
                                                     &PShaderProgramCodeType::cgSource, &result, 0);
        PShaderProgram* fragment = createShaderProgram(database, "fp", kFragmentProgram, nullptr, 6145, 2,
                                                       &PShaderProgramCodeType::cgSource, &result, 0);
        PShaderGroup* group = createShaderGroup(vertex, fragment, database, "feed", &result);
        if (group == nullptr || group->getParameterCount() != kUniforms) {
            state.SkipWithError("the program material cannot be made");
            return;
        }
        for (uint32_t i = 0; i < kObjects; ++i) {
            const std::string name = "material" + std::to_string(i);
            PShaderInstance* instance = group->createShaderInstance(database, name.c_str(), &result);
            // Consecutive materials differ: 6 gets 0.6 and 7 gets 0. The step from the last back
            // to the first differs too, as 4999 % 7 is 1, so material 4999 has 0.1 and material 0
            // has 0.
            for (uint32_t u = 0; ownValues && instance != nullptr && u < kUniforms; ++u) {
                (void)instance->setParameterVector4(u, Vector4(static_cast<float>(i % 7) * 0.1f));
            }
            instances.push_back(instance);
        }
        camera = nullptr;
        (void)database->createObject("camera", camera);
        shader = static_cast<PCoreGLShader*>(session.renderInterface->getShaderInterface(group));
        context =
            shader != nullptr ? session.renderInterface->createShaderContext(camera, 0xFFFFFFFFu) : nullptr;
        // The context is created just when there is a shader, so testing it for null also covers a
        // null shader before it is used.
        if (context == nullptr || shader->beginShader(context) != 1 || !shader->beginPass(context, 0)) {
            state.SkipWithError("the program pass cannot begin");
            // A null shader tells callers that the scene is unusable and tells the destructor that
            // there is no pass to end. The context is kept, so it is still destroyed.
            shader = nullptr;
        }
    }
    ~FeedScene()
    {
        if (shader != nullptr) {
            (void)shader->endPass(context, 0);
            (void)shader->endShader(context);
        }
        if (context != nullptr) {
            (void)session.renderInterface->destroyShaderContext(context);
        }
    }

    // Declared first so that it is destroyed last, after the destructor's body has used its render
    // interface.
    GLSession session;
    std::vector<PShaderInstance*> instances;
    PCameraNode* camera = nullptr;
    PCoreGLShader* shader = nullptr;
    PShaderContext* context = nullptr;
};

// Both totals cover all timed iterations: 10 rounds make 50,000 objects, and 400,000 uniforms sent
// would be reported as 8 per object.
void report(benchmark::State& state, uint64_t sets, uint64_t objects)
{
    state.SetItemsProcessed(static_cast<int64_t>(objects));
    // Seconds per object, printed with an SI prefix (u for microseconds).
    state.counters["time_per_object"] = benchmark::Counter(
        static_cast<double>(objects), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["uniforms_sent_per_object"] = static_cast<double>(sets) / static_cast<double>(objects);
}

void feed(benchmark::State& state, bool ownValues)
{
    FeedScene scene(state, ownValues);
    if (scene.shader == nullptr) {
        return;
    }
    // One round first, so the unchanged case starts from values already sent.
    for (PShaderInstance* instance : scene.instances) {
        (void)scene.shader->bindShaderInstance(scene.context, instance);
    }
    // Reset after the warm-up round, so its sends are left out of the reported count.
    Platform::cgResetCounters();
    uint64_t objects = 0;
    for (auto _ : state) {
        for (PShaderInstance* instance : scene.instances) {
            benchmark::DoNotOptimize(scene.shader->bindShaderInstance(scene.context, instance));
        }
        objects += kObjects;
    }
    report(state, Platform::cgGetCounters().parameterSets, objects);
}

// Every material shares the group's values: their stamps never change and nothing is sent.
void BM_ProgramMaterialFeedUnchangedStamps(benchmark::State& state)
{
    feed(state, false);
}

// Every material has values of its own: each bind finds other stamps and sends all eight.
void BM_ProgramMaterialFeedChangedStamps(benchmark::State& state)
{
    feed(state, true);
}

// The peer: the same eight vec4 values per object sent by plain glUniform4fv calls to the
// linked program in use, with no lookup or stamp test.
void BM_PlainGLUniform4fvEightPerObject(benchmark::State& state)
{
    // The scene serves here for its begun pass, which leaves the linked program current in GL.
    FeedScene scene(state, false);
    if (scene.shader == nullptr) {
        return;
    }
    GLint program = 0;
    // Asks GL for the program in use, since the uniform locations belong to that linked program.
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    GLint locations[kUniforms];
    for (uint32_t u = 0; u < kUniforms; ++u) {
        locations[u] = glGetUniformLocation(static_cast<GLuint>(program), ("c" + std::to_string(u)).c_str());
    }
    // Four floats per object in one array, so the values of object i start at i * 4.
    std::vector<float> values(kObjects * 4);
    for (uint32_t i = 0; i < kObjects; ++i) {
        values[i * 4] = static_cast<float>(i % 7) * 0.1f;
    }
    uint64_t objects = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kObjects; ++i) {
            for (uint32_t u = 0; u < kUniforms; ++u) {
                glUniform4fv(locations[u], 1, &values[i * 4]);
            }
        }
        objects += kObjects;
    }
    // The direct calls bypass the Cg counters, so the total is computed as eight per object.
    report(state, objects * kUniforms, objects);
}

BENCHMARK(BM_ProgramMaterialFeedUnchangedStamps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramMaterialFeedChangedStamps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGLUniform4fvEightPerObject)->Unit(benchmark::kMillisecond);

} // namespace
