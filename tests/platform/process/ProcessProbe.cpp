// The program the process tests start: "probe <record> <ending> [arguments...]". Writes every
// argument after <ending> to the file <record>, each followed by a zero byte, and the first byte it
// reads from standard input (or "EOF"), then ends as <ending> says: a number is its exit status,
// "term" raises SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 3) {
        return 100;
    }
    FILE* record = std::fopen(argv[1], "wb");
    if (record == nullptr) {
        return 101;
    }
    for (int i = 3; i < argc; ++i) {
        std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, record);
    }
    const int first = std::getchar();
    std::fputs(first == EOF ? "EOF" : "input", record);
    std::fclose(record);
    if (std::strcmp(argv[2], "term") == 0) {
        std::raise(SIGTERM);
    }
    return std::atoi(argv[2]);
}
