/*
 * Checks how the loader turns the Cg profile of a COLLADA effect into a shader group: its passes
 * and render states, its programs and their codes, its parameters and default values. Small string
 * builders put a document around the piece under test; convert parses it, gives the images their
 * textures, runs processEffects and hands the resulting group, or null, to a callback. Many tests
 * are tables whose rows go through that one path, sharing the database and folder made in SetUp.
 * The last but one test steps below it and calls the pass handler and the file loader directly, to
 * see the results that the conversion as a whole passes over.
 */
#include "ColladaTestSupport.h"

#include "collada/dom/domDocument.h"
#include "collada/dom/domEffects.h"
#include "collada/dom/domLibraries.h"
#include "collada/import14/PCgFxPasses.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PUniqueName.h"
#include "core/PUserAttribute.h"
#include "render/PCgProfile.h"
#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"
#include "render/PShaderProgram.h"
#include "render/PTexture.h"
#include "support/TempDir.h"

#include <array>
#include <fstream>
#include <functional>
#include <string>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// One test compares the converted code with this string to the last byte, so its line breaks have
// to come through the XML parse unchanged.
constexpr const char* kVertexSource = "attribute vec4 position : POSITION;\n"
                                      "uniform mat4 mvp : WORLDVIEWPROJECTION;\n"
                                      "void main() { gl_Position = mvp * position; }\n";

// A database whose folder is the test's own, where the program files of the documents are written.
class CgFxFixture : public ColladaFixture
{
protected:
    void SetUp() override
    {
        // The base goes first. A failed ASSERT in SetUp keeps the test body from running, so tests
        // can use the database without checking it.
        ColladaFixture::SetUp();
        uint32_t id = 0;
        ASSERT_EQ(PDatabase::createDatabase("cgfx", ("file:" + folder.path().string()).c_str(), id),
                  PE_RESULT_NO_ERROR);
        // createDatabase gives back only an id; the object itself is looked up with it.
        database = PDatabaseRegistry::getDatabase(id);
    }

    void write(const std::string& name, const std::string& bytes) const
    {
        // Binary mode and the string's own length put the bytes on disk as they are, zeros
        // included, which the compiled programs below need. The stream closes at the end of the
        // statement, so the file can be read right after write returns.
        std::ofstream(folder.file(name), std::ios::binary) << bytes;
    }

    // Converts the effects of the libraries (images get a texture each, named by their id) and
    // hands the first effect's group to the check; what the run printed is returned.
    std::string convert(const std::string& libraries, const std::function<void(PShaderGroup*)>& check,
                        PResult expected = PE_RESULT_NO_ERROR)
    {
        // An ASSERT that fails inside this callback leaves the callback alone, and check is then
        // not called.
        const Parsed parsed = parseDocument(colladaDocument(libraries), [&](PColladaLoaderExpat& context) {
            auto* root = daeCast<domCOLLADA>(context.getRoot());
            for (uint32_t l = 0; l < root->libraryImages.getCount(); ++l) {
                for (uint32_t i = 0; i < root->libraryImages.get(l)->image.getCount(); ++i) {
                    domImage* image = root->libraryImages.get(l)->image.get(i);
                    PTexture* made = nullptr;
                    // Cases share the database, so a later image takes a free form of its name.
                    ASSERT_EQ(
                        database->createObject(PUniqueName(database, "%s", image->getId()).c_str(), made),
                        PE_RESULT_NO_ERROR);
                    // Must happen before processEffects: a sampler's texture is reached through
                    // its image, and the parameter test expects to find it there.
                    image->setUserObject(made);
                }
            }
            PColladaLoader1_4 loader(database, &context);
            // An EXPECT, so that check still sees the group when the result is not the expected
            // one.
            EXPECT_EQ(loader.processEffects(*root), expected);
            // Only the first effect of the first library is looked at. The pointer is null when
            // the conversion made no group, so a check has to test it before use.
            check(static_cast<PShaderGroup*>(root->libraryEffects.get(0)->effect.get(0)->getUserObject()));
        });
        EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
        return parsed.printed;
    }

    // The program files named by the documents are looked for here, since SetUp makes this the
    // folder of the database.
    TestSupport::TempDir folder;
    PDatabase* database = nullptr;
};

// The document always brings the image img, so that a surface can name it. Parameters given in
// effectParams stand at effect level, outside the profile, and the profile text goes in unescaped
// as markup.
std::string effect(const std::string& profile, const std::string& effectParams = "")
{
    return "<library_images><image id='img'><init_from>a.tga</init_from></image></library_images>"
           "<library_effects><effect id='fx'>" +
           effectParams + "<profile_CG>" + profile + "</profile_CG></effect></library_effects>";
}

// The name is the whole name element, not just its text: the source attribute and the text mean
// different things to the conversion, and an empty string leaves the element out.
std::string vertexShader(const std::string& name, const std::string& binds = "")
{
    return "<shader stage='VERTEX'><compiler_target>arbvp1</compiler_target>" + name + binds + "</shader>";
}

