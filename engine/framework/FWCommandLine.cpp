#include "framework/FWCommandLine.h"

#include <cstddef>

namespace Ruviv {

namespace {

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

} // namespace

char** splitCommandLine(char* text, int& argc)
{
    // Every separator can end a word, so one word more than separators is the most there can be
    // (counting spaces alone would drop the words of a one-word-per-line arguments file).
    size_t capacity = 1;
    for (const char* p = text; *p != '\0'; ++p) {
        capacity += isSeparator(*p) ? 1 : 0;
    }
    char** argv = new char*[capacity]();
    size_t count = 0;
    bool quotePending = false;
    char* p = text;
    while (count < capacity) {
        while (isSeparator(*p)) {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        if (*p != '"' && !quotePending) {
            argv[count] = p;
            while (*p != '\0' && !isSeparator(*p) && *p != '"') {
                ++p;
            }
            ++count;
            if (*p == '\0') {
                break;
            }
            // A quote right after a word opens a quoted word.
            quotePending = *p == '"';
            *p++ = '\0';
        } else {
            if (*p == '"') {
                ++p;
            }
            argv[count] = p;
            while (*p != '\0' && *p != '"') {
                ++p;
            }
            ++count;
            if (*p == '\0') {
                break;
            }
            *p++ = '\0';
            quotePending = false;
        }
    }
    argc = static_cast<int>(count);
    return argv;
}

size_t dropLineEndCarriageReturns(char* text, size_t length)
{
    size_t kept = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\r' && (i + 1 == length || text[i + 1] == '\n')) {
            continue;
        }
        text[kept++] = text[i];
    }
    return kept;
}

} // namespace Ruviv
