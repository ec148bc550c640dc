#include "core/PFileReader.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Ruviv::PFileReader;

std::vector<const PFileReader*> listed()
{
    std::vector<const PFileReader*> readers;
    for (const PFileReader* reader = Ruviv::getFirstFileReader(); reader != nullptr;
         reader = reader->getNext()) {
        readers.push_back(reader);
    }
    return readers;
}

// Registers readers for one test body and takes them out again when it ends.
class Registration
{
public:
    explicit Registration(std::initializer_list<PFileReader*> list) : readers(list)
    {
        for (PFileReader* reader : readers) {
            EXPECT_EQ(Ruviv::registerFileReader(reader), Ruviv::PE_RESULT_NO_ERROR);
        }
    }
    ~Registration()
    {
        for (PFileReader* reader : readers) {
            EXPECT_EQ(Ruviv::unregisterFileReader(reader), Ruviv::PE_RESULT_NO_ERROR);
        }
        EXPECT_EQ(Ruviv::getFirstFileReader(), nullptr);
    }

private:
    std::vector<PFileReader*> readers;
};

TEST(PFileReader, OrdersByPriorityWithTheNewestFirstAmongEquals)
{
    PFileReader jpg("jpg", nullptr, 138);
    PFileReader png("png", nullptr, 128);
    PFileReader tga("tga", nullptr, 128);
    PFileReader early("early", nullptr, 5);
    PFileReader last("last", nullptr, 255);
    Registration registration({&jpg, &png, &tga, &last, &early});
    EXPECT_EQ(listed(), (std::vector<const PFileReader*>{&early, &tga, &png, &jpg, &last}));
    EXPECT_EQ(Ruviv::registerFileReader(&png), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(listed().size(), 5u) << "a reader registered twice is listed once";
    ASSERT_EQ(Ruviv::unregisterFileReader(&png), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(listed(), (std::vector<const PFileReader*>{&early, &tga, &jpg, &last}));
    EXPECT_EQ(Ruviv::unregisterFileReader(&png), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(Ruviv::registerFileReader(nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
}

TEST(PFileReader, ClampsPrioritiesIntoTheByteRange)
{
    struct Case
    {
        int32_t given;
        uint32_t kept;
    };
    const Case cases[] = {{-5, 0}, {0, 0}, {128, 128}, {255, 255}, {256, 255}, {100000, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(PFileReader("x", nullptr, c.given).getPriority(), c.kept);
    }
}

TEST(PFileReader, FindsRegisteredNamesWithoutRegardToCase)
{
    PFileReader png("png", nullptr, 128);
    EXPECT_FALSE(Ruviv::isFileReaderRegistered("png"));
    Registration registration({&png});
    struct Case
    {
        const char* name;
        bool found;
    };
    const Case cases[] = {{"png", true}, {"PNG", true},   {"Png", true},
                          {"pn", false}, {"pngx", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "null");
        EXPECT_EQ(Ruviv::isFileReaderRegistered(c.name), c.found);
    }
}

} // namespace
