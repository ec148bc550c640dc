/*
 * Feeds COLLADA 1.3.1 documents, written as strings, to the loader and checks the images, textures
 * and materials it makes of them. Small functions nest the XML from the inside out, and the
 * fixture parses the finished text into its current database. The parsed objects are then looked
 * up by id in the loader of that load, so that loader has to outlive the checks. Cg materials go
 * through a loader subclass that supplies the uniforms, because textures and values bind to the
 * uniforms a program declares. Failing documents are checked by their result code and, for images
 * and materials, by the item being absent afterwards.
 */
#include "ColladaTestSupport.h"

#include "collada/loader/PColladaLoader.h"
#include "collada/older/DAEMaterial.h"
#include "collada/older/DAEMesh.h"
#include "collada/older/DAEProgram.h"
#include "core/PBufferStream.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"
#include "render/PShaderInstance.h"
#include "render/PShaderParameter.h"
#include "render/PShaderProgram.h"
#include "render/PTexture.h"
#include "support/PrintCapture.h"

#include <memory>
#include <string>
#include <tinyxml.h>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;
using namespace Ruviv::PCollada;

// The version attribute marks the text as 1.3.1, the form with typed library elements that these
// tests are about. The libraries are pasted in as they stand, so their order in the argument is
// their order in the document.
std::string olderDocument(const std::string& libraries)
{
    return "<?xml version='1.0'?>\n<COLLADA version='1.3.1'>" + libraries + "</COLLADA>\n";
}

// The form has one library element for all kinds of item; the type attribute, such as IMAGE or
// MATERIAL, tells them apart. A document with several kinds joins several of these strings.
std::string library(const char* type, const std::string& items)
{
    return std::string("<library type='") + type + "'>" + items + "</library>";
}

// A material of one shader whose "COMMON" pass runs the program with the parameters and inputs.
std::string material(const std::string& id, const std::string& program, const std::string& inputs = "")
{
    // The id doubles as the name, which lets a test expect the shader instance to be called
    // "glass" for the material with id "glass". Inputs are written ahead of the program; an empty
    // program leaves a pass without contents.
    return "<material id='" + id + "' name='" + id + "'><shader><technique profile='COMMON'><pass>" + inputs +
           program + "</pass></technique></shader></material>";
}

std::string program(const char* url, const std::string& parameters)
{
    return std::string("<program url='") + url + "'>" + parameters + "</program>";
}

std::string param(const char* name, const char* value)
{
    // The type is fixed to float3, so a single number such as TRANSPARENCY has to be written out
    // by hand where it is needed.
    return std::string("<param name='") + name + "' type='float3'>" + value + "</param>";
}

// A 2 x 1 inline image and a texture item naming it.
std::string textureOf(const std::string& id)
{
    // The reference is built with the same "-image" ending that imageOf puts on its id:
    // textureOf("a") names "#a-image". It resolves only if the document also holds imageOf("a"),
    // and one failing case below relies on leaving that out.
    return "<texture id='" + id + "'><technique profile='COMMON'><input semantic='IMAGE' source='#" + id +
           "-image'/></technique></texture>";
}

std::string imageOf(const std::string& id)
{
    // Sixteen hexadecimal digits are eight bytes, which is exactly 2 x 1 texels of four bytes.
    // Without a source attribute the texels come from this text.
    return "<image id='" + id + "-image' name='" + id +
           "-image' format='RGBA' width='2' height='1'>FF0000FF" + "00FF00FF</image>";
}

