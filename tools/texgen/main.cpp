/*
 * Turns each recipe named on the command line into one PNG in the output folder. Every pass starts
 * with a fresh document, image, name and error, so a failed recipe is reported and counted without
 * affecting the next.
 */
#include "texgen/TexGen.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void printUsage(FILE* to)
{
    std::fprintf(to, "usage: texgen [--faces FONT_FOLDER] OUTPUT_FOLDER RECIPE.xml...\n"
                     "Writes each <palette> or <texture> recipe as OUTPUT_FOLDER/<name>.png (8-bit RGBA);\n"
                     "a recipe's <text> steps read their font faces from FONT_FOLDER.\n");
}

} // namespace

// Exit status: 0 when every recipe was written, 1 when any failed (the others are still written), 2 for
// a wrong command line.
int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        printUsage(stdout);
        return 0;
    }
    int first = 1;
    std::string faceFolder;
    if (argc > 2 && std::strcmp(argv[1], "--faces") == 0) {
        faceFolder = argv[2];
        first = 3;
    }
    // The count is tested before argv[first] is read. With --faces, first is 3, so argc must be at
    // least 5: a folder and one recipe.
    if (argc < first + 2 || argv[first][0] == '-') {
        printUsage(stderr);
        return 2;
    }
    const std::string folder = argv[first];
    // The counter redraws its line with a carriage return, which only suits a terminal.
    const bool progress = isatty(STDERR_FILENO) != 0;
    int failures = 0;
    for (int i = first + 1; i < argc; ++i) {
        TiXmlDocument document;
        TexGen::Image image;
        std::string name;
        std::string error;
        if (!document.LoadFile(argv[i])) {
            error = "is not a readable XML document";
        } else if (document.RootElement() == nullptr) {
            // The order matters: buildImage fills in the name that the output path uses.
            error = "has no root element";
        } else if (TexGen::buildImage(document.RootElement(), image, name, error, faceFolder) &&
                   TexGen::writePng(folder + "/" + name + ".png", image, error)) {
            if (progress) {
                // With first 1 and argc 5, the first recipe (i = 2) shows 1/3.
                std::fprintf(stderr, "\r%d/%d", i - first, argc - first - 1);
            }
            continue;
        }
        std::fprintf(stderr, "%s: %s\n", argv[i], error.c_str());
        ++failures;
    }
    if (progress) {
        std::fprintf(stderr, "\n");
    }
    return failures == 0 ? 0 : 1;
}
