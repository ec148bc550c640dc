/*
 * Checks a table of one-byte keys through the byte format it encodes to and decodes from: a
 * two-byte count, then per entry a key, a type letter and the value, lowest byte first. Most tests
 * start from sample(), whose encoding is the reference that other put orders, assign and truncated
 * input are compared with. Layouts written out by hand pin the format itself, so a change to
 * encode and decode that only agrees with itself still fails.
 */
#include "photon/PhotonHashtable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace {

using ExitGames::Common::Hashtable;
using ExitGames::Common::Object;

// Covers the lowest and highest key, the three value types and an empty array. It encodes to 41
// bytes: 2 for the count, then 10, 11, 6, 6 and 6 for the entries.
Hashtable sample()
{
    Hashtable table;
    table.put(0, 12.5);
    const uint8_t bytes[] = {2, 0, 7, 9, 9};
    table.put(1, bytes, sizeof(bytes));
    // A null pointer with length 0 stores an empty array, which is still an entry and counts
    // towards the five.
    table.put(2, static_cast<const uint8_t*>(nullptr), 0);
    table.put(200, int32_t(-77));
    table.put(255, int32_t(1) << 30);
    return table;
}

TEST(PhotonHashtable, ComesBackFromItsBytesEntryForEntry)
{
    const std::vector<uint8_t> bytes = sample().encode();
    const std::optional<Hashtable> back = Hashtable::decode(bytes.data(), bytes.size());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->getSize(), 5u);
    EXPECT_EQ(back->getValue(0)->getDouble(), 12.5);
    // The span is compared through a vector because std::span has no equality operator.
    const std::span<const uint8_t> array = back->getValue(1)->getBytes();
    EXPECT_EQ(std::vector<uint8_t>(array.begin(), array.end()), (std::vector<uint8_t>{2, 0, 7, 9, 9}));
    EXPECT_EQ(back->getValue(2)->getType(), Object::Type::ByteArray);
    EXPECT_TRUE(back->getValue(2)->getBytes().empty());
    EXPECT_EQ(back->getValue(200)->getInt(), -77);
    EXPECT_EQ(back->getValue(255)->getInt(), 1 << 30);
    // An absent key gives a null pointer, which tells it apart from key 2, whose value exists but
    // is empty.
    EXPECT_EQ(back->getValue(3), nullptr);
    EXPECT_EQ(back->encode(), bytes);
    // A key put again holds its last value only.
    Hashtable table;
    table.put(4, int32_t(1));
    table.put(4, 2.0);
    EXPECT_EQ(table.getSize(), 1u);
    EXPECT_EQ(table.getValue(4)->getType(), Object::Type::Double);
}

// Copies the view out, so the result stays valid when the table later changes. The value is
// dereferenced unchecked, so the key asked for must be in the table.
std::vector<uint8_t> bytesOf(const Object* value)
{
    const std::span<const uint8_t> bytes = value->getBytes();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

struct PutOrderCase
{
    const char* what;
    std::vector<uint8_t> keys;
};

// The entries of sample() put in any order, and put twice, give the same table and bytes.
TEST(PhotonHashtable, AnyOrderOfPutsGivesTheBytesOfRisingKeys)
{
    const uint8_t array[] = {2, 0, 7, 9, 9};
    // Puts the value sample() holds for that key; the two must be changed together, since the
    // expected bytes come from sample().
    const auto putSample = [&](Hashtable& table, uint8_t key) {
        switch (key) {
        case 0:
            table.put(0, 12.5);
            break;
        case 1:
            table.put(1, array, sizeof(array));
            break;
        case 2:
            table.put(2, static_cast<const uint8_t*>(nullptr), 0);
            break;
        case 200:
            table.put(200, int32_t(-77));
            break;
        default:
            table.put(255, int32_t(1) << 30);
            break;
        }
    };
    const PutOrderCase kCases[] = {
        {"falling", {255, 200, 2, 1, 0}},
        {"the array last", {0, 2, 200, 255, 1}},
        {"the first key last", {1, 2, 200, 255, 0}},
        {"each put twice", {0, 1, 2, 200, 255, 0, 1, 2, 200, 255}},
        {"the array put again among the rest", {0, 1, 2, 1, 200, 1, 255}},
    };
    // sample() puts its keys in rising order, so its bytes serve as the reference for the other
    // orders.
    const std::vector<uint8_t> expected = sample().encode();
    for (const PutOrderCase& c : kCases) {
        SCOPED_TRACE(c.what);
        Hashtable table;
        for (uint8_t key : c.keys) {
            putSample(table, key);
        }
        EXPECT_EQ(table.encode(), expected);
        EXPECT_EQ(table.getSize(), 5u);
        EXPECT_EQ(bytesOf(table.getValue(1)), (std::vector<uint8_t>{2, 0, 7, 9, 9}));
        EXPECT_EQ(table.getValue(200)->getInt(), -77);
    }
    // A value of another type and size in the middle moves the entries after it.
    Hashtable table = sample();
    // The encoded entry shrinks from 11 bytes to 6, so keys 2, 200 and 255 move forward by 5 bytes
    // and must still be found.
    table.put(1, int32_t(3));
    EXPECT_EQ(table.getValue(1)->getType(), Object::Type::Int);
    EXPECT_EQ(table.getValue(255)->getInt(), 1 << 30);
    const std::vector<uint8_t> bytes = table.encode();
    const std::optional<Hashtable> back = Hashtable::decode(bytes.data(), bytes.size());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->getValue(1)->getInt(), 3);
}

