#include "Foundation/TextFileReader.h"

#include "Foundation/StringUtils.h"

TextFileReader TextFileReader::fromText(std::string_view content)
{
    return TextFileReader(std::string(content.substr(0, content.find('\0'))));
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
    position = 0;
    eof = false;
}

std::vector<std::string> TextFileReader::readCsvLine()
{
    std::vector<std::string> fields = splitString(readLine(), ",", false);
    for (std::string& field : fields) {
        field = eraseAll(field, "\"");
    }
    while (!fields.empty() && fields.back().empty()) {
        fields.pop_back();
    }
    return fields;
}
