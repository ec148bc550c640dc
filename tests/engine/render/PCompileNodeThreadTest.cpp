/*
 * Draws random scenes twice and compares the frames: once with compile nodes and once with plain
 * nodes in their places. RandomScene builds and moves both copies from the same seeds, renderFrame
 * walks a scene and records its draw calls and lights, and compareScenes counts the differences.
 * Each worker count runs in a child process, which returns the number of failed checks as its exit
 * code. Both copies must draw the same random numbers in the same order; otherwise the scenes
 * themselves would differ and the comparison would say nothing about the compile nodes.
 */
#include "render/PCompileNode.h"

#include "base/PScratchHeap.h"
#include "base/PThreadPool.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PElementClasses.h"
#include "core/PEngineModule.h"
#include "core/PLinkHandler.h"
#include "core/PRuviv.h"
#include "render/PRenderInstance.h"
#include "render/PRenderModule.h"
#include "render/PRenderNode.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PVisibleTraversalRender.h"
#include "scene/PCameraNode.h"
#include "scene/PLightInfluenceBehavior.h"
#include "scene/PLightInfluenceNode.h"
#include "scene/PLightNode.h"
#include "scene/PRootNode.h"
#include "scene/PSceneModule.h"
#include "scene/PTraversalContext.h"
#include "support/ChildProcess.h"
#include "support/RecordingRenderInterface.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;

// A render instance whose draw call names it on the render interface: drawArrays(0, number, 1).
class NumberedInstance : public PRenderInstance
{
public:
    static PClassDescriptor classDescriptor;
    using PRenderInstance::PRenderInstance;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    bool prepareHook(uintptr_t, uintptr_t, uintptr_t) override { return true; }
    bool finishHook(uintptr_t) override { return true; }
    bool draw(PRenderInterface& renderInterface) override { return renderInterface.drawArrays(0, number, 1); }

    uint32_t number = 0;
};

PClassDescriptor NumberedInstance::classDescriptor("TESTNUMBEREDINSTANCE", &createInstance<NumberedInstance>,
                                                   &PRenderInstance::classDescriptor, nullptr, 0);

void registerTestClasses()
{
    NumberedInstance::classDescriptor.setObjectSize(sizeof(NumberedInstance));
}

PTraversalContext* startContext()
{
    return PTraversalContext::create();
}

// One random scene, built the same way from its seed in any database: with compile nodes or with
// plain nodes in their places (`compiled`). Nodes carry the same names in both.
class RandomScene
{
public:
    // Only stores its arguments; build has to run before move, which needs the root.
    RandomScene(PDatabase* database, uint32_t seed, bool compiled)
        : database(database), random(seed), compiled(compiled)
    {
    }

    PRootNode* build(bool manyCompileNodes)
    {
        // The shader and the lights come first because makeNode uses both for the nodes it
        // creates.
        shader = makeShader();
        root = make<PRootNode>("root");
        for (int i = 0; i < 4; ++i) {
            auto* light = make<PLightNode>(("light" + std::to_string(i)).c_str());
            light->setLocalMatrix(Matrix4::translation(Vector3(float(i), 5.0f, -10.0f)));
            (void)root->addChild(light);
            lights.push_back(light);
        }
        if (manyCompileNodes) {
            // More compile nodes than one batch holds, twice over.
            for (int i = 0; i < 70; ++i) {
                PNode* group = makeNode(root, 4);
                for (int j = 0; j < 2; ++j) {
                    (void)makeNode(group, 1);
                }
            }
        } else {
            grow(root, 0);
        }
        // No subtree is skipped here, so nodes below compile nodes start with computed global
        // matrices as well.
        updateMatrices(root, false);
        return root;
    }

