#include "fontgen/FontGen.h"
#include "texgen/TexGen.h"

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// The font faces the content's recipes use.
constexpr char kFaceFolder[] = "/usr/share/fonts/truetype/dejavu";

// One input as a recipe document of texgen (a <palette> or <texture>) or of fontgen (a <font>), built
// with the shipped faces: an image that builds has the size it names and four bytes a texel; a
// recipe refused says why.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TiXmlDocument document;
    document.Parse(std::string(reinterpret_cast<const char*>(data), size).c_str());
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr) {
        return 0;
    }
    std::string error;
    if (root->ValueStr() == "font") {
        FontGen::SpriteFontImage font;
        if (!FontGen::rasterise(root, kFaceFolder, font, error)) {
            if (error.empty()) {
                std::abort();
            }
            return 0;
        }
        if (font.atlas.pixels.size() != size_t{font.atlas.width} * font.atlas.height * 4 || font.cells.empty()) {
            std::abort();
        }
        return 0;
    }
    TexGen::Image image;
    std::string name;
    if (!TexGen::buildImage(root, image, name, error, kFaceFolder)) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    if (image.width == 0 || image.height == 0 || image.width > TexGen::kMaximumSide ||
        image.height > TexGen::kMaximumSide || image.pixels.size() != size_t{image.width} * image.height * 4 ||
        !TexGen::isSafeFileName(name)) {
        std::abort();
    }
    return 0;
}
