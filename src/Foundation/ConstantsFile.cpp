#include "Foundation/ConstantsFile.h"

#include "Foundation/CheatDetector.h"
#include "Foundation/ConstantKeyTable.h"
#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/StringUtils.h"
#include "Foundation/TextFileReader.h"

#include "core/PFileStream.h"
#include "base/PPrint.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>

FloatConstants floatConstants;
IntConstants intConstants;
BoolConstants boolConstants;
StringConstants stringConstants;
std::string constantsSection = "GENERAL";

namespace {

// True when the quoted part of a text decides how it is read: the text holds a double quote and its
// first one comes before its first "//" (or there is no "//").
bool quoteComesFirst(const std::string& text)
{
    size_t quote = text.find('"');
    return quote != std::string::npos && quote < text.find("//");
}

// One half of a line as tokens. A half whose first quote comes before any comment starts with the
// token that runs from its start through the closing quote; without a closing quote that token is
// empty and the whole half is split as plain text after it.
std::vector<std::string> tokeniseHalf(const std::string& half)
{
    std::vector<std::string> tokens;
    std::string rest = half;
    if (quoteComesFirst(half)) {
        size_t closing = half.find('"', half.find('"') + 1);
        if (closing != std::string::npos) {
            tokens.push_back(half.substr(0, closing + 1));
            rest = half.substr(closing + 1);
        } else {
            tokens.emplace_back();
        }
    }
    appendStrings(tokens, splitString(rest, " ", false));
    return tokens;
}

// Cuts the token list at the first comment: the token holding a "//" outside quotes keeps the text
// before it (and goes when that is empty), and every later token goes.
void stripComment(std::vector<std::string>& tokens)
{
    for (size_t i = 0; i < tokens.size(); ++i) {
        size_t comment = tokens[i].find("//");
        if (comment == std::string::npos || quoteComesFirst(tokens[i])) {
            continue;
        }
        tokens[i].resize(comment);
        tokens.resize(tokens[i].empty() ? i : i + 1);
        return;
    }
}

// Where a line came from, for its diagnostic.
struct LineSource
{
    std::string_view file;
    int line = 0;
};

void storeLine(const std::vector<std::string>& tokens, const LineSource& where);

// Reads path into the tables; false, after one diagnostic, when the file cannot be opened. The text
// reader reads a missing file as an empty one, so the file is opened once on its own first to tell
// the two apart.
bool readConstantsFile(const std::string& path)
{
    std::string root = getRootDirectory();
    Ruviv::PFileStream probe(path.c_str(), root.c_str(), true);
    if (!probe.isOpen()) {
        char text[512];
        std::snprintf(text, sizeof(text),
                      "constants: %s cannot be opened in %s; every constant keeps its built-in value",
                      path.c_str(), root.c_str());
        Ruviv::printf("%s\n", text);
        return false;
    }
    probe.close();

    TextFileReader reader(path);
    LineSource where{path, 0};
    while (!reader.isEof()) {
        ++where.line;
        std::vector<std::string> tokens = splitConstantsLine(reader.readLine());
        if (!tokens.empty()) {
            storeLine(tokens, where);
        }
    }
    return true;
}

void reportLine(const LineSource& where, const std::vector<std::string>& tokens, const std::string& key,
                const std::string& why)
{
    std::string text = "constants: ";
    if (!where.file.empty()) {
        text += std::string(where.file) + " line " + std::to_string(where.line) + ": ";
    }
    text += tokens[0] + " " + tokens[1] + " = " + tokens[2] + " " + why + "; " + key +
            (findConstantKey(key) != nullptr ? " keeps its built-in value" : " reads as 0");
    Ruviv::printf("%s\n", text.c_str());
}

// The whole text as a number; false for an empty text, one with anything after the number, or one
// that is no number at all.
bool parseNumber(const std::string& text, double& value)
{
    const char* start = text.c_str();
    char* end = nullptr;
    value = std::strtod(start, &end);
    return end != start && *end == '\0';
}

bool parseInteger(const std::string& text, long long& value)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(start, &end, 10);
    return end != start && *end == '\0' && errno == 0;
}

