// The load of a generated character into a database: a grid of 5,000 vertices skinned to 60 of 100
// joints with four influences each, over a morph towards one target, and 10 clips over the 100
// joints' matrices of 500 keys each. The load runs beside assimp's import of the same bytes without
// post-processing (the peer); a split run times the parse, the skinning step and the animation step
// of the same load apart, and the keys' matrices are decomposed alone with the polar iterations each
// decomposition takes counted.
#include "ColladaBenchSupport.h"

#include "animation/PAnimationModule.h"
#include "collada/dom/domDocument.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "collada/import14/PMatrixDecomposition.h"
#include "collada/import14/PUtilityColladaImport.h"
#include "core/PBufferStream.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "scene/PRootNode.h"
#include "scene/PTraversalTransform.h"

#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using namespace Bench;

// Writes one skinned, morphed and animated COLLADA document as text, then times several ways of
// loading it. The append functions each add one part to the string, and document() joins them
// once, so the engine load, the split load and the assimp import read identical bytes. The parts
// find each other by id, so an id changed in one function must change in those that refer to it.
// keyMatrix is the common source of joint motion: it feeds the nodes' rest matrices, the animation
// keys and the decomposition benchmark, which needs neither the document nor the engine.
constexpr int kColumns = 100;
constexpr int kRows = 50;
constexpr int kVertices = kColumns * kRows;
constexpr int kJoints = 100;
// Must not exceed kJoints: the skin names joints j0 to j59, and each name has to exist as a node's
// sid.
constexpr int kSkinJoints = 60;
constexpr int kKeys = 500;
constexpr int kClips = 10;
constexpr double kFrameTime = 1.0 / 30.0;

// Joint j's local matrix at key k, row after row: a turn about z and a stretch along x that change
// with the key, a lift along y from its parent.
void keyMatrix(int joint, int key, double out[16])
{
    // The factor gives neighbouring joints different speeds: at key 100 joint 0 has turned 1
    // radian and joint 6 has turned 7.
    const double angle = 0.01 * key * (1 + joint % 7);
    // Stays between 0.9 and 1.1, so the matrix never flips or collapses; its determinant equals
    // the stretch.
    const double stretch = 1.0 + 0.1 * std::sin(0.05 * key + joint);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // The stretch multiplies the first column only, so a column vector is stretched first and
    // turned after. Translation stands in the fourth column, which makes the lift element 7.
    const double m[16] = {c * stretch, -s, 0, 0, s * stretch, c, 0, joint == 0 ? 0.0 : 0.1,
                          0,           0,  1, 0, 0,           0, 0, 1};
    for (int i = 0; i < 16; ++i) {
        out[i] = m[i];
    }
}

// count is the number of floats, not of elements: 15,000 floats at stride 3 give an accessor count
// of 5,000. It has to be a multiple of stride, and values must already hold that many numbers,
// because nothing here counts them.
void appendFloatSource(std::string& out, const std::string& id, int count, int stride, const char* params,
                       const std::string& values)
{
    out += "<source id=\"" + id + "\"><float_array id=\"" + id + "-array\" count=\"" + std::to_string(count) +
           "\">" + values + "</float_array><technique_common><accessor source=\"#" + id +
           "-array\" count=\"" + std::to_string(count / stride) + "\" stride=\"" + std::to_string(stride) +
           "\">";
    // Each character becomes one param name, so XYZ makes three, and the string needs as many
    // characters as the stride.
    for (const char* p = params; *p != '\0'; ++p) {
        out += std::string("<param name=\"") + *p + "\" type=\"float\"/>";
    }
    out += "</accessor></technique_common></source>";
}

