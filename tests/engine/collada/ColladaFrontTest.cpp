/*
 * Drives the loader as a whole and checks which documents it takes, what it reports for the others
 * and how it leaves the stream and the database for another reader. Further tests cover links,
 * repeated children, unknown elements, nesting depth and failing factories. Two pieces of state
 * are shared beyond a single test: the map of element factories, which must be refilled after a
 * test alters it, and the list of parsers, from which an added entry must be removed again.
 */
#include "ColladaTestSupport.h"

#include "collada/dom/daeElementFactory.h"
#include "collada/dom/domAny.h"
#include "collada/dom/domDocument.h"
#include "collada/import14/ColladaParserList.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "collada/import14/PUtilityColladaImport.h"
#include "core/PBufferStream.h"
#include "base/PPointerList.h"
#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "core/PFileStream.h"
#include "support/TempDir.h"

#include <fstream>
#include <string>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// Takes the root's opening tag whole but closes it as COLLADA regardless, so a document with
// another root is written out by hand. The prolog with its line break is 22 characters, which a
// case below cuts off.
std::string withRoot(const std::string& root, const std::string& body = "<asset/>")
{
    return "<?xml version=\"1.0\"?>\n" + root + body + "</COLLADA>\n";
}

struct VersionCase
{
    const char* what;
    std::string document;
    // Documents turned away over their root or version give PE_RESULT_CORRUPT_DATA; those that
    // break off or are not well formed give PE_RESULT_UNKNOWN_ERROR, as does an empty one.
    PResult result;
};

TEST_F(ColladaFixture, OnlyCollada14DocumentsAreRead)
{
    // With 21 characters of prolog and 7 of comment marks, the root tag starts at offset 2128. The
    // length is fixed, so a larger block size would need a longer comment here.
    const std::string comment = "<!--" + std::string(2100, 'c') + "-->";
    const VersionCase cases[] = {
        {"1.4.1", withRoot("<COLLADA version=\"1.4.1\">"), PE_RESULT_NO_ERROR},
        {"1.4", withRoot("<COLLADA version=\"1.4\">"), PE_RESULT_NO_ERROR},
        {"1.40", withRoot("<COLLADA version=\"1.40\">"), PE_RESULT_NO_ERROR},
        {"no version", withRoot("<COLLADA>"), PE_RESULT_NO_ERROR},
        {"1.3.1", withRoot("<COLLADA version=\"1.3.1\">"), PE_RESULT_CORRUPT_DATA},
        {"1.5", withRoot("<COLLADA version=\"1.5\">"), PE_RESULT_CORRUPT_DATA},
        {"empty version", withRoot("<COLLADA version=\"\">"), PE_RESULT_CORRUPT_DATA},
        {"1", withRoot("<COLLADA version=\"1\">"), PE_RESULT_CORRUPT_DATA},
        {"another root", "<?xml version=\"1.0\"?><RUVV version=\"1.4.1\"><asset/></RUVV>",
         PE_RESULT_CORRUPT_DATA},
        {"root beyond the first block",
         "<?xml version=\"1.0\"?>" + comment + withRoot("<COLLADA version=\"1.4.1\">").substr(22),
         PE_RESULT_CORRUPT_DATA},
        {"malformed", withRoot("<COLLADA version=\"1.4.1\">", "<asset></node>"), PE_RESULT_UNKNOWN_ERROR},
        {"unclosed", "<?xml version=\"1.0\"?><COLLADA version=\"1.4.1\"><asset>", PE_RESULT_UNKNOWN_ERROR},
        {"empty", "", PE_RESULT_UNKNOWN_ERROR},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parseDocument(c.document).result, c.result);
    }
}

// Documents of whole blocks are finished by a last call to expat with no bytes.
TEST_F(ColladaFixture, DocumentsOfWholeBlocksComplete)
{
    for (size_t blocks = 1; blocks <= 3; ++blocks) {
        SCOPED_TRACE(blocks);
        const std::string start = "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><asset id=\"a\"/>";
        const std::string end = "</COLLADA>";
        // Blanks fill the document up to whole blocks: start has 62 characters and end 10, so one
        // block takes kBlockSize - 72 of them. The subtraction is unsigned and would wrap for a
        // block below 72.
        const std::string document =
            start + std::string(blocks * PColladaLoaderExpat::kBlockSize - start.size() - end.size(), ' ') +
            end;
        ASSERT_EQ(document.size() % PColladaLoaderExpat::kBlockSize, 0u);
        const Parsed parsed = parseDocument(document);
        EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
        EXPECT_NE(parsed.tree.find("Asset id='a'"), std::string::npos) << parsed.tree;
    }
}

