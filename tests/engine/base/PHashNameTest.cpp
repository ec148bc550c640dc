#include "base/PHashName.h"

#include <gtest/gtest.h>

#include <string>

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

// The definition, one character at a time, as the oracle of the hash taken in wider steps.
uint32_t hashOneByOne(const char* text, size_t length)
{
    uint32_t hash = Ruviv::kHashNameSeed;
    for (size_t i = 0; i < length; ++i) {
        hash = hash * 33 + (static_cast<unsigned char>(text[i]) & 31);
    }
    return hash;
}

TEST(PHashName, EveryLengthHashesAsCharacterByCharacter)
{
    // Every length up to 19 puts the end of the text at each place of a four-character step.
    const std::string text = "Node_17/\xe9zZ~ 09abcQ";
    for (size_t length = 0; length < text.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        const std::string prefix = text.substr(0, length);
        EXPECT_EQ(Ruviv::hashName(prefix.c_str()), hashOneByOne(prefix.c_str(), length));
        // Length 0 stands for the whole text.
        EXPECT_EQ(Ruviv::hashName(text.c_str(), length),
                  hashOneByOne(text.c_str(), length == 0 ? text.size() : length));
        EXPECT_EQ(Ruviv::continueHashName(Ruviv::hashName("base"), prefix.c_str()),
                  Ruviv::hashName(("base" + prefix).c_str()));
    }
}

} // namespace
