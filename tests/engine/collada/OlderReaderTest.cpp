/*
 * Checks how PColladaLoader reads COLLADA documents below version 1.4 and refuses later or
 * malformed ones. Documents are built as strings or read from the test data, wrapped in a buffer
 * stream and loaded into the fixture's database. The tests then look at the result code, the
 * database, the loader's version and object table, and the text printed during the load. Loads
 * within one test share a database unless the test replaces it, so a later check can see what an
 * earlier load left behind. One test swaps the loader for a subclass that records the order of its
 * calls, and another goes through the parser list and the database's own loading.
 */
#include "ColladaTestSupport.h"

#include "animation/PAnimationModule.h"
#include "collada/import14/ColladaParserList.h"
#include "collada/loader/PColladaDocumentObjects.h"
#include "collada/loader/PColladaLoader.h"
#include "core/PBufferStream.h"
#include "core/PDatabase.h"
#include "core/PEngineModule.h"
#include "support/PrintCapture.h"

#include <string>
#include <tinyxml.h>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// The attributes are joined directly to the tag name, so the caller supplies the leading space, as
// in " version=\"1.3.1\"". An empty string gives a root without a version.
std::string olderDocument(const std::string& rootAttributes, const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<COLLADA" + rootAttributes + ">" + body + "</COLLADA>\n";
}

// A loader that records which library items and scenes it was given, in order.
class RecordingLoader : public PColladaLoader
{
public:
    PResult readImage(PDatabase*, const TiXmlElement* element) override { return note("image", element); }
    PResult readGeometry(PDatabase*, const TiXmlElement* element) override
    {
        return note("geometry", element);
    }
    PResult readMaterial(PDatabase*, const TiXmlElement* element) override
    {
        return note("material", element);
    }
    PResult readScene(PDatabase*, const TiXmlElement* element) override { return note("scene", element); }

    // Holds one "kind:id" entry per call in call order, for example "image:i1", so a single
    // comparison checks both dispatch and order.
    std::vector<std::string> seen;
    // An item with this "id" fails its read with 9.
    std::string failing;

private:
    // The call is recorded before its result is chosen, so an item that fails is still the last
    // entry in the list.
    PResult note(const char* kind, const TiXmlElement* element)
    {
        // TinyXML gives null for an absent attribute. Both uses below test for that, because
        // neither building a std::string from null nor comparing one with it is defined.
        const char* id = element->Attribute("id");
        seen.push_back(std::string(kind) + ":" + (id != nullptr ? id : ""));
        return id != nullptr && failing == id ? PE_RESULT_UNKNOWN_ERROR : PE_RESULT_NO_ERROR;
    }
};

// Gives each test a database and runs loads under a print capture, so that messages can be checked
// like any other result.
class OlderFixture : public ColladaFixture
{
protected:
    void SetUp() override
    {
        // A failed ASSERT returns from SetUp at once, and gtest then skips the test body, so no
        // test runs with a null database.
        ASSERT_EQ(registerEngineModule(getAnimationEngineModule()), PE_RESULT_NO_ERROR);
        ColladaFixture::SetUp();
        database = makeDatabase("older");
    }

    // Takes the caller's loader so that its version and object table can still be examined after
    // the load.
    PResult load(PColladaLoader& loader, const std::string& document)
    {
        TestSupport::PrintCapture capture;
        // The length is passed explicitly, so a document cut off at any byte can be given just as
        // it is.
        PBufferStream stream(reinterpret_cast<const uint8_t*>(document.data()), document.size());
        const PResult result = loader.load(&stream, database);
        // The text is taken while the capture is still in scope. It replaces the text of the load
        // before, so a test checks it before loading again.
        printed = capture.text();
        return result;
    }

    // For tests that need no loader afterwards: only the result, the database and the printed text
    // outlive the call.
    PResult load(const std::string& document)
    {
        PColladaLoader loader;
        return load(loader, document);
    }

    // The three floats are copied into a vector so that EXPECT_EQ compares and prints the values;
    // comparing the raw pointers would compare addresses.
    std::vector<float> up() const { return std::vector<float>(database->getUp(), database->getUp() + 3); }
    std::vector<float> scale() const
    {
        return std::vector<float>(database->getScale(), database->getScale() + 3);
    }

    // Set in SetUp and replaced by a test that needs a fresh database for each of its documents.
    PDatabase* database = nullptr;
    std::string printed;
};

struct OlderVersionCase
{
    // The whole attribute with its leading space, or an empty string for a root that has none.
    const char* version;
    PResult result;
    // The version the loader must report, for refused documents as well as for those it reads.
    uint32_t major, minor, patch;
};

