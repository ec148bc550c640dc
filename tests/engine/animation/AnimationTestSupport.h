#pragma once

#include "animation/PAnimationHierarchyNode.h"
#include "base/PError.h"
#include "core/PDatabase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace AnimationTest {

// Stand-ins for the graph's node classes: a time controller ("TIMECONTROLLER") and a data source
// ("ANIMATIONDATASOURCE") with up to two node inputs, for the traversal tests.
class TestNode : public Ruviv::PAnimationHierarchyNode
{
public:
    using PAnimationHierarchyNode::PAnimationHierarchyNode;

    uint32_t getInputCount() const override { return 2; }
    Ruviv::PObject* getInput(uint32_t index) const override { return index < 2 ? inputs[index] : nullptr; }
    Ruviv::PResult setInput(uint32_t index, Ruviv::PObject* object) override;
    uint32_t getInputType(uint32_t index) const override;
    uint32_t getOutputType(uint32_t index) const override;
    Ruviv::PResult getInputName(uint32_t index, char* buffer, uint32_t size) const override;
    bool visit(Ruviv::PAnimationHierarchyVisitContext& context,
               Ruviv::PAnimationHierarchyNode* parent) override
    {
        return visitInputs(context, parent);
    }
    void releaseLinks() override;

    Ruviv::PObject* inputs[2] = {};
};

class TestTimeController final : public TestNode
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    TestTimeController(Ruviv::PDatabase* database, const char* name) : TestNode(database, name) {}
    ~TestTimeController() override { TestTimeController::releaseLinks(); }
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }
};

class TestDataSource final : public TestNode
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    TestDataSource(Ruviv::PDatabase* database, const char* name) : TestNode(database, name) {}
    ~TestDataSource() override { TestDataSource::releaseLinks(); }
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }
};

// The engine started with the animation module and the stand-in node classes.
class AnimationFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    Ruviv::PDatabase* makeDatabase(const char* name);
    template <typename T> T* make(Ruviv::PDatabase* in, const char* name)
    {
        T* object = nullptr;
        EXPECT_EQ(in->createObject<T>(name, object), Ruviv::PE_RESULT_NO_ERROR) << name;
        return object;
    }
    template <typename T> T* make(const char* name) { return make<T>(database, name); }

    Ruviv::PDatabase* database = nullptr;
};

// The database saved to memory in one form.
std::vector<uint8_t> save(Ruviv::PDatabase* database, bool binary);
// Loads the bytes into the database (under its lock), marks it loaded and resolves its pending links.
Ruviv::PResult load(Ruviv::PDatabase* database, const std::vector<uint8_t>& bytes);

} // namespace AnimationTest