// A refused file stream is reopened, so the next reader starts at its first byte.
TEST_F(ColladaFixture, ADeclinedFileStreamReadsAgainFromItsStart)
{
    TestSupport::TempDir folder;
    const std::string document =
        withRoot("<COLLADA version=\"1.3.1\">", "<asset>" + std::string(5000, ' ') + "</asset>");
    const std::string path = (folder.path() / "old.dae").string();
    // Binary mode keeps the byte counts below exact, and the temporary closes the file at the end
    // of the statement, before the stream opens it.
    std::ofstream(path, std::ios::binary) << document;
    PFileStream stream(path.c_str(), nullptr, true);
    ASSERT_TRUE(stream.isOpen());
    EXPECT_EQ(parseStream(&stream).result, PE_RESULT_CORRUPT_DATA);
    ASSERT_TRUE(stream.isOpen());
    // One byte more than the file holds: a read that still returns document.size() shows that the
    // stream ends where the file does.
    std::string again(document.size() + 1, '\0');
    EXPECT_EQ(stream.read(again.data(), again.size()), document.size());
    again.resize(document.size());
    EXPECT_EQ(again, document);
}

// The hook is a plain function and cannot capture, so it leaves the bytes it was given here for
// the test to compare.
std::string seenByLaterHook;

// Takes whatever document reaches it and reports success, so a load that the first reader declines
// still ends in PE_RESULT_NO_ERROR.
PResult laterHook(PStream* stream, PDatabase*)
{
    size_t size = 0;
    void* bytes = stream->readAll(&size, false);
    seenByLaterHook.assign(static_cast<const char*>(bytes), size);
    PMemory::freeAligned(bytes);
    return PE_RESULT_NO_ERROR;
}

// Through the database loader, a reader listed after this one gets a declined document whole, and
// this one stands first in the list. The declined document, whose content would be read if it were
// 1.4, leaves the database as it was: no objects, no scenes, the up vector and scale untouched.
TEST_F(ColladaFixture, TheNextReaderGetsADeclinedDocumentWhole)
{
    // Lives on the stack while the parser list links to it, so it has to be unregistered before
    // the test returns.
    ColladaParserEntry later;
    registerColladaParser(later, &laterHook, 255);
    ASSERT_NE(colladaParserList(), nullptr);
    EXPECT_EQ(colladaParserList()->load, &colladaImportParse);
    EXPECT_EQ(colladaParserList()->getNext(), &later);

    const std::string content =
        "<asset><up_axis>Z_UP</up_axis><unit meter='0.01'/>" + std::string(3000, ' ') +
        "</asset>"
        "<library_geometries><geometry id='g'><mesh><source id='p'><float_array id='pa' count='9'>0 0 0 1 0 "
        "0 "
        "0 1 0</float_array><technique_common><accessor source='#pa' count='3' stride='3'><param name='X' "
        "type='float'/><param name='Y' type='float'/><param name='Z' type='float'/></accessor>"
        "</technique_common></source><vertices id='v'><input semantic='POSITION' source='#p'/></vertices>"
        "<triangles count='1'><input semantic='VERTEX' source='#v' offset='0'/><p>0 1 2</p></triangles>"
        "</mesh></geometry></library_geometries>"
        "<library_visual_scenes><visual_scene id='s'/></library_visual_scenes>";
    for (const char* version : {"1.3.1", "1.4.1"}) {
        SCOPED_TRACE(version);
        // The hook is not reached by the 1.4.1 document, so text left from the 1.3.1 run would be
        // compared in its place.
        seenByLaterHook.clear();
        const bool declined = std::string(version) == "1.3.1";
        const std::string document = withRoot(std::string("<COLLADA version=\"") + version + "\">", content);
        PDatabase* database = makeDatabase(version);
        PBufferStream stream(reinterpret_cast<const uint8_t*>(document.data()), document.size());
        database->getLock().lockExclusive();
        // Succeeds in both runs for different reasons: 1.3.1 falls through to laterHook, 1.4.1 is
        // read by colladaImportParse.
        EXPECT_EQ(database->loadFromStream(&stream), PE_RESULT_NO_ERROR);
        database->getLock().unlockExclusive();
        EXPECT_EQ(seenByLaterHook, declined ? document : "");
        uint32_t objects = 0;
        for (PDatabaseListableIterator<PObject> it(database); it.isValid(); it.next()) {
            ++objects;
        }
        EXPECT_EQ(objects == 0, declined) << objects;
        EXPECT_EQ(database->getScenes().isEmpty(), declined);
        // Z_UP gives the up vector a z of 1, and the meter of 0.01 becomes the scale; a declined
        // document leaves 0 and 1.
        EXPECT_EQ(database->getUp()[2], declined ? 0.0f : 1.0f);
        EXPECT_EQ(database->getScale()[0], declined ? 1.0f : 0.01f);
    }
    unregisterDatabaseLoaderHook(later);
}

