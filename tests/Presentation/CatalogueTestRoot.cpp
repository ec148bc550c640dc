/*
 * Builds a small game root in a new temporary folder: it writes two shader programs and three flat
 * grey textures of its own, then copies the staged programs and default palette beside them. The
 * test's own files come first because writing them creates the shaders and textures folders that
 * the copies need. A failed folder, texture or copy aborts the process, since tests on an
 * incomplete root would fail for misleading reasons.
 */
#include "CatalogueTestRoot.h"

#include "engine/render/gl/GoldenImage.h"

#include "Foundation/Constants.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

constexpr const char* kPaletteVertex = R"(#version 120
attribute vec4 position : POSITION;
attribute vec2 uv : TEXCOORD0;
uniform mat4 mvp : MODELVIEWPROJ;
varying vec2 texcoord : TEXCOORD0;
void main()
{
    texcoord = uv;
    gl_Position = mvp * position;
}
)";

// At time 0 this shows the first palette, at 1 the second; 0.25 between greys 40 and 120 gives 60.
constexpr const char* kPaletteFragment = R"(#version 120
varying vec2 texcoord : TEXCOORD0;
uniform sampler2D palette1;
uniform sampler2D palette2;
uniform float transitionTime;
void main()
{
    gl_FragColor = mix(texture2D(palette1, texcoord), texture2D(palette2, texcoord), transitionTime);
}
)";

void writeText(const std::filesystem::path& path, const char* text)
{
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary) << text;
}

void writeTexture(const std::filesystem::path& path, uint8_t red)
{
    GLTest::RgbImage image;
    image.width = 4;
    image.height = 4;
    // One value fills all three channels of the 16 pixels, 48 bytes, so the picture is grey.
    image.pixels.assign(4 * 4 * 3, red);
    std::string error;
    std::filesystem::create_directories(path.parent_path());
    if (!GLTest::writePng(path.string(), image, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
}

} // namespace

namespace PresentationTest {

std::string writeCatalogueRoot()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pimlox-catalogue-XXXXXX").string();
    // mkdtemp writes the final name over the six X's in place, so pattern itself is the folder's
    // path from here on.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    const std::filesystem::path root = pattern;
    writeText(root / "content/shaders/pal_vert.cg", kPaletteVertex);
    writeText(root / "content/shaders/pal_frag.cg", kPaletteFragment);
    writeTexture(root / "content/textures/pal_a.png", 40);
    writeTexture(root / "content/textures/pal_b.png", 120);
    writeTexture(root / "content/textures/pal_c.png", 200);
    // The shipped programs, as staged.
    for (const char* program :
         {"mesh_vert.cg", "mesh_no_pos_vert.cg", "font_frag.cg", "cave_vert.cg", "cave_frag.cg"}) {
        std::error_code error;
        std::filesystem::copy_file(std::filesystem::path(PIMLOX_STAGED_ROOT) / "content/shaders" / program,
                                   root / "content/shaders" / program, error);
        if (error) {
            std::fprintf(stderr, "cannot copy the staged program %s\n", program);
            std::abort();
        }
    }
    // The shipped default palette, as staged: the game always has it, and shaders that take it when
    // first used (the cave's) keep what they found then, whichever test uses them first.
    std::error_code error;
    std::filesystem::copy_file(std::filesystem::path(PIMLOX_STAGED_ROOT) / "content/textures" /
                                   (PALETTES_DEFAULT + ".png"),
                               root / "content/textures" / (PALETTES_DEFAULT + ".png"), error);
    if (error) {
        std::fprintf(stderr, "cannot copy the staged default palette\n");
        std::abort();
    }
    return pattern;
}

} // namespace PresentationTest
