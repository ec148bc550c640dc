#pragma once

#include "RenderTestSupport.h"

#include "core/PDatabase.h"
#include "render/PShaderParameter.h"
#include "render/PShaderProgram.h"

#include <cstdint>
#include <memory>

namespace ShaderTest {

// A custom parameter entry named "wind" that materials of the tests refer to; registered while
// the object lives.
class CustomWind
{
public:
    CustomWind();
    ~CustomWind();
    CustomWind(const CustomWind&) = delete;
    CustomWind& operator=(const CustomWind&) = delete;

    Ruviv::PShaderCustomParameter entry;
};

// A code handler for the tests: accepts "CgSource" code whose text begins with "analyse:", and
// fills the code from the text after it: "s:<name>:<render type>" adds a stream,
// "p:<name>:<type>:<format>" a parameter (an empty name leaves it unnamed), items split by ';'.
class TextCodeHandler final : public Ruviv::PShaderProgramCodeHandler
{
public:
    TextCodeHandler();
    ~TextCodeHandler() override;

    bool canHandle(const Ruviv::PShaderProgramCode& code) override;
    Ruviv::PResult analyse(Ruviv::PShaderProgramCode& code) override;

    int processed = 0;
};

// A vertex program of one "CgSource" code whose text the handler analyses.
Ruviv::PShaderProgram* makeProgram(Ruviv::PDatabase* database, const char* name, const char* text,
                                   uint32_t profileType);

// Fills the database with an object of every material class: textures, a light node, programs
// (source and binary code with streams and parameters), a parameter object, groups with passes of
// every render-state group, render targets and layers, values of every kind (numeric formats,
// half, texture, light, custom, object links) and instances with overrides. Needs a CustomWind and
// a TextCodeHandler alive.
void generateMaterials(Ruviv::PDatabase* database);

// The engine with the scene and render modules (light values link scene nodes), a registered
// "wind" custom parameter and the text code handler.
class ShaderFixture : public RenderTest::RenderFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<CustomWind> wind;
    std::unique_ptr<TextCodeHandler> handler;
};

} // namespace ShaderTest
