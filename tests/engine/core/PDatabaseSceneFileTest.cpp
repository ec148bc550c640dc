/*
 * Checks what becomes of scene root nodes and plain nodes when a database is saved, loaded or
 * cloned. The fixture fills `source` with one root node that is listed as a scene and one loose
 * node, and the tests look at which of them arrive and whether the root is a scene again. For the
 * exact file form, readLayout() decodes a binary file without the loader, first the class schema
 * and then the element tree, into a short text that can be compared.
 */
#include "support/DatabaseFileTestSupport.h"

#include "core/PDatabaseClone.h"
#include "core/PDatabaseRegistry.h"
#include "core/PRuviv.h"
#include "scene/PNode.h"
#include "scene/PRootNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace DatabaseFileTest;
using Ruviv::PDatabase;
using Ruviv::PNode;
using Ruviv::PObject;
using Ruviv::PRootNode;

class SceneFile : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
        source = makeDatabase("scenes");
        PRootNode* root = nullptr;
        ASSERT_EQ(source->createObject("scene", root), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(source->addScene(root), Ruviv::PE_RESULT_NO_ERROR);
        PNode* loose = nullptr;
        // Created but not passed to addScene(), so it is in the database without being part of a
        // scene.
        ASSERT_EQ(source->createObject("loose", loose), Ruviv::PE_RESULT_NO_ERROR);
    }
    void TearDown() override { Ruviv::terminate(); }

    // Creates the database by id and looks the pointer up in the registry. A failed creation is
    // recorded as a test failure but does not stop the caller.
    static PDatabase* makeDatabase(const char* name)
    {
        uint32_t id = 0;
        EXPECT_EQ(PDatabase::createDatabase(name, "memory:", id), Ruviv::PE_RESULT_NO_ERROR);
        return Ruviv::PDatabaseRegistry::getDatabase(id);
    }

    PDatabase* source = nullptr;
};

// The scenes of a database in list order, by name.
std::string sceneNames(PDatabase* in)
{
    // Each name is followed by a space: "scene " stands for exactly one scene, a root listed twice
    // would give "scene scene ", and an empty list gives an empty text.
    std::string names;
    for (Ruviv::PPointerList::Iterator it(in->getScenes()); it.isValid(); it.next()) {
        names += static_cast<PObject*>(it.get())->getName() + std::string(" ");
    }
    return names;
}

TEST_F(SceneFile, LoadedRootNodesBecomeScenesAndNodesShareOneLibrary)
{
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        const std::vector<uint8_t> file = save(source, binary);
        PDatabase* target = makeDatabase(binary ? "loadedB" : "loadedX");
        ASSERT_EQ(load(target, file), Ruviv::PE_RESULT_NO_ERROR);
        // The test does not call addScene() on `target`, so the load itself must have listed the
        // root node as a scene.
        EXPECT_EQ(sceneNames(target), "scene ");
        EXPECT_NE(target->findObject("loose"), nullptr);
    }
    const std::string text = textOf(save(source, false));
    EXPECT_NE(text.find("<LIBRARY type=\"NODE\" >"), std::string::npos);
    // The first and the last match are at the same place, so there is exactly one NODE library.
    // The typeName="ROOTNODE" of a TYPEINFO does not match the text searched for next.
    EXPECT_EQ(text.find("<LIBRARY type=\"NODE\" >"), text.rfind("<LIBRARY type=\"NODE\" >"));
    EXPECT_EQ(text.find("type=\"ROOTNODE\""), std::string::npos);
}