// Parts missing from the version text count as 0, so "1.3" is reported as 1.3.0 and "2" as 2.0.0.
// A root without a version reports 0.0.0 and is refused, although that number is below 1.4.
TEST_F(OlderFixture, OnlyVersionsBelow14AreRead)
{
    const OlderVersionCase cases[] = {
        {" version=\"1.3.1\"", PE_RESULT_NO_ERROR, 1, 3, 1},
        {" version=\"1.3\"", PE_RESULT_NO_ERROR, 1, 3, 0},
        {" version=\"1.4.0\"", PE_RESULT_CORRUPT_DATA, 1, 4, 0},
        {" version=\"1.4.1\"", PE_RESULT_CORRUPT_DATA, 1, 4, 1},
        {" version=\"2\"", PE_RESULT_CORRUPT_DATA, 2, 0, 0},
        {"", PE_RESULT_CORRUPT_DATA, 0, 0, 0},
    };
    for (const OlderVersionCase& c : cases) {
        SCOPED_TRACE(c.version);
        PColladaLoader loader;
        EXPECT_EQ(load(loader, olderDocument(c.version, "<asset><up_axis>Z_UP</up_axis></asset>")), c.result);
        // No row expects a 9, so an output that getDocumentVersion left unwritten would show up in
        // the comparison.
        uint32_t version[3] = {9, 9, 9};
        loader.getDocumentVersion(version[0], version[1], version[2]);
        EXPECT_EQ(std::vector<uint32_t>(version, version + 3),
                  (std::vector<uint32_t>{c.major, c.minor, c.patch}));
    }
    // Only the read document set the up vector: the refused ones left the database alone.
    EXPECT_EQ(up(), (std::vector<float>{0, 0, 1}));
    // Neither the asset nor the root is closed, so an accepted version alone does not make the
    // load succeed.
    EXPECT_EQ(load("<?xml version=\"1.0\"?><COLLADA version=\"1.3.1\"><asset>"), PE_RESULT_CORRUPT_DATA);
    // A document cut inside a multi-byte character of a name is refused without reading past it.
    for (const char* cut :
         {"<COLLADA version=\"1.3.1\"><a\xF0", "<COLLADA version=\"1.3.1\"><\xE2\x82", "<\xC3"}) {
        EXPECT_EQ(load(cut), PE_RESULT_CORRUPT_DATA);
    }
    // The three leading bytes are the UTF-8 byte order mark. The axis is X here because the loads
    // above left Z in the same database, so the check below can only pass if this document was
    // applied.
    EXPECT_EQ(
        load("\xEF\xBB\xBF" + olderDocument(" version=\"1.3.1\"", "<asset><up_axis>X_UP</up_axis></asset>")),
        PE_RESULT_NO_ERROR);
    EXPECT_EQ(up(), (std::vector<float>{1, 0, 0}));
}

