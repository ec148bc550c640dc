/*
 * Builds the built-in Phong and Lambert shader groups, untextured or textured, and keeps them per
 * kind in the loader. The get methods go through cachedGroup, which calls the matching create
 * method the first time a kind is asked for and returns the stored group afterwards. Blended
 * variants start as the same groups and are then reworked by makeBlended into two blending passes.
 * Both families use the same shader sources and differ only in the names given to their programs
 * and groups.
 */
#include "collada/loader/PColladaLoader.h"
#include "core/PLinkHandler.h"
#include "core/PUniqueName.h"
#include "render/PShaderGroup.h"
#include "render/PShaderProgram.h"

#include <cstring>
#include <string>
#include <vector>

namespace Ruviv {

namespace {

// One default program: its source for our Cg layer (GLSL 1.20 with Cg-style semantics) and the
// length of its precompiled binary, which a back-end of its own would read and ours does not, so
// it holds zeros.
struct DefaultProgram
{
    uint32_t stage;
    const char* source;
    uint32_t binaryLength;
};

// The light direction is normalised over all four components, so its xyz part has unit length only
// when the light position and the vertex position have the same w.
constexpr DefaultProgram kUntexturedVertex = {kShaderProfileTypeVertex, R"(#version 120
// Per-vertex diffuse lighting of one point light, in object space.
attribute vec4 position : POSITION;
attribute vec3 normal : NORMAL;
uniform mat4 ModelViewProj;
uniform vec4 lightPositionOS;
uniform vec3 lightColor;
uniform vec3 diffuse;
varying vec3 colour : COLOR;
void main()
{
    gl_Position = ModelViewProj * position;
    vec4 lightDirection = normalize(lightPositionOS - position);
    float lum = dot(normal, lightDirection.xyz);
    colour = lightColor * lum * diffuse;
}
)",
                                              1010};

constexpr DefaultProgram kUntexturedFragment = {kShaderProfileTypeFragment, R"(#version 120
varying vec3 colour : COLOR;
void main()
{
    gl_FragColor = vec4(colour, 1.0);
}
)",
                                                242};

// The names and semantics of the varyings must match those of both textured fragment programs,
// since this vertex program is paired with either.
constexpr DefaultProgram kTexturedVertex = {kShaderProfileTypeVertex, R"(#version 120
// Per-vertex diffuse lighting of one point light, in object space; texture coordinates pass on.
attribute vec4 position : POSITION;
attribute vec3 normal : NORMAL;
attribute vec2 texCoord : TEXCOORD0;
uniform mat4 ModelViewProj;
uniform vec4 lightPositionOS;
uniform vec3 lightColor;
uniform vec3 diffuse;
varying vec3 colour : COLOR;
varying vec2 texCoordOut : TEXCOORD0;
void main()
{
    gl_Position = ModelViewProj * position;
    vec4 lightDirection = normalize(lightPositionOS - position);
    float lum = dot(normal, lightDirection.xyz);
    colour = lightColor * lum * diffuse;
    texCoordOut = texCoord;
}
)",
                                            1170};

constexpr DefaultProgram kTexturedFragment = {kShaderProfileTypeFragment, R"(#version 120
varying vec3 colour : COLOR;
varying vec2 texCoordOut : TEXCOORD0;
uniform sampler2D texture;
void main()
{
    gl_FragColor = vec4(texture2D(texture, texCoordOut).xyz * colour, 1.0);
}
)",
                                              386};

// Takes the same inputs as kTexturedFragment, so it can replace that program in a group without a
// change of vertex program.
constexpr DefaultProgram kAlphaTexturedFragment = {kShaderProfileTypeFragment, R"(#version 120
// The texture's alpha is the output's.
varying vec3 colour : COLOR;
varying vec2 texCoordOut : TEXCOORD0;
uniform sampler2D texture;
void main()
{
    vec4 t = texture2D(texture, texCoordOut);
    gl_FragColor = vec4(colour * t.xyz, t.w);
}
)",
                                                   386};

// The binary code first, then the source code; the results of the two calls are not checked.
PShaderProgram* createDefaultProgram(const DefaultProgram& program, const char* baseName, PDatabase* database)
{
    const std::vector<char> binary(program.binaryLength, 0);
    const PUniqueName name(database, "%s", baseName);
    PShaderProgram* created =
        createShaderProgram(database, name.c_str(), binary.data(), nullptr, kCgProfileUnknown, program.stage,
                            &PShaderProgramCodeType::cgPlatformBinary, nullptr, program.binaryLength);
    // Without a program there is nothing to add source to, and the caller gets null. The length
    // passed with the source counts its terminator.
    if (created != nullptr) {
        (void)created->addProgramCode(program.source, nullptr, kCgProfileUnknown, program.stage,
                                      &PShaderProgramCodeType::cgSource,
                                      static_cast<uint32_t>(std::strlen(program.source) + 1));
    }
    return created;
}

