/*
 * Tests writing databases in the binary and the XML form, reading them back, recognising what kind
 * of bytes a load was given, and cloning a whole database. A typical test builds objects, saves
 * them to a byte vector, loads that into a second database and compares the two, often through the
 * text that describe makes. Other tests feed handwritten XML or raw bytes to the loader and check
 * the result code and what remains in the database after a failure. The last ones compare the
 * counts of the small-block pool before and after, to show that loaded names are given back.
 * Loader hooks, databases and the pool are process-wide, so tests undo what they register and
 * measure differences.
 */
#include "support/DatabaseFileTestSupport.h"

#include "base/PSmallBlockPool.h"
#include "core/PBinaryObject.h"
#include "core/PDatabaseFile.h"
#include "core/PDatabaseIterator.h"
#include "core/PDatabaseRegistry.h"
#include "core/PDatabaseTraversal.h"
#include "core/PElementClasses.h"
#include "core/PRuviv.h"
#include "core/PUserAttribute.h"
#include "support/PrintCapture.h"
#include "support/TempDir.h"
#include "support/XmlFileEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace DatabaseFileTest;
using ParserTest::TestObject;
using Ruviv::PBinaryObject;
using Ruviv::PDatabase;
using Ruviv::PObject;
using Ruviv::PResult;
using Ruviv::PUserAttributeList;

using TestSupport::xmlFile;

class DatabaseFile : public ParserTest::ParserFixture
{
protected:
    // Returns null if creation failed, because a fatal assertion can't be used in a function with
    // a result. The template argument picks the class that is created.
    template <typename T> T* make(PDatabase* in, const char* name)
    {
        T* object = nullptr;
        EXPECT_EQ(in->createObject(name, object), Ruviv::PE_RESULT_NO_ERROR);
        return object;
    }

    // Iterating over PObject includes all classes derived from it, so this counts objects of mixed
    // classes too.
    uint32_t objectCount(PDatabase* in)
    {
        uint32_t count = 0;
        for (Ruviv::PDatabaseListableIterator<PObject> it(in); it.isValid(); it.next()) {
            ++count;
        }
        return count;
    }

    // As a member it captures printed messages for the whole of each test, including those from
    // loads that are meant to fail.
    TestSupport::PrintCapture quiet;
};

// Three kinds of user data hang on holder: notes is owned, hidden is owned but excluded from
// saving, and shared is merely referenced. Each has to be written differently.
TEST_F(DatabaseFile, UserDataIsWrittenInsideItsOwnerAndReadBackInBothForms)
{
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        PDatabase* source = makeDatabase(binary ? "ownerSourceB" : "ownerSourceX");
        auto* holder = make<TestObject>(source, "holder");
        auto* notes = make<PUserAttributeList>(source, "notes");
        ASSERT_EQ(notes->setCount(1), Ruviv::PE_RESULT_NO_ERROR);
        notes->getAttribute(0).setInt(7);
        auto* shared = make<PBinaryObject>(source, "shared");
        // Sets a size without giving any bytes; the copy below then fills the storage.
        ASSERT_EQ(shared->setData(3, nullptr, false), Ruviv::PE_RESULT_NO_ERROR);
        std::memcpy(shared->getData(), "xyz", 3);
        auto* hidden = make<TestObject>(source, "hidden");
        hidden->setSaveDisabled(true);
        // Owned data needs both calls, one to attach it and one to name its owner. The object
        // shared gets the first alone and so stays a reference.
        for (PObject* owned : {static_cast<PObject*>(notes), static_cast<PObject*>(hidden)}) {
            ASSERT_EQ(holder->addUserData(owned), Ruviv::PE_RESULT_NO_ERROR);
            ASSERT_EQ(owned->setOwner(holder), Ruviv::PE_RESULT_NO_ERROR);
        }
        ASSERT_EQ(holder->addUserData(shared), Ruviv::PE_RESULT_NO_ERROR);

        const std::vector<uint8_t> file = save(source, binary);
        const std::string text = textOf(file);
        EXPECT_EQ(text.find("hidden"), std::string::npos);
        if (!binary) {
            // The owned list has no library of its own; the save-disabled object still counts.
            EXPECT_EQ(text.find("type=\"USERATTRIBUTELIST\""), std::string::npos);
            // The count of 2 covers holder and hidden, although hidden itself isn't written.
            EXPECT_NE(text.find("<TYPEINFO typeName=\"PTOBJECT\" typeCount=\"2\"  />"), std::string::npos);
            EXPECT_NE(text.find("<USERDATA object=\"#shared\"  />"), std::string::npos);
            // The entry for hidden stays in the file as an empty element.
            EXPECT_NE(text.find("<USERDATA >\n</USERDATA>"), std::string::npos);
        }

        PDatabase* target = makeDatabase(binary ? "ownerTargetB" : "ownerTargetX");
        ASSERT_EQ(load(target, file), Ruviv::PE_RESULT_NO_ERROR);
        // After loading, notes is owned by holder again and carries the star, shared is listed
        // without one, and nothing is left of hidden.
        EXPECT_EQ(describe(target), "BINARYOBJECT shared owner=- data=[] bytes=3/3298945248\n"
                                    "PTOBJECT holder owner=- data=[#notes* #shared ]\n"
                                    "USERATTRIBUTELIST notes owner=holder data=[] records=2/-=7;\n"
                                    "scenes:\n");
    }
}

