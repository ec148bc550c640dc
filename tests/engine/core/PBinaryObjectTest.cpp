/*
 * Checks the object that holds a block of raw bytes: who owns its buffer, how it is saved and
 * loaded, and how it is cloned. Most tests fill objects in the fixture's database through setData,
 * then save that database, as binary or as XML, and load it into a second one to compare. The
 * malformed cases skip the saving and give hand-written XML straight to load. Ownership runs
 * through all of it, since a buffer may be allocated by the object, handed over, borrowed or come
 * from a loaded file.
 */
#include "support/DatabaseFileTestSupport.h"

#include "base/PMemory.h"
#include "core/PBinaryObject.h"
#include "support/PrintCapture.h"
#include "support/XmlFileEnvelope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace DatabaseFileTest;
using Ruviv::PBinaryObject;
using Ruviv::PDatabase;

using BinaryObject = ParserTest::ParserFixture;

// The arguments of setData decide together: a size without data allocates, data with false is
// borrowed, data with true is taken over, and size 0 without data empties the object.
TEST_F(BinaryObject, SetDataOwnsWhatItIsGivenOrAllocates)
{
    PBinaryObject* object = nullptr;
    ASSERT_EQ(database->createObject("blob", object), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(object->getData(), nullptr);
    // The object owns this buffer despite the false, because it allocated the memory itself.
    ASSERT_EQ(object->setData(16, nullptr, false), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_TRUE(object->ownsData());
    EXPECT_NE(object->getData(), nullptr);
    // Static, so that the borrowed bytes outlive the object, which keeps only the pointer.
    static uint8_t borrowed[4] = {1, 2, 3, 4};
    ASSERT_EQ(object->setData(4, borrowed, false), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(object->getData(), borrowed);
    EXPECT_FALSE(object->ownsData());
    // Comes from PMemory because ownership passes to the object; the test must not free it itself.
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
    // Matches the written text exactly, spaces and line break included, so a change to the layout
    // of the XML writer shows up here.
    EXPECT_NE(text.find("<BINARYOBJECT binaryDataSize=\"0\" id=\"empty\" >\n</BINARYOBJECT>"),
              std::string::npos);
    EXPECT_EQ(text.find("BINARYDATA"), std::string::npos);
    // The size decides whether data is demanded: with 0 the missing element is fine in both
    // formats, while the "no data element" row of the load test fails with a size of 2.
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
    // The data is text in hexadecimal: 61 62 63 gives "abc" and fits the size of 3, whereas 61 62
    // under the same size is one byte short and counts as corrupt.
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
        // With a database for each row, an object "b" found afterwards can only stem from this
        // row's file.
        PDatabase* target = makeDatabase(("load" + std::to_string(index++)).c_str());
        EXPECT_EQ(load(target, bytesOf(TestSupport::xmlLibraryFile("BINARYOBJECT", c.body))), c.expected);
        auto* loaded = Ruviv::linkCast<PBinaryObject>(target->findObject("b"));
        if (c.expected == Ruviv::PE_RESULT_NO_ERROR) {
            ASSERT_NE(loaded, nullptr);
            // Built with an explicit length, as the bytes have no terminating zero; this compares
            // the size as well.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(loaded->getData()), loaded->getSize()),
                      c.bytes);
        } else {
            // A failed load must not leave a half-read object to be found by name.
            EXPECT_EQ(loaded, nullptr);
        }
    }
}

TEST_F(BinaryObject, CloneHasItsOwnCopyOfTheBytes)
{
    PBinaryObject* object = nullptr;
    ASSERT_EQ(database->createObject("original", object), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(object->setData(5, nullptr, false), Ruviv::PE_RESULT_NO_ERROR);
    // Copies the five letters without the terminating zero, which would not fit.
    std::memcpy(object->getData(), "bytes", 5);
    Ruviv::PObject* clone = nullptr;
    ASSERT_EQ(object->clone(nullptr, clone), Ruviv::PE_RESULT_NO_ERROR);
    auto* copy = Ruviv::linkCast<PBinaryObject>(clone);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getData(), object->getData());
    EXPECT_TRUE(copy->ownsData());
    // Changing the original after cloning shows that the copy does not share its bytes: it still
    // reads "bytes" with a small b.
    object->getData()[0] = 'B';
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy->getData()), copy->getSize()), "bytes");
}

// Loaded buffers, small ones sharing blocks and large ones of their own, stay the objects' to
// replace, drop and copy; the sanitizers see a buffer freed the wrong way or kept past its database.
TEST_F(BinaryObject, LoadedBytesAreOwnedAndReplaceable)
{
    const uint32_t sizes[] = {1, 255, 4096, 4097, 70000};
    std::vector<std::string> contents;
    for (uint32_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); ++i) {
        PBinaryObject* object = nullptr;
        ASSERT_EQ(database->createObject(("blob" + std::to_string(i)).c_str(), object),
                  Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(object->setData(sizes[i], nullptr, false), Ruviv::PE_RESULT_NO_ERROR);
        std::string bytes(sizes[i], '\0');
        for (uint32_t b = 0; b < sizes[i]; ++b) {
            // The object's index shifts the pattern, so buffers differ at the same offset: blob0
            // starts 0, 7, 14 and blob1 starts 1, 8, 15. Bytes taken from a neighbour would be
            // noticed. The cast wraps the value to one byte.
            bytes[b] = static_cast<char>(b * 7 + i);
        }
        std::memcpy(object->getData(), bytes.data(), sizes[i]);
        contents.push_back(bytes);
    }
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        PDatabase* target = makeDatabase(binary ? "loadedB" : "loadedX");
        // Only loaded objects are changed below, so the source database can be saved again
        // unchanged for the second format.
        ASSERT_EQ(load(target, save(database, binary)), Ruviv::PE_RESULT_NO_ERROR);
        for (uint32_t i = 0; i < contents.size(); ++i) {
            auto* loaded =
                Ruviv::linkCast<PBinaryObject>(target->findObject(("blob" + std::to_string(i)).c_str()));
            ASSERT_NE(loaded, nullptr);
            EXPECT_TRUE(loaded->ownsData());
            // Buffers must start on a multiple of 16. Sizes 1 and 255 are not multiples, so small
            // buffers that share a block need padding between them.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(loaded->getData()) % 16, 0u);
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(loaded->getData()), loaded->getSize()),
                      contents[i]);
            Ruviv::PObject* clone = nullptr;
            ASSERT_EQ(loaded->clone(nullptr, clone), Ruviv::PE_RESULT_NO_ERROR);
            auto* copy = Ruviv::linkCast<PBinaryObject>(clone);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy->getData()), copy->getSize()),
                      contents[i]);
            // Every other buffer is replaced, the rest go with the database.
            if (i % 2 == 0) {
                // Applies to indices 0, 2 and 4, the sizes 1, 4096 and 70000. The first call
                // replaces a loaded buffer, the second drops one that setData allocated, so both
                // kinds are given up through the same path.
                ASSERT_EQ(loaded->setData(3, nullptr, false), Ruviv::PE_RESULT_NO_ERROR);
                std::memcpy(loaded->getData(), "new", 3);
                ASSERT_EQ(loaded->setData(0, nullptr, false), Ruviv::PE_RESULT_NO_ERROR);
                EXPECT_EQ(loaded->getData(), nullptr);
            }
        }
    }
}

} // namespace