// Takes the name element in the same form as vertexShader, but has no place for binds.
std::string fragmentShader(const std::string& name)
{
    return "<shader stage='FRAGMENT'><compiler_target>arbfp1</compiler_target>" + name + "</shader>";
}

// A missing program gives null instead of a crash. The index is handed on as it is, so callers
// stay within getCodeCount.
const PShaderProgramCode* codeOf(const PShaderProgram* program, uint32_t index)
{
    return program != nullptr ? program->getCode(index) : nullptr;
}

// Reads up to the first zero byte, so it fits source text only. Compiled bytes such as 01 02 00 03
// would be cut to two; they are compared by codeSize instead.
std::string textOf(const PShaderProgramCode* code)
{
    return code != nullptr && code->code != nullptr ? reinterpret_cast<const char*>(code->code) : "";
}

std::string stringAttribute(const PObject& object, const char* name)
{
    const auto* list = static_cast<const PUserAttributeList*>(
        object.findUserDataOfType(&PUserAttributeList::classDescriptor));
    for (uint32_t i = 0; list != nullptr && i < list->getCount(); ++i) {
        const char* text = nullptr;
        if (std::string(list->getAttribute(i).getSemantic()->getName()) == name &&
            list->getAttribute(i).getString(text) == PE_RESULT_NO_ERROR) {
            return text;
        }
    }
    return "<none>";
}

// Two passes become two engine passes, each with its programs and its own states.
TEST_F(CgFxFixture, TwoPassesCarryTheirProgramsAndStates)
{
    // Both passes name the code vs, but only the first has a fragment shader and only the first
    // blends, so anything carried from one pass to the next would show.
    const std::string profile =
        "<code sid='vs'>" + std::string(kVertexSource) +
        "</code><code sid='fs'>void main() { gl_FragColor = vec4(1.0); }</code>"
        "<technique sid='t'>"
        "<pass sid='base'><blend_enable value='true'/>"
        "<blend_func><src value='SRC_ALPHA'/><dest value='ONE_MINUS_SRC_ALPHA'/></blend_func>" +
        vertexShader("<name source='vs'>main</name>") + fragmentShader("<name source='fs'>main</name>") +
        "</pass><pass sid='outline'><cull_face value='FRONT'/><cull_face_enable value='TRUE'/>"
        "<depth_func value='SOMETIMES'/>" +
        vertexShader("<name source='vs'>main</name>") + "</pass></technique>";
    convert(effect(profile), [](PShaderGroup* group) {
        ASSERT_NE(group, nullptr);
        // The group is named after the effect's id: fx gives fx_group.
        EXPECT_STREQ(group->getName(), "fx_group");
        ASSERT_EQ(group->getPassCount(), 2u);
        const PShaderGroupPass* base = group->getPass(0);
        const PShaderGroupPass* outline = group->getPass(1);
        EXPECT_EQ(base->getState().blendEnable, 1);
        // The factor names become the engine's numbers: SRC_ALPHA is 6 and ONE_MINUS_SRC_ALPHA is
        // 7.
        EXPECT_EQ(base->getState().blendSourceColor, 6u);
        EXPECT_EQ(base->getState().blendDestColor, 7u);
        // The group as a whole asks for sorting although only its first pass blends.
        EXPECT_TRUE(group->getInstancesRequireSorting());
        EXPECT_EQ(base->getState().cullFace, 0u);
        // FRONT together with its enable gives 2; the base pass, which says nothing about culling,
        // stays at 0.
        EXPECT_EQ(outline->getState().cullFace, 2u);
        // SOMETIMES is no comparison, and an unknown name ends as always.
        EXPECT_EQ(outline->getState().depthTestFunction, static_cast<uint32_t>(kCompareAlways));
        EXPECT_EQ(outline->getState().blendEnable, 0);
        ASSERT_NE(base->getVertexProgram(), nullptr);
        ASSERT_NE(base->getFragmentProgram(), nullptr);
        // A pass without a fragment shader keeps a null program; it does not borrow the one of the
        // pass before.
        EXPECT_EQ(outline->getFragmentProgram(), nullptr);
        EXPECT_EQ(textOf(codeOf(base->getVertexProgram(), 0)), kVertexSource);
        EXPECT_STREQ(codeOf(base->getVertexProgram(), 0)->entry, "main");
        EXPECT_EQ(codeOf(base->getVertexProgram(), 0)->profileType, kShaderProfileTypeVertex);
        EXPECT_EQ(codeOf(base->getFragmentProgram(), 0)->profileType, kShaderProfileTypeFragment);
        // Two shaders that name the same code still get a program object each.
        EXPECT_NE(outline->getVertexProgram(), base->getVertexProgram());
    });
}

// One row of the render state table: the markup placed inside a single pass and the check run on
// the state that comes out of it.
struct StateCase
{
    const char* what;
    const char* states;
    std::function<void(const PPassState&)> check;
};

