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
        Log::write(text);
        return false;
    }
    probe.close();

    TextFileReader reader(path);
    while (!reader.isEof()) {
        std::vector<std::string> tokens = splitConstantsLine(reader.readLine());
        if (!tokens.empty()) {
            storeConstant(tokens);
        }
    }
    return true;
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
    if (type == "float") {
        floatConstants[key] = stringToFloat(value);
    } else if (type == "int") {
        intConstants[key] = stringToInt(value);
    } else if (type == "bool") {
        boolConstants[key] = value == "true";
    } else if (type == "string") {
        stringConstants[key] = value;
    }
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
