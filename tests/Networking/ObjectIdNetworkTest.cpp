/*
 * Sends object ids through a NetworkBuffer and back: the first test compares what arrives with
 * what was written, the second cuts the payload short at each length and expects the read to fail.
 */
#include "Foundation/ObjectId.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ObjectIdNetwork.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ObjectIdNetwork, IdsSurviveTheTripAndArriveValid)
{
    ObjectId invalid("left", 5);
    // The flag has no place in the bytes, so an id marked invalid before sending still comes back
    // valid.
    invalid.valid = false;
    const ObjectId cases[] = {ObjectId("w0_limbo", 12), ObjectId("", -1), ObjectId(std::string(255, 'c'), 7),
                              ObjectId(), invalid};
    for (const ObjectId& id : cases) {
        SCOPED_TRACE(id.chunkName.size());
        NetworkBuffer sent(0x7FFF);
        writeObjectId(sent, id);
        EXPECT_EQ(sent.size(), NetworkBuffer::HEADER_SIZE + 8 + id.chunkName.size());
        NetworkBuffer received(sent.getData(), sent.size(), false);
        const ObjectId back = readObjectId(received);
        EXPECT_FALSE(received.hasFailed());
        EXPECT_TRUE(back.valid);
        EXPECT_EQ(back.chunkName, id.chunkName);
        EXPECT_EQ(back.number, id.number);
        EXPECT_EQ(received.getPosition(), sent.size());
    }
}

TEST(ObjectIdNetwork, EveryTruncatedPrefixFails)
{
    NetworkBuffer sent(0x7FFF);
    writeObjectId(sent, ObjectId("abc", 12));
    for (uint32_t kept = 0; kept + NetworkBuffer::HEADER_SIZE < sent.size(); ++kept) {
        SCOPED_TRACE(kept);
        // The first two bytes state the shortened length in place of the real header; "abc" needs
        // 8 + 3 = 11 bytes, so kept runs from 0 to 10.
        uint8_t bytes[64] = {uint8_t(kept), 0};
        std::copy(sent.getData() + NetworkBuffer::HEADER_SIZE,
                  sent.getData() + NetworkBuffer::HEADER_SIZE + kept, bytes + 2);
        NetworkBuffer received(bytes, kept + 2, false);
        readObjectId(received);
        EXPECT_TRUE(received.hasFailed());
    }
}

} // namespace
