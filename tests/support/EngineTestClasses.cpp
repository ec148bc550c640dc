/*
 * Defines the class descriptors of a small test hierarchy and the fixture that runs the engine
 * with them. Set-up hands the registration function to the engine before initialising it, tests
 * then make databases through the fixture, and tear-down terminates the engine and checks that
 * nothing is left over.
 */
#include "support/EngineTestClasses.h"

#include "core/PElementClasses.h"
#include "core/PRuviv.h"

namespace EngineTest {

using Ruviv::PAttributeDescriptor;
using Ruviv::PAttributeType;
using Ruviv::PClassDescriptor;

uint32_t nodeValueAttributeId = 0;

namespace {

// The number of entries is passed by hand to TestNode's descriptor, so the two must change
// together.
const PAttributeDescriptor kNodeAttributes[] = {
    {"nodeValue", &nodeValueAttributeId, PAttributeType::Integer},
};

} // namespace

int TestNode::liveCount = 0;

PClassDescriptor TestNode::classDescriptor("TESTNODE", &Ruviv::createInstance<TestNode>,
                                           &Ruviv::PObject::classDescriptor, kNodeAttributes, 1);
// The parent descriptor has to follow the C++ base class, here TestNode.
PClassDescriptor TestRenderNode::classDescriptor("TESTRENDERNODE", &Ruviv::createInstance<TestRenderNode>,
                                                 &TestNode::classDescriptor, nullptr, 0);
PClassDescriptor TestSkinNode::classDescriptor("TESTSKINNODE", &Ruviv::createInstance<TestSkinNode>,
                                               &TestRenderNode::classDescriptor, nullptr, 0);
PClassDescriptor TestRootNode::classDescriptor("TESTROOTNODE", &Ruviv::createInstance<TestRootNode>,
                                               &TestNode::classDescriptor, nullptr, 0);
PClassDescriptor TestTexture::classDescriptor("TESTTEXTURE", &Ruviv::createInstance<TestTexture>,
                                              &Ruviv::PObject::classDescriptor, nullptr, 0);
PClassDescriptor TestAbstract::classDescriptor("TESTABSTRACT", nullptr, &Ruviv::PObject::classDescriptor,
                                               nullptr, 0);
PClassDescriptor TestStream::classDescriptor(&Ruviv::PBase::classDescriptor);
// Shares TestNode's element name but has neither factory nor parent.
PClassDescriptor duplicateNodeClass("TESTNODE", nullptr, nullptr, nullptr, 0);

void registerTestClasses()
{
    TestNode::classDescriptor.setObjectSize(sizeof(TestNode));
    TestRenderNode::classDescriptor.setObjectSize(sizeof(TestRenderNode));
    TestSkinNode::classDescriptor.setObjectSize(sizeof(TestSkinNode));
    TestRootNode::classDescriptor.setObjectSize(sizeof(TestRootNode));
    TestTexture::classDescriptor.setObjectSize(sizeof(TestTexture));
    TestAbstract::classDescriptor.registerClass();
    TestStream::classDescriptor.registerClass();
    // Must stay after TestNode's registration, because this descriptor is meant to be the later of
    // the two with that name.
    duplicateNodeClass.registerClass();
}

void EngineFixture::SetUp()
{
    Ruviv::setApplicationClassRegistration(&registerTestClasses);
    // A fatal failure here makes the test framework skip the test body.
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
}

void EngineFixture::TearDown()
{
    Ruviv::terminate();
    EXPECT_EQ(Ruviv::PDatabase::getDatabaseCount(), 0u);
    // The count is static and is not reset between tests, so objects leaked by one test also fail
    // the later ones in the same process.
    EXPECT_EQ(TestNode::liveCount, 0);
}

// Creation yields only an id, which the registry then turns into the pointer. The checks are not
// fatal, so a caller goes on with whatever pointer was found.
Ruviv::PDatabase* EngineFixture::makeDatabase(const char* name)
{
    uint32_t id = 0;
    EXPECT_EQ(Ruviv::PDatabase::createDatabase(name, nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
    Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
    EXPECT_NE(database, nullptr);
    return database;
}

} // namespace EngineTest