// Each render state sets what its text gives; a missing number or a missing value keeps the pass's.
TEST_F(CgFxFixture, RenderStatesBecomePassStates)
{
    // States of a row apply in the order they are written. The row boolean 2 uses this: writing
    // depth is on by default, as the row with the parameter shows, so the mask is first cleared
    // with 0 and the final 1 can only come from the 2.
    const StateCase cases[] = {
        {"cull_face alone culls nothing", "<cull_face value='FRONT'/>",
         [](const PPassState& s) { EXPECT_EQ(s.cullFace, 0u); }},
        {"cull_face_enable alone culls nothing", "<cull_face_enable value='TRUE'/>",
         [](const PPassState& s) { EXPECT_EQ(s.cullFace, 0u); }},
        {"both cull back faces", "<cull_face_enable value='1'/><cull_face value='BACK'/>",
         [](const PPassState& s) { EXPECT_EQ(s.cullFace, 1u); }},
        {"an unknown depth function", "<depth_test_enable value='T'/><depth_func value='less'/>",
         [](const PPassState& s) {
             // T counts as true. Function names are matched with their case, so less in small
             // letters is unknown and becomes always, while the test itself stays on.
             EXPECT_EQ(s.depthTestEnable, 1);
             EXPECT_EQ(s.depthTestFunction, static_cast<uint32_t>(kCompareAlways));
         }},
        {"depth function keeps the switch", "<depth_func value='GEQUAL'/>",
         [](const PPassState& s) {
             // The function is stored although the depth test is off; only depth_test_enable turns
             // the test on.
             EXPECT_EQ(s.depthTestEnable, 0);
             EXPECT_EQ(s.depthTestFunction, static_cast<uint32_t>(kCompareGequal));
         }},
        {"polygon_offset with one number",
         "<polygon_offset_fill_enable value='true'/><polygon_offset value='2'/>",
         [](const PPassState& s) {
             // The single number 2 goes to the factor, and the units keep their 0.
             EXPECT_EQ(s.polygonOffsetEnable, 1);
             EXPECT_EQ(s.polygonOffsetFactor, 2.0f);
             EXPECT_EQ(s.polygonOffsetUnits, 0.0f);
         }},
        {"polygon_offset with none", "<polygon_offset value='x'/>",
         [](const PPassState& s) {
             // Text that is no number changes neither value, and the offset is not switched on.
             EXPECT_EQ(s.polygonOffsetFactor, 0.0f);
             EXPECT_EQ(s.polygonOffsetUnits, 0.0f);
         }},
        {"color_mask of two numbers", "<color_mask value='1 0'/>",
         [](const PPassState& s) {
             // The numbers 1 0 fill red and green; blue and alpha keep the default 1.
             EXPECT_EQ(s.colorMask[0], 1);
             EXPECT_EQ(s.colorMask[1], 0);
             EXPECT_EQ(s.colorMask[2], 1);
             EXPECT_EQ(s.colorMask[3], 1);
         }},
        {"boolean T", "<depth_mask value='T'/>",
         [](const PPassState& s) { EXPECT_EQ(s.depthWriteEnable, 1); }},
        {"boolean f", "<depth_mask value='f'/>",
         [](const PPassState& s) { EXPECT_EQ(s.depthWriteEnable, 0); }},
        {"boolean 2", "<depth_mask value='0'/><depth_mask value='2'/>",
         [](const PPassState& s) { EXPECT_EQ(s.depthWriteEnable, 1); }},
        {"boolean 0", "<depth_mask value='0'/>",
         [](const PPassState& s) { EXPECT_EQ(s.depthWriteEnable, 0); }},
        {"a state given by a parameter is not applied", "<depth_mask param='writes'/>",
         [](const PPassState& s) { EXPECT_EQ(s.depthWriteEnable, 1); }},
        {"alpha_func keeps the switch",
         "<alpha_test_enable value='TRUE'/><alpha_func><func value='GREATER'/><value "
         "value='0.25'/></alpha_func>",
         [](const PPassState& s) {
             // The switch comes from alpha_test_enable alone; alpha_func sets only the comparison
             // and the reference value.
             EXPECT_EQ(s.alphaTestEnable, 1);
             EXPECT_EQ(s.alphaTestFunction, static_cast<uint32_t>(kCompareGreater));
             EXPECT_EQ(s.alphaTestReference, 0.25f);
         }},
        {"blend_func_separate and its equations",
         "<blend_func_separate><src_rgb value='ONE'/><dest_rgb value='ZERO'/><src_alpha value='DST_ALPHA'/>"
         "<dest_alpha value='what'/></blend_func_separate>"
         "<blend_equation_separate><rgb value='MIN'/><alpha "
         "value='REVERSE_SUBTRACT'/></blend_equation_separate>",
         [](const PPassState& s) {
             // Setting the factors does not turn blending on. ONE is 1, ZERO is 0 and DST_ALPHA is
             // 8; the unknown name what ends at 1, the same as ONE. Among the equations MIN is 3
             // and REVERSE_SUBTRACT is 2.
             EXPECT_EQ(s.blendEnable, 0);
             EXPECT_EQ(s.blendSourceColor, 1u);
             EXPECT_EQ(s.blendDestColor, 0u);
             EXPECT_EQ(s.blendSourceAlpha, 8u);
             EXPECT_EQ(s.blendDestAlpha, 1u);
             EXPECT_EQ(s.blendEquationColor, 3u);
             EXPECT_EQ(s.blendEquationAlpha, 2u);
         }},
        {"blend_equation for both", "<blend_equation value='MAX'/>",
         [](const PPassState& s) {
             // The single equation is written to colour and alpha alike; MAX is 4.
             EXPECT_EQ(s.blendEquationColor, 4u);
             EXPECT_EQ(s.blendEquationAlpha, 4u);
         }},
        {"blend_color",
         "<blend_color><red value='0.5'/><green value='0.25'/><blue value='1'/><alpha "
         "value='0'/></blend_color>",
         [](const PPassState& s) {
             EXPECT_EQ(s.blendColor[0], 0.5f);
             EXPECT_EQ(s.blendColor[1], 0.25f);
             EXPECT_EQ(s.blendColor[2], 1.0f);
         }},
        {"polygon_mode, sizes and normals",
         "<polygon_mode><face value='FRONT'/><mode value='LINE'/></polygon_mode><line_width value='3'/>"
         "<point_size value='4.5'/><auto_normal_enable value='true'/>"
         "<sample_alpha_to_coverage_enable value='true'/>",
         [](const PPassState& s) {
             // LINE gives fill mode 1. The coverage switch of the document lands in the
             // alpha-to-dither fields, where it also sets the level to 1.
             EXPECT_EQ(s.polygonFill, 1u);
             EXPECT_EQ(s.lineWidth, 3.0f);
             EXPECT_EQ(s.pointSize, 4.5f);
             EXPECT_EQ(s.normalizeEnable, 1);
             EXPECT_EQ(s.alphaToDitherEnable, 1);
             EXPECT_EQ(s.alphaToDitherLevel, 1u);
         }},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The states stand before the shader, and the pass has a valid vertex program, so a row
        // differs from the others in its states alone.
        const std::string profile = "<code sid='vs'>" + std::string(kVertexSource) +
                                    "</code><technique><pass>" + c.states + vertexShader("<name>vs</name>") +
                                    "</pass></technique>";
        convert(effect(profile), [&](PShaderGroup* group) {
            ASSERT_NE(group, nullptr);
            ASSERT_EQ(group->getPassCount(), 1u);
            c.check(group->getPass(0)->getState());
        });
    }
}

