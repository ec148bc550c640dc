/*
 * Holds a whole text in memory and cuts lines from it by moving a position forward. Both ways of
 * building a reader keep only what precedes the first zero byte. When readFileContent fails the
 * text stays empty, so the first read already reports the end. readCsvLine takes its line from
 * readLine and so shares its lower-casing and end detection.
 */
#include "Foundation/TextFileReader.h"

#include "Foundation/DebugSwitches.h"
#include "Foundation/FileContent.h"
#include "Foundation/Log.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/StringUtils.h"

#include <cstdint>
#include <vector>

namespace {

std::string upToFirstZero(std::string_view content)
{
    // Without a zero byte find returns npos, and substr then takes everything.
    return std::string(content.substr(0, content.find('\0')));
}

} // namespace

TextFileReader::TextFileReader(const std::string& fileName)
{
    if (DEBUGGING_LOG_FILE_ACCESS && !DEBUGGING_DISABLE_ALL_DEBUG_STUFF) {
        Log::write(fileName);
    }
    std::vector<uint8_t> content;
    if (readFileContent(fileName, getRootDirectory(), content, kMaxFileBytes)) {
        text = upToFirstZero(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
    }
}

TextFileReader TextFileReader::fromText(std::string_view content)
{
    TextFileReader reader;
    reader.text = upToFirstZero(content);
    return reader;
}

std::string TextFileReader::readLine()
{
    if (position >= text.size()) {
        eof = true;
        return {};
    }
    size_t lineFeed = text.find('\n', position);
    size_t lineEnd = lineFeed == std::string::npos ? text.size() : lineFeed;
    std::string line;
    line.reserve(lineEnd - position);
    for (size_t i = position; i < lineEnd; ++i) {
        if (text[i] != '\r') {
            line += text[i];
        }
    }
    if (lineFeed == std::string::npos) {
        position = text.size();
        eof = true;
    } else {
        position = lineFeed + 1;
    }
    return lowerCase ? toLowerCase(line) : line;
}

void TextFileReader::rewind()
{
    // The lower-case setting survives a rewind.
    position = 0;
    eof = false;
}

std::vector<std::string> TextFileReader::readCsvLine()
{
    std::vector<std::string> fields = splitString(readLine(), ",", false);
    for (std::string& field : fields) {
        field = eraseAll(field, "\"");
    }
    // Quotes are gone by now, so a quoted empty field at the end is dropped too, while empty
    // fields between filled ones stay and keep their column.
    while (!fields.empty() && fields.back().empty()) {
        fields.pop_back();
    }
    return fields;
}