// The grid of the base (depth 0) or of the morph target (pushed out by a bulge), positions and
// normals, with its triangles.
void appendGrid(std::string& out, const std::string& id, bool target)
{
    std::string positions;
    std::string normals;
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            // The same loops write both grids, so vertex i of the target is the moved vertex i of
            // the base, as a morph requires. Only z differs, by at most 0.2; the normals stay (0,
            // 0, 1) in both.
            const double bulge = target ? 0.2 * std::sin(x * 0.1) * std::sin(y * 0.2) : 0.0;
            appendNumbers(positions, 4, {x * 0.02, y * 0.04, bulge});
            appendNumbers(normals, 1, {0, 0, 1});
        }
    }
    out += "<geometry id=\"" + id + "\"><mesh>";
    appendFloatSource(out, id + "-positions", kVertices * 3, 3, "XYZ", positions);
    appendFloatSource(out, id + "-normals", kVertices * 3, 3, "XYZ", normals);
    out += "<vertices id=\"" + id + "-vertices\"><input semantic=\"POSITION\" source=\"#" + id +
           "-positions\"/><input semantic=\"NORMAL\" source=\"#" + id + "-normals\"/></vertices>";
    // 99 x 49 x 2 is 9,702 triangles, the number the loops below write. The material symbol is
    // bound by the instance_material in document().
    out += "<triangles material=\"skin\" count=\"" + std::to_string((kColumns - 1) * (kRows - 1) * 2) +
           "\"><input semantic=\"VERTEX\" source=\"#" + id + "-vertices\" offset=\"0\"/><p>";
    for (int y = 0; y + 1 < kRows; ++y) {
        for (int x = 0; x + 1 < kColumns; ++x) {
            const int a = y * kColumns + x;
            // The two triangles wind the same way and share an edge; for a = 0 they are 0 1 100
            // and 100 1 101. With a single input at offset 0, one index selects both position and
            // normal.
            for (const int v : {a, a + 1, a + kColumns, a + kColumns, a + 1, a + kColumns + 1}) {
                out += std::to_string(v) + ' ';
            }
        }
    }
    out += "</p></triangles></mesh></geometry>";
}

// Chains two controllers: the skin's source is the morph, and the morph's source is the base
// geometry, so vertices are morphed before they are skinned. The vertex count and order must
// therefore agree along the chain. document() instances only the outer controller, rig.
void appendControllers(std::string& out)
{
    out +=
        "<library_controllers><controller id=\"face\"><morph source=\"#body\" method=\"NORMALIZED\">"
        "<source id=\"face-targets\"><IDREF_array id=\"face-targets-array\" count=\"1\">bulge</IDREF_array>"
        "<technique_common><accessor source=\"#face-targets-array\" count=\"1\"><param name=\"IDREF\" "
        "type=\"IDREF\"/></accessor></technique_common></source>";
    // One target, hence one weight. Under NORMALIZED the base keeps the remaining 0.7, so a bulge
    // of 0.2 comes out as 0.06.
    appendFloatSource(out, "face-weights", 1, 1, "W", "0.3");
    out += "<targets><input semantic=\"MORPH_TARGET\" source=\"#face-targets\"/><input "
           "semantic=\"MORPH_WEIGHT\" "
           "source=\"#face-weights\"/></targets></morph></controller>";
    out += "<controller id=\"rig\"><skin source=\"#face\"><bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"
           "</bind_shape_matrix><source id=\"rig-joints\"><Name_array id=\"rig-joints-array\" count=\"" +
           std::to_string(kSkinJoints) + "\">";
    // These names are the nodes' sids, with a small j, to be found below the skeleton root J0. The
    // ids with a capital J serve the animation channels instead.
    for (int j = 0; j < kSkinJoints; ++j) {
        out += "j" + std::to_string(j) + ' ';
    }
    out += "</Name_array><technique_common><accessor source=\"#rig-joints-array\" count=\"" +
           std::to_string(kSkinJoints) +
           "\"><param name=\"JOINT\" type=\"name\"/></accessor>"
           "</technique_common></source>";
    std::string binds;
    for (int j = 0; j < kSkinJoints; ++j) {
        appendNumbers(binds, 2, {1, 0, 0, 0, 0, 1, 0, -0.1 * j, 0, 0, 1, 0, 0, 0, 0, 1});
    }
    out += "<source id=\"rig-binds\"><float_array id=\"rig-binds-array\" count=\"" +
           std::to_string(kSkinJoints * 16) + "\">" + binds +
           "</float_array><technique_common><accessor source=\"#rig-binds-array\" count=\"" +
           std::to_string(kSkinJoints) +
           "\" stride=\"16\"><param name=\"TRANSFORM\" "
           "type=\"float4x4\"/></accessor></technique_common></source>";
    // Four weights shared by all vertices, adding up to 1; influence k of a vertex refers to
    // weight k.
    appendFloatSource(out, "rig-weights", 4, 1, "W", "0.4 0.3 0.2 0.1");
    out += "<joints><input semantic=\"JOINT\" source=\"#rig-joints\"/><input semantic=\"INV_BIND_MATRIX\" "
           "source=\"#rig-binds\"/></joints><vertex_weights count=\"" +
           std::to_string(kVertices) +
           "\"><input semantic=\"JOINT\" source=\"#rig-joints\" offset=\"0\"/><input semantic=\"WEIGHT\" "
           "source=\"#rig-weights\" offset=\"1\"/><vcount>";
    for (int v = 0; v < kVertices; ++v) {
        out += "4 ";
    }
    out += "</vcount><v>";
    for (int v = 0; v < kVertices; ++v) {
        for (int k = 0; k < 4; ++k) {
            // Row plus column quarter picks the first joint, and steps of 13 pick the other three,
            // which stay distinct modulo 60. Vertex 4999 lies in row 49, quarter 3, so it gets
            // joints 52, 5, 18 and 31. The modulo keeps the index inside the joint list, and
            // together the vertices use all 60 joints.
            out += std::to_string((v / kColumns + v % kColumns / 25 + 13 * k) % kSkinJoints) + ' ' +
                   std::to_string(k) + ' ';
        }
    }
    out += "</v></vertex_weights></skin></controller></library_controllers>";
}