// One row of the lookup table: a profile and the code its vertex shader must end up with.
struct ProgramCase
{
    const char* what;
    std::string profile;
    // The first code's text and entry; an empty text when the pass gets no program.
    std::string text;
    // Null in the rows that expect no program, where it is not read.
    const char* entry;
};

// Where a shader's program comes from and what its entry is called.
TEST_F(CgFxFixture, ShadersFindTheirCodeAndEntry)
{
    // Without a source attribute the name is tried as a code's sid: c finds the code c and is its
    // entry too. The name mainVS matches no sid, but the technique has just one code, so that code
    // is taken and the name serves as its entry. With two codes and no name nothing can be chosen.
    // The entry is the first word of the text: spaces before mainVS are skipped and the x after it
    // is dropped.
    const ProgramCase cases[] = {
        {"the only code of the technique, the name its entry",
         "<technique><code sid='only'>ONLY</code><pass>" + vertexShader("<name>mainVS</name>") +
             "</pass></technique>",
         "ONLY", "mainVS"},
        {"the entry name trimmed",
         "<code sid='c'>CODE</code><technique><pass>" +
             vertexShader("<name source='c'> \t mainVS  x</name>") + "</pass></technique>",
         "CODE", "mainVS"},
        {"the technique's code before the profile's",
         "<code sid='c'>PROFILE</code><technique><code sid='c'>TECHNIQUE</code><pass>" +
             vertexShader("<name>c</name>") + "</pass></technique>",
         "TECHNIQUE", "c"},
        {"no shader name and two codes",
         "<technique><code sid='a'>A</code><code sid='b'>B</code><pass>" + vertexShader("") +
             "</pass></technique>",
         "", nullptr},
        {"a stage of another kind",
         "<technique><code sid='a'>A</code><pass><shader stage='GEOMETRY'><name>a</name>"
         "</shader></pass></technique>",
         "", nullptr},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.what);
        convert(effect(c.profile), [&](PShaderGroup* group) {
            ASSERT_NE(group, nullptr);
            ASSERT_EQ(group->getPassCount(), 1u);
            const PShaderProgram* program = group->getPass(0)->getVertexProgram();
            // The empty text marks a row without a program. Returning here keeps the checks below
            // from reading through null.
            if (c.text.empty()) {
                EXPECT_EQ(program, nullptr);
                return;
            }
            ASSERT_NE(program, nullptr);
            EXPECT_EQ(program->getCodeCount(), 1u);
            EXPECT_EQ(textOf(codeOf(program, 0)), c.text);
            EXPECT_STREQ(codeOf(program, 0)->entry, c.entry);
            // The rows that get this far all name arbvp1 as their target, which becomes this
            // profile.
            EXPECT_EQ(codeOf(program, 0)->profile, kCgProfileARBVP1);
        });
    }
}