struct LinkCase
{
    const char* what;
    std::string body;
    // Fragment of the printed tree: the link as written, an arrow, then the id of the element it
    // reached or (none).
    std::string expected;
    std::string printed;
};

TEST_F(ColladaFixture, LinksResolveByIdentifier)
{
    const std::string resolve = "PColladaLoaderExpat::resolveLinks: ";
    // Blanks before the link are skipped and it ends at the next blank, so #n followed by more
    // text finds n. Without a hash the text is tried as an identifier and a miss stays silent;
    // with one, a miss prints a warning. Text before the hash names another document, so
    // other.dae#n stays unresolved even though this document has an n.
    const LinkCase cases[] = {
        {"backward", "<node id=\"n\"/><instance_geometry url=\"#n\"/>", "url='#n'->n", ""},
        {"forward", "<instance_geometry url=\"#n\"/><node id=\"n\"/>", "url='#n'->n", ""},
        {"blanks around", "<node id=\"n\"/><instance_geometry url=\" #n \"/>", "url=' #n '->n", ""},
        {"followed by text", "<node id=\"n\"/><instance_geometry url=\"#n more\"/>", "url='#n more'->n", ""},
        {"missing", "<instance_geometry url=\"#missing\"/>", "url='#missing'->(none)",
         resolve + "Unable to resolve link to #missing\n"},
        {"external", "<instance_geometry url=\"other.dae#n\"/><node id=\"n\"/>", "url='other.dae#n'->(none)",
         resolve + "Unable to resolve external link to other.dae#n\n"},
        {"without hash", "<instance_geometry url=\"n\"/><node id=\"n\"/>", "url='n'->n", ""},
        {"without hash, missing", "<instance_geometry url=\"m\"/>", "url='m'->(none)", ""},
        {"lone hash", "<instance_geometry url=\"#\"/><node id=\"\"/>", "url='#'->(none)",
         resolve + "Unable to resolve link to #\n"},
        {"blanks only", "<instance_geometry url=\"  \"/>", "url='  '->(none)", ""},
        {"high bytes only", "<instance_geometry url=\"\xc3\xa9\"/>", "url='\xc3\xa9'->(none)", ""},
        {"empty", "<instance_geometry url=\"\"/>", "url=''->(none)", ""},
        {"duplicate id, the later wins",
         "<node id=\"n\" name=\"first\"/><node id=\"n\" name=\"second\"/>"
         "<instance_geometry url=\"#n\"/>",
         "url='#n'->n", ""},
        {"empty id", "<node id=\"\"/><instance_geometry url=\"#n\"/>", "Node id=''",
         resolve + "Unable to resolve link to #n\n"},
        {"accessor source", "<float_array id=\"f\"/><accessor source=\"#f\"/>", "source='#f'->f", ""},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed parsed = parseDocument(colladaDocument(c.body), [&](PColladaLoaderExpat& context) {
            if (std::string(c.what).find("duplicate") == 0) {
                // Both nodes have the id n, so the printed link looks the same for either; the
                // name tells which one was kept.
                EXPECT_STREQ(context.findElement("#n")->getName(), "second");
            }
            if (std::string(c.what) == "empty id") {
                // An empty id cannot be looked up, neither by a lone hash nor by an empty string.
                EXPECT_EQ(context.findElement("#"), nullptr);
                EXPECT_EQ(context.findElement(""), nullptr);
            }
        });
        ASSERT_EQ(parsed.result, PE_RESULT_NO_ERROR);
        EXPECT_NE(parsed.tree.find(c.expected), std::string::npos) << parsed.tree;
        EXPECT_EQ(parsed.printed, c.printed);
    }
}

TEST_F(ColladaFixture, ASecondSingleChildWarnsOnceAndTheLastWins)
{
    const Parsed parsed =
        parseDocument(colladaDocument("<scene id=\"s1\"/><scene id=\"s2\"/><asset id=\"a1\"/>"));
    EXPECT_EQ(parsed.printed, "ColladaExpatLoader: Adding Scene to object which already has one\n");
    EXPECT_NE(parsed.tree.find("scene=<Scene s2>"), std::string::npos) << parsed.tree;
    // The replaced scene stays in the tree as a child of the root; the reference to the scene is
    // what moves to s2.
    EXPECT_NE(parsed.tree.find("  Scene id='s1'"), std::string::npos) << parsed.tree;
}

