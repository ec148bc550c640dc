#pragma once

#include "core/PDatabase.h"
#include "render/PRenderInstance.h"
#include "render/PRenderNode.h"
#include "render/PRenderQueue.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PVisibleRenderNode.h"
#include "scene/PCameraNode.h"
#include "scene/PNode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace RenderNodeTest {

// A render instance that draws nothing and logs "<name>" for each pre-render call of a traversal,
// so the log reads as the order in which traversals queued instances.
class TestRenderInstance : public Ruviv::PRenderInstance
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    static std::vector<std::string> log;

    using PRenderInstance::PRenderInstance;
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }

    bool preRender(uint32_t traversalId, Ruviv::PCameraNode* camera) override;
    bool prepareHook(uintptr_t, uintptr_t, uintptr_t) override { return true; }
    bool finishHook(uintptr_t) override { return true; }
    bool draw(Ruviv::PRenderInterface&) override { return true; }

    uint32_t lastTraversal = 0;
};

// A render node whose forced hook (the one deferred records call) logs "<node>:<context level>"
// and hands its children a new context whose level is its own number.
class ForcedNode : public Ruviv::PRenderNode
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    static std::vector<std::string> log;

    using PRenderNode::PRenderNode;
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }

    Ruviv::PTraversalContext* onForcedVisibleTransform(Ruviv::PTraversalContext* context,
                                                       Ruviv::PVisibleTraversal* traversal) override;

    float number = 0.0f;
};

// The engine with the scene and render modules and the classes above, one database "scene" and a
// camera at the origin looking along -z (default perspective, view matrices current).
class RenderNodeFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    Ruviv::PDatabase* makeDatabase(const char* name);

    // A new object of class T in the database (the fixture's when null).
    template <typename T> T* make(const char* name, Ruviv::PDatabase* in = nullptr)
    {
        T* object = nullptr;
        EXPECT_EQ((in != nullptr ? in : database)->createObject(name, object), Ruviv::PE_RESULT_NO_ERROR)
            << name;
        return object;
    }
    // A shader group and one shader instance of it with that render sort priority.
    Ruviv::PShaderInstance* material(const char* name, bool sorting, uint32_t priority = 0,
                                     Ruviv::PDatabase* in = nullptr);
    // A test instance of the material (none when null).
    TestRenderInstance* instance(const char* name, Ruviv::PShaderInstance* shader,
                                 Ruviv::PDatabase* in = nullptr);
    // A node of class T below parent (none when null) at the translation, with a unit box and the
    // instances added in order (so the node lists them in reverse); its global matrix is made current.
    template <typename T = Ruviv::PRenderNode>
    T* node(const char* name, Ruviv::PNode* parent, const Vectormath::Aos::Vector3& at,
            const std::vector<TestRenderInstance*>& instances = {})
    {
        T* n = make<T>(name);
        n->setLocalMatrix(Vectormath::Aos::Matrix4::translation(at));
        n->setBounds(Vectormath::Aos::Point3(-0.5f, -0.5f, -0.5f), Vectormath::Aos::Point3(0.5f, 0.5f, 0.5f));
        if (parent != nullptr) {
            EXPECT_EQ(parent->appendChild(n), Ruviv::PE_RESULT_NO_ERROR) << name;
        }
        if constexpr (std::is_base_of_v<Ruviv::PVisibleRenderNode, T>) {
            for (TestRenderInstance* i : instances) {
                EXPECT_EQ(n->addRenderInstance(i), Ruviv::PE_RESULT_NO_ERROR) << name;
            }
        }
        n->updateGlobalMatrix();
        return n;
    }
    // Names of the instances of a render list, in order.
    static std::vector<std::string> names(const Ruviv::PRenderQueueEntry* list);
    // Names of a node's instances in list order.
    static std::vector<std::string> instanceNames(const Ruviv::PVisibleRenderNode* node);

    Ruviv::PDatabase* database = nullptr;
    Ruviv::PCameraNode* camera = nullptr;

private:
    std::vector<uint32_t> ids;
};

} // namespace RenderNodeTest
