#include "ColladaTestSupport.h"

#include "collada/dom/domDocument.h"
#include "collada/dom/domEffects.h"
#include "collada/dom/domParams.h"
#include "collada/dom/domInstances.h"
#include "collada/dom/domLibraries.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PFileReader.h"
#include "core/PFileStream.h"
#include "core/PSearchPath.h"
#include "core/PStream.h"
#include "core/PUserAttribute.h"
#include "framework/PUtilityImages.h"
#include "render/PTexture.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// A texture made of files that begin with "texture"; other files are not of its format.
PObject* readTestTexture(PStream* stream, PDatabase* database)
{
    char head[7] = {};
    if (stream->read(head, sizeof(head)) != sizeof(head) || std::memcmp(head, "texture", sizeof(head)) != 0) {
        return nullptr;
    }
    PTexture* texture = nullptr;
    return database->createObject("read", texture) == PE_RESULT_NO_ERROR ? texture : nullptr;
}

// The content root with the document's folder below it, a folder outside that no document may
// reach, and a reader of test textures.
class ImageFilesFixture : public ColladaFixture
{
protected:
    void SetUp() override
    {
        ColladaFixture::SetUp();
        for (const char* folder : {"root/docs", "outside"}) {
            std::filesystem::create_directories(folders.path() / folder);
        }
        write("root/t.png", "texture in the root");
        write("root/docs/my tex.png", "texture beside the document");
        write("root/docs/plain.txt", "no texture");
        write("outside/x.png", "texture outside");
        rootUrl = "file:" + folders.file("root");
        ASSERT_EQ(PSearchPath::addSearchPath(rootUrl.c_str(), false), PE_RESULT_NO_ERROR);
        ASSERT_EQ(registerFileReader(&reader), PE_RESULT_NO_ERROR);
        uint32_t id = 0;
        ASSERT_EQ(PDatabase::createDatabase("document", ("file:" + folders.file("root/docs")).c_str(), id),
                  PE_RESULT_NO_ERROR);
        database = PDatabaseRegistry::getDatabase(id);
    }

    void TearDown() override
    {
        EXPECT_EQ(unregisterFileReader(&reader), PE_RESULT_NO_ERROR);
        EXPECT_EQ(PSearchPath::removeSearchPath(rootUrl.c_str()), PE_RESULT_NO_ERROR);
        ColladaFixture::TearDown();
    }

    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream(folders.file(name), std::ios::binary) << text;
    }

    TestSupport::TempDir folders;
    std::string rootUrl;
    PFileReader reader{"test texture", &readTestTexture, 128};
    PDatabase* database = nullptr;
};

// The text of the texture's user attribute of that name, or "(none)".
std::string attributeText(const PTexture& texture, const char* name)
{
    const auto* list = static_cast<const PUserAttributeList*>(
        texture.findUserDataOfType(&PUserAttributeList::classDescriptor));
    for (uint32_t i = 0; list != nullptr && i < list->getCount(); ++i) {
        const PUserAttribute& attribute = list->getAttribute(i);
        const char* text = nullptr;
        if (attribute.getSemantic() == PUserAttributeSemantic::find(name) &&
            attribute.getString(text) == PE_RESULT_NO_ERROR) {
            return text != nullptr ? text : "";
        }
    }
    return "(none)";
}

struct ImageCase
{
    const char* id;
    // The texture's name, or null when the image gets none.
    const char* texture;
    const char* fileName;
    // Below the temporary folder, as a file URL.
    const char* pathName;
};