TEST_F(ColladaFixture, AnUnknownElementKeepsItsNameAttributesAndText)
{
    const Parsed parsed = parseDocument(
        colladaDocument("<asset><foo bar=\"1\" baz=\"two\">  some text <any/></foo><contributor/></asset>"),
        [](PColladaLoaderExpat& context) {
            daeElement* asset = context.getRoot()->getFirstChild();
            auto* foo = daeCast<domAny>(asset->getFirstChild());
            ASSERT_NE(foo, nullptr);
            EXPECT_STREQ(foo->getElementName(), "foo");
            EXPECT_STREQ(foo->getAttribute("baz"), "two");
            EXPECT_STREQ(foo->getContent(), "some text ");
            EXPECT_STREQ(foo->getFirstChild()->getElementName(), "");
            EXPECT_EQ(asset->getChildCount(), 2u);
        });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
    const Parsed kept = parseDocument(colladaDocument("<foo bar=\"1\" id=\"f\">text</foo>"));
    EXPECT_NE(kept.tree.find("<foo> Any id='f' @bar='1' @id='f' text='text'"), std::string::npos)
        << kept.tree;
}

// Appending to a full child array grows it to twice its slots plus one; a parse and direct appends
// agree.
TEST_F(ColladaFixture, TheChildArrayGrowsToTwiceItsSlotsPlusOne)
{
    std::string body = "<node>";
    for (int i = 0; i < 8; ++i) {
        body += "<node/>";
    }
    body += "</node>";
    const Parsed parsed = parseDocument(colladaDocument(body), [](PColladaLoaderExpat& context) {
        daeElement* node = context.getRoot()->getFirstChild();
        EXPECT_EQ(node->getChildCount(), 8u);
        EXPECT_EQ(node->getChildCapacity(), 15u);
        // Capacity with n children, for n from 0 to 8. A full array of c slots grows to 2c + 1,
        // giving 0, 1, 3, 7, 15, and the eighth child is the one that outgrows 7.
        const uint32_t expected[] = {0, 1, 3, 3, 7, 7, 7, 7, 15};
        domNode* fresh = new domNode(&context);
        for (uint32_t n = 0; n <= 8; ++n) {
            EXPECT_EQ(fresh->getChildCapacity(), expected[n]) << n;
            if (n < 8) {
                daeElement* child = new domAny(&context);
                fresh->attachChild(child);
                EXPECT_EQ(fresh->getChild(n), child);
                EXPECT_EQ(child->getParent(), fresh);
            }
        }
        // The test made this node and never attached it to the parsed tree, so the test has to
        // delete it.
        delete fresh;
    });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
}

// Returns null, as a factory does that finds no memory.
daeElement* failingFactory(PColladaLoaderExpat*)
{
    return nullptr;
}

TEST_F(ColladaFixture, AnElementWithoutMemorySkipsItsSubtree)
{
    elementFactoryMap()["node"] = &failingFactory;
    const Parsed parsed =
        parseDocument(colladaDocument("<visual_scene id=\"v\">text<node id=\"n\"><asset id=\"inner\"/>inner "
                                      "text</node><asset id=\"after\"/></visual_scene>"));
    // Refilled right after the parse, because later tests create their node elements from the same
    // map.
    fillElementFactoryMap();
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
    // The whole tree is compared: the inner asset is gone with the node that was not created,
    // while the sibling after it is attached as usual.
    EXPECT_EQ(parsed.tree, "COLLADA version='1.4.1'\n"
                           "  VisualScene id='v'\n"
                           "    Asset id='after'\n");
    EXPECT_NE(parsed.printed.find("no memory for <node>"), std::string::npos) << parsed.printed;
}

// The root counts as the first level, so the loop adds depth - 1 nodes: nested(256) is COLLADA
// around 255 nodes.
std::string nested(int depth)
{
    std::string open;
    std::string close;
    for (int i = 1; i < depth; ++i) {
        open += "<node>";
        close += "</node>";
    }
    return "<?xml version=\"1.0\"?><COLLADA version=\"1.4.1\">" + open + close + "</COLLADA>";
}

TEST_F(ColladaFixture, NestingDeeperThan256ElementsFails)
{
    EXPECT_EQ(parseDocument(nested(256)).result, PE_RESULT_NO_ERROR);
    const Parsed deeper = parseDocument(nested(257));
    EXPECT_EQ(deeper.result, PE_RESULT_CORRUPT_DATA);
    EXPECT_NE(deeper.printed.find("nest deeper than 256"), std::string::npos) << deeper.printed;
}

TEST_F(ColladaFixture, AParseWithoutFactoriesDeclines)
{
    // With no factories not even the root can be created, and the document is turned away with the
    // same result as one of another version.
    elementFactoryMap().clear();
    EXPECT_EQ(parseDocument(colladaDocument("<asset/>")).result, PE_RESULT_CORRUPT_DATA);
    fillElementFactoryMap();
    // An exact count, to be changed along with the set of registered elements.
    EXPECT_EQ(elementFactoryMap().size(), 285u);
}

} // namespace
} // namespace ColladaTest
