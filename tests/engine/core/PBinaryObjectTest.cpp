#include "support/DatabaseFileTestSupport.h"

#include "base/PMemory.h"
#include "core/PBinaryObject.h"
#include "support/PrintCapture.h"
#include "support/XmlFileEnvelope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace DatabaseFileTest;
using Ruviv::PBinaryObject;
using Ruviv::PDatabase;

using BinaryObject = ParserTest::ParserFixture;

TEST_F(BinaryObject, SetDataOwnsWhatItIsGivenOrAllocates)
{
    PBinaryObject* object = nullptr;
    ASSERT_EQ(database->createObject("blob", object), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(object->getData(), nullptr);
    ASSERT_EQ(object->setData(16, nullptr, false), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_TRUE(object->ownsData());
    EXPECT_NE(object->getData(), nullptr);
    static uint8_t borrowed[4] = {1, 2, 3, 4};
    ASSERT_EQ(object->setData(4, borrowed, false), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(object->getData(), borrowed);
    EXPECT_FALSE(object->ownsData());
    void* given = Ruviv::PMemory::allocate(8);
    ASSERT_EQ(object->setData(8, given, true), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_TRUE(object->ownsData());
    ASSERT_EQ(object->setData(0, nullptr, false), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(object->getData(), nullptr);
    EXPECT_EQ(object->getSize(), 0u);
}

TEST_F(BinaryObject, EmptyObjectHasNoDataElement)
{
    PBinaryObject* object = nullptr;
    ASSERT_EQ(database->createObject("empty", object), Ruviv::PE_RESULT_NO_ERROR);
    const std::string text = textOf(save(database, false));
    EXPECT_NE(text.find("<BINARYOBJECT binaryDataSize=\"0\" id=\"empty\" >\n</BINARYOBJECT>"),
              std::string::npos);
    EXPECT_EQ(text.find("BINARYDATA"), std::string::npos);
    for (const bool binary : {true, false}) {
        PDatabase* target = makeDatabase(binary ? "emptyB" : "emptyX");
        ASSERT_EQ(load(target, save(database, binary)), Ruviv::PE_RESULT_NO_ERROR);
        auto* loaded = Ruviv::linkCast<PBinaryObject>(target->findObject("empty"));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->getSize(), 0u);
    }
}

struct LoadCase
{
    const char* name;
    std::string body;
    Ruviv::PResult expected;
    // The bytes read on success.
    std::string bytes;
};

TEST_F(BinaryObject, LoadNeedsItsSizeAndItsData)
{
    TestSupport::PrintCapture quiet;
    const LoadCase cases[] = {
        {"three bytes",
         "<BINARYOBJECT binaryDataSize=\"3\" id=\"b\" >\n<BINARYDATA >\n61 62 63 "
         "\n</BINARYDATA>\n</BINARYOBJECT>\n",
         Ruviv::PE_RESULT_NO_ERROR, "abc"},
        {"no size", "<BINARYOBJECT id=\"b\"  />\n", Ruviv::PE_RESULT_CORRUPT_DATA, ""},
        {"no data element", "<BINARYOBJECT binaryDataSize=\"2\" id=\"b\" >\n</BINARYOBJECT>\n",
         Ruviv::PE_RESULT_CORRUPT_DATA, ""},
        {"fewer bytes than the size",
         "<BINARYOBJECT binaryDataSize=\"3\" id=\"b\" >\n<BINARYDATA >\n61 62 "
         "\n</BINARYDATA>\n</BINARYOBJECT>\n",
         Ruviv::PE_RESULT_CORRUPT_DATA, ""},
        // A size far beyond the file costs no more memory than the bytes that are there.
        {"size of 2 GB",
         "<BINARYOBJECT binaryDataSize=\"2000000000\" id=\"b\" >\n<BINARYDATA >\n61 "
         "\n</BINARYDATA>\n</BINARYOBJECT>\n",
         Ruviv::PE_RESULT_CORRUPT_DATA, ""},
    };
    int index = 0;
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        PDatabase* target = makeDatabase(("load" + std::to_string(index++)).c_str());
        EXPECT_EQ(load(target, bytesOf(TestSupport::xmlLibraryFile("BINARYOBJECT", c.body))), c.expected);
        auto* loaded = Ruviv::linkCast<PBinaryObject>(target->findObject("b"));
        if (c.expected == Ruviv::PE_RESULT_NO_ERROR) {
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(loaded->getData()), loaded->getSize()),
                      c.bytes);
        } else {
            EXPECT_EQ(loaded, nullptr);
        }
    }
}

TEST_F(BinaryObject, CloneHasItsOwnCopyOfTheBytes)
{
    PBinaryObject* object = nullptr;
    ASSERT_EQ(database->createObject("original", object), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(object->setData(5, nullptr, false), Ruviv::PE_RESULT_NO_ERROR);
    std::memcpy(object->getData(), "bytes", 5);
    Ruviv::PObject* clone = nullptr;
    ASSERT_EQ(object->clone(nullptr, clone), Ruviv::PE_RESULT_NO_ERROR);
    auto* copy = Ruviv::linkCast<PBinaryObject>(clone);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getData(), object->getData());
    EXPECT_TRUE(copy->ownsData());
    object->getData()[0] = 'B';
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy->getData()), copy->getSize()), "bytes");
}

} // namespace
