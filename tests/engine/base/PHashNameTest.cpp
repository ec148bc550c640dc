#include "base/PHashName.h"

#include <gtest/gtest.h>

namespace {

struct HashCase
{
    const char* text;
    size_t length;
    uint32_t expected;
};

constexpr HashCase kHashCases[] = {
    {"", 0, 1973},         {nullptr, 0, 1973}, {"a", 0, 65110},
    {"A", 0, 65110},       {"ab", 0, 2148632}, {"abc", 2, 2148632},
    {"a\0b", 3, 70904792}, {"\xff", 0, 65140}, {"objectBeingLoaded", 0, 1220337626u},
};

TEST(PHashName, HashesTextOrItsFirstCharacters)
{
    for (const HashCase& c : kHashCases) {
        SCOPED_TRACE(testing::Message()
                     << "text '" << (c.text ? c.text : "(null)") << "' length " << c.length);
        EXPECT_EQ(Ruviv::hashName(c.text, c.length), c.expected);
    }
}

TEST(PHashName, ContinuesOverASuffix)
{
    EXPECT_EQ(Ruviv::continueHashName(Ruviv::hashName("object"), "BeingLoaded"),
              Ruviv::hashName("objectBeingLoaded"));
    EXPECT_EQ(Ruviv::continueHashName(Ruviv::hashName("name"), "_12", 2), Ruviv::hashName("name_1"));
    EXPECT_EQ(Ruviv::continueHashName(Ruviv::kHashNameSeed, "abc"), Ruviv::hashName("abc"));
}

} // namespace
