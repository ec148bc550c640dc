#include "photon/PhotonHashtable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using ExitGames::Common::Hashtable;
using ExitGames::Common::Object;

Hashtable sample()
{
    Hashtable table;
    table.put(0, 12.5);
    const uint8_t bytes[] = {2, 0, 7, 9, 9};
    table.put(1, bytes, sizeof(bytes));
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
    EXPECT_EQ(back->getValue(1)->getBytes(), (std::vector<uint8_t>{2, 0, 7, 9, 9}));
    EXPECT_EQ(back->getValue(2)->getType(), Object::Type::ByteArray);
    EXPECT_TRUE(back->getValue(2)->getBytes().empty());
    EXPECT_EQ(back->getValue(200)->getInt(), -77);
    EXPECT_EQ(back->getValue(255)->getInt(), 1 << 30);
    EXPECT_EQ(back->getValue(3), nullptr);
    EXPECT_EQ(back->encode(), bytes);
    // A key put again holds its last value only.
    Hashtable table;
    table.put(4, int32_t(1));
    table.put(4, 2.0);
    EXPECT_EQ(table.getSize(), 1u);
    EXPECT_EQ(table.getValue(4)->getType(), Object::Type::Double);
}

TEST(PhotonHashtable, EveryCutOfItsBytesIsRefused)
{
    const std::vector<uint8_t> bytes = sample().encode();
    for (size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(Hashtable::decode(bytes.data(), size).has_value()) << size << " bytes";
    }
}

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
    const std::vector<uint8_t> finite = withDouble(-0.25);
    EXPECT_TRUE(Hashtable::decode(finite.data(), finite.size()).has_value());
}

} // namespace