// Byte arrays are views of the table's own bytes: they must follow it through growth, copies, moves
// and clears.
TEST(PhotonHashtable, ByteArraysStayWithTheirTableThroughGrowthCopiesAndMoves)
{
    Hashtable grown;
    // Fills all 256 keys with arrays of 0 to 39 bytes. Key 85, for example, holds five bytes of
    // value 85, and keys 0, 40, 80 and so on hold empty arrays.
    for (int key = 0; key < 256; ++key) {
        const std::vector<uint8_t> value(size_t(key % 40), uint8_t(key));
        grown.put(uint8_t(key), value.data(), value.size());
    }
    // Steps of 17 land on both 0 and 255, as 15 * 17 is 255.
    for (int key = 0; key < 256; key += 17) {
        EXPECT_EQ(bytesOf(grown.getValue(uint8_t(key))),
                  std::vector<uint8_t>(size_t(key % 40), uint8_t(key)));
    }
    auto copy = std::make_unique<Hashtable>(grown);
    Hashtable assigned;
    assigned = *copy;
    // The source is destroyed before the assigned table is read, so a view still pointing into the
    // source's storage would dangle.
    copy.reset();
    EXPECT_EQ(bytesOf(assigned.getValue(39)), std::vector<uint8_t>(39, 39));
    EXPECT_EQ(assigned.encode(), grown.encode());

    Hashtable moved(std::move(assigned));
    EXPECT_EQ(bytesOf(moved.getValue(38)), std::vector<uint8_t>(38, 38));
    // The moved-from table is empty and takes new entries as any empty one does.
    EXPECT_EQ(assigned.getSize(), 0u);
    EXPECT_EQ(assigned.getValue(38), nullptr);
    assigned.put(5, 1.5);
    // 1.5 is 0x3FF8000000000000 as a double, hence F8 3F in the last two bytes.
    EXPECT_EQ(assigned.encode(), (std::vector<uint8_t>{1, 0, 5, 'd', 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));

    moved.clear();
    EXPECT_EQ(moved.getSize(), 0u);
    EXPECT_FALSE(moved.contains(38));
    // An empty table is just its count of zero.
    EXPECT_EQ(moved.encode(), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(Hashtable().encode(), (std::vector<uint8_t>{0, 0}));
    const uint8_t array[] = {4};
    moved.put(9, array, 1);
    // An array's length takes four bytes, between the type letter and the contents.
    EXPECT_EQ(moved.encode(), (std::vector<uint8_t>{1, 0, 9, 'y', 1, 0, 0, 0, 4}));
}

TEST(PhotonHashtable, AssignReplacesTheTableOrEmptiesItForBytesDecodeRefuses)
{
    const std::vector<uint8_t> bytes = sample().encode();
    Hashtable table;
    table.put(7, int32_t(7));
    ASSERT_TRUE(table.assign(bytes.data(), bytes.size()));
    EXPECT_EQ(table.encode(), bytes);
    EXPECT_FALSE(table.contains(7));
    // One byte short is enough for a refusal, and the entries from the successful assign are gone
    // afterwards rather than kept.
    EXPECT_FALSE(table.assign(bytes.data(), bytes.size() - 1));
    EXPECT_EQ(table.getSize(), 0u);
    EXPECT_EQ(table.getValue(0), nullptr);
    EXPECT_FALSE(table.assign(nullptr, 0));
}

TEST(PhotonHashtable, EveryCutOfItsBytesIsRefused)
{
    const std::vector<uint8_t> bytes = sample().encode();
    // Size 0 is refused too, because even an empty table needs its two count bytes. From size 2
    // on, the count promises five entries that the cut does not hold in full.
    for (size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(Hashtable::decode(bytes.data(), size).has_value()) << size << " bytes";
    }
}

// One entry with key 0 whose value starts at offset 4, after count, key and type. memcpy uses the
// machine's byte order, which matches the format on a little-endian one.
std::vector<uint8_t> withDouble(double value)
{
    std::vector<uint8_t> bytes = {1, 0, 0, 'd', 0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(bytes.data() + 4, &value, sizeof(value));
    return bytes;
}

struct BadCase
{
    const char* what;
    std::vector<uint8_t> bytes;
};

TEST(PhotonHashtable, RefusesBytesNoWriterMakes)
{
    // Each case breaks one rule. {1, 1} is a count of 257, one more than there are one-byte keys,
    // and the left-over case has a ninth byte after an entry that ends at eight.
    const BadCase kCases[] = {
        {"an unknown type", {1, 0, 5, 'x', 1, 2, 3, 4}},
        {"a repeated key", {2, 0, 5, 'i', 1, 0, 0, 0, 5, 'i', 2, 0, 0, 0}},
        {"keys out of order", {2, 0, 6, 'i', 1, 0, 0, 0, 5, 'i', 2, 0, 0, 0}},
        {"an array longer than the bytes", {1, 0, 1, 'y', 0xFF, 0xFF, 0xFF, 0xFF, 1, 2}},
        {"bytes left over", {1, 0, 1, 'i', 1, 0, 0, 0, 0}},
        {"more entries than keys", {1, 1}},
        {"a NaN", withDouble(std::numeric_limits<double>::quiet_NaN())},
        {"an infinity", withDouble(-std::numeric_limits<double>::infinity())},
    };
    for (const BadCase& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Hashtable::decode(c.bytes.data(), c.bytes.size()).has_value());
    }
    // The same layout with a finite value is accepted, so the NaN and infinity above are refused
    // for their value alone.
    const std::vector<uint8_t> finite = withDouble(-0.25);
    EXPECT_TRUE(Hashtable::decode(finite.data(), finite.size()).has_value());
}

} // namespace