// A one-pass group of the kind's programs under the family's names.
PShaderGroup* createDefaultGroup(uint32_t kind, PDatabase* database, const char* family)
{
    // Kind 0 is untextured; every other value selects the textured pair. The range of kind is
    // checked in cachedGroup, not here.
    const bool textured = kind != 0;
    const std::string prefix(family);
    // The family is a name prefix: "phong" gives "phongVertexShader", "phongFragmentShader" and
    // "phongShaderGroup" as base names.
    PShaderProgram* vertex = createDefaultProgram(textured ? kTexturedVertex : kUntexturedVertex,
                                                  (prefix + "VertexShader").c_str(), database);
    PShaderProgram* fragment = createDefaultProgram(textured ? kTexturedFragment : kUntexturedFragment,
                                                    (prefix + "FragmentShader").c_str(), database);
    const PUniqueName name(database, "%sShaderGroup", family);
    return createShaderGroup(vertex, fragment, database, name.c_str(), nullptr);
}

// Two passes blending over what is drawn, the faces of one winding in each; a textured group takes
// its alpha from the texture. Stops at the first step that fails.
void makeBlended(PColladaLoader& loader, PShaderGroup* group, uint32_t kind, PDatabase* database)
{
    constexpr uint32_t kBlendOne = 1;
    constexpr uint32_t kBlendOneMinusSourceAlpha = 7;
    constexpr uint32_t kCullCounterClockwise = 1;
    constexpr uint32_t kCullClockwise = 2;
    // The alpha program goes into pass 0 while it is still the pass to be copied, so copyPass
    // below carries it into pass 1 as well. Doing this after the copy would leave the second pass
    // with the opaque fragment program.
    if (kind != 0) {
        PShaderProgram* fragment = loader.createAlphaTexturedFragmentProgram(database);
        if (group->getPass(0)->setFragmentProgram(group, fragment, getDefaultLinkHandler()) !=
                PE_RESULT_NO_ERROR ||
            group->updateFromPrograms() != PE_RESULT_NO_ERROR) {
            return;
        }
    }
    group->setInstancesRequireSorting(true);
    // The group needs room for two passes before pass 0 can be copied into slot 1.
    if (group->setPassCount(2) != PE_RESULT_NO_ERROR ||
        group->copyPass(0, 1, getDefaultLinkHandler()) != PE_RESULT_NO_ERROR) {
        return;
    }
    for (uint32_t pass = 0; pass < 2; ++pass) {
        // The source colour is added in full and what is already drawn is scaled by one minus the
        // source alpha: an alpha of 0.25 keeps 75 percent of the background. The colour is
        // therefore not multiplied by alpha here.
        group->getPass(pass)->setBlendState(true, kBlendOne, kBlendOneMinusSourceAlpha);
        // Pass 0 drops the counter-clockwise faces and pass 1 the clockwise ones, so a face is
        // drawn in one pass only and the two windings never blend in mixed order within an
        // instance.
        group->getPass(pass)->setCullFaceState(pass == 0 ? kCullCounterClockwise : kCullClockwise);
    }
}

} // namespace

// Makes a new program on each call and stores nothing. The base name begins with "phong" even when
// the program is meant for a Lambert group.
PShaderProgram* PColladaLoader::createAlphaTexturedFragmentProgram(PDatabase* database)
{
    return createDefaultProgram(kAlphaTexturedFragment, "phongFragmentShader", database);
}

// Creates a fresh group on every call; sharing happens only through the get methods.
PShaderGroup* PColladaLoader::createPhongShaderGroup(uint32_t kind, PDatabase* database)
{
    return createDefaultGroup(kind, database, "phong");
}

PShaderGroup* PColladaLoader::createLambertShaderGroup(uint32_t kind, PDatabase* database)
{
    return createDefaultGroup(kind, database, "lambert");
}

PShaderGroup* PColladaLoader::getPhongShaderGroup(uint32_t kind, PDatabase* database)
{
    return cachedGroup(phongShaderGroups, kind, database, &PColladaLoader::createPhongShaderGroup, false);
}

PShaderGroup* PColladaLoader::getLambertShaderGroup(uint32_t kind, PDatabase* database)
{
    return cachedGroup(lambertShaderGroups, kind, database, &PColladaLoader::createLambertShaderGroup, false);
}

// Blended groups have a cache of their own because makeBlended changes the group in place; with a
// shared slot, opaque users would get the blended passes too.
PShaderGroup* PColladaLoader::getBlendedPhongShaderGroup(uint32_t kind, PDatabase* database)
{
    return cachedGroup(blendedPhongShaderGroups, kind, database, &PColladaLoader::createPhongShaderGroup,
                       true);
}

PShaderGroup* PColladaLoader::getBlendedLambertShaderGroup(uint32_t kind, PDatabase* database)
{
    return cachedGroup(blendedLambertShaderGroups, kind, database, &PColladaLoader::createLambertShaderGroup,
                       true);
}

PShaderGroup* PColladaLoader::cachedGroup(PShaderGroup** cache, uint32_t kind, PDatabase* database,
                                          CreateGroup create, bool blended)
{
    // The check keeps kind within the cache arrays; a kind out of range gives null and creates
    // nothing.
    if (kind >= kDefaultShaderKinds) {
        return nullptr;
    }
    // A failed creation leaves the slot null, so the next call tries again. Once the slot is
    // filled, the database argument no longer matters: the group made with the first caller's
    // database is returned.
    if (cache[kind] == nullptr) {
        cache[kind] = (this->*create)(kind, database);
        // Runs only on creation, so the passes of a cached group are not set up a second time.
        if (cache[kind] != nullptr && blended) {
            makeBlended(*this, cache[kind], kind, database);
        }
    }
    return cache[kind];
}

} // namespace Ruviv