// One row of the include table: the file a profile names, the stage that uses it and the codes
// expected from it.
struct IncludeCase
{
    const char* what;
    const char* url;
    const char* stage;
    // The codes in program order: their bytes and whether each is the compiled kind.
    std::vector<std::pair<std::string, bool>> codes;
};

// Included program files are read with their companions from the document's folder.
TEST_F(CgFxFixture, IncludesReadTheirFilesAndCompanions)
{
    // The length is given because the bytes contain a zero; without it the string would end after
    // two of the four.
    const std::string compiled("\x01\x02\0\x03", 4);
    // A compiled companion may add to the source's extension, as skin.cgvpo does for skin.cg, or
    // replace it, as lit.vpo does for lit.cg. The v or f in it ties it to a stage, so skin.cg used
    // by a fragment shader finds no companion. The last file stands alone, with no source beside
    // it.
    write("skin.cg", "SKIN SOURCE");
    write("skin.cgvpo", compiled);
    write("lit.cg", "LIT SOURCE");
    write("lit.vpo", compiled);
    write("plain.glsl", "PLAIN");
    write("alone.cgfpo", compiled);
    // Source comes before compiled code in every row that has both, even when the url names the
    // compiled file. In the escaped name %69 is the letter i, so sk%69n.cg opens skin.cg. The last
    // two rows give no program: one names a file that does not exist, the other leaves the folder.
    const IncludeCase cases[] = {
        {"a source with its compiled program",
         "skin.cg",
         "VERTEX",
         {{"SKIN SOURCE", false}, {compiled, true}}},
        {"a source without a fragment companion", "skin.cg", "FRAGMENT", {{"SKIN SOURCE", false}}},
        {"a compiled program after its source",
         "lit.vpo",
         "VERTEX",
         {{"LIT SOURCE", false}, {compiled, true}}},
        {"a compiled program without its source", "alone.cgfpo", "FRAGMENT", {{compiled, true}}},
        {"a path without .cg is read twice", "plain.glsl", "VERTEX", {{"PLAIN", false}, {"PLAIN", false}}},
        {"an escaped name", "sk%69n.cg", "VERTEX", {{"SKIN SOURCE", false}, {compiled, true}}},
        {"a missing file", "missing.cg", "VERTEX", {}},
        {"a path out of the folder", "../skin.cg", "VERTEX", {}},
    };
    for (const IncludeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string profile = std::string("<include sid='prog' url='") + c.url +
                                    "'/><technique><pass><shader stage='" + c.stage +
                                    "'><name source='prog'>main</name></shader></pass></technique>";
        // The program is looked for in the slot of the row's own stage.
        const bool vertex = std::string(c.stage) == "VERTEX";
        convert(effect(profile), [&](PShaderGroup* group) {
            ASSERT_NE(group, nullptr);
            const PShaderProgram* program =
                vertex ? group->getPass(0)->getVertexProgram() : group->getPass(0)->getFragmentProgram();
            // A file that cannot be used costs the pass its program and nothing more: convert
            // still expects the whole conversion to succeed.
            if (c.codes.empty()) {
                EXPECT_EQ(program, nullptr);
                return;
            }
            ASSERT_NE(program, nullptr);
            // An ASSERT, because the loop below uses the same index for the row's codes and the
            // program's.
            ASSERT_EQ(program->getCodeCount(), c.codes.size());
            for (uint32_t i = 0; i < c.codes.size(); ++i) {
                const PShaderProgramCode* code = program->getCode(i);
                // Code types are single objects told apart by their address.
                const bool isCompiled = code->codeType == &PShaderProgramCodeType::cgPlatformBinary;
                EXPECT_EQ(isCompiled, c.codes[i].second) << "code " << i;
                // Compiled code is taken by its stored size, since it may contain zeros; source is
                // read as text.
                const std::string bytes =
                    isCompiled ? std::string(reinterpret_cast<const char*>(code->code), code->codeSize)
                               : textOf(code);
                EXPECT_EQ(bytes, c.codes[i].first) << "code " << i;
                EXPECT_STREQ(code->entry, "main");
            }
            // The attribute holds the file name after unescaping. Only the escaped row has a
            // percent sign as its third character, so that row expects skin.cg and the others
            // their url as written.
            EXPECT_EQ(stringAttribute(*program, "CgSourceFileName"), c.url[2] == '%' ? "skin.cg" : c.url);
            // Looks just for the last part of the temporary folder's path, so the test does not
            // depend on how the rest of the path is spelled.
            EXPECT_NE(
                stringAttribute(*program, "CgSourceFilePathName").find(folder.path().filename().string()),
                std::string::npos);
        });
    }
}

