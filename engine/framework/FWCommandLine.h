#pragma once

#include <cstddef>

namespace Ruviv {

// Splits a command-line text into words, in place: separators (space, tab, line feed) and the
// closing quote of each word are overwritten with NUL, and the returned array (new[]; the caller
// deletes it with delete[]) points into the text. Carriage return is an ordinary character. A word
// in double quotes keeps its separators; a quote inside a word ends that word and opens a quoted
// one. At most 1 + the number of separator characters words are taken. argc receives the count.
// Never returns null; an empty text gives argc 0.
char** splitCommandLine(char* text, int& argc);

// Drops the carriage return that ends a line (one right before a line feed, or at the end of the
// text), in place, as a text-mode read would; the bytes after move up. The new length.
size_t dropLineEndCarriageReturns(char* text, size_t length);

} // namespace Ruviv