// Holds what a load leaves behind: the database it filled, the loader that owns the parsed objects
// and the text it printed. A test may load several times; the accessors then answer for the newest
// load.
class OlderMaterialFixture : public ColladaFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since the database made next belongs to that
        // environment.
        ColladaFixture::SetUp();
        database = makeDatabase("older-materials");
    }

    // Parses the text with a loader of its own into the current database and returns the loader's
    // result unchanged, so that failing documents are tested through the same path as good ones.
    PResult load(const std::string& document)
    {
        // Declared before the load so that it catches what the loader prints, and read into the
        // member while it still exists.
        TestSupport::PrintCapture capture;
        PBufferStream stream(reinterpret_cast<const uint8_t*>(document.data()), document.size());
        // A new loader for each load keeps ids of earlier documents from being found, which
        // matters to the tests that reuse an id such as "m" in every case. Appending keeps the
        // older loaders, and pointers into them, alive.
        loaders.push_back(std::make_unique<PColladaLoader>());
        const PResult result = loaders.back()->load(&stream, database);
        printed = capture.text();
        return result;
    }

    // The item of the last load.
    template <typename T> T* item(const char* id) const
    {
        // Gives null both for an unknown id and for an object of another class, so the cast is
        // made only after the class has been confirmed. Tests use the null to show that a failed
        // item was not kept.
        DAEBase* object = loaders.back()->findDAEObject(id);
        return object != nullptr && object->isA(&T::classDescriptor) ? static_cast<T*>(object) : nullptr;
    }

    // Needs at least one load before it, as back() of an empty vector is undefined.
    PColladaLoader& loader() const { return *loaders.back(); }

    // The target of the next load. Tests that need a clean one assign a new database here before
    // loading.
    PDatabase* database = nullptr;
    // One loader per load; the objects of each stay with it.
    std::vector<std::unique_ptr<PColladaLoader>> loaders;
    // Output of the newest load only; each load overwrites it. It is streamed into failed
    // assertions and compared word for word in one test.
    std::string printed;
};

struct ImageCase
{
    const char* name;
    // The rest of the image element from the width attribute on, including the closing bracket of
    // the start tag and the text. The test puts the id, name and format in front.
    const char* image;
    PResult result;
    // The bytes expected at the start of the texture's data; left empty where the load is to fail,
    // since nothing is compared then.
    std::vector<uint8_t> texels;
};

TEST_F(OlderMaterialFixture, InlineImagesReadTheirHexadecimalTexels)
{
    // Pairs may be spaced out or run together. In the short text, FF and 80 give 255 and 128, the
    // lone 7 gives no byte of its own, and the remaining six bytes are zero. The size cases matter
    // for their products: 65536 x 65536 is 2^32, which wraps to 0 in 32 bits, and 256 x 65 asks
    // for 16640 texels from a text of a single byte. A size out of range is corrupt data, whereas
    // a missing size or text is insufficient information.
    const ImageCase cases[] = {
        {"separated pairs",
         "width='2' height='1'>FF 00 00 00 00 FF 00 FF",
         PE_RESULT_NO_ERROR,
         {255, 0, 0, 0, 0, 255, 0, 255}},
        {"one run",
         "width='2' height='1'>\nFF00000000FF00FF\n",
         PE_RESULT_NO_ERROR,
         {255, 0, 0, 0, 0, 255, 0, 255}},
        {"a short text", "width='2' height='1'>FF 80 7", PE_RESULT_NO_ERROR, {255, 128, 0, 0, 0, 0, 0, 0}},
        {"width -1", "width='-1' height='1'>FF", PE_RESULT_CORRUPT_DATA, {}},
        {"height 0", "width='1' height='0'>FF", PE_RESULT_CORRUPT_DATA, {}},
        {"too many texels", "width='65536' height='65536'>FF", PE_RESULT_CORRUPT_DATA, {}},
        {"far more texels than the text", "width='256' height='65'>FF", PE_RESULT_CORRUPT_DATA, {}},
        {"no width", "height='1'>FF", PE_RESULT_INSUFFICIENT_INFORMATION, {}},
        {"no text", "width='1' height='1'/><x", PE_RESULT_INSUFFICIENT_INFORMATION, {}},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every good case names its texture "picture", so a database per case makes the later
        // lookup by name find the texture of this case and not an earlier one.
        database = makeDatabase(c.name);
        // The case without text closes the image itself and opens a second element named x; it
        // therefore needs "/>" to end that element, where the others need the image's end tag.
        const std::string image =
            std::string("<image id='i' name='picture' format='RGBA' ") + c.image +
            (std::string(c.image).find("/><x") != std::string::npos ? "/>" : "</image>");
        ASSERT_EQ(load(olderDocument(library("IMAGE", image))), c.result) << printed;
        const DAEImage* read = item<DAEImage>("i");
        // A failed image must not be findable by its id, and there is no texture to look at, so
        // the case ends here.
        if (c.result != PE_RESULT_NO_ERROR) {
            EXPECT_EQ(read, nullptr);
            continue;
        }
        ASSERT_NE(read, nullptr);
        ASSERT_NE(read->texture, nullptr);
        // The texture is stored in the database under the name attribute, while the loader's own
        // item is found by the id.
        EXPECT_EQ(database->findObject("picture"), read->texture);
        EXPECT_EQ(read->texture->getTexelFormat(), static_cast<uint32_t>(kTexelFormatU8x4));
        const uint8_t* texels = read->texture->getImageData(0);
        ASSERT_NE(texels, nullptr);
        // Compares as many bytes as the case lists: eight, for two texels of four bytes each.
        EXPECT_EQ(std::vector<uint8_t>(texels, texels + c.texels.size()), c.texels);
    }
}