// The first four floats of a parameter's default. A missing value gives four times -1, which no
// expectation here uses, so it fails the comparison instead of crashing.
std::array<float, 4> valueOf(const PShaderGroup& group, const char* name)
{
    const PShaderParameterValue* value = group.findValue(name, 0);
    return value != nullptr
               ? std::array<float, 4>{value->data[0], value->data[1], value->data[2], value->data[3]}
               : std::array<float, 4>{-1, -1, -1, -1};
}

// findParameter is negative for an unknown name; this turns it into null before the index is made
// unsigned.
const PShaderParameterDefinition* definitionOf(const PShaderGroup& group, const char* name)
{
    const int32_t index = group.findParameter(name, 0);
    return index >= 0 ? group.getParameterDefinition(static_cast<uint32_t>(index)) : nullptr;
}

// Parameters of the effect, the profile and the technique become the group's, named by the binds
// of the shaders, typed by their semantic or name, with their values as defaults.
TEST_F(CgFxFixture, NewParamsBecomeGroupParameters)
{
    // Has to be registered before the conversion, or windStrength would not be known as a custom
    // parameter. The registration is static and would outlast the test, so it is undone at the
    // end; that line is reached even when an ASSERT in the callback fails, since that leaves only
    // the callback.
    PShaderCustomParameter custom("windStrength", nullptr, 0);
    ASSERT_EQ(PShaderCustomParameter::registerCustomParameter(custom), PE_RESULT_NO_ERROR);
    const std::string effectParams =
        "<newparam sid='diffuseColor'><semantic>DIFFUSE</semantic><float4>0.5 0.25 1 0.75</float4></newparam>"
        "<newparam sid='wvp'><semantic>WorldViewProjection</semantic><float4x4>1 2 3 4 5 6 7 8 9 10 11 12 13 "
        "14 15 "
        "16</float4x4></newparam>";
    // The sampler leads to its texture in steps: samp names surf, and surf names the image img.
    // The offset is declared twice, in the profile and in the technique, to see which value stays.
    // The binds give diffuseColor and samp the names the shader uses.
    const std::string profile =
        "<newparam sid='surf'><surface type='2D'><init_from>img</init_from></surface></newparam>"
        "<newparam sid='samp'><sampler2D><source>surf</source></sampler2D></newparam>"
        "<newparam sid='offset'><float2>3 4</float2></newparam>"
        "<newparam sid='windStrength'><float>2</float></newparam>"
        "<newparam sid='lightPosWS'><float3>1 2 3</float3></newparam>"
        "<code sid='vs'>" +
        std::string(kVertexSource) +
        "</code><technique><newparam sid='offset'><float2>5 6</float2></newparam><pass>" +
        vertexShader("<name>vs</name>", "<bind symbol='matDiffuse'><param ref='diffuseColor'/></bind>"
                                        "<bind symbol='diffuseMap'><param ref='samp'/></bind>") +
        "</pass></technique>";
    convert(effect(profile, effectParams), [&](PShaderGroup* group) {
        ASSERT_NE(group, nullptr);
        struct Expected
        {
            const char* name;
            PShaderParameterType type;
            uint32_t format;
        };
        // For plain numbers the format is the count of components less one: float is 0, float2 is
        // 1, float3 is 2 and float4 is 3. The 4 by 4 matrix has format 30 and a texture has none.
        // The type comes from the semantic where there is one, as for matDiffuse and wvp, and from
        // the name for windStrength and lightPosWS; offset ends as type 0.
        const Expected expected[] = {
            {"matDiffuse", kShaderParameterColor, 3},
            {"wvp", 20, 30},
            {"diffuseMap", kShaderParameterTexture, kShaderParameterNoFormat},
            {"offset", 0, 1},
            {"windStrength", kShaderParameterCustom, 0},
            {"lightPosWS", lookupSemanticCode("lightPosWS"), 2},
        };
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.name);
            const PShaderParameterDefinition* definition = definitionOf(*group, e.name);
            ASSERT_NE(definition, nullptr);
            EXPECT_EQ(definition->type, e.type);
            EXPECT_EQ(definition->format, e.format);
        }
        // The table takes the expected type of lightPosWS from this same lookup, so the row would
        // prove little if the lookup did not know the name.
        EXPECT_NE(lookupSemanticCode("lightPosWS"), kShaderParameterUnknown);
        // A surface is only a step on the way to the texture and makes no parameter of its own. In
        // the same way diffuseColor is gone, because its bind renamed it to matDiffuse.
        EXPECT_EQ(definitionOf(*group, "surf"), nullptr);
        EXPECT_EQ(definitionOf(*group, "diffuseColor"), nullptr);
        // Exactly the six of the table: the second offset adds none, and neither does the mvp
        // uniform declared in the vertex program.
        EXPECT_EQ(group->getParameterCount(), 6u);
        // Four numbers fill the value as they stand. A shorter one is filled up with its last
        // number, so the float2 5 6 below reads as 5 6 6 6.
        EXPECT_EQ(valueOf(*group, "matDiffuse"), (std::array<float, 4>{0.5f, 0.25f, 1.0f, 0.75f}));
        // The technique's offset of the same name and kind updates the profile's.
        EXPECT_EQ(valueOf(*group, "offset"), (std::array<float, 4>{5, 6, 6, 6}));
        // A light parameter refers to its light: the numbers do not become its value.
        ASSERT_TRUE(isLightParameterType(lookupSemanticCode("lightPosWS")));
        const PShaderParameterValue* light = group->findValue("lightPosWS", 0);
        EXPECT_TRUE(light == nullptr || light->light == nullptr);
        // A custom parameter is treated like the light: the 2 from the document does not become a
        // value.
        const PShaderParameterValue* wind = group->findValue("windStrength", 0);
        EXPECT_TRUE(wind == nullptr || wind->custom == nullptr);
        const PShaderParameterValue* wvp = group->findValue("wvp", 0);
        ASSERT_NE(wvp, nullptr);
        // Stored column after column: the first column is the first value of each row.
        EXPECT_EQ(wvp->data[0], 1.0f);
        // The text is written row by row, so its fifth number starts the second row. Stored by
        // columns, element 1 is row 1 of column 0, which is 5, and element 4 is row 0 of column 1,
        // which is 2.
        EXPECT_EQ(wvp->data[1], 5.0f);
        EXPECT_EQ(wvp->data[4], 2.0f);
        const PShaderParameterValue* map = group->findValue("diffuseMap", 0);
        ASSERT_NE(map, nullptr);
        ASSERT_NE(map->texture, nullptr);
        // The first image of that name in this database, so it keeps img with nothing added.
        EXPECT_STREQ(map->texture->getName(), "img");
    });
    (void)PShaderCustomParameter::unregisterCustomParameter(custom);
}