// Every joint's matrix keyed kKeys times, and kClips clips of equal windows over all of them.
void appendAnimations(std::string& out)
{
    // The key times are the same for each joint, so their text is made once and copied into every
    // animation.
    std::string times;
    for (int k = 0; k < kKeys; ++k) {
        appendNumbers(times, 5, {k * kFrameTime});
    }
    out += "<library_animations>";
    for (int j = 0; j < kJoints; ++j) {
        const std::string id = "a" + std::to_string(j);
        std::string values;
        for (int k = 0; k < kKeys; ++k) {
            double m[16];
            keyMatrix(j, k, m);
            appendNumbers(values, 5,
                          {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12],
                           m[13], m[14], m[15]});
        }
        // The channel target is a node's id and its matrix's sid, such as J7/transform, and has to
        // match what appendJoint writes. Each key replaces the whole matrix, so 500 keys take
        // 8,000 numbers.
        out += "<animation id=\"" + id + "\"><source id=\"" + id + "-in\"><float_array id=\"" + id +
               "-in-array\" count=\"" + std::to_string(kKeys) + "\">" + times +
               "</float_array><technique_common><accessor source=\"#" + id + "-in-array\" count=\"" +
               std::to_string(kKeys) +
               "\"><param name=\"TIME\" type=\"float\"/></accessor></technique_common>"
               "</source><source id=\"" +
               id + "-out\"><float_array id=\"" + id + "-out-array\" count=\"" + std::to_string(kKeys * 16) +
               "\">" + values + "</float_array><technique_common><accessor source=\"#" + id +
               "-out-array\" count=\"" + std::to_string(kKeys) +
               "\" stride=\"16\"><param name=\"TRANSFORM\" type=\"float4x4\"/></accessor></technique_common>"
               "</source><sampler id=\"" +
               id + "-sampler\"><input semantic=\"INPUT\" source=\"#" + id +
               "-in\"/><input semantic=\"OUTPUT\" source=\"#" + id + "-out\"/></sampler><channel source=\"#" +
               id + "-sampler\" target=\"J" + std::to_string(j) + "/transform\"/></animation>";
    }
    out += "</library_animations><library_animation_clips>";
    // 500 / 10 gives windows of 50 keys. The division is whole, so a remainder would leave the
    // last keys outside every clip.
    const int window = kKeys / kClips;
    for (int c = 0; c < kClips; ++c) {
        out += "<animation_clip id=\"clip" + std::to_string(c) + "\" start=\"";
        appendNumbers(out, 5, {c * window * kFrameTime});
        out += "\" end=\"";
        // A window ends on its own last key, not on the next clip's first: clip 0 covers keys 0 to
        // 49, up to 1.63333 seconds, and clip 1 starts at key 50, 1.66667 seconds.
        appendNumbers(out, 5, {((c + 1) * window - 1) * kFrameTime});
        out += "\">";
        for (int j = 0; j < kJoints; ++j) {
            out += "<instance_animation url=\"#a" + std::to_string(j) + "\"/>";
        }
        out += "</animation_clip>";
    }
    out += "</library_animation_clips>";
}

