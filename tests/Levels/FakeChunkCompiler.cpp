// Stands in for the level-chunk compiler in tests: "fake_chunk_compiler MAP -o COMPANION". What the
// map holds says what it does: "fail" exits 1, "silent" exits 0 without writing, "term" raises
// SIGTERM; any other map makes it write its arguments, each followed by a zero byte, into COMPANION
// and exit 0. Another command line exits 2.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4 || std::strcmp(argv[2], "-o") != 0) {
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string map((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (map == "fail") {
        return 1;
    }
    if (map == "term") {
        std::raise(SIGTERM);
    }
    if (map == "silent") {
        return 0;
    }
    FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) {
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