// A plain test without the fixture, since the lookup works on the text alone and needs no
// database.
TEST(CgFxSemantics, SemanticsAndNamesGiveTheirTypes)
{
    // Case does not matter: worldViewProjection gives 20 here, just as WorldViewProjection does in
    // the parameter test. An index in brackets does not hinder the match either.
    const struct
    {
        const char* text;
        PShaderParameterType type;
    } cases[] = {
        {"TEXTURE[0]", kShaderParameterTexture},
        {"worldViewProjection", 20},
        {"VIEWINVERSE", 32},
        {"Emissive", kShaderParameterColor},
        {"projection", 30},
        {"nothing at all", kShaderParameterUnknown},
        {"", kShaderParameterUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lookupSemanticCode(c.text), c.type);
    }
    // Kept out of the table because SCOPED_TRACE prints the row's text; a null pointer is accepted
    // and answers unknown.
    EXPECT_EQ(lookupSemanticCode(nullptr), kShaderParameterUnknown);
}

// Malformed profiles convert without reading past their texts: missing stages and names, empty or
// escaping urls, states without values or with numbers out of range, binds without parameters and
// parameters of every value kind.
TEST_F(CgFxFixture, HostileProfilesConvertWithinTheirTexts)
{
    // Several odd inputs share a profile to keep the list short: an escape cut off after its
    // percent sign, a stage name with one letter too many, a colour mask number beyond 32 bits,
    // 1e999 beyond the range of a double, a matrix with one number and a sampler whose source does
    // not exist.
    const char* profiles[] = {
        "<technique/>",
        "<technique><pass/><pass><shader/></pass></technique>",
        "<include sid='i'/><include sid='j' url=''/><include sid='k' url='%'/><technique><pass>"
        "<shader stage='VERTEX'><name source='i'/></shader><shader stage='VERTEX'><name source='j'>e</name>"
        "</shader><shader stage='FRAGMENT'><name source='k'>\t</name></shader></pass></technique>",
        "<include sid='up' url='file:///../../etc/passwd.cg'/><technique><pass><shader stage='VERTEXY'>"
        "<name>up</name><bind/><bind symbol=''/><bind><param/></bind></shader></pass></technique>",
        "<technique><code>C</code><pass><color_mask value='99999999999 -1 x'/><polygon_offset value='nan "
        "inf'/>"
        "<blend_color><red value='1e999'/></blend_color><alpha_func><func/></alpha_func><cull_face/>"
        "<cull_face_enable value=''/><line_width value='-'/><point_size/><blend_func><src/></blend_func>"
        "<shader stage='FRAGMENT'><compiler_target/><name source=''>   </name></shader></pass></technique>",
        "<newparam/><newparam sid=''><float4x4>1</float4x4><int4>1 2</int4><bool>x</bool></newparam>"
        "<newparam sid='s'><sampler2D><source>missing</source></sampler2D></newparam>"
        "<newparam sid='t'><samplerCUBE/><float3x4/></newparam><technique><newparam sid='s'><surface/>"
        "</newparam><pass/></technique>",
    };
    for (const char* profile : profiles) {
        SCOPED_TRACE(profile);
        convert(effect(profile), [](PShaderGroup* group) {
            // Every profile has a technique, so there is always a group, even for the bare one
            // without passes, where the loop below does not run.
            ASSERT_NE(group, nullptr);
            for (uint32_t i = 0; i < group->getPassCount(); ++i) {
                const PPassState& state = group->getPass(i)->getState();
                // Whatever the text said, the state must stay within the numbers the engine uses:
                // 0 to 2 for culling and at most 14 for a blend factor. The exact value does not
                // matter here.
                EXPECT_LE(state.cullFace, 2u);
                EXPECT_LE(state.blendSourceColor, 14u);
            }
        });
    }
    // The fuzz seed of the same kinds, converted whole.
    const Parsed parsed = parseDocument(
        readFile(std::string(PIMLOX_SOURCE_DIR) + "/tests/data/collada/cgfx-hostile.dae"),
        [&](PColladaLoaderExpat& context) {
            // Goes around convert because this file is a whole document already; its effect is
            // found by the id broken.
            PColladaLoader1_4 loader(database, &context);
            EXPECT_EQ(loader.processEffects(*daeCast<domCOLLADA>(context.getRoot())), PE_RESULT_NO_ERROR);
            auto* group = static_cast<PShaderGroup*>(context.findElement("broken")->getUserObject());
            ASSERT_NE(group, nullptr);
            // Bad content inside a pass does not cost the pass itself: all three are still there.
            EXPECT_EQ(group->getPassCount(), 3u);
        });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
}