// Joint j hangs below joint (j - 1) / 2, so the 100 joints make a tree seven deep.
void appendJoint(std::string& out, int j)
{
    double m[16];
    // The rest pose is the joint's first key. It is not the identity for joints above 0, whose
    // stretch at key 0 is 1 + 0.1 sin(j).
    keyMatrix(j, 0, m);
    out += "<node id=\"J" + std::to_string(j) + "\" sid=\"j" + std::to_string(j) +
           "\" type=\"JOINT\"><matrix sid=\"transform\">";
    appendNumbers(out, 5,
                  {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13],
                   m[14], m[15]});
    out += "</matrix>";
    // Children are written before this node closes, so the nesting of the text makes the
    // hierarchy. Joint 49 gets child 99 but not 100, and joints from 50 on are leaves, which ends
    // the recursion.
    for (const int child : {2 * j + 1, 2 * j + 2}) {
        if (child < kJoints) {
            appendJoint(out, child);
        }
    }
    out += "</node>";
}

// Built on the first call and kept until the program ends, so the reference stays valid for
// streams that read from it. The benchmarks call it before their timed loops, which keeps the
// writing of the text out of the measurements.
const std::string& document()
{
    static const std::string text = [] {
        std::string out =
            "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><library_effects><effect "
            "id=\"skin-fx\"><profile_COMMON><technique sid=\"common\"><lambert><diffuse><color>0.8 "
            "0.6 0.5 1</color></diffuse></lambert></technique></profile_COMMON></effect>"
            "</library_effects><library_materials><material id=\"skin-material\">"
            "<instance_effect url=\"#skin-fx\"/></material></library_materials><library_geometries>";
        appendGrid(out, "body", false);
        appendGrid(out, "bulge", true);
        out += "</library_geometries>";
        appendControllers(out);
        appendAnimations(out);
        out += "<library_visual_scenes><visual_scene id=\"stage\">";
        // Joint 0 brings the whole tree with it. The figure node stands beside the tree, and its
        // id is the object name the load benchmarks look for.
        appendJoint(out, 0);
        out += "<node id=\"figure\"><instance_controller url=\"#rig\"><skeleton>#J0</skeleton><bind_material>"
               "<technique_common><instance_material symbol=\"skin\" target=\"#skin-material\"/>"
               "</technique_common></bind_material></instance_controller></node></visual_scene>"
               "</library_visual_scenes><scene><instance_visual_scene url=\"#stage\"/></scene></COLLADA>\n";
        return out;
    }();
    return text;
}

// The skinned mesh and the animations need the animation module's networks and classes.
PResult registerAnimationModule(benchmark::State& state)
{
    // Both callers do this before startColladaEngine initialises the engine.
    const PResult result = registerEngineModule(getAnimationEngineModule());
    if (result != PE_RESULT_NO_ERROR) {
        state.SkipWithError("the animation module did not register");
    }
    return result;
}