TEST_F(OlderMaterialFixture, ImagesAndTexturesResolveWhatTheyName)
{
    // Placed in the database under the very string the image gives as its source. The image then
    // has to take this object, which is why no picture file is needed for the load to succeed.
    PTexture* brick = nullptr;
    ASSERT_EQ(database->createObject("brick.png", brick), PE_RESULT_NO_ERROR);
    ASSERT_EQ(load(olderDocument(library("IMAGE", "<image id='named' source='brick.png'/>" + imageOf("t")) +
                                 library("TEXTURE", textureOf("t")))),
              PE_RESULT_NO_ERROR)
        << printed;
    ASSERT_NE(item<DAEImage>("named"), nullptr);
    EXPECT_EQ(item<DAEImage>("named")->texture, brick);
    ASSERT_NE(item<DAETexture>("t"), nullptr);
    // Comparing pointers shows that the texture refers to the loader's own item for the image and
    // not to a second one.
    EXPECT_EQ(item<DAETexture>("t")->image, item<DAEImage>("t-image"));

    struct Broken
    {
        const char* name;
        std::string libraries;
        PResult result;
    };
    // The three cases fail one step further each time: no COMMON technique at all, a COMMON
    // technique without an image input, and an input whose "#x-image" is not in the document.
    const Broken cases[] = {
        {"a texture without COMMON", library("TEXTURE", "<texture id='x'><technique profile='P'/></texture>"),
         PE_RESULT_INSUFFICIENT_INFORMATION},
        {"a texture without image",
         library("TEXTURE", "<texture id='x'><technique profile='COMMON'/></texture>"), PE_RESULT_NOT_FOUND},
        {"a texture of nothing", library("TEXTURE", textureOf("x")), PE_RESULT_NOT_FOUND},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(olderDocument(c.libraries)), c.result);
    }
    // A file that cannot be loaded fails the image with the load's result.
    EXPECT_NE(load(olderDocument(library("IMAGE", "<image id='gone' source='no-such-picture.png'/>"))),
              PE_RESULT_NO_ERROR);
    EXPECT_EQ(item<DAEImage>("gone"), nullptr);
}

TEST_F(OlderMaterialFixture, CommonMaterialsTakeTheDefaultGroupOfTheirKind)
{
    // Glass and clear have the same TRANSPARENT colour and differ in TRANSPARENCY: 0.5 selects the
    // blended group, 0 the opaque one. Having a transparent colour is therefore not enough to make
    // a material blended.
    const std::string glass = param("DIFFUSE", "1 0 0") + param("AMBIENT", "0.5 0.5 0.5") +
                              param("TRANSPARENT", "1 1 1") +
                              "<param name='TRANSPARENCY' type='float'>0.5</param>";
    const std::string clear = param("DIFFUSE", "0 1 0") + param("TRANSPARENT", "1 1 1") +
                              "<param name='TRANSPARENCY' type='float'>0</param>";
    // A single load covers all five, so a material that falls back to the built-in group is shown
    // not to fail the document or disturb its neighbours.
    ASSERT_EQ(load(olderDocument(library("MATERIAL", material("glass", program("PHONG", glass)) +
                                                         material("clear", program("PHONG", clear)) +
                                                         material("matte", program("LAMBERT", clear)) +
                                                         material("empty", "") +
                                                         material("odd", program("TOON", clear))))),
              PE_RESULT_NO_ERROR)
        << printed;
    const DAEMaterial* glassMaterial = item<DAEMaterial>("glass");
    ASSERT_NE(glassMaterial, nullptr);
    // The first argument is the number of textures, 0 here; the test with two textures asks for
    // the group with 2. The group is compared by pointer, so asking the loader again must return
    // the same object.
    EXPECT_EQ(glassMaterial->shaderGroup, loader().getBlendedPhongShaderGroup(0, database));
    ASSERT_NE(glassMaterial->shaderInstance, nullptr);
    EXPECT_STREQ(glassMaterial->shaderInstance->getName(), "glass");
    EXPECT_EQ(item<DAEMaterial>("clear")->shaderGroup, loader().getPhongShaderGroup(0, database));
    EXPECT_EQ(item<DAEMaterial>("matte")->shaderGroup, loader().getLambertShaderGroup(0, database));
    // Without a program, or with one of no known url, the untextured built-in group.
    for (const char* id : {"empty", "odd"}) {
        SCOPED_TRACE(id);
        ASSERT_NE(item<DAEMaterial>(id), nullptr);
        EXPECT_EQ(item<DAEMaterial>(id)->shaderGroup, getBuiltInShaderGroup(0));
        EXPECT_NE(item<DAEMaterial>(id)->shaderInstance, nullptr);
    }
    // The whole output is compared, which also proves that the three materials with a known
    // program print nothing and that the messages follow document order.
    EXPECT_EQ(printed,
              "DAEMaterial::parseCommonProfile: Material has no contents, defaulting to untextured shader "
              "for material empty\n"
              "DAEMaterial::parseCommonProfile: Material has no contents, defaulting to untextured shader "
              "for material odd\n");
}

