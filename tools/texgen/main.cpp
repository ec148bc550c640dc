#include "texgen/TexGen.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void printUsage(FILE* to)
{
    std::fprintf(to, "usage: texgen OUTPUT_FOLDER RECIPE.xml...\n"
                     "Writes each <palette> or <texture> recipe as OUTPUT_FOLDER/<name>.png (8-bit RGBA).\n");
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
    if (argc < 3 || argv[1][0] == '-') {
        printUsage(stderr);
        return 2;
    }
    const std::string folder = argv[1];
    const bool progress = isatty(STDERR_FILENO) != 0;
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        TiXmlDocument document;
        TexGen::Image image;
        std::string name;
        std::string error;
        if (!document.LoadFile(argv[i])) {
            error = "is not a readable XML document";
        } else if (document.RootElement() == nullptr) {
            error = "has no root element";
        } else if (TexGen::buildImage(document.RootElement(), image, name, error) &&
                   TexGen::writePng(folder + "/" + name + ".png", image, error)) {
            if (progress) {
                std::fprintf(stderr, "\r%d/%d", i - 1, argc - 2);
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
