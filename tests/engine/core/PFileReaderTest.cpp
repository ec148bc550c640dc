/*
 * Checks the global list of file readers and the loading that walks it: readers sort by priority,
 * are found by name, and are offered a file in turn until one returns an object. The list outlives
 * a single test, so the tests fill it through a Registration, which empties it again at the end of
 * its scope. The loading tests use two small readers that recognise a file by its first byte and
 * log each offer in gOffered.
 */
#include "core/PFileReader.h"

#include "core/PDatabase.h"
#include "core/PSearchPath.h"
#include "core/PStream.h"
#include "support/EngineTestClasses.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using Ruviv::PFileReader;

// Copies the linked list into a vector by following getNext from the head, so a test can compare
// the whole order at once.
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
    // Keeps bare pointers, so the readers must be declared before the Registration and thus
    // outlive it. The order of the list is the order of registration, which matters for readers of
    // equal priority.
    explicit Registration(std::initializer_list<PFileReader*> list) : readers(list)
    {
        for (PFileReader* reader : readers) {
            EXPECT_EQ(Ruviv::registerFileReader(reader), Ruviv::PE_RESULT_NO_ERROR);
        }
    }
    // The list must be empty afterwards, so two Registrations can't be alive at once.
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
    // Smaller numbers come first, whatever the order of registration: early (5) is added last and
    // leads. tga and png share 128, and tga, added later, goes ahead of png.
    Registration registration({&jpg, &png, &tga, &last, &early});
    EXPECT_EQ(listed(), (std::vector<const PFileReader*>{&early, &tga, &png, &jpg, &last}));
    EXPECT_EQ(Ruviv::registerFileReader(&png), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(listed().size(), 5u) << "a reader registered twice is listed once";
    ASSERT_EQ(Ruviv::unregisterFileReader(&png), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(listed(), (std::vector<const PFileReader*>{&early, &tga, &jpg, &last}));
    // Removing a reader that is no longer listed still succeeds. The destructor of registration
    // relies on this, since it removes png once more.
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
    // Values outside 0 to 255 move to the nearer end and don't wrap: -5 is kept as 0 and 256 as
    // 255, where a cast to a byte would give 251 and 0.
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
    // Only the whole name counts: pn is a prefix of png and pngx extends it, and neither is found.
    // A null name is answered with false.
    const Case cases[] = {{"png", true}, {"PNG", true},   {"Png", true},
                          {"pn", false}, {"pngx", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "null");
        EXPECT_EQ(Ruviv::isFileReaderRegistered(c.name), c.found);
    }
}

// Readers of a test format: a file whose first byte is the format's letter becomes a TestNode.
std::vector<std::string> gOffered;

Ruviv::PObject* readLetter(Ruviv::PStream* stream, Ruviv::PDatabase* database, char letter,
                           const char* reader)
{
    // Logged before the byte is tested, so refusals count as offers too.
    gOffered.push_back(reader);
    if (stream->getChar() != letter) {
        return nullptr;
    }
    EngineTest::TestNode* node = nullptr;
    if (database->createObject("read", node) != Ruviv::PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    return node;
}
Ruviv::PObject* readA(Ruviv::PStream* stream, Ruviv::PDatabase* database)
{
    return readLetter(stream, database, 'a', "a");
}
Ruviv::PObject* readB(Ruviv::PStream* stream, Ruviv::PDatabase* database)
{
    return readLetter(stream, database, 'b', "b");
}

class PFileReaderLoadTest : public EngineTest::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        gOffered.clear();
        database = makeDatabase("images");
    }
    std::string write(const char* name, const char* text)
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(dir.file(name)) << text;
        return dir.file(name);
    }

    TestSupport::TempDir dir;
    Ruviv::PDatabase* database = nullptr;
};

TEST_F(PFileReaderLoadTest, OffersAFreshStreamToEachReaderUntilOneAccepts)
{
    PFileReader first("a", &readA, 10);
    PFileReader second("b", &readB, 20);
    // The readers go in with the later one first, so the order a, b in the log comes from the
    // priorities 10 and 20 alone.
    Registration registration({&second, &first});
    std::string path = write("picture.png", "b-data");
    Ruviv::PResult result = Ruviv::PE_RESULT_UNKNOWN_ERROR;
    Ruviv::PObject* object = Ruviv::loadFileWithReaders(path.c_str(), database, &result);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(result, Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(gOffered, (std::vector<std::string>{"a", "b"}))
        << "the second reader sees the first byte again";
    EXPECT_STREQ(object->getName(), "picture.png");
    EXPECT_EQ(database->findObject("picture.png"), object);

    // A second load of the same file gets a name of its own.
    Ruviv::PObject* again = Ruviv::loadFileWithReaders(path.c_str(), database, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_STRNE(again->getName(), "picture.png");
    // rfind with position 0 can match only at the start, so this tests for a prefix: the second
    // name is the file name with something added.
    EXPECT_EQ(std::string(again->getName()).rfind("picture.png", 0), 0u);
}

TEST_F(PFileReaderLoadTest, ReportsWhyNothingWasLoaded)
{
    std::string other = write("other.png", "z");
    struct Case
    {
        const char* name;
        const char* path;
        bool readers;
        Ruviv::PResult result;
        size_t offered;
    };
    const Case cases[] = {
        {"null path", nullptr, true, Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT, 0},
        {"no reader registered", other.c_str(), false, Ruviv::PE_RESULT_NOT_INITIALIZED, 0},
        {"missing file", "/nonexistent/missing.png", true, Ruviv::PE_RESULT_FILE_NOT_FOUND, 0},
        {"no reader accepts", other.c_str(), true, Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION, 2},
    };
    PFileReader first("a", &readA, 10);
    PFileReader second("b", &readB, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gOffered.clear();
        Ruviv::PResult result = Ruviv::PE_RESULT_NO_ERROR;
        if (c.readers) {
            // Lives only inside this branch, so the case without readers meets an empty list.
            Registration registration({&first, &second});
            EXPECT_EQ(Ruviv::loadFileWithReaders(c.path, database, &result), nullptr);
        } else {
            EXPECT_EQ(Ruviv::loadFileWithReaders(c.path, database, &result), nullptr);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(gOffered.size(), c.offered);
    }
}

TEST_F(PFileReaderLoadTest, ReadNamesTheObjectAfterTheStreamsFile)
{
    PFileReader reader("a", &readA, 10);
    std::string path = write("icon.tga", "a");
    std::unique_ptr<Ruviv::PStream> stream(
        Ruviv::PSearchPath::openStream(("file:" + path).c_str(), Ruviv::PSearchPath::kOpenRead, database));
    ASSERT_NE(stream, nullptr);
    Ruviv::PResult result = Ruviv::PE_RESULT_UNKNOWN_ERROR;
    Ruviv::PObject* object = reader.read(stream.get(), database, &result);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(result, Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_STREQ(object->getName(), "icon.tga");
    // The file holds the single byte a, which the first read took, so the reader finds no letter
    // and refuses.
    EXPECT_EQ(reader.read(stream.get(), database, &result), nullptr) << "the stream is used up";
    EXPECT_EQ(result, Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
}

} // namespace