// What a shader's program load answers, which the conversion passes over: 19 without code, 6 for a
// stage of another kind, 1 without url, 5 for a file that does not open.
TEST_F(CgFxFixture, ProgramLoadsAnswerWhyTheyFailed)
{
    write("here.cg", "HERE");
    // There are two codes so that the name none, which matches neither, cannot fall back on an
    // only code. The second pass has a name that would be found, so its failure can only come from
    // the stage.
    const std::string profile = "<code sid='a'>A</code><code sid='b'>B</code><technique><pass>"
                                "<shader stage='VERTEX'><name>none</name></shader></pass><pass>"
                                "<shader stage='HULL'><name>a</name></shader></pass></technique>";
    // Parses directly, because the handler and the loads need the loader and the profile's
    // elements, which convert does not give out.
    const Parsed parsed = parseDocument(colladaDocument(effect(profile)), [&](PColladaLoaderExpat& context) {
        PColladaLoader1_4 loader(database, &context);
        auto* effectElement = daeCast<domEffect>(context.findElement("fx"));
        ASSERT_NE(effectElement, nullptr);
        const domCgProfile& cg = *effectElement->profileCG.get(0);
        PShaderGroup* group = nullptr;
        ASSERT_EQ(database->createObject("visited", group), PE_RESULT_NO_ERROR);
        // The group is made by hand here, so it needs its passes before the handler visits: one
        // for each of the two calls below.
        ASSERT_EQ(group->setPassCount(2), PE_RESULT_NO_ERROR);
        PCgPassProgramHandler handler(loader, *group, cg, *cg.technique.get(0));
        // The missing code of the first pass does not stop the second visit, which reports its own
        // reason.
        EXPECT_EQ(handler.visitPass(*cg.technique.get(0)->pass.get(0)), PE_RESULT_NOT_FOUND);
        EXPECT_EQ(handler.visitPass(*cg.technique.get(0)->pass.get(1)), PE_RESULT_CORRUPT_DATA);

        PResult result = PE_RESULT_NO_ERROR;
        // The reason comes back through the last argument, as the function itself can only answer
        // null.
        EXPECT_EQ(loadCgProgramFile(loader, nullptr, "p", "main", kCgProfileUnknown, true, &result), nullptr);
        EXPECT_EQ(result, PE_RESULT_NULL_POINTER_ARGUMENT);
        EXPECT_EQ(loadCgProgramFile(loader, "gone.cg", "p", "main", kCgProfileUnknown, true, &result),
                  nullptr);
        EXPECT_EQ(result, PE_RESULT_INVALID_ARGUMENT);
        // The profile is unknown and so says nothing about the stage; the flag decides, and false
        // makes this a fragment program. A null entry does not keep the file from loading.
        PShaderProgram* program =
            loadCgProgramFile(loader, "here.cg", "p", nullptr, kCgProfileUnknown, false, &result);
        ASSERT_NE(program, nullptr);
        // The load before left an error in result, so this also shows that success writes it anew.
        EXPECT_EQ(result, PE_RESULT_NO_ERROR);
        EXPECT_EQ(program->getCode(0)->profileType, kShaderProfileTypeFragment);
    });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
    // The printed message quotes the url as given, so a maintainer can tell which file of a
    // document was not found.
    EXPECT_NE(parsed.printed.find("\"gone.cg\" does not open"), std::string::npos) << parsed.printed;
}

// A profile without a technique makes no group and no error.
TEST_F(CgFxFixture, AProfileWithoutATechniqueMakesNoGroup)
{
    // The callback runs all the same and gets null, and convert checks by its default that
    // processEffects reports no error.
    convert(effect("<code sid='c'>C</code>"), [](PShaderGroup* group) { EXPECT_EQ(group, nullptr); });
}

} // namespace
} // namespace ColladaTest