// Call it after the timing loop, because setBytesProcessed multiplies by the iterations run. The
// other counters are plain totals, not rates: 100 x 500 makes 50,000 keys, while joints counts the
// 60 of the skin and not the 100 of the tree.
void setCharacterCounters(benchmark::State& state)
{
    state.counters["vertices"] = kVertices;
    state.counters["joints"] = kSkinJoints;
    state.counters["keys"] = kJoints * kKeys;
    setBytesProcessed(state, document());
}

// runDatabaseLoads starts and stops the engine itself, so only the extra module is registered here
// beforehand.
void BM_CharacterLoad(benchmark::State& state)
{
    if (registerAnimationModule(state) != PE_RESULT_NO_ERROR) {
        return;
    }
    runDatabaseLoads(state, document(), "figure");
    setCharacterCounters(state);
}
BENCHMARK(BM_CharacterLoad)->Unit(benchmark::kMillisecond);

// The check keeps the comparison fair: an import that dropped the skin or the clips would do less
// work, so it is refused. The counts are tested before element 0 of either array is read.
void BM_CharacterAssimpImportPeer(benchmark::State& state)
{
    runAssimpImports(state, document(), 0, [](const aiScene& scene) {
        // assimp reads the clips' keys into one animation of every channel.
        return scene.mNumMeshes > 0 && scene.mMeshes[0]->mNumBones >= kSkinJoints &&
               scene.mNumAnimations > 0 && scene.mAnimations[0]->mNumChannels >= kJoints;
    });
    setCharacterCounters(state);
}
BENCHMARK(BM_CharacterAssimpImportPeer)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

// The seconds of one split load: the parse up to the tree, the skinning step, the animation step,
// and everything else (geometries, effects, nodes, instances and freeing the tree).
struct SplitLoad
{
    // Set just before the import, so that runSteps can tell on entry how long the parse took.
    Clock::time_point start;
    double parse = 0;
    double skinning = 0;
    double animation = 0;
    PResult result = PE_RESULT_NO_ERROR;
};