TEST_F(OlderMaterialFixture, MalformedMaterialsFail)
{
    struct Broken
    {
        const char* name;
        std::string material;
        PResult result;
    };
    // A COMMON technique must hold exactly one pass, so none and two both fail. The constant
    // program fails here because nothing makes it transparent; its blended counterpart after the
    // loop loads. References that lead nowhere give the not-found result, unlike errors of
    // structure, which count as corrupt data.
    const Broken cases[] = {
        {"an opaque constant", material("m", program("CONSTANT", "")), PE_RESULT_INSUFFICIENT_INFORMATION},
        {"two passes",
         "<material id='m'><shader><technique profile='COMMON'><pass/><pass/></technique></shader>"
         "</material>",
         PE_RESULT_CORRUPT_DATA},
        {"no pass", "<material id='m'><shader><technique profile='COMMON'/></shader></material>",
         PE_RESULT_CORRUPT_DATA},
        {"no COMMON technique", "<material id='m'><shader><technique profile='GLSL'/></shader></material>",
         PE_RESULT_CORRUPT_DATA},
        {"a texture of nothing",
         material("m", program("PHONG", ""), "<input semantic='TEXTURE' source='#none'/>"),
         PE_RESULT_NOT_FOUND},
        {"a bad flow", material("m", program("PHONG", "<param name='x' flow='in'/>")),
         PE_RESULT_CORRUPT_DATA},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(olderDocument(library("MATERIAL", c.material))), c.result);
        EXPECT_EQ(item<DAEMaterial>("m"), nullptr);
    }
    // A blended constant has no group: the built-in one.
    const std::string seeThrough = param("TRANSPARENT", "1 1 1") + "<param name='TRANSPARENCY'>1</param>";
    ASSERT_EQ(load(olderDocument(library("MATERIAL", material("m", program("CONSTANT", seeThrough))))),
              PE_RESULT_NO_ERROR);
    EXPECT_EQ(item<DAEMaterial>("m")->shaderGroup, getBuiltInShaderGroup(0));
}

TEST_F(OlderMaterialFixture, TexturesFillTheirPlacesAndBindInOrder)
{
    // The middle input names a texture that exists but has another semantic. It must be passed
    // over without leaving a gap, so that the third input lands in the second place.
    const std::string inputs = "<input semantic='TEXTURE' source='#a'/><input semantic='OTHER' source='#b'/>"
                               "<input semantic='TEXTURE' source='#b'/>";
    ASSERT_EQ(load(olderDocument(library("IMAGE", imageOf("a") + imageOf("b")) +
                                 library("TEXTURE", textureOf("a") + textureOf("b")) +
                                 library("MATERIAL", material("m", program("PHONG", ""), inputs)))),
              PE_RESULT_NO_ERROR)
        << printed;
    const DAEMaterial* read = item<DAEMaterial>("m");
    ASSERT_NE(read, nullptr);
    // The places are filled from the front in input order, and the one left over stays null.
    EXPECT_EQ(read->textures,
              (std::vector<DAETexture*>{item<DAETexture>("a"), item<DAETexture>("b"), nullptr}));
    // Two textures select the two-texture group.
    EXPECT_EQ(read->shaderGroup, loader().getPhongShaderGroup(2, database));
}