// The run's image step gives each image the texture of its file, found by the content path rule
// with its escapes decoded, named by the image and carrying the file's names; images whose file
// does not load, is not reachable or is not named keep none and the run goes on.
TEST_F(ImageFilesFixture, ImagesBecomeTexturesThatCarryTheirFileNames)
{
    PTexture* taken = nullptr;
    ASSERT_EQ(database->createObject("taken", taken), PE_RESULT_NO_ERROR);
    const std::string document =
        colladaDocument("<library_images>"
                        "<image id=\"escaped\" height=\"x\"><init_from>my%20tex.png</init_from></image>"
                        "<image id=\"bar\"><init_from>file:///C|/art/t.png</init_from></image>"
                        "<image id=\"dotted\"><init_from>./my%20tex.png</init_from></image>"
                        "<image id=\"missing\"><init_from>nothing.png</init_from></image>"
                        "<image id=\"notATexture\"><init_from>plain.txt</init_from></image>"
                        "<image id=\"outside\"><init_from>../outside/x.png</init_from></image>"
                        "<image id=\"empty\"/>"
                        "</library_images><library_images>"
                        "<image id=\"taken\"><init_from>t.png</init_from></image>"
                        "</library_images><library_effects><effect id=\"fx\"><profile_COMMON>"
                        "<newparam sid=\"surf\"><surface type=\"2D\"><init_from>outside</init_from>"
                        "</surface></newparam>"
                        "<newparam sid=\"samp\"><sampler2D><source>surf</source></sampler2D></newparam>"
                        "<technique><phong><diffuse><texture texture=\"samp\"/></diffuse></phong>"
                        "</technique></profile_COMMON></effect></library_effects>");
    const ImageCase cases[] = {
        {"escaped", "escaped", "my tex.png", "root/docs/my tex.png"},
        {"bar", "bar", "t.png", "root/t.png"},
        {"dotted", "dotted", "my tex.png", "root/docs/my tex.png"},
        {"missing", nullptr, nullptr, nullptr},
        {"notATexture", nullptr, nullptr, nullptr},
        {"outside", nullptr, nullptr, nullptr},
        {"empty", nullptr, nullptr, nullptr},
        {"taken", "t.png", "t.png", "root/t.png"},
    };
    const Parsed parsed = parseDocument(document, [&](PColladaLoaderExpat& context) {
        PColladaLoader1_4 loader(database, &context);
        ASSERT_EQ(loader.processDocument(*daeCast<domCOLLADA>(context.getRoot())), PE_RESULT_NO_ERROR);
        for (const ImageCase& c : cases) {
            SCOPED_TRACE(c.id);
            auto* image = daeCast<domImage>(context.findElement(c.id));
            ASSERT_NE(image, nullptr);
            auto* texture = static_cast<PTexture*>(image->getUserObject());
            ASSERT_EQ(texture != nullptr, c.texture != nullptr);
            if (texture == nullptr) {
                continue;
            }
            EXPECT_TRUE(texture->isA(&PTexture::classDescriptor));
            EXPECT_STREQ(texture->getName(), c.texture);
            EXPECT_EQ(attributeText(*texture, "TextureFileName"), c.fileName);
            EXPECT_EQ(attributeText(*texture, "TextureFilePathName"),
                      "file:" + (folders.path() / c.pathName).string());
        }
    });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
    // The image an effect's texture names again is not tried, nor reported, a second time.
    const std::string refused = "\"../outside/x.png\" names no file";
    const size_t first = parsed.printed.find(refused);
    EXPECT_NE(first, std::string::npos) << parsed.printed;
    EXPECT_EQ(parsed.printed.find(refused, first + 1), std::string::npos) << parsed.printed;
    EXPECT_EQ(database->findObject("taken"), taken);
}

// A surface's image that the image step did not convert (one inside the effect) gets its texture
// when an effect's diffuse texture is looked up, and keeps it; a surface naming nothing gives the
// message and no texture.
TEST_F(ImageFilesFixture, SurfacesConvertTheImagesTheyReferTo)
{
    const std::string document = colladaDocument(
        "<library_effects><effect id=\"fx\"><profile_COMMON>"
        "<image id=\"local\"><init_from>t.png</init_from></image>"
        "<newparam sid=\"surf\"><surface type=\"2D\"><init_from>local</init_from></surface></newparam>"
        "<newparam sid=\"none\"><surface type=\"2D\"><init_from>nothing</init_from></surface></newparam>"
        "<newparam sid=\"samp\"><sampler2D><source>surf</source></sampler2D></newparam>"
        "<technique><phong><diffuse><texture texture=\"samp\"/></diffuse></phong></technique>"
        "</profile_COMMON></effect></library_effects>");
    const Parsed parsed = parseDocument(document, [&](PColladaLoaderExpat& context) {
        PColladaLoader1_4 loader(database, &context);
        auto* root = daeCast<domCOLLADA>(context.getRoot());
        loader.processImages(*root);
        auto* image = daeCast<domImage>(context.findElement("local"));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getUserObject(), nullptr);
        ASSERT_EQ(loader.processEffects(*root), PE_RESULT_NO_ERROR);
        auto* texture = static_cast<PTexture*>(image->getUserObject());
        ASSERT_NE(texture, nullptr);
        EXPECT_STREQ(texture->getName(), "local");
        EXPECT_EQ(attributeText(*texture, "TextureFileName"), "t.png");
        auto* surfaces = daeCast<domCOMMONProfile>(context.findElement("fx")->getChild(0));
        ASSERT_NE(surfaces, nullptr);
        EXPECT_EQ(getTexture(loader, surfaces->newparam.get(0)->surface), texture);
        EXPECT_EQ(getTexture(surfaces->newparam.get(0)->surface), texture);
        EXPECT_EQ(getTexture(loader, surfaces->newparam.get(1)->surface), nullptr);
        EXPECT_EQ(getTexture(loader, nullptr), nullptr);
    });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
    EXPECT_EQ(
        parsed.printed,
        "getTexture: When loading your COLLADA 1.4 file the loader was unable to find \"nothing\" - this "
        "means that an <init_from> or <init_cube> was incorrect\n");
}

