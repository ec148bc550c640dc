/*
 * Shared helpers for the animation tests: starting and stopping the engine, creating databases and
 * channels, and saving and loading through memory. A save writes into a stream that appends to a
 * byte vector, and a load reads such a vector back, so no files are touched. Helpers that return a
 * value report problems with EXPECT, because a gtest ASSERT needs a function returning void.
 */
#include "AnimationTestSupport.h"

#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "animation/PAnimationModule.h"
#include "core/PAnimationChannelType.h"
#include "core/PBufferStream.h"
#include "core/PDatabaseRegistry.h"
#include "core/PElementClasses.h"
#include "core/PEngineModule.h"
#include "core/PLinkHandler.h"
#include "core/PLinkResolver.h"
#include "core/PRuviv.h"
#include "core/PStream.h"

#include <algorithm>

namespace AnimationTest {

using Ruviv::PResult;

namespace {

// Collects what a save writes.
class VectorStream final : public Ruviv::PStream
{
public:
    VectorStream() : PStream(nullptr, nullptr, kMinimumBufferSize, 16)
    {
        // The stream is ready from construction. Its open function refuses, so the good status has
        // to be set here.
        setStatus(Ruviv::PE_RESULT_NO_ERROR);
    }
    // Reading and skipping report nothing done, which makes this a stream for writing only.
    size_t readRaw(void*, size_t) override { return 0; }
    bool skipRaw(size_t) override { return false; }
    bool writeRaw(const void* buffer, size_t n) override
    {
        const auto* in = static_cast<const uint8_t*>(buffer);
        // Appends, so the pieces of one save end up in the order they were written.
        bytes.insert(bytes.end(), in, in + n);
        return true;
    }
    bool closeRaw() override { return true; }
    bool isOpen() const override { return true; }
    bool open(const char*, const char*, bool) override { return false; }

    // Complete once the stream has been closed, since the base class may still hold buffered data
    // before that.
    std::vector<uint8_t> bytes;
};

} // namespace

void AnimationFixture::SetUp()
{
    // The module is registered before the engine is initialised, and the database is created last
    // because it needs the running engine.
    ASSERT_EQ(Ruviv::registerEngineModule(Ruviv::getAnimationEngineModule()), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    database = makeDatabase("animation");
}

void AnimationFixture::TearDown()
{
    // Ends the engine after each test, so the next SetUp begins with a fresh start.
    Ruviv::terminate();
}

Ruviv::PDatabase* AnimationFixture::makeDatabase(const char* name)
{
    uint32_t id = 0;
    EXPECT_EQ(Ruviv::PDatabase::createDatabase(name, nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
    return Ruviv::PDatabaseRegistry::getDatabase(id);
}

// The value list must hold the number of key times multiplied by the component count: two Rotation
// keys take 8 floats, two Translation keys take 6.
Ruviv::PAnimationChannel* makeChannel(Ruviv::PDatabase* database, const std::string& name,
                                      const char* keyType, const std::vector<float>& times,
                                      const std::vector<float>& values)
{
    Ruviv::PAnimationChannelDataBlock* timeBlock = nullptr;
    Ruviv::PAnimationChannelDataBlock* valueBlock = nullptr;
    Ruviv::PAnimationChannel* channel = nullptr;
    EXPECT_EQ(database->createObject((name + "-times").c_str(), timeBlock), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(database->createObject((name + "-values").c_str(), valueBlock), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(database->createObject(name.c_str(), channel), Ruviv::PE_RESULT_NO_ERROR);
    const auto count = static_cast<uint32_t>(times.size());
    EXPECT_EQ(timeBlock->setKeyCount(Ruviv::PAnimationChannelType::find("Time"), count),
              Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(valueBlock->setKeyCount(Ruviv::PAnimationChannelType::find(keyType), count),
              Ruviv::PE_RESULT_NO_ERROR);
    std::copy(times.begin(), times.end(), timeBlock->getKeys());
    EXPECT_EQ(values.size(), size_t(count) * valueBlock->getComponentCount()) << name;
    std::copy(values.begin(), values.end(), valueBlock->getKeys());
    EXPECT_EQ(channel->setTimeBlock(timeBlock), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(channel->setValueBlock(valueBlock), Ruviv::PE_RESULT_NO_ERROR);
    return channel;
}

std::vector<uint8_t> save(Ruviv::PDatabase* database, bool binary)
{
    VectorStream stream;
    EXPECT_EQ(database->saveToStream(&stream, binary), Ruviv::PE_RESULT_NO_ERROR);
    // Closing comes before the bytes are taken, so that buffered output is part of the result.
    EXPECT_TRUE(stream.close());
    return stream.bytes;
}

PResult load(Ruviv::PDatabase* database, const std::vector<uint8_t>& bytes)
{
    Ruviv::PBufferStream stream(bytes.data(), bytes.size());
    // The exclusive lock covers just the read and is released before the database is marked as
    // loaded.
    database->getLock().lockExclusive();
    // The result is kept while the steps below run, so a failed load is also marked loaded and has
    // its links resolved before the caller sees the error.
    PResult result = database->loadFromStream(&stream);
    database->getLock().unlockExclusive();
    database->setLoaded();
    (void)Ruviv::PLinkResolver::resolvePendingLinksOfDatabase(database->getId());
    return result;
}

} // namespace AnimationTest