// A later document is told by its root's start tag: it is refused before its body is parsed, so a
// body nested past the parse's limit (which a whole parse reports) goes unread, whatever comes ahead
// of the root.
TEST_F(OlderFixture, ALaterVersionIsRefusedFromTheRootTagBeforeTheParse)
{
    // 300 start tags that are never closed. They are deep enough to bring out the nesting message
    // whenever the body is examined, as the older root shows.
    std::string deep;
    for (int i = 0; i < 300; ++i) {
        deep += "<node>";
    }
    struct Case
    {
        const char* what;
        std::string document;
        PResult result;
        uint32_t major, minor, patch;
        // Whether the nesting message is expected, which needs a deep body as well as a parse.
        bool parsed;
    };
    // The second row puts a COLLADA tag of version 1.3.1 inside a comment and the name COLLADA in
    // the doctype; neither may be taken for the root. Its real root has blanks around the equals
    // sign and single quotes. In the last row "&#46;" stands for a dot, so the version is 1.4.1.
    // That row expects no message even though it is parsed, because its body holds only an empty
    // asset.
    const Case cases[] = {
        {"plain root", "<COLLADA version=\"1.4.1\">" + deep, PE_RESULT_CORRUPT_DATA, 1, 4, 1, false},
        {"after declarations and comments",
         "<?xml version=\"1.0\"?>\n<!-- <COLLADA version=\"1.3.1\"> -->\n<!DOCTYPE COLLADA>\n"
         "<COLLADA xmlns='x'\n  version = '1.5.0'>" +
             deep,
         PE_RESULT_CORRUPT_DATA, 1, 5, 0, false},
        {"older root, body parsed", "<COLLADA version=\"1.3.1\">" + deep, PE_RESULT_CORRUPT_DATA, 1, 3, 1,
         true},
        {"an entity in the version, parsed", "<COLLADA version=\"1&#46;4.1\"><asset/></COLLADA>",
         PE_RESULT_CORRUPT_DATA, 1, 4, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        printed.clear();
        PColladaLoader loader;
        EXPECT_EQ(load(loader, c.document), c.result);
        uint32_t version[3] = {9, 9, 9};
        loader.getDocumentVersion(version[0], version[1], version[2]);
        EXPECT_EQ(std::vector<uint32_t>(version, version + 3),
                  (std::vector<uint32_t>{c.major, c.minor, c.patch}));
        // The result is the same in each row, so the printed message is what tells a refusal at
        // the root tag from one made on the body.
        EXPECT_EQ(printed.find("nested deeper") != std::string::npos, c.parsed) << printed;
    }
}

struct AssetCase
{
    // The content placed between the asset tags.
    const char* asset;
    std::vector<float> up;
    std::vector<float> scale;
};

// Axis names match by exact case: "z_up" is not Z and gives the Y axis. Without an up_axis the
// database keeps its up vector, while a missing unit or meter sets the scale to 1. The second row
// shows this, since the first has just left 0.01 in the same database.
TEST_F(OlderFixture, TheAssetSetsUpAxisAndUnit)
{
    const AssetCase cases[] = {
        {"<up_axis>Z_UP</up_axis><unit meter=\"0.01\"/>", {0, 0, 1}, {0.01f, 0.01f, 0.01f}},
        {"<up_axis>X_UP</up_axis>", {1, 0, 0}, {1, 1, 1}},
        {"<up_axis>Y_UP</up_axis><unit name=\"inch\"/>", {0, 1, 0}, {1, 1, 1}},
        {"<up_axis>z_up</up_axis>", {0, 1, 0}, {1, 1, 1}},
        {"<unit meter=\"2\"/>", {0.5f, 0.5f, 0.5f}, {2, 2, 2}},
    };
    for (const AssetCase& c : cases) {
        SCOPED_TRACE(c.asset);
        // No axis name produces this vector, so finding it after the last row proves that the load
        // left the up vector alone.
        const float tilted[3] = {0.5f, 0.5f, 0.5f};
        database->setUp(tilted);
        ASSERT_EQ(load(olderDocument(" version=\"1.3.1\"", std::string("<asset>") + c.asset + "</asset>")),
                  PE_RESULT_NO_ERROR);
        EXPECT_EQ(up(), c.up);
        EXPECT_EQ(scale(), c.scale);
    }
}

TEST_F(OlderFixture, LibrariesAreReadByKindThenScenes)
{
    // The order is mixed on purpose: a scene comes first and the geometry stands ahead of the
    // images. The stray image sits in a geometry library, and two libraries have no type or a
    // lower-case one.
    const std::string body =
        "<scene id=\"s1\"/><library type=\"GEOMETRY\"><geometry id=\"g1\"/><image id=\"stray\"/>"
        "</library><library type=\"MATERIAL\"><material id=\"m1\"/></library>"
        "<library type=\"IMAGE\"><image id=\"i1\"/><code/></library><library><image id=\"x\"/>"
        "</library><library type=\"geometry\"><geometry id=\"x\"/></library>"
        "<library type=\"GEOMETRY\"><geometry id=\"g2\"/></library><scene id=\"s2\"/>";
    RecordingLoader loader;
    ASSERT_EQ(load(loader, olderDocument(" version=\"1.3.1\"", body)), PE_RESULT_NO_ERROR);
    // The kinds come out as images, materials, geometry and then scenes, each in document order.
    // The library's type only selects when it is visited; each item inside goes to the reader for
    // its own tag, so the stray image appears between g1 and g2. The code element and the two
    // libraries of unknown type leave no entry.
    EXPECT_EQ(loader.seen, (std::vector<std::string>{"image:i1", "material:m1", "geometry:g1", "image:stray",
                                                     "geometry:g2", "scene:s1", "scene:s2"}));

    RecordingLoader failing;
    // The material is the second item visited, so its failure must end the load before the
    // geometry and scenes, and its code must be what load returns.
    failing.failing = "m1";
    EXPECT_EQ(load(failing, olderDocument(" version=\"1.3.1\"", body)), PE_RESULT_UNKNOWN_ERROR);
    EXPECT_EQ(failing.seen, (std::vector<std::string>{"image:i1", "material:m1"}));

    // Animations and controllers have readers of their own: empty ones read quietly.
    EXPECT_EQ(load(olderDocument(" version=\"1.3.1\"",
                                 "<library type=\"ANIMATION\"><animation/><animation/></library>"
                                 "<library type=\"CONTROLLER\"><controller target=\"#m\"/></library>")),
              PE_RESULT_NO_ERROR);
    EXPECT_EQ(printed, "");
}

TEST_F(OlderFixture, DocumentObjectsAreKeyedByVersion)
{
    // The first two extras share an id but differ in name, and the third has no name at all, so
    // the two ways of keying give different tables from the same text.
    const std::string extras =
        "<asset><extra id=\"e\" name=\"first\" type=\"t\"><technique profile=\"P\">"
        "<param name=\"speed\" flow=\"IN\" type=\"float\">2.5</param></technique></extra>"
        "<extra id=\"e\" name=\"second\"/><extra id=\"only-id\"/></asset>";
    PColladaLoader loader;
    ASSERT_EQ(load(loader, olderDocument(" version=\"1.3.1\"", extras)), PE_RESULT_NO_ERROR);
    // A duplicate key is reported but does not fail the load, and the object entered first keeps
    // the key, as the name checked below shows.
    EXPECT_EQ(printed,
              "Ruviv::PColladaLoader::addDAEBaseObject: Duplicate objects of id/name \"e\" trying to enter "
              "into hash table\n");
    // A key is found with or without its leading "#". The cast itself checks nothing, so the type
    // is compared before the object's members are used.
    auto* first = static_cast<PCollada::DAEExtra*>(loader.findDAEObject("#e"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getType(), &PCollada::DAEExtra::classDescriptor);
    EXPECT_STREQ(first->getName(), "first");
    ASSERT_EQ(first->getTechniques().size(), 1u);
    EXPECT_STREQ(first->getTechniques()[0]->profile, "P");
    ASSERT_EQ(first->getTechniques()[0]->getParameters().size(), 1u);
    // The flow "IN" is stored as 0.
    EXPECT_EQ(first->getTechniques()[0]->getParameters()[0]->flow, 0u);
    EXPECT_NE(loader.findDAEObject("only-id"), nullptr);
    EXPECT_EQ(loader.findDAEObject(nullptr), nullptr);
    EXPECT_STREQ(loader.getObjectIdentifier(first), "e");
    // The element index lives only during the load.
    EXPECT_EQ(loader.findElementById("e"), nullptr);

    // In a 1.0.0 document the name is the key. The names differ, so nothing is reported, and the
    // extra that has only an id cannot be found.
    PColladaLoader early;
    ASSERT_EQ(load(early, olderDocument(" version=\"1.0.0\"", extras)), PE_RESULT_NO_ERROR);
    EXPECT_EQ(printed, "");
    EXPECT_NE(early.findDAEObject("first"), nullptr);
    EXPECT_NE(early.findDAEObject("second"), nullptr);
    EXPECT_EQ(early.findDAEObject("only-id"), nullptr);
    EXPECT_STREQ(early.getObjectIdentifier(early.findDAEObject("first")), "first");

    // An unknown flow inside an extra does not fail the load, and the up_axis after it does not
    // either.
    EXPECT_EQ(
        load(olderDocument(" version=\"1.3.1\"", "<asset><extra><technique><param flow=\"inout\"/>"
                                                 "</technique></extra><up_axis>Z_UP</up_axis></asset>")),
        PE_RESULT_NO_ERROR);
}

TEST_F(OlderFixture, NestingPastTheLimitIsRefusedBeforeParsing)
{
    // Two neighbouring depths, so that a limit that is off by one shows.
    for (const int depth : {256, 257}) {
        SCOPED_TRACE(depth);
        std::string body;
        // The root counts as the first level, so the loop starts at 1: a depth of 256 is the root
        // and 255 nested elements.
        for (int i = 1; i < depth; ++i) {
            body += "<n>";
        }
        for (int i = 1; i < depth; ++i) {
            body += "</n>";
        }
        EXPECT_EQ(load(olderDocument(" version=\"1.3.1\"", body)),
                  depth <= PColladaLoader::kMaxNesting ? PE_RESULT_NO_ERROR : PE_RESULT_CORRUPT_DATA);
    }
}

TEST_F(OlderFixture, TinyXmlCondensingIsAsBeforeAfterwards)
{
    // The setting is one static flag for all of TinyXML. Trying both values catches a loader that
    // ends by setting a fixed one instead of putting back what it found.
    for (const bool condensed : {true, false}) {
        TiXmlBase::SetCondenseWhiteSpace(condensed);
        EXPECT_EQ(load(olderDocument(" version=\"1.3.1\"", "<asset/>")), PE_RESULT_NO_ERROR);
        EXPECT_EQ(TiXmlBase::IsWhiteSpaceCondensed(), condensed);
        // The failing path has to restore the flag too; this root is never closed.
        EXPECT_EQ(load("<COLLADA version=\"1.3.1\">"), PE_RESULT_CORRUPT_DATA);
        EXPECT_EQ(TiXmlBase::IsWhiteSpaceCondensed(), condensed);
    }
    // True is TinyXML's default, put back so that tests run later in the same process are not
    // affected.
    TiXmlBase::SetCondenseWhiteSpace(true);
}

// The older reader is listed last, after the 1.4 reader, and a 1.4 document it declines leaves the
// database as the 1.4 reader made it.
TEST_F(OlderFixture, TheOlderParserIsListedLast)
{
    // The list is singly linked and ends in null, so the last entry is found by walking all of it.
    ColladaParserEntry* last = nullptr;
    for (ColladaParserEntry* entry = colladaParserList(); entry != nullptr; entry = entry->getNext()) {
        last = entry;
    }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->load, &colladaParse);
    EXPECT_EQ(last->priority, 255u);
    const std::string document =
        olderDocument(" version=\"1.4.1\"", "<asset><up_axis>Z_UP</up_axis></asset>");
    PBufferStream stream(reinterpret_cast<const uint8_t*>(document.data()), document.size());
    // The document asks for Z_UP, which would give 0, 0, 1. The vector checked next is still the Y
    // axis, so the refused document was not applied.
    EXPECT_EQ(colladaParse(&stream, database), PE_RESULT_CORRUPT_DATA);
    EXPECT_EQ(up(), (std::vector<float>{0, 1, 0}));
    const std::string older = olderDocument(" version=\"1.3.1\"", "<asset><up_axis>Z_UP</up_axis></asset>");
    // The lock is held around loadFromStream. The check in between is an EXPECT, which carries on
    // after a failure, so the unlock is reached either way.
    database->getLock().lockExclusive();
    PBufferStream olderStream(reinterpret_cast<const uint8_t*>(older.data()), older.size());
    EXPECT_EQ(database->loadFromStream(&olderStream), PE_RESULT_NO_ERROR);
    database->getLock().unlockExclusive();
    EXPECT_EQ(up(), (std::vector<float>{0, 0, 1}));
}

// The fuzz seed of the older reader reads whole: its asset, its extra and the kinds it skips.
TEST_F(OlderFixture, TheOlderFixtureReads)
{
    PColladaLoader loader;
    ASSERT_EQ(load(loader, readFile(std::string(PIMLOX_SOURCE_DIR) + "/tests/data/collada/older.dae")),
              PE_RESULT_NO_ERROR);
    EXPECT_EQ(up(), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(scale(), (std::vector<float>{0.01f, 0.01f, 0.01f}));
    // Extras are kept by the loader, not the database, so the loader must stay alive while this
    // pointer is used.
    auto* notes = static_cast<PCollada::DAEExtra*>(loader.findDAEObject("#notes"));
    ASSERT_NE(notes, nullptr);
    EXPECT_STREQ(notes->type, "export");
    ASSERT_EQ(notes->getTechniques().size(), 1u);
    const auto& parameters = notes->getTechniques()[0]->getParameters();
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_STREQ(parameters[0]->value, "fixture");
    EXPECT_EQ(parameters[1]->flow, 1u);
    EXPECT_NE(database->findObject("UnnamedCOLLADAMesh"), nullptr);
    EXPECT_NE(database->findObject("skin"), nullptr);
    EXPECT_EQ(printed, "");
}

// The other fuzz seeds of the older reader, of every item kind, read whole.
TEST_F(OlderFixture, TheOlderSeedsRead)
{
    const struct
    {
        const char* seed;
        // The name of an object that must be in the database once the seed is loaded.
        const char* made;
    } seeds[] = {{"older-geometry.dae", "shapes"},
                 {"older-items.dae", "quad"},
                 {"older-scene.dae", "hip/meshinstance"},
                 {"older-motion.dae", "skinnedSegmentSet"}};
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.seed);
        // A fresh database for each seed, so an object made by an earlier one cannot satisfy the
        // lookup.
        database = makeDatabase(seed.seed);
        PColladaLoader loader;
        EXPECT_EQ(load(loader, readFile(std::string(PIMLOX_SOURCE_DIR) + "/tests/data/collada/" + seed.seed)),
                  PE_RESULT_NO_ERROR)
            << printed;
        EXPECT_NE(database->findObject(seed.made), nullptr);
    }
}

} // namespace
} // namespace ColladaTest
