#include "AnimationTestSupport.h"

#include "animation/PAnimationModule.h"
#include "core/PBufferStream.h"
#include "core/PDatabaseRegistry.h"
#include "core/PElementClasses.h"
#include "core/PEngineModule.h"
#include "core/PLinkHandler.h"
#include "core/PLinkResolver.h"
#include "core/PRuviv.h"
#include "core/PStream.h"

namespace AnimationTest {

using Ruviv::PResult;

Ruviv::PClassDescriptor TestTimeController::classDescriptor("TIMECONTROLLER",
                                                            &Ruviv::createInstance<TestTimeController>,
                                                            &Ruviv::PAnimationHierarchyNode::classDescriptor,
                                                            nullptr, 0);
Ruviv::PClassDescriptor TestDataSource::classDescriptor("ANIMATIONDATASOURCE",
                                                        &Ruviv::createInstance<TestDataSource>,
                                                        &Ruviv::PAnimationHierarchyNode::classDescriptor,
                                                        nullptr, 0);

namespace {

// Collects what a save writes.
class VectorStream final : public Ruviv::PStream
{
public:
    VectorStream() : PStream(nullptr, nullptr, kMinimumBufferSize, 16)
    {
        setStatus(Ruviv::PE_RESULT_NO_ERROR);
    }
    size_t readRaw(void*, size_t) override { return 0; }
    bool skipRaw(size_t) override { return false; }
    bool writeRaw(const void* buffer, size_t n) override
    {
        const auto* in = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), in, in + n);
        return true;
    }
    bool closeRaw() override { return true; }
    bool isOpen() const override { return true; }
    bool open(const char*, const char*, bool) override { return false; }

    std::vector<uint8_t> bytes;
};

void registerTestClasses()
{
    TestTimeController::classDescriptor.registerClass();
    TestDataSource::classDescriptor.registerClass();
}

} // namespace

PResult TestNode::setInput(uint32_t index, Ruviv::PObject* object)
{
    if (index >= 2) {
        return Ruviv::PE_RESULT_OUT_OF_RANGE;
    }
    return Ruviv::setLink(Ruviv::getDefaultLinkHandler(), this, object, inputs[index]);
}

uint32_t TestNode::getInputType(uint32_t index) const
{
    return index < 2 ? Ruviv::kAnimationConnectionSlotArray : Ruviv::kAnimationConnectionNone;
}

uint32_t TestNode::getOutputType(uint32_t index) const
{
    return index == 0 ? Ruviv::kAnimationConnectionSlotArray : Ruviv::kAnimationConnectionNone;
}

PResult TestNode::getInputName(uint32_t index, char* buffer, uint32_t size) const
{
    return index < 2 ? copyConnectionName("Input", buffer, size) : Ruviv::PE_RESULT_OUT_OF_RANGE;
}

void TestNode::releaseLinks()
{
    for (Ruviv::PObject*& input : inputs) {
        (void)Ruviv::releaseLink(this, input);
    }
    PAnimationHierarchyNode::releaseLinks();
}

void AnimationFixture::SetUp()
{
    ASSERT_EQ(Ruviv::registerEngineModule(Ruviv::getAnimationEngineModule()), Ruviv::PE_RESULT_NO_ERROR);
    Ruviv::setApplicationClassRegistration(&registerTestClasses);
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    database = makeDatabase("animation");
}

void AnimationFixture::TearDown()
{
    Ruviv::terminate();
    Ruviv::setApplicationClassRegistration(nullptr);
}

Ruviv::PDatabase* AnimationFixture::makeDatabase(const char* name)
{
    uint32_t id = 0;
    EXPECT_EQ(Ruviv::PDatabase::createDatabase(name, nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
    return Ruviv::PDatabaseRegistry::getDatabase(id);
}

std::vector<uint8_t> save(Ruviv::PDatabase* database, bool binary)
{
    VectorStream stream;
    EXPECT_EQ(database->saveToStream(&stream, binary), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_TRUE(stream.close());
    return stream.bytes;
}

PResult load(Ruviv::PDatabase* database, const std::vector<uint8_t>& bytes)
{
    Ruviv::PBufferStream stream(bytes.data(), bytes.size());
    database->getLock().lockExclusive();
    PResult result = database->loadFromStream(&stream);
    database->getLock().unlockExclusive();
    database->setLoaded();
    (void)Ruviv::PLinkResolver::resolvePendingLinksOfDatabase(database->getId());
    return result;
}

} // namespace AnimationTest