// Gives the fragment program of each program it reads the uniforms its Cg code would declare: a
// constant "tint" of four floats, one of no known type ("glow"), and two textures.
class UniformLoader : public PColladaLoader
{
public:
    // Steps in between the reading of a program and the materials that use it, which is when the
    // parameter list has to be complete.
    PResult readProgram(PDatabase* database, const TiXmlElement* element) override
    {
        // The base class goes first because it creates the program object and its code, which the
        // lines below look up by id.
        const PResult result = PColladaLoader::readProgram(database, element);
        auto* program = static_cast<DAEProgram*>(findDAEObject(element->Attribute("id")));
        // Null if the program was not read or has no fragment program; the uniforms are then
        // skipped and the base result still reaches the caller.
        PShaderProgramCode* code = program != nullptr && program->fragmentProgram != nullptr
                                       ? program->fragmentProgram->getCode(0)
                                       : nullptr;
        // The count is set before the entries, and the indices 0 to 3 fill it exactly. The order
        // of the last two decides which texture goes where: the first texture of a pass is bound
        // to "base", the second to "detail".
        if (code != nullptr && code->setParameterCount(4) == PE_RESULT_NO_ERROR) {
            (void)code->setParameter(0, "tint", kShaderParameterConstant, findRenderDataTypeId("float4"));
            (void)code->setParameter(1, "glow", kShaderParameterUnknown, findRenderDataTypeId("float4"));
            (void)code->setParameter(2, "base", kShaderParameterTexture, kShaderParameterNoFormat);
            (void)code->setParameter(3, "detail", kShaderParameterTexture, kShaderParameterNoFormat);
        }
        return result;
    }
};

// Gives "tint" a value on the program itself and "glow" a value and a semantic inside the fragment
// entry, so both places a parameter can stand are read. The two code elements match the two
// entries by semantic.
const std::string kCgProgram =
    "<library type='PROGRAM'><program id='p'><param name='tint' type='float4'>1 1 1 1</param>"
    "<entry semantic='VERTEX_PROGRAM' function='mainV'/><entry semantic='FRAGMENT_PROGRAM' function='mainF'>"
    "<param name='glow' type='float3' semantic='EYE.LocalPosition'>0.5 0.5 0.5</param></entry>"
    "<code semantic='VERTEX_PROGRAM' profile='CgARBVP1'>void mainV() {}</code>"
    "<code semantic='FRAGMENT_PROGRAM' profile='arbfp1'>float4 mainF() : COLOR { return 1; }</code>"
    "</program></library>";

// The parameters stand directly under the material, outside the shader, so they are set apart from
// those written inside a pass's program.
std::string cgMaterial(const std::string& passes, const std::string& parameters = "")
{
    return library("MATERIAL", "<material id='m'>" + parameters + "<shader><technique profile='Cg'>" +
                                   passes + "</technique></shader></material>");
}

// The four floats of the named parameter's value; empty without that value.
std::vector<float> xyzw(const PShaderParameterGroup& group, const char* name)
{
    // A negative index means that the group has no such parameter; it is tested before the
    // conversion to unsigned, which would turn it into a huge index.
    const int32_t index = group.findParameter(name, 0);
    const PShaderParameterValue* value = index >= 0 ? group.getValue(static_cast<uint32_t>(index)) : nullptr;
    return value != nullptr ? std::vector<float>(value->data, value->data + 4) : std::vector<float>{};
}

// Null covers a missing parameter, a parameter without a value and a value without a texture.
// Comparing with an expected texture fails cleanly in each of these cases.
const PTexture* boundTexture(const PShaderInstance& instance, const char* name)
{
    const int32_t index = instance.findParameter(name, 0);
    const PShaderParameterValue* value =
        index >= 0 ? instance.getValue(static_cast<uint32_t>(index)) : nullptr;
    return value != nullptr ? value->texture : nullptr;
}