// Of two objects without an id, the first takes the plain default name and the second has to be
// given a suffix to stay unique.
TEST_F(DatabaseFile, ElementsWithoutIdGetUniqueNames)
{
    const std::string file = xmlFile("<RUVVDATABASE >\n<LIBRARY type=\"PTOBJECT\" >\n<PTOBJECT  />\n"
                                     "<PTOBJECT  />\n</LIBRARY>\n</RUVVDATABASE>\n");
    ASSERT_EQ(load(database, bytesOf(file)), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_NE(database->findObject("unnamedObject"), nullptr);
    int suffixed = 0;
    for (Ruviv::PDatabaseListableIterator<PObject> it(database); it.isValid(); it.next()) {
        const std::string name = it.getCurrent()->getName();
        if (name != "unnamedObject") {
            // The default name has 13 characters, so a longer one has at least one suffix letter
            // for the checks below.
            ASSERT_GT(name.size(), 13u);
            EXPECT_EQ(name.compare(0, 13, "unnamedObject"), 0);
            // The suffix consists of letters from A to P alone; the search starts after the 13
            // characters of the fixed part.
            EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOP", 13), std::string::npos) << name;
            ++suffixed;
        }
    }
    EXPECT_EQ(suffixed, 1);
}

// The failed load isn't rolled back: the first twin stays, and reading ends at the second, before
// the object named after.
TEST_F(DatabaseFile, DuplicateIdStopsTheLoad)
{
    const std::string file =
        xmlFile("<RUVVDATABASE >\n<LIBRARY type=\"PTOBJECT\" >\n<PTOBJECT id=\"twin\"  />\n"
                "<PTOBJECT id=\"twin\"  />\n<PTOBJECT id=\"after\"  />\n</LIBRARY>\n"
                "</RUVVDATABASE>\n");
    EXPECT_EQ(load(database, bytesOf(file)), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
    EXPECT_NE(database->findObject("twin"), nullptr);
    EXPECT_EQ(database->findObject("after"), nullptr);
    EXPECT_EQ(objectCount(database), 1u);
}

// The names of every object of a database, in the order of its name tree.
std::vector<std::string> namesInTreeOrder(PDatabase* database)
{
    // Returning true from visit keeps the traversal going, so the names gather in the order in
    // which the tree hands out its objects.
    struct Collect : Ruviv::PDatabaseTraversal
    {
        std::vector<std::string> names;
        bool visit(PObject* object) override
        {
            names.emplace_back(object->getName());
            return true;
        }
    } collect;
    (void)collect.traverse(database);
    return collect.names;
}

// A load files its names in runs, a class at a time and each class in falling order: into an empty
// database or one that holds other names, the name tree comes out as when every object is made one by
// one, and a name the database holds already stops the load where the file gives it.
TEST_F(DatabaseFile, LoadedNamesFileAsWhenMadeOneByOne)
{
    // Blobs and lists are created in turn, so the creation order differs from the order by class
    // in which the file gives them. The list numbers rise in steps of 7, from 0 to 4893.
    PDatabase* made = makeDatabase("made");
    for (int i = 0; i < 700; ++i) {
        PBinaryObject* blob = nullptr;
        ASSERT_EQ(made->createObject(("blob" + std::to_string(i)).c_str(), blob), Ruviv::PE_RESULT_NO_ERROR);
        PUserAttributeList* list = nullptr;
        ASSERT_EQ(made->createObject(("list" + std::to_string(i * 7)).c_str(), list),
                  Ruviv::PE_RESULT_NO_ERROR);
    }
    const std::vector<uint8_t> file = save(made, true);

    ASSERT_EQ(load(database, file), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(namesInTreeOrder(database), namesInTreeOrder(made));

    PDatabase* holding = makeDatabase("holding");
    PDatabase* expected = makeDatabase("expected");
    // Both databases start with the same 300 names. One then loads the file and the other repeats
    // the single creations, so their trees must end up equal.
    for (PDatabase* target : {holding, expected}) {
        for (int i = 0; i < 300; ++i) {
            PBinaryObject* blob = nullptr;
            ASSERT_EQ(target->createObject(("held" + std::to_string(i)).c_str(), blob),
                      Ruviv::PE_RESULT_NO_ERROR);
        }
    }
    ASSERT_EQ(load(holding, file), Ruviv::PE_RESULT_NO_ERROR);
    for (int i = 0; i < 700; ++i) {
        PBinaryObject* blob = nullptr;
        ASSERT_EQ(expected->createObject(("blob" + std::to_string(i)).c_str(), blob),
                  Ruviv::PE_RESULT_NO_ERROR);
        PUserAttributeList* list = nullptr;
        ASSERT_EQ(expected->createObject(("list" + std::to_string(i * 7)).c_str(), list),
                  Ruviv::PE_RESULT_NO_ERROR);
    }
    EXPECT_EQ(namesInTreeOrder(holding), namesInTreeOrder(expected));
    // 300 names held before, plus 700 blobs and 700 lists from the file.
    EXPECT_EQ(objectCount(holding), 1700u);
    for (int i = 0; i < 700; i += 99) {
        EXPECT_NE(holding->findObject(("list" + std::to_string(i * 7)).c_str()), nullptr);
    }

    PDatabase* taken = makeDatabase("taken");
    PBinaryObject* twin = nullptr;
    // list700 is in the file as the list with i = 100. Here the name belongs to a binary object,
    // so the clash shows that names are unique across classes, and the object that was there first
    // keeps its name.
    ASSERT_EQ(taken->createObject("list700", twin), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(load(taken, file), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
    EXPECT_EQ(taken->findObject("list700"), twin);
}

TEST_F(DatabaseFile, DatabaseStampsAreReadAndLongOnesCut)
{
    // Longer than the database keeps: of the 300 characters the first 255 survive, and the load
    // still succeeds.
    const std::string longCreator(300, 'c');
    const std::string file = xmlFile("<RUVVDATABASE creator=\"" + longCreator +
                                     "\" creationMachine=\"box\" creationDate=\"today\" scale=\"2 3 4\" "
                                     "up=\"0 0 1\" >\n</RUVVDATABASE>\n");
    ASSERT_EQ(load(database, bytesOf(file)), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(std::string(database->getCreator()), longCreator.substr(0, 255));
    EXPECT_STREQ(database->getCreationMachine(), "box");
    EXPECT_STREQ(database->getCreationDate(), "today");
    EXPECT_EQ(database->getScale()[0], 2.0f);
    EXPECT_EQ(database->getScale()[2], 4.0f);
    EXPECT_EQ(database->getUp()[1], 0.0f);
    EXPECT_EQ(database->getUp()[2], 1.0f);
    // The attributes of the root element go to the database itself and create no objects.
    EXPECT_EQ(objectCount(database), 0u);
}

// The counts in a file are hints for reserving memory. A count at the top of the signed 32-bit
// range, one for an unknown class and a negative one must neither fail the load nor change what is
// read.
TEST_F(DatabaseFile, HugeTypeCountsOnlySizeTheReservation)
{
    const std::string file =
        xmlFile("<RUVVDATABASE >\n<TYPEINFO typeName=\"PTOBJECT\" typeCount=\"2147483647\"  />\n"
                "<TYPEINFO typeName=\"NOSUCHCLASS\" typeCount=\"5\"  />\n"
                "<TYPEINFO typeName=\"BINARYOBJECT\" typeCount=\"-4\"  />\n"
                "<LIBRARY type=\"PTOBJECT\" >\n<PTOBJECT id=\"one\"  />\n</LIBRARY>\n"
                "</RUVVDATABASE>\n");
    ASSERT_EQ(load(database, bytesOf(file)), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_NE(database->findObject("one"), nullptr);
}

// A loader hook that records its calls, reads a little of what it is given and answers as told.
struct HookCall
{
    // The number of the hook function, which is also its index in hookResults.
    int hook;
    std::string start;
};
// Hooks are plain function pointers and have no place for a context, so calls and answers go
// through globals. Each test has to clear the calls and set the answers before it loads.
std::vector<HookCall> hookCalls;
PResult hookResults[3] = {};

// Each N makes a separate function, which is how a hook knows which one it is and which answer to
// give.
template <int N> PResult recordingHook(Ruviv::PStream* stream, PDatabase*)
{
    // Four bytes are read into five zeroed ones, so the text is terminated even when the read
    // comes up short.
    char start[5] = {};
    (void)stream->read(start, 4);
    hookCalls.push_back({N, start});
    return hookResults[N];
}

// One input with the result code and the state expected after loading it into an empty database.
struct DetectionCase
{
    const char* name;
    std::string bytes;
    // Loader hooks registered (0-3).
    int hooks;
    PResult expected;
    // Objects in the database afterwards.
    uint32_t objects;
};

TEST_F(DatabaseFile, FormatIsRecognisedByTheFirstBytes)
{
    // Either keyword may occur in both kinds of document, and the one that comes first decides.
    // One row has COLLADA as an object id after the database element, and the COLLADA text has
    // RUVV in a comment.
    const std::string database = "<RUVVDATABASE >\n<LIBRARY type=\"PTOBJECT\" >\n<PTOBJECT id=\"x\"  />\n"
                                 "</LIBRARY>\n</RUVVDATABASE>\n";
    const std::string collada =
        "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">\n<!-- RUVV --></COLLADA>\n";
    // Inputs with zero bytes give their length explicitly, because a string built from the literal
    // alone would end at the first zero. Bytes of no known kind are not an error: they become one
    // object.
    const DetectionCase cases[] = {
        {"seven bytes", std::string("RUVV\0\0\0", 7), 0, Ruviv::PE_RESULT_ACCESS_DENIED, 0},
        {"XML database", xmlFile(database), 0, Ruviv::PE_RESULT_NO_ERROR, 1},
        {"byte-order mark", "\xEF\xBB\xBF" + xmlFile(database), 0, Ruviv::PE_RESULT_NO_ERROR, 1},
        {"RUVV before COLLADA", xmlFile(database + "<PTOBJECT id=\"COLLADA\"  />\n"), 0,
         Ruviv::PE_RESULT_NO_ERROR, 2},
        {"COLLADA without hook", collada, 0, Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION, 0},
        {"COLLADA, one hook reads it", collada, 1, Ruviv::PE_RESULT_NO_ERROR, 0},
        {"COLLADA, every hook fails", collada, 3, Ruviv::PE_RESULT_CORRUPT_DATA, 0},
        {"XML of neither kind", "<?xml version=\"1.0\"?>\n<scene></scene>\n", 0,
         Ruviv::PE_RESULT_CORRUPT_DATA, 0},
        {"plain bytes", "just some bytes", 0, Ruviv::PE_RESULT_NO_ERROR, 1},
        {"binary magic, broken header", std::string("RUVV\0\0\0\x20\0\0", 10), 0,
         Ruviv::PE_RESULT_INSUFFICIENT_DATA, 0},
    };
    Ruviv::PDatabaseLoaderHook hooks[3];
    const Ruviv::PDatabaseLoadFunction functions[3] = {&recordingHook<0>, &recordingHook<1>,
                                                       &recordingHook<2>};
    int index = 0;
    for (const DetectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int h = 0; h < c.hooks; ++h) {
            Ruviv::registerDatabaseLoaderHook(hooks[h], functions[h], 100 + h);
            // A single hook succeeds. Where three are registered all of them fail, so the loader
            // has to try each one before it gives up.
            hookResults[h] = c.hooks == 1 ? Ruviv::PE_RESULT_NO_ERROR : Ruviv::PE_RESULT_CORRUPT_DATA;
        }
        hookCalls.clear();
        // Each row gets a database of its own, numbered because the earlier ones still hold their
        // names.
        PDatabase* into = makeDatabase(("detect" + std::to_string(index++)).c_str());
        EXPECT_EQ(load(into, bytesOf(c.bytes)), c.expected);
        EXPECT_EQ(objectCount(into), c.objects);
        // Rows without hooks expect no calls at all, which also covers the inputs that must not be
        // offered to hooks.
        EXPECT_EQ(hookCalls.size(), static_cast<size_t>(c.hooks));
        for (const HookCall& call : hookCalls) {
            // Every hook reads four bytes, yet the next one sees the start of the document again.
            // The loader therefore has to rewind the stream between hooks.
            EXPECT_EQ(call.start, "<?xm");
        }
        // Goes over all three hooks although a row may have registered fewer, so it relies on
        // unregistering an unused hook having no effect.
        for (auto& hook : hooks) {
            Ruviv::unregisterDatabaseLoaderHook(hook);
        }
    }
    // Hooks are a process-wide list, and one left behind would be called by later loads with
    // answers meant for this test.
    EXPECT_EQ(Ruviv::getFirstDatabaseLoaderHook(), nullptr);
}

// Lower numbers run first: the hook with 255 was registered first but is called last. The two
// before it fail, which passes the document on to it.
TEST_F(DatabaseFile, HooksRunByPriorityUntilOneReadsTheDocument)
{
    Ruviv::PDatabaseLoaderHook hooks[3];
    Ruviv::registerDatabaseLoaderHook(hooks[0], &recordingHook<0>, 255);
    Ruviv::registerDatabaseLoaderHook(hooks[1], &recordingHook<1>, 128);
    Ruviv::registerDatabaseLoaderHook(hooks[2], &recordingHook<2>, 128);
    hookResults[0] = Ruviv::PE_RESULT_NO_ERROR;
    hookResults[1] = Ruviv::PE_RESULT_CORRUPT_DATA;
    hookResults[2] = Ruviv::PE_RESULT_CORRUPT_DATA;
    hookCalls.clear();
    const std::string collada = "<?xml version=\"1.0\"?>\n<COLLADA></COLLADA>\n";
    EXPECT_EQ(load(database, bytesOf(collada)), Ruviv::PE_RESULT_NO_ERROR);
    // Equal priorities: the later registration runs first.
    ASSERT_EQ(hookCalls.size(), 3u);
    EXPECT_EQ(hookCalls[0].hook, 2);
    EXPECT_EQ(hookCalls[1].hook, 1);
    EXPECT_EQ(hookCalls[2].hook, 0);
    for (auto& hook : hooks) {
        Ruviv::unregisterDatabaseLoaderHook(hook);
    }
}

TEST_F(DatabaseFile, UnknownBytesBecomeOneBinaryObject)
{
    const std::string bytes = "neither XML nor a database, just bytes \x01\x02";
    ASSERT_EQ(load(database, bytesOf(bytes)), Ruviv::PE_RESULT_NO_ERROR);
    auto* object = Ruviv::linkCast<PBinaryObject>(database->findObject("object"));
    ASSERT_NE(object, nullptr);
    // Built from pointer and size, since the stored bytes are no terminated string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(object->getData()), object->getSize()), bytes);
    EXPECT_TRUE(object->ownsData());
    // The name object is already in use in this database, so a second unknown input can't be
    // stored beside it. The load fails and the first object remains.
    EXPECT_EQ(load(database, bytesOf("other bytes again")), Ruviv::PE_RESULT_OUT_OF_MEMORY);
    EXPECT_EQ(objectCount(database), 1u);
}

TEST_F(DatabaseFile, SaveToFileKeepsTheGoodFileWhenASaveFails)
{
    TestSupport::TempDir dir;
    // The directory is passed with the file: prefix, while the checks read the same place through
    // ordinary paths.
    const std::string directory = "file:" + dir.path().string();
    auto* first = make<TestObject>(database, "first");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(database->saveToFile("parsed.ruvv", directory.c_str(), true), Ruviv::PE_RESULT_NO_ERROR);
    // Reads the raw bytes anew at each call, so the state before and after the failed save can be
    // compared.
    auto readFile = [&] {
        std::ifstream in(dir.file("parsed.ruvv"), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    const std::vector<uint8_t> good = readFile();
    // Saving to a file must give the same bytes as saving to memory.
    EXPECT_EQ(good, save(database, true));

    // A name with a double quote cannot be written in the XML form: the save fails midway.
    make<TestObject>(database, "bad\"name");
    EXPECT_EQ(database->saveToFile("parsed.ruvv", directory.c_str(), false), Ruviv::PE_RESULT_UNKNOWN_ERROR);
    EXPECT_EQ(readFile(), good);
    // One directory entry means that the failed save left no partial file beside the good one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // The load returns a database id, and 0 stands for failure. The database takes its name from
    // the file.
    const uint32_t id = PDatabase::loadDatabase("parsed.ruvv", directory.c_str(), nullptr);
    ASSERT_NE(id, 0u);
    PDatabase* loaded = Ruviv::PDatabaseRegistry::getDatabase(id);
    EXPECT_TRUE(loaded->isLoaded());
    EXPECT_STREQ(loaded->getName(), "parsed.ruvv");
    EXPECT_NE(loaded->findObject("first"), nullptr);

    // A missing file and a null name give the same answer, an id of 0.
    EXPECT_EQ(PDatabase::loadDatabase("missing.ruvv", directory.c_str(), nullptr), 0u);
    EXPECT_EQ(PDatabase::loadDatabase(nullptr, directory.c_str(), nullptr), 0u);
    {
        // The text contains zero bytes, so its length comes from the array size, less the
        // terminator. The block closes the stream, which puts the bytes on disk before the load
        // reads them.
        const char kBroken[] = "RUVV\x00\x00\x01\x00 and then too little";
        std::ofstream broken(dir.file("broken.ruvv"), std::ios::binary);
        broken.write(kBroken, sizeof(kBroken) - 1);
    }
    EXPECT_EQ(PDatabase::loadDatabase("broken.ruvv", directory.c_str(), nullptr), 0u);
    // A failed load must not leave a half-filled database behind under the file's name.
    EXPECT_EQ(Ruviv::PDatabaseRegistry::findDatabaseByName("broken.ruvv"), nullptr);
}

TEST_F(DatabaseFile, CloneDatabaseCopiesEveryObjectWithoutOwner)
{
    generate(database, nullptr, 11, 6);
    PResult result = Ruviv::PE_RESULT_NO_ERROR;
    // The result code comes back through the last argument, as the return value is the id of the
    // new database, or 0.
    const uint32_t copyId = database->cloneDatabase(nullptr, "copy", "memory:", &result);
    ASSERT_NE(copyId, 0u);
    EXPECT_EQ(result, Ruviv::PE_RESULT_NO_ERROR);
    PDatabase* copy = Ruviv::PDatabaseRegistry::getDatabase(copyId);
    EXPECT_TRUE(copy->isLoaded());
    // Nodes come only with their scenes: the two loose cameras and two plain nodes stay behind.
    EXPECT_EQ(objectCount(copy), objectCount(database) - 4);
    EXPECT_EQ(copy->findObject("camera1"), nullptr);
    EXPECT_NE(copy->findObject("scene0"), nullptr);
    // Owned user data is copied and owned by the copy; references keep their source targets.
    auto* holder = copy->findObject("holder0");
    ASSERT_NE(holder, nullptr);
    // The first entry is owned and so must be a copy within the new database. The next one is a
    // reference and still points at the object in the source.
    PObject* owned = holder->getFirstUserData();
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(owned->getDatabase(), copy);
    EXPECT_EQ(owned->getOwner(), holder);
    PObject* referenced = holder->getNextUserData(owned);
    ASSERT_NE(referenced, nullptr);
    EXPECT_EQ(referenced->getDatabase(), database);
    auto* blob = Ruviv::linkCast<PBinaryObject>(copy->findObject("blob3"));
    auto* sourceBlob = Ruviv::linkCast<PBinaryObject>(database->findObject("blob3"));
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->getSize(), sourceBlob->getSize());
    // A blob can be empty, and then there are no bytes to compare. Otherwise the copy needs
    // storage of its own with equal content.
    if (blob->getSize() != 0) {
        EXPECT_NE(blob->getData(), sourceBlob->getData());
        EXPECT_EQ(std::memcmp(blob->getData(), sourceBlob->getData(), blob->getSize()), 0);
    }

    // The first failure has the name of the copy made above, which still exists; the second has no
    // name. Both give 0 and differ in the result code.
    EXPECT_EQ(database->cloneDatabase(nullptr, "copy", "memory:", &result), 0u);
    EXPECT_EQ(result, Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
    EXPECT_EQ(database->cloneDatabase(nullptr, nullptr, "memory:", &result), 0u);
    EXPECT_EQ(result, Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    // The copy links into the source: the source goes last.
    EXPECT_EQ(Ruviv::PDatabaseRegistry::removeDatabase(copyId), Ruviv::PE_RESULT_NO_ERROR);
}

// The small-block pool's counts once empty regions are released: what a database's names took
// comes back whole when the names go.
struct PoolCounts
{
    uint32_t regions;
    uint32_t freeBlocks;
    bool operator==(const PoolCounts&) const = default;
};

// Releasing empty regions first keeps the counts from depending on regions the pool merely holds
// in reserve, so two readings can be compared.
PoolCounts poolCounts()
{
    Ruviv::PSmallBlockPool::releaseEmptyRegions();
    return {Ruviv::PSmallBlockPool::getRegionCount(), Ruviv::PSmallBlockPool::getFreeBlockCount()};
}

// Names of lengths around the pool's block steps and past its largest block, enough of them that a
// load's names fill several of the blocks it cuts them from.
std::string loadedName(uint32_t i)
{
    constexpr size_t kLengths[] = {1, 6, 22, 23, 31, 40, 200, 2038, 2039, 2040};
    std::string name = "n" + std::to_string(i);
    // The ten lengths repeat, so each of them occurs 40 times among 400 names.
    const size_t length = kLengths[i % std::size(kLengths)];
    // Pads with x but doesn't cut: number 10 asks for length 1 and stays n10, while number 1
    // becomes n1xxxx. The digits survive whole, so no two names are equal.
    name.resize(std::max(length, name.size()), 'x');
    return name;
}

constexpr uint32_t kLoadedNameCount = 400;

// A loaded name can go in three ways: by renaming its object, by deleting it, or with the whole
// database. The test uses all three on one load and then expects the pool to be as before.
TEST_F(DatabaseFile, LoadedNamesAreFreedByRenameDeleteAndTeardown)
{
    PDatabase* source = makeDatabase("namesSource");
    for (uint32_t i = 0; i < kLoadedNameCount; ++i) {
        ASSERT_NE(make<TestObject>(source, loadedName(i).c_str()), nullptr);
    }
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        const std::vector<uint8_t> file = save(source, binary);
        // Taken after saving and before the new database exists, so the difference covers just
        // what the loaded database takes and returns.
        const PoolCounts before = poolCounts();
        PDatabase* loaded = makeDatabase("namesLoaded");
        ASSERT_EQ(load(loaded, file), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(describe(loaded), describe(source));
        for (uint32_t i = 0; i < kLoadedNameCount; ++i) {
            PObject* object = loaded->findObject(loadedName(i).c_str());
            ASSERT_NE(object, nullptr) << i;
            // Renaming goes before deleting: 15 is divisible by both 3 and 5 and is renamed. Of
            // the 400 objects 134 are renamed, 53 are deleted and 213 keep their loaded name.
            if (i % 3 == 0) {
                ASSERT_EQ(object->rename(("renamed" + std::to_string(i)).c_str()), Ruviv::PE_RESULT_NO_ERROR);
            } else if (i % 5 == 0) {
                delete object;
            }
        }
        // A second pass, after all changes, shows that freeing one name has not disturbed its
        // neighbours.
        for (uint32_t i = 0; i < kLoadedNameCount; ++i) {
            const bool renamed = i % 3 == 0;
            const bool deleted = !renamed && i % 5 == 0;
            EXPECT_EQ(loaded->findObject(loadedName(i).c_str()) != nullptr, !renamed && !deleted) << i;
            EXPECT_EQ(loaded->findObject(("renamed" + std::to_string(i)).c_str()) != nullptr, renamed) << i;
        }
        // A new object of the loaded database gets a name of its own, apart from the loaded ones.
        auto* added = make<TestObject>(loaded, "added");
        ASSERT_NE(added, nullptr);
        EXPECT_STREQ(added->getName(), "added");
        // Removal frees the remaining loaded names together with the renamed ones and the one
        // added last.
        EXPECT_EQ(Ruviv::PDatabaseRegistry::removeDatabase(loaded->getId()), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(poolCounts(), before);
    }
}

TEST_F(DatabaseFile, ALoadThatFailsHalfwayGivesEveryNameBack)
{
    std::string objects;
    for (uint32_t i = 0; i < kLoadedNameCount; ++i) {
        objects += "<PTOBJECT id=\"" + loadedName(i) + "\"  />\n";
    }
    // Name 7 repeats after all 400 objects, so the load fails with the maximum already filed. The
    // element after it shows whether reading went on.
    objects += "<PTOBJECT id=\"" + loadedName(7) + "\"  />\n<PTOBJECT id=\"after\"  />\n";
    const std::string file = xmlFile("<RUVVDATABASE >\n<LIBRARY type=\"PTOBJECT\" >\n" + objects +
                                     "</LIBRARY>\n</RUVVDATABASE>\n");
    const PoolCounts before = poolCounts();
    PDatabase* loaded = makeDatabase("halfLoaded");
    EXPECT_EQ(load(loaded, bytesOf(file)), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
    // The objects read before the clash stay in the database, so their names remain in use until
    // it is removed.
    EXPECT_EQ(objectCount(loaded), kLoadedNameCount);
    EXPECT_NE(loaded->findObject(loadedName(kLoadedNameCount - 1).c_str()), nullptr);
    EXPECT_EQ(loaded->findObject("after"), nullptr);
    EXPECT_EQ(Ruviv::PDatabaseRegistry::removeDatabase(loaded->getId()), Ruviv::PE_RESULT_NO_ERROR);
    // The names of a failed load must come back as completely as those of a successful one.
    EXPECT_EQ(poolCounts(), before);
}

} // namespace
