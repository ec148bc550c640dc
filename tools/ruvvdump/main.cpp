#include "ruvvdump/RuvvDump.h"

#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "scene/PSceneModule.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// ruvvdump [--schema] FILE...: prints the element tree of engine database files.
int main(int argc, char** argv)
{
    RuvvDump::Options options;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--schema") == 0) {
            options.schema = true;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: ruvvdump [--schema] FILE...\n");
        return 1;
    }
    if (Ruviv::registerEngineModule(Ruviv::getSceneEngineModule()) != Ruviv::PE_RESULT_NO_ERROR ||
        Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
        std::fprintf(stderr, "ruvvdump: the engine could not start\n");
        return 2;
    }
    int status = 0;
    for (const char* file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "ruvvdump: %s cannot be read\n", file);
            status = 2;
            continue;
        }
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        std::string text;
        const Ruviv::PResult result = RuvvDump::dumpDatabaseFile(bytes.data(), bytes.size(), options, text);
        if (files.size() > 1) {
            std::printf("== %s\n", file);
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (result != Ruviv::PE_RESULT_NO_ERROR) {
            std::fprintf(stderr, "ruvvdump: %s: %s\n", file, Ruviv::PError::getErrorString(result));
            status = 2;
        }
    }
    Ruviv::terminate();
    return status;
}