// The engine with the TGA reader, whose utility is listed before the engine starts.
class TgaFixture : public ColladaFixture
{
protected:
    void SetUp() override
    {
        static PUtilityTGA tga;
        ColladaFixture::SetUp();
    }
};

// The fixture of three effects (a lambert colour, a phong textured through its sampler and
// surface, a blinn whose diffuse texture is also its transparent one) and two images beside it,
// loaded and saved in the XML database form, equals its golden database file.
TEST_F(TgaFixture, EffectsAndImagesGiveTheirGoldenDatabase)
{
    const std::string folder = std::string(PIMLOX_SOURCE_DIR) + "/tests/data/collada/";
    PDatabase::setUniqueNameCounter(0);
    uint32_t id = 0;
    ASSERT_EQ(PDatabase::createDatabase("materials", ("file:" + folder).c_str(), id), PE_RESULT_NO_ERROR);
    PDatabase* database = PDatabaseRegistry::getDatabase(id);
    PFileStream stream((folder + "materials.dae").c_str(), nullptr, true);
    ASSERT_TRUE(stream.isOpen());
    database->getLock().lockExclusive();
    ASSERT_EQ(database->loadFromStream(&stream), PE_RESULT_NO_ERROR);
    EXPECT_NE(database->findObject("bark"), nullptr);
    EXPECT_NE(database->findObject("leaves"), nullptr);
    TestSupport::TempDir saved;
    ASSERT_EQ(database->saveToFile("converted.xml", ("file:" + saved.path().string()).c_str(), false),
              PE_RESULT_NO_ERROR);
    database->getLock().unlockExclusive();
    // Who saved it, where and when change from run to run: the stamps before "scale" are blanked,
    // and the folder the files were found in is the source tree's.
    std::string written = readFile(saved.file("converted.xml"));
    const size_t stamps = written.find("<RUVVDATABASE ");
    const size_t scale = written.find(" scale=", stamps);
    ASSERT_NE(scale, std::string::npos);
    written.replace(stamps, scale - stamps,
                    "<RUVVDATABASE creator=\"\" creationMachine=\"\" creationDate=\"\"");
    // A text the record cannot hold is stored "dynamic", so the type of an attribute that names the
    // folder depends on the folder's length: it is checked against the text's length, then blanked.
    for (size_t at = written.find(folder); at != std::string::npos; at = written.find(folder, at)) {
        const size_t line = written.rfind('\n', at) + 1;
        const size_t type = written.find("type=\"", line);
        const size_t value = written.rfind("svalue=\"", at);
        ASSERT_LT(type, at);
        ASSERT_NE(value, std::string::npos);
        ASSERT_LT(line, value);
        const size_t typeEnd = written.find('"', type + 6);
        const size_t length = written.find('"', value + 8) - (value + 8);
        EXPECT_EQ(written.substr(type + 6, typeEnd - type - 6),
                  length < PUserAttribute::kStaticTextSize ? "static" : "dynamic")
            << written.substr(line, written.find('\n', at) - line);
        written.replace(type + 6, typeEnd - type - 6, "<text>");
        at = written.find(folder, line);
        written.replace(at, folder.size(), "<fixtures>/");
    }
    if (std::getenv("PIMLOX_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(folder + "materials.xml", std::ios::binary) << written;
    }
    EXPECT_EQ(written, readFile(folder + "materials.xml"));
}

} // namespace
} // namespace ColladaTest