    // Moves some nodes (the same ones for the same draw sequence) and brings the global matrices up to
    // date; in the compiled scene those below compile nodes are left to the compile jobs when there is
    // a worker pool (without one a compile node's subtree is a plain subtree).
    void move(uint32_t frame)
    {
        // A generator seeded by the frame alone moves the same nodes by the same steps in both
        // copies. The index advances by 1 to 5, so at most four nodes in a row stay put.
        std::mt19937 motion(frame);
        std::uniform_real_distribution<float> step(-2.0f, 2.0f);
        for (size_t i = 0; i < movable.size(); i += 1 + motion() % 5) {
            PNode* n = movable[i];
            n->setLocalMatrix(Matrix4::affineMultiply(
                n->getLocalMatrix(),
                Matrix4::translation(Vector3(step(motion), step(motion), step(motion)))));
        }
        // Where subtrees are skipped, the nodes below keep their global matrices from before the
        // move until a compile job computes them anew. A job that failed to do so would leave the
        // walk with old positions.
        updateMatrices(root, compiled && PCompileNode::hasWorkerPool());
    }

    const std::vector<PNode*>& getRenderNodes() const { return renderNodes; }
    // Compile nodes that keep their children from the walk (they queued a job).
    uint32_t countQueuingCompileNodes() const
    {
        // Reads the flags left by the latest walk, so the count has a meaning only after
        // renderFrame.
        uint32_t queuing = 0;
        for (const PNode* n : compileNodes) {
            queuing += n->getStopTraversal() ? 1 : 0;
        }
        return queuing;
    }

private:
    template <typename T> T* make(const char* name)
    {
        T* object = nullptr;
        EXPECT_EQ(database->createObject(name, object), PE_RESULT_NO_ERROR) << name;
        return object;
    }

    PShaderInstance* makeShader()
    {
        auto* group = make<PShaderGroup>("group");
        return group->createShaderInstance(database, "material", nullptr);
    }

    // The counter also numbers the draw calls: node n5 gets the instance n5i, which calls
    // drawArrays(0, 5, 1).
    std::string nextName() { return "n" + std::to_string(++count); }

