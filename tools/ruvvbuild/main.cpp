/*
 * Runs the builders from the command line, one output database per XML document. The palette is
 * loaded before the engine starts, so an unreadable one ends the run early. Each remaining
 * argument is then parsed and sent, by the name of its root element, to the animation builder or
 * the model builder. Failures are printed and counted, and the count decides the exit status.
 */
#include "ruvvbuild/RuvvBuild.h"

#include "core/PRuviv.h"
#include "framework/PFrameworkUtilities.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void printUsage(FILE* to)
{
    std::fprintf(
        to, "usage: ruvvbuild OUTPUT_FOLDER PALETTE.xml MODEL.xml...\n"
            "Builds each <model> description as OUTPUT_FOLDER/<name>.ruvv, coloured from the palette, and\n"
            "each <animations> description as the animation database OUTPUT_FOLDER/<name>.ruvv with its\n"
            "animation description OUTPUT_FOLDER/../animations/<name>.xml.\n");
}

bool loadPalette(const char* path, TexGen::Image& palette)
{
    TiXmlDocument document;
    std::string name;
    std::string error = "is not a readable XML document";
    if (document.LoadFile(path) && document.RootElement() != nullptr &&
        TexGen::buildImage(document.RootElement(), palette, name, error)) {
        return true;
    }
    std::fprintf(stderr, "%s: %s\n", path, error.c_str());
    return false;
}

} // namespace

// Exit status: 0 when every model was written, 1 when any failed (the others are still written), 2 for
// a wrong command line.
int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        printUsage(stdout);
        return 0;
    }
    // At least one document is needed, and a first argument starting with a dash is taken for an
    // unknown option, not a folder.
    if (argc < 4 || argv[1][0] == '-') {
        printUsage(stderr);
        return 2;
    }
    TexGen::Image palette;
    if (!loadPalette(argv[2], palette)) {
        return 1;
    }
    Ruviv::registerFrameworkUtilities();
    if (Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
        std::fprintf(stderr, "ruvvbuild: the engine cannot be initialised\n");
        return 1;
    }
    int failures = 0;
    for (int i = 3; i < argc; ++i) {
        TiXmlDocument document;
        // Reset for each document, so that one file's message cannot appear under the next.
        std::string error = "is not a readable XML document";
        const TiXmlElement* root = document.LoadFile(argv[i]) ? document.RootElement() : nullptr;
        const bool animations = root != nullptr && std::strcmp(root->Value(), "animations") == 0;
        // For the output folder "out/models" this is "out/models/../animations", which is
        // "out/animations".
        const std::string descriptions = std::string(argv[1]) + "/../animations";
        if (root == nullptr ||
            !(animations ? RuvvBuild::buildAnimations(root, argv[1], descriptions, error)
                         : RuvvBuild::buildModel(root, palette, argv[1], descriptions, error))) {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.c_str());
            ++failures;
        }
    }
    Ruviv::terminate();
    return failures == 0 ? 0 : 1;
}
