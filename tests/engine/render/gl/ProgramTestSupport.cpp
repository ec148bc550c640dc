/*
 * Supplies a lit, textured pair of program sources and two helpers that turn source into a program
 * and two programs into a group, each raising a test expectation when creation reports an error.
 */
#include "ProgramTestSupport.h"

#include "render/PShaderGroup.h"
#include "render/PShaderProgram.h"

#include <gtest/gtest.h>

namespace GLTest {

// The normal is extended with w = 0 so that the translation in world leaves it alone. A vertex
// facing along lightDirection gets the full light colour, and one facing away gets a quarter of
// it, from 0.25 + 0.75 * 0.
const char* const kLitVertexProgram = R"(#version 120
attribute vec4 position : POSITION;
attribute vec3 normal : NORMAL;
attribute vec2 uv : TEXCOORD0;
uniform mat4 mvp : MODELVIEWPROJ;
uniform mat4 world : MODEL;
uniform vec4 lightDirection : LIGHTDIRECTIONWS;
uniform vec4 lightColor;
varying vec2 texcoord : TEXCOORD0;
varying vec3 shade : COLOR0;
void main()
{
    vec3 n = normalize((world * vec4(normal, 0.0)).xyz);
    float diffuse = max(dot(n, normalize(lightDirection.xyz)), 0.0);
    shade = lightColor.rgb * (0.25 + 0.75 * diffuse);
    texcoord = uv;
    gl_Position = mvp * position;
}
)";

// GLSL links varyings by name, so texcoord and shade must stay spelled and typed as in the vertex
// program.
const char* const kLitFragmentProgram = R"(#version 120
varying vec2 texcoord : TEXCOORD0;
varying vec3 shade : COLOR0;
uniform sampler2D diffuseMap;
uniform vec4 tint : COLOR;
void main()
{
    gl_FragColor = vec4(shade, 1.0) * tint * texture2D(diffuseMap, texcoord);
}
)";

Ruviv::PShaderProgram* makeSourceProgram(Ruviv::PDatabase* database, const char* name, const char* source,
                                         uint32_t stage, uint32_t profile)
{
    Ruviv::PResult result = Ruviv::PE_RESULT_UNKNOWN_ERROR;
    Ruviv::PShaderProgram* program =
        Ruviv::createShaderProgram(database, name, source, nullptr, profile, stage,
                                   &Ruviv::PShaderProgramCodeType::cgSource, &result, 0);
    // ASSERT_EQ cannot stand here, because it returns without a value. The pointer is therefore
    // returned even after a failure.
    EXPECT_EQ(result, Ruviv::PE_RESULT_NO_ERROR) << name;
    return program;
}

Ruviv::PShaderGroup* makeProgramGroup(Ruviv::PDatabase* database, const char* name,
                                      Ruviv::PShaderProgram* vertex, Ruviv::PShaderProgram* fragment)
{
    Ruviv::PResult result = Ruviv::PE_RESULT_UNKNOWN_ERROR;
    Ruviv::PShaderGroup* group = Ruviv::createShaderGroup(vertex, fragment, database, name, &result);
    EXPECT_EQ(result, Ruviv::PE_RESULT_NO_ERROR) << name;
    return group;
}

} // namespace GLTest