    // kind: 0 plain, 1 render node, 2 visible render node, 3 light influence, 4 compile slot.
    PNode* makeNode(PNode* parent, int kind)
    {
        // Taken before the kinds part, so a compile slot uses up one number in either copy and
        // later names stay equal.
        const std::string name = nextName();
        PNode* n = nullptr;
        if (kind == 1 || kind == 2) {
            PVisibleRenderNode* r =
                kind == 1 ? make<PRenderNode>(name.c_str()) : make<PVisibleRenderNode>(name.c_str());
            auto* instance = make<NumberedInstance>((name + "i").c_str());
            instance->number = count;
            EXPECT_EQ(instance->setShaderInstance(shader, false), PE_RESULT_NO_ERROR);
            EXPECT_EQ(r->addRenderInstance(instance), PE_RESULT_NO_ERROR);
            renderNodes.push_back(r);
            n = r;
        } else if (kind == 3) {
            auto* influence = make<PLightInfluenceNode>(name.c_str());
            const uint32_t behaviour = random() % 3;
            influence->setBehavior(behaviour == 0   ? &PLightInfluenceBehavior::replace()
                                   : behaviour == 1 ? &PLightInfluenceBehavior::add()
                                                    : &PLightInfluenceBehavior::subtract());
            for (PLightNode* light : lights) {
                if (random() % 2 == 0) {
                    EXPECT_EQ(influence->addInfluence(light, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
                }
            }
            n = influence;
        } else if (kind == 4 && compiled) {
            // Neither this branch nor the plain one draws a random number. A draw in only one of
            // them would put the two generators out of step and give the copies different scenes
            // from here on.
            n = make<PCompileNode>(name.c_str());
            compileNodes.push_back(n);
        } else {
            n = make<PNode>(name.c_str());
        }
        std::uniform_real_distribution<float> offset(-12.0f, 12.0f);
        std::uniform_real_distribution<float> depth(-25.0f, 6.0f);
        std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
        n->setLocalMatrix(Matrix4::affineMultiply(
            Matrix4::translation(Vector3(offset(random), offset(random), depth(random))),
            Matrix4::rotationZ(angle(random))));
        n->setBounds(Point3(-1.0f, -1.0f, -1.0f), Point3(1.0f, 1.0f, 1.0f));
        EXPECT_EQ(parent->appendChild(n), PE_RESULT_NO_ERROR);
        // The creation order is the same in both copies, so an index means the matching node. The
        // root and the lights are not in the list and stay where they are.
        movable.push_back(n);
        return n;
    }

    void grow(PNode* parent, uint32_t level)
    {
        // The root gets 6 children without a random draw, nodes on levels 1 to 3 get 0 to 4, and
        // deeper ones at most 1, so that growth dies out. The loop also ends once 400 nodes exist.
        const uint32_t children = level == 0 ? 6 : random() % (level < 4 ? 5 : 2);
        for (uint32_t i = 0; i < children && count < 400; ++i) {
            const uint32_t roll = random() % 20;
            // Out of 20 values, 0 to 6 give a plain node, 7 to 13 a render node, 14 a visible
            // render node, 15 and 16 a light influence, and 17 to 19 a compile slot.
            const int kind = roll < 7 ? 0 : roll < 14 ? 1 : roll < 15 ? 2 : roll < 17 ? 3 : 4;
            grow(makeNode(parent, kind), level + 1);
        }
    }

    static void updateMatrices(PNode* top, bool skipCompiled)
    {
        // Walks depth first without recursion. Parents come before their children because a global
        // matrix is computed from the parent's.
        for (PNode* n = top; n != nullptr;) {
            n->computeGlobalMatrixFromParent();
            const bool leave = skipCompiled && n->isA(&PCompileNode::classDescriptor);
            PNode* next = leave ? nullptr : n->getFirstChild();
            // Without a child to go to, climbs until a node has a next sibling. Stopping at top
            // keeps the walk inside the subtree and leaves next null, which ends the outer loop.
            for (PNode* up = n; next == nullptr && up != top && up != nullptr; up = up->getParent()) {
                next = up->getNextSibling();
            }
            n = next;
        }
    }

    PDatabase* database;
    std::mt19937 random;
    bool compiled;
    PShaderInstance* shader = nullptr;
    PRootNode* root = nullptr;
    uint32_t count = 0;
    std::vector<PLightNode*> lights;
    std::vector<PNode*> renderNodes;
    std::vector<PNode*> movable;
    std::vector<PNode*> compileNodes;
};

// What a frame drew: the draw calls in render-list order, and the lights each render node was handed.
struct Frame
{
    std::vector<std::string> draws;
    std::map<std::string, std::vector<std::string>> lightsOf;
};

Frame renderFrame(PCameraNode* camera, PNode* root, const std::vector<PNode*>& renderNodes)
{
    // A Frame holds strings of its own, so the plain copy's result survives the reset made for the
    // compiled one.
    getGlobalScratchHeap().reset();
    PVisibleTraversalRender traversal(camera, PVisibleTraversalRender::kAllPasses);
    traversal.traverse(root, &startContext);
    TestSupport::RecordingRenderInterface recorder;
    for (PRenderSortTree* tree : {&traversal.getOpaqueQueue(), &traversal.getSortedQueue()}) {
        for (PRenderQueueEntry* e = PVisibleTraversal::flattenSortTree(*tree, nullptr); e != nullptr;
             e = e->getNext()) {
            (void)e->instance->render(recorder, 0);
        }
    }
    Frame frame;
    frame.draws = recorder.calls;
    for (PNode* n : renderNodes) {
        auto* r = static_cast<PVisibleRenderNode*>(n);
        std::vector<std::string> names;
        // The context is read only from nodes stamped by this walk, since others may still hold
        // one from an earlier frame. Nodes not drawn are entered with an empty list and so take
        // part in the comparison.
        if (r->getLastRenderedStamp() == traversal.getId() && r->getLastContext() != nullptr) {
            for (uint32_t i = 0; i < r->getLastContext()->getLightCount(); ++i) {
                names.emplace_back(r->getLastContext()->getLights()[i]->getName());
            }
        }
        frame.lightsOf[n->getName()] = names;
    }
    return frame;
}

// The random scenes drawn with compile nodes and with plain nodes in their places, in a child process
// whose engine has `workers` worker threads (the engine's pool is made once per process). The exit
// code counts the failed checks.
int compareScenes(uint32_t workers)
{
    // Set first, since the pool is made once per process and has to be made with this count.
    setWorkerThreadCount(workers);
    if (registerEngineModule(getSceneEngineModule()) != PE_RESULT_NO_ERROR ||
        registerEngineModule(getRenderEngineModule()) != PE_RESULT_NO_ERROR) {
        return 100;
    }
    setApplicationClassRegistration(&registerTestClasses);
    if (initialise() != PE_RESULT_NO_ERROR) {
        return 101;
    }
    int failures = 0;
    if (PCompileNode::hasWorkerPool() != (workers > 0)) {
        std::printf("the compile jobs %s a pool with %u workers\n", workers > 0 ? "lack" : "have", workers);
        ++failures;
    }
    // One camera serves all scenes, so both copies are seen from the same view. Its own database
    // outlives the pairs removed in the loop.
    uint32_t cameraDatabase = 0;
    (void)PDatabase::createDatabase("camera", nullptr, cameraDatabase);
    PCameraNode* camera = nullptr;
    (void)PDatabaseRegistry::getDatabase(cameraDatabase)->createObject("camera", camera);
    camera->updateViewMatrices();
    for (uint32_t seed = 0; seed < 12; ++seed) {
        // Two databases, because both copies use the same object names.
        uint32_t ids[2] = {};
        (void)PDatabase::createDatabase(("plain" + std::to_string(seed)).c_str(), nullptr, ids[0]);
        (void)PDatabase::createDatabase(("compiled" + std::to_string(seed)).c_str(), nullptr, ids[1]);
        RandomScene plain(PDatabaseRegistry::getDatabase(ids[0]), seed, false);
        RandomScene compiled(PDatabaseRegistry::getDatabase(ids[1]), seed, true);
        PNode* plainRoot = plain.build(seed == 0);
        PNode* compiledRoot = compiled.build(seed == 0);
        for (uint32_t frameNumber = 0; frameNumber < 3; ++frameNumber) {
            // Each frame has a seed of its own, which both copies must share: seed 3, frame 2
            // gives 32.
            plain.move(seed * 10 + frameNumber);
            compiled.move(seed * 10 + frameNumber);
            const Frame expected = renderFrame(camera, plainRoot, plain.getRenderNodes());
            const Frame got = renderFrame(camera, compiledRoot, compiled.getRenderNodes());
            // Two empty frames would be equal without showing anything. Seed 0 is exempt.
            if (expected.draws.empty() && seed != 0) {
                std::printf("seed %u frame %u: the scene draws nothing\n", seed, frameNumber);
                ++failures;
            }
            if (got.draws != expected.draws) {
                std::printf("seed %u frame %u: %zu draws compiled, %zu plain\n", seed, frameNumber,
                            got.draws.size(), expected.draws.size());
                ++failures;
            }
            // Compile nodes that fell back to the plain walk would draw the same and pass
            // unnoticed. With workers at least one must therefore have queued a job, and without
            // them none.
            if ((compiled.countQueuingCompileNodes() > 0) != (workers > 0)) {
                std::printf("seed %u frame %u: %u compile nodes queued jobs with %u workers\n", seed,
                            frameNumber, compiled.countQueuingCompileNodes(), workers);
                ++failures;
            }
            if (got.lightsOf != expected.lightsOf) {
                std::printf("seed %u frame %u: render nodes got other lights\n", seed, frameNumber);
                ++failures;
            }
        }
        (void)PDatabaseRegistry::removeDatabase(ids[0]);
        (void)PDatabaseRegistry::removeDatabase(ids[1]);
    }
    (void)PDatabaseRegistry::removeDatabase(cameraDatabase);
    terminate();
    return failures;
}

TEST(PCompileNodeThreads, CompiledWalkDrawsWhatThePlainWalkDraws)
{
    // 0 covers the fallback to the plain walk, 1 and 4 the compile jobs.
    for (uint32_t workers : {0u, 1u, 4u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const TestSupport::ChildOutcome outcome =
            TestSupport::runInChild([workers] { return compareScenes(workers); });
        // The child's printed lines say which checks failed, so they are added to the message.
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output << outcome.errors;
    }
}

} // namespace
