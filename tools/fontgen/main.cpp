/*
 * Command-line driver that turns a document of fonts into files, one font at a time. For each
 * child of the root, makeFont rasterises, then writes the atlas, the cell table and a copy of the
 * face, stopping at the first step that fails. main prints that step's error and goes on to the
 * next font, so one bad entry affects only the exit status.
 */
#include "fontgen/FontGen.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

void printUsage(FILE* to)
{
    std::fprintf(to, "usage: fontgen FACE_FOLDER TEXTURE_FOLDER FONT_FOLDER FONTS.xml\n"
                     "Rasterises every <font> of the <fonts> document: TEXTURE_FOLDER/<name>.png (8-bit RGBA\n"
                     "atlas), FONT_FOLDER/<name>.dat (its cells) and FONT_FOLDER/<name>.otf (the face).\n");
}

// The order matters: rasterise fills in font.name and font.face, having checked both as plain file
// names, before they become parts of paths. Files written before a failing step stay in place.
bool makeFont(const TiXmlElement* element, const std::string& faceFolder, const std::string& textures,
              const std::string& fonts, std::string& error)
{
    FontGen::SpriteFontImage font;
    if (!FontGen::rasterise(element, faceFolder, font, error) ||
        !TexGen::writePng(textures + "/" + font.name + ".png", font.atlas, error) ||
        !FontGen::writeBytes(fonts + "/" + font.name + ".dat", FontGen::encodeDescription(font.cells), error)) {
        return false;
    }
    std::error_code code;
    // Without overwrite_existing, a second run would fail on the copy left by the first.
    std::filesystem::copy_file(faceFolder + "/" + font.face, fonts + "/" + font.name + ".otf",
                               std::filesystem::copy_options::overwrite_existing, code);
    if (code) {
        error = "the face cannot be copied";
        return false;
    }
    return true;
}

} // namespace

// Exit status: 0 when every font was written, 1 when any failed (the others are still written), 2 for a
// wrong command line.
int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        printUsage(stdout);
        return 0;
    }
    if (argc != 5) {
        printUsage(stderr);
        return 2;
    }
    TiXmlDocument document;
    if (!document.LoadFile(argv[4]) || document.RootElement() == nullptr ||
        std::string(document.RootElement()->Value()) != "fonts") {
        std::fprintf(stderr, "%s: is not a <fonts> document\n", argv[4]);
        return 1;
    }
    int failures = 0;
    // Children are taken whatever their tag; rasterise refuses one that is not a font, which then
    // counts as a failure.
    for (const TiXmlElement* element = document.RootElement()->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        std::string error;
        if (!makeFont(element, argv[1], argv[2], argv[3], error)) {
            std::fprintf(stderr, "%s: %s\n", argv[4], error.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
