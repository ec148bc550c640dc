#include "ruvvdump/InputFile.h"
#include "ruvvdump/RuvvDump.h"

#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "scene/PSceneModule.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// ruvvdump [--schema] FILE...: prints the element tree of engine database files. A file that cannot
// be read or shown is reported on stderr, one line each, and the next file follows; the exit status
// is 2 when any file failed.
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
        if (files.size() > 1) {
            std::printf("== %s\n", file);
        }
        RuvvDump::InputFile input;
        std::string error;
        if (!input.open(file, error)) {
            std::fflush(stdout);
            std::fprintf(stderr, "ruvvdump: %s cannot be read: %s\n", file, error.c_str());
            status = 2;
            continue;
        }
        std::string text;
        const Ruviv::PResult result = RuvvDump::dumpDatabaseFile(input.data(), input.size(), options, text);
        std::fwrite(text.data(), 1, text.size(), stdout);
        // What is shown stays shown, whatever the next file does.
        std::fflush(stdout);
        if (result != Ruviv::PE_RESULT_NO_ERROR) {
            std::fprintf(stderr, "ruvvdump: %s: %s\n", file, Ruviv::PError::getErrorString(result));
            status = 2;
        }
    }
    Ruviv::terminate();
    return status;
}