TEST_F(OlderMaterialFixture, CgMaterialsDrawThroughTheirProgramsWithTheirParametersAndTextures)
{
    const std::string images =
        library("IMAGE", imageOf("a") + imageOf("b")) + library("TEXTURE", textureOf("a") + textureOf("b"));
    // The pass lists b before a, the reverse of the library, so the bindings show whose order
    // counts. "tint" and "TINT" carry different values, 0 0 1 1 and 0 1 1 1, and the material adds
    // "Tint" with 0 1 0 1; the value found on the instance tells which of them won.
    const std::string pass =
        "<pass><input semantic='TEXTURE' source='#b'/><input semantic='TEXTURE' source='#a'/>"
        "<program url='#p'><param name='tint' type='float4'>0 0 1 1</param>"
        "<param name='TINT' type='float4'>0 1 1 1</param></program></pass>";
    // Loaded directly and not through the fixture, which would use the plain loader. It stays in
    // scope to the end of the test because the objects checked are looked up in it.
    UniformLoader reader;
    const std::string document = olderDocument(
        images + kCgProgram + cgMaterial(pass + "<pass/>", "<param name='Tint'>0 1 0 1</param>"));
    PBufferStream stream(reinterpret_cast<const uint8_t*>(document.data()), document.size());
    ASSERT_EQ(reader.load(&stream, database), PE_RESULT_NO_ERROR);
    auto* made = static_cast<DAEMaterial*>(reader.findDAEObject("m"));
    ASSERT_NE(made, nullptr);
    const PShaderGroup* group = made->shaderGroup;
    ASSERT_NE(group, nullptr);
    // The group is made for this material and named after its id, in contrast to the shared groups
    // of the COMMON profile.
    EXPECT_STREQ(group->getName(), "m_group");
    ASSERT_EQ(group->getPassCount(), 2u);
    const auto* program = static_cast<DAEProgram*>(reader.findDAEObject("p"));
    EXPECT_EQ(group->getPass(0)->getVertexProgram(), program->vertexProgram);
    EXPECT_EQ(group->getPass(0)->getFragmentProgram(), program->fragmentProgram);
    // The empty second pass is kept and counted, but draws with no program of its own.
    EXPECT_EQ(group->getPass(1)->getVertexProgram(), nullptr);
    const PShaderInstance* instance = made->shaderInstance;
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getShaderGroup(), group);
    // The program's value is the default; the material's, then the pass's of exactly that name, the
    // instance's.
    EXPECT_EQ(xyzw(*group, "tint"), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(xyzw(*instance, "tint"), (std::vector<float>{0, 0, 1, 1}));
    // A uniform of no known type takes the entry's semantic and type: the engine feeds it.
    const int32_t glow = group->findParameter("glow", 0);
    ASSERT_GE(glow, 0);
    EXPECT_EQ(group->getParameterDefinition(static_cast<uint32_t>(glow))->type,
              colladaSemanticCode("EYE.LocalPosition"));
    // The pass's textures bind to the texture parameters in order.
    const auto* a = static_cast<DAETexture*>(reader.findDAEObject("a"));
    const auto* b = static_cast<DAETexture*>(reader.findDAEObject("b"));
    // The first input, b, reaches "base" and the second, a, reaches "detail".
    EXPECT_EQ(boundTexture(*instance, "base"), b->image->texture);
    EXPECT_EQ(boundTexture(*instance, "detail"), a->image->texture);

    struct BrokenCase
    {
        const char* name;
        std::string passes;
        PResult result;
    };
    // The program declares two texture parameters, so the case with three inputs has one too many.
    // The "#a" url does resolve, but to a texture, which shows that the kind of the object is
    // checked as well. The last case succeeds and proves that the surrounding document is not what
    // makes the others fail.
    const BrokenCase cases[] = {
        {"no pass", "", PE_RESULT_CORRUPT_DATA},
        {"a url of nothing", "<pass><program url='#none'/></pass>", PE_RESULT_CORRUPT_DATA},
        {"a url of a texture", "<pass><program url='#a'/></pass>", PE_RESULT_CORRUPT_DATA},
        {"an input that is no texture", "<pass><input semantic='NORMAL' source='#a'/></pass>",
         PE_RESULT_CORRUPT_DATA},
        {"a texture of nothing", "<pass><input semantic='TEXTURE' source='#none'/></pass>",
         PE_RESULT_NOT_FOUND},
        {"more textures than parameters",
         "<pass><program url='#p'/><input semantic='TEXTURE' source='#a'/><input semantic='TEXTURE' "
         "source='#a'/>"
         "<input semantic='TEXTURE' source='#b'/></pass>",
         PE_RESULT_CORRUPT_DATA},
        {"a pass without a program", "<pass/>", PE_RESULT_NO_ERROR},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        database = makeDatabase(c.name);
        // Each case gets its own loader and database, as the documents repeat the same ids and
        // image names.
        UniformLoader broken;
        const std::string text = olderDocument(images + kCgProgram + cgMaterial(c.passes));
        PBufferStream in(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        EXPECT_EQ(broken.load(&in, database), c.result);
    }
    // A shader of neither profile.
    database = makeDatabase("neither");
    EXPECT_EQ(load(olderDocument(library("MATERIAL", "<material id='x'><shader><technique profile='GLSL'>"
                                                     "<pass/></technique></shader></material>"))),
              PE_RESULT_CORRUPT_DATA);
}

} // namespace
} // namespace ColladaTest
