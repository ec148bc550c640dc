#pragma once

#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PObject.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace EngineTest {

// A small class hierarchy registered as application classes:
//   PBase -> PObject -> TestNode -> TestRenderNode -> TestSkinNode
//                               \-> TestRootNode
//                    -> TestTexture (same instance size as TestNode)
//                    -> TestAbstract (no factory)
//         -> TestStream (no element)
// plus a second descriptor named "TESTNODE" registered after TestNode's.
class TestNode : public Ruviv::PObject
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    // Constructed minus destroyed TestNode-derived objects.
    static int liveCount;

    TestNode(Ruviv::PDatabase* database, const char* name) : PObject(database, name) { ++liveCount; }
    ~TestNode() override { --liveCount; }
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }

    // A failure this object's onCloneComplete answers (0 by default).
    Ruviv::PResult cloneCompleteResult = Ruviv::PE_RESULT_NO_ERROR;
    int cloneCompleteCalls = 0;
    Ruviv::PResult onCloneComplete() override
    {
        ++cloneCompleteCalls;
        return cloneCompleteResult;
    }
};

class TestRenderNode : public TestNode
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    using TestNode::TestNode;
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }

    // Makes the class larger than TestNode, so it gets a freelist of its own.
    double extra[4] = {};
};

class TestSkinNode : public TestRenderNode
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    using TestRenderNode::TestRenderNode;
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }

    double moreExtra[4] = {};
};

class TestRootNode : public TestNode
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    using TestNode::TestNode;
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }

    char other[48] = {};
};

class TestTexture : public Ruviv::PObject
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    TestTexture(Ruviv::PDatabase* database, const char* name) : PObject(database, name) {}
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }

    // Same layout as TestNode's own fields, so both classes have one instance size.
    Ruviv::PResult padding = Ruviv::PE_RESULT_NO_ERROR;
    int morePadding = 0;
};

class TestAbstract : public Ruviv::PObject
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    TestAbstract(Ruviv::PDatabase* database, const char* name) : PObject(database, name) {}
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }
};

class TestStream : public Ruviv::PBase
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }
};

// The later descriptor that uses TestNode's element name.
extern Ruviv::PClassDescriptor duplicateNodeClass;
// Ids of the test attributes.
extern uint32_t nodeValueAttributeId;

// The application class registration that registers the classes above.
void registerTestClasses();

// Initialises the engine with the test classes for each test and terminates it afterwards.
class EngineFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new database of that name; fails the test when it cannot be made.
    Ruviv::PDatabase* makeDatabase(const char* name);
};

} // namespace EngineTest
