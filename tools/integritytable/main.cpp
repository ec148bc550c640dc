#include "integritytable/IntegrityTable.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void printUsage(FILE* to)
{
    std::fprintf(to, "usage: integritytable ROOT OUTPUT.cpp\n"
                     "Digests the guarded data files of the game root ROOT and writes the integrity table\n"
                     "as the C++ source OUTPUT.cpp (left untouched when it already holds that table).\n");
}

} // namespace

// Exit status: 0 when the table was written or already current, 1 when the root or a file could not be
// read or the output not written, 2 for a wrong command line.
int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        printUsage(stdout);
        return 0;
    }
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
        printUsage(stderr);
        return 2;
    }
    std::vector<IntegrityTable::Row> rows;
    std::string error;
    if (!IntegrityTable::collectRows(argv[1], rows, error) ||
        !IntegrityTable::writeIfChanged(argv[2], IntegrityTable::writeSource(rows), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
