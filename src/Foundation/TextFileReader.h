#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Hands out a text file line by line and splits lines as comma-separated values. Every line-oriented
// content file (constants, manifests, level texts, level list, movement scripts) goes through it.
// A plain object, usually on the caller's stack; one thread at a time.
class TextFileReader
{
public:
    // A text file longer than this reads as an empty one, after a line naming it: 16 times the largest
    // text the game ships (the constants file, 58 KB), rounded up.
    static constexpr size_t kMaxFileBytes = size_t{1} << 20;

    // A reader over the text file at fileName, relative to the game's root directory. A file that
    // cannot be opened, or is longer than kMaxFileBytes, reads as an empty text. While the debug switch DEBUGGING_LOG_FILE_ACCESS is
    // on, the name is written to the log first.
    explicit TextFileReader(const std::string& fileName);
    // A reader over the content of a text file, taken up to its first zero byte.
    static TextFileReader fromText(std::string_view content);

    // From now on every line handed out is lower-cased ("C" rules).
    void setLowerCase() { lowerCase = true; }

    // The characters up to the next line feed (which is consumed), with every carriage return removed.
    // At the end of the text: an empty line, and isEof becomes true. A last line without a line feed is
    // returned by the read that reaches the end, so isEof is already true after it.
    std::string readLine();
    // True once a read has reached the end of the text.
    bool isEof() const { return eof; }
    // Back to the start of the text.
    void rewind();

    // readLine split at every ",": every double quote removed from each field, empty fields at the end
    // dropped (an empty line gives no fields). A quoted field cannot hold a comma.
    std::vector<std::string> readCsvLine();

private:
    TextFileReader() = default;

    bool lowerCase = false;
    std::string text;
    size_t position = 0;
    bool eof = false;
};