// The clock is steady, so a change of the system time cannot distort a step.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The loader's run in its own order, the skinning and animation steps timed apart; the scene root
// is made and walked as the loader's scene step does.
PResult runSteps(PColladaLoaderExpat& context, PDatabase* database, void* user)
{
    auto& split = *static_cast<SplitLoad*>(user);
    // Read before any other work, so that it covers the parse alone.
    split.parse = secondsSince(split.start);
    auto* root = daeCast<domCOLLADA>(context.getRoot());
    const auto* scene =
        root != nullptr && root->scene != nullptr && root->scene->instanceVisualScene != nullptr
            ? daeCast<domVisualScene>(root->scene->instanceVisualScene->url.getTarget())
            : nullptr;
    // A null at any link of the chain above ends here, before a loader is made.
    if (scene == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    PColladaLoader1_4 loader(database, &context);
    PResult result = loader.processGeometries(*root);
    loader.processImages(*root);
    // The result keeps the first error: a failure in the geometries skips the effects and the root
    // node.
    result = result != PE_RESULT_NO_ERROR ? result : loader.processEffects(*root);
    PRootNode* sceneRoot = result == PE_RESULT_NO_ERROR ? loader.createRootNode(database, "stage") : nullptr;
    if (sceneRoot == nullptr) {
        // A null root has two causes: an earlier error, returned as it is, or a failed creation,
        // reported as out of memory.
        return result != PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
    }
    (void)database->addScene(sceneRoot);
    (void)loader.processNodes(scene->node, sceneRoot);
    PTraversalTransform traversal;
    (void)traversal.traverseFrom(sceneRoot, nullptr);
    (void)loader.processGeometryInstances(database);
    // Only the controller step lies between the two clock reads; the work before it counts towards
    // rest_ms.
    Clock::time_point step = Clock::now();
    result = loader.processControllerInstances();
    split.skinning = secondsSince(step);
    (void)loader.processNodeInstances();
    // The clock starts anew to leave processNodeInstances out. If skinning failed, the animations
    // are skipped, this time is near zero and the skinning error is returned.
    step = Clock::now();
    result = result != PE_RESULT_NO_ERROR ? result : loader.processAnimations(*root);
    split.animation = secondsSince(step);
    return result;
}

// Follows the loop of runDatabaseLoads, but passes runSteps to the import and adds up its parts
// over the iterations. The time is reported by hand, so creating, locking and removing the
// database stay out of it.
void BM_CharacterLoadSplit(benchmark::State& state)
{
    if (registerAnimationModule(state) != PE_RESULT_NO_ERROR || !startColladaEngine(state)) {
        return;
    }
    const std::string& bytes = document();
    double parse = 0;
    double skinning = 0;
    double animation = 0;
    double whole = 0;
    for (auto _ : state) {
        uint32_t id = 0;
        if (PDatabase::createDatabase("bench", nullptr, id) != PE_RESULT_NO_ERROR) {
            state.SkipWithError("no database");
            break;
        }
        PDatabase* database = PDatabaseRegistry::getDatabase(id);
        PBufferStream stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        // New for each iteration, since runSteps leaves later times at zero when it returns early.
        SplitLoad split;
        database->getLock().lockExclusive();
        split.start = Clock::now();
        const PResult result = colladaImportParseWith(&stream, database, &runSteps, &split);
        const double seconds = secondsSince(split.start);
        // Kept as a bool because the database is gone by the time it is tested.
        const bool skinned = database->findObject("figure") != nullptr;
        database->getLock().unlockExclusive();
        (void)PDatabaseRegistry::removeDatabase(id);
        if (result != PE_RESULT_NO_ERROR || !skinned) {
            state.SkipWithError("the document did not load");
            break;
        }
        state.SetIterationTime(seconds);
        parse += split.parse;
        skinning += split.skinning;
        animation += split.animation;
        whole += seconds;
    }
    // A break reaches this too, so the engine is also stopped after a failed load.
    Ruviv::terminate();
    const auto milliseconds = [](double seconds) {
        // The library divides the sum by the iterations: 0.5 seconds over 10 of them shows as 50
        // ms.
        return benchmark::Counter(seconds * 1e3, benchmark::Counter::kAvgIterations);
    };
    state.counters["parse_ms"] = milliseconds(parse);
    state.counters["skinning_ms"] = milliseconds(skinning);
    state.counters["animation_ms"] = milliseconds(animation);
    state.counters["rest_ms"] = milliseconds(whole - parse - skinning - animation);
    setCharacterCounters(state);
}
BENCHMARK(BM_CharacterLoadSplit)->UseManualTime()->Unit(benchmark::kMillisecond);

// The keys' matrices decomposed one by one as the animation step bakes them, with the polar
// iterations each decomposition took.
void BM_CharacterKeyDecomposition(benchmark::State& state)
{
    // Filled before the loop, so that building the matrices is not timed.
    std::vector<PDecompositionMatrix> matrices;
    matrices.reserve(kJoints * kKeys);
    for (int j = 0; j < kJoints; ++j) {
        for (int k = 0; k < kKeys; ++k) {
            double m[16];
            keyMatrix(j, k, m);
            PDecompositionMatrix& d = matrices.emplace_back();
            for (int i = 0; i < 16; ++i) {
                // Splits the flat index into row and column: element 7, the lift along y, goes to
                // m[1][3].
                d.m[i / 4][i % 4] = static_cast<float>(m[i]);
            }
        }
    }
    uint64_t iterations = 0;
    uint64_t calls = 0;
    for (auto _ : state) {
        for (const PDecompositionMatrix& m : matrices) {
            uint32_t steps = 0;
            // DoNotOptimize keeps the compiler from dropping a result that nothing reads.
            benchmark::DoNotOptimize(decomposeAffine(m, &steps));
            iterations += steps;
            ++calls;
        }
    }
    // The guard avoids 0 / 0 when the loop did not run.
    state.counters["iterations_per_call"] = calls != 0 ? static_cast<double>(iterations) / calls : 0.0;
    state.SetItemsProcessed(static_cast<int64_t>(calls));
}
BENCHMARK(BM_CharacterKeyDecomposition)->Unit(benchmark::kMillisecond);

} // namespace