// True when a path text would leave the game root: it starts at a root or a drive, or one of its
// components is "..".
bool leavesRoot(std::string_view text)
{
    if (!text.empty() && (text[0] == '/' || text[0] == '\\')) {
        return true;
    }
    if (text.size() > 1 && text[1] == ':') {
        return true;
    }
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("/\\", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (text.substr(start, end - start) == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Why a number of the constants file is refused for key (empty when it is taken).
std::string refusal(const ConstantKey* known, double value)
{
    if (!std::isfinite(value)) {
        return "is not a finite number";
    }
    const ConstantRange range = known != nullptr ? constantRangeOf(*known) : ConstantRange{};
    if (known != nullptr && (value < range.minimum || value > range.maximum)) {
        char text[128];
        std::snprintf(text, sizeof(text), "is outside %g .. %g", range.minimum, range.maximum);
        return text;
    }
    return {};
}

template <class Value>
Value builtInOf(const ConstantKey* known, ConstantType type, Value otherwise)
{
    return known != nullptr && known->type == type ? std::get<Value>(known->builtIn) : otherwise;
}

void storeLine(const std::vector<std::string>& tokens, const LineSource& where)
{
    if (!tokens.empty() && tokens[0] == ">") {
        // A ">" without a name keeps the current section.
        if (tokens.size() > 1) {
            constantsSection = toUpperCase(tokens[1]);
        }
        return;
    }
    if (tokens.size() < 3) {
        return;
    }
    std::string type = toLowerCase(tokens[0]);
    std::string key = constantsSection + "_" + toUpperCase(tokens[1]);
    std::string value = toLowerCase(tokens[2]);
    const ConstantKey* known = findConstantKey(key);
    // A line of another type than its key's fills a table the binding does not read for that key.
    const ConstantKey* ranged = known != nullptr && constantTypeName(known->type) == type ? known : nullptr;
    if (known != nullptr && ranged == nullptr && (type == "float" || type == "int" || type == "bool" ||
                                                  type == "string")) {
        reportLine(where, tokens, key, std::string("is not of the key's type ") + constantTypeName(known->type));
    }
    if (type == "float") {
        double number = 0.0;
        std::string why = parseNumber(value, number) ? refusal(ranged, stringToFloat(value)) : "is not a number";
        if (why.empty()) {
            floatConstants[key] = stringToFloat(value);
        } else {
            reportLine(where, tokens, key, why);
            floatConstants[key] = builtInOf(ranged, ConstantType::Float, 0.0f);
        }
    } else if (type == "int") {
        long long number = 0;
        std::string why =
            parseInteger(value, number) ? refusal(ranged, static_cast<double>(number)) : "is not a whole number";
        if (why.empty() && (number > INT32_MAX || number < INT32_MIN)) {
            why = "does not fit 32 bits";
        }
        if (why.empty()) {
            intConstants[key] = static_cast<int32_t>(number);
        } else {
            reportLine(where, tokens, key, why);
            intConstants[key] = builtInOf(ranged, ConstantType::Int, int32_t{0});
        }
    } else if (type == "bool") {
        if (value != "true" && value != "false") {
            reportLine(where, tokens, key, "is neither true nor false");
            boolConstants[key] = builtInOf(ranged, ConstantType::Bool, false);
        } else {
            boolConstants[key] = value == "true";
        }
    } else if (type == "string") {
        if (leavesRoot(value)) {
            reportLine(where, tokens, key, "leads out of the game root");
            stringConstants[key] = builtInOf(ranged, ConstantType::String, static_cast<const char*>(""));
        } else {
            stringConstants[key] = value;
        }
    }
}

} // namespace

void clearConstantTables()
{
    floatConstants.clear();
    intConstants.clear();
    boolConstants.clear();
    stringConstants.clear();
}

void loadConstants()
{
    clearConstantTables();
    // The check only reports; the file is read whatever it finds.
    static_cast<void>(CheatDetector::getInstance().checkFile(kConstantsFileName));
    bool opened = readConstantsFile(kConstantsFileName);
    bindConstants(opened ? MissingConstant::Warn : MissingConstant::Quiet);
    // The level the game starts is always the override's.
    LEVEL_LEVEL = LEVEL_LEVEL_OVERRIDE;
}

void loadConstantsFile(const std::string& path)
{
    readConstantsFile(path);
}

std::vector<std::string> splitConstantsLine(const std::string& line)
{
    std::vector<std::string> pieces = splitString(line, "=", true);
    std::vector<std::string> halves;
    if (!pieces.empty()) {
        halves.push_back(trimString(pieces[0], ' '));
    }
    if (pieces.size() > 1) {
        std::string right = trimString(pieces[1], ' ');
        for (size_t i = 2; i < pieces.size(); ++i) {
            right += "=" + pieces[i];
        }
        halves.push_back(right);
    }

    std::vector<std::string> tokens;
    for (const std::string& half : halves) {
        appendStrings(tokens, tokeniseHalf(half));
    }
    stripComment(tokens);
    for (std::string& token : tokens) {
        token = trimString(token, '"');
    }
    return tokens;
}

void storeConstant(const std::vector<std::string>& tokens)
{
    storeLine(tokens, LineSource{});
}

std::string trimString(const std::string& text, char character)
{
    size_t first = text.find_first_not_of(character);
    if (first == std::string::npos) {
        return text;
    }
    size_t last = text.find_last_not_of(character);
    return text.substr(first, last - first + 1);
}

void appendStrings(std::vector<std::string>& destination, const std::vector<std::string>& source)
{
    destination.insert(destination.end(), source.begin(), source.end());
}
