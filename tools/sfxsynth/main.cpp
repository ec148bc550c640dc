// sfxsynth: synthesises the game's sound samples from a description and writes them with the event
// project manifest that names them.
//   sfxsynth <description.xml> <output folder> [manifest name, default qz.fev]
// Exit status 0 on success, 1 for a description or output that fails, 2 for wrong usage.

#include "sfxsynth/SfxSynth.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: sfxsynth <description.xml> <output folder> [manifest name]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "sfxsynth: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    SfxSynth::Output output;
    std::string error;
    if (!SfxSynth::synthesise(text.str(), output, error)) {
        std::fprintf(stderr, "sfxsynth: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::error_code code;
    std::filesystem::create_directories(argv[2], code);
    if (!SfxSynth::writeOutput(output, argv[2], argc == 4 ? argv[3] : "qz.fev", error)) {
        std::fprintf(stderr, "sfxsynth: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