TEST_F(SceneFile, CloneDatabaseCopiesScenesButNoLooseNodes)
{
    Ruviv::PResult result = Ruviv::PE_RESULT_UNKNOWN_ERROR;
    // A clone is returned as a database id, with 0 for failure; the cloner may be null.
    const uint32_t plain = source->cloneDatabase(nullptr, "plain", "memory:", &result);
    ASSERT_NE(plain, 0u);
    PDatabase* plainCopy = Ruviv::PDatabaseRegistry::getDatabase(plain);
    EXPECT_NE(plainCopy->findObject("scene"), nullptr);
    EXPECT_EQ(plainCopy->findObject("loose"), nullptr);
    EXPECT_EQ(sceneNames(plainCopy), "scene ");

    // The cloner starts with a null second argument and reports the new database as its target
    // after cloneDatabase(). From then on findClone() leads from an object of `source` to its
    // copy.
    Ruviv::PSceneCloner cloner(source, nullptr);
    const uint32_t cloned = source->cloneDatabase(&cloner, "cloned", "memory:", &result);
    ASSERT_NE(cloned, 0u);
    PDatabase* clonedCopy = Ruviv::PDatabaseRegistry::getDatabase(cloned);
    EXPECT_EQ(cloner.getTargetDatabase(), clonedCopy);
    EXPECT_EQ(cloner.resolveLinks(), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(cloner.findClone(source->findObject("scene")), clonedCopy->findObject("scene"));
    EXPECT_EQ(sceneNames(clonedCopy), "scene ");
    EXPECT_TRUE(clonedCopy->isLoaded());
}

// The schema's class names by index, and the element tree's containers ("RUVVDATABASE" and
// "LIBRARY") with what they hold, as "NAME(child child ...)".
struct BinaryLayout
{
    std::vector<std::string> classNames;
    std::string tree;
};

BinaryLayout readLayout(const std::vector<uint8_t>& file)
{
    BinaryLayout layout;
    const uint32_t classCount = ParserTest::wordAt(file, 12);
    // Class indices start at 1, so one more entry is needed and entry 0 stays empty. at() throws
    // on an index beyond the class count.
    layout.classNames.resize(classCount + 1);
    size_t offset = 16;
    for (uint32_t c = 0; c < classCount; ++c) {
        const uint32_t index = ParserTest::wordAt(file, offset);
        const uint32_t length = ParserTest::wordAt(file, offset + 4);
        layout.classNames.at(index).assign(reinterpret_cast<const char*>(file.data() + offset + 8), length);
        offset += 8 + length;
        const uint32_t attributes = ParserTest::wordAt(file, offset);
        offset += 4;
        for (uint32_t a = 0; a < attributes; ++a) {
            // Attributes are only stepped over: two words, then as many bytes as the second word
            // says.
            offset += 8 + ParserTest::wordAt(file, offset + 4);
        }
    }
    struct Walker
    {
        const std::vector<uint8_t>& file;
        const BinaryLayout& layout;
        // An element is a class index, a size counted from byte 8, an attribute block size, the
        // block and then the children. With size 20 and block 8 at offset 100, the children lie
        // from 120 to 128 and the next sibling starts at 128.
        std::string walk(size_t begin, size_t end) const
        {
            std::string text;
            for (size_t at = begin; at < end;) {
                const std::string& name = layout.classNames.at(ParserTest::wordAt(file, at));
                const uint32_t size = ParserTest::wordAt(file, at + 4);
                const uint32_t block = ParserTest::wordAt(file, at + 8);
                text += (text.empty() ? "" : " ") + name;
                // Only these two are entered; any other element is listed by its name alone, even
                // if it has children.
                if (name == "RUVVDATABASE" || name == "LIBRARY") {
                    text += "(" + walk(at + 12 + block, at + 8 + size) + ")";
                }
                at += 8 + size;
            }
            return text;
        }
    };
    // The tree runs from the end of the schema to the end of the file, and the walk needs the
    // class names read above.
    layout.tree = Walker{file, layout}.walk(offset, file.size());
    return layout;
}

// A database of one root node: "RUVVDATABASE" holds one "TYPEINFO" and one "LIBRARY" of type
// "NODE" holding the "ROOTNODE"; the schema lists the classes it uses sorted by element name.
TEST_F(SceneFile, OneRootNodeDatabaseLayout)
{
    // `source` would not do here, as its loose node would add a second element to the library.
    PDatabase* single = makeDatabase("single");
    PRootNode* root = nullptr;
    ASSERT_EQ(single->createObject("root", root), Ruviv::PE_RESULT_NO_ERROR);
    const std::vector<uint8_t> file = save(single, true);
    const BinaryLayout layout = readLayout(file);
    EXPECT_EQ(layout.tree, "RUVVDATABASE(TYPEINFO LIBRARY(ROOTNODE))");
    // Leaves out the empty entry 0, which is no class.
    const std::vector<std::string> names(layout.classNames.begin() + 1, layout.classNames.end());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // "XXX" must be in the schema although the tree above shows no such element, so the schema
    // cannot be checked against the tree's names alone.
    for (const char* used : {"LIBRARY", "ROOTNODE", "RUVVDATABASE", "TYPEINFO", "XXX"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), used), names.end()) << used;
    }
    const std::string text = textOf(save(single, false));
    // The text runs over line ends, so it also fixes the order: the TYPEINFO directly before the
    // LIBRARY, and the ROOTNODE first inside it. Both spaces before "/>" count too.
    EXPECT_NE(
        text.find(
            "<TYPEINFO typeName=\"ROOTNODE\" typeCount=\"1\"  />\n<LIBRARY type=\"NODE\" >\n<ROOTNODE "),
        std::string::npos);
}

} // namespace
