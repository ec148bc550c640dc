#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

// The typed constants file: lines of type, name, "=" and value, in sections opened by a line ">" and the
// section name, with "//" comments outside double quotes. Loading reads every line into four typed
// tables under the key section + "_" + name (upper case), then binds every key of the key table to its
// global (ConstantKeyTable.h). Types are "float", "int", "bool" and "string", in any letter case; values
// are lower-cased. Main thread only.

// Path of the constants file, relative to the game's root directory.
constexpr char kConstantsFileName[] = "constants/constants.txt";

using FloatConstants = std::map<std::string, float, std::less<>>;
using IntConstants = std::map<std::string, int32_t, std::less<>>;
using BoolConstants = std::map<std::string, bool, std::less<>>;
using StringConstants = std::map<std::string, std::string, std::less<>>;

// The four typed tables, key to value. Each load empties them first; only the binding reads them.
extern FloatConstants floatConstants;
extern IntConstants intConstants;
extern BoolConstants boolConstants;
extern StringConstants stringConstants;
// The current section, "GENERAL" at program start. Only section lines change it; a load does not reset
// it, so a reloaded file continues in the section the previous load ended in until its first section line.
extern std::string constantsSection;

// Empties the four tables.
void clearConstantTables();
// Empties the four tables, reads kConstantsFileName and binds every key; then LEVEL_LEVEL takes the value
// of LEVEL_LEVEL_OVERRIDE. Called at start-up and by the debug level reload. A file that cannot be opened
// is reported once and every key keeps its built-in value.
void loadConstants();
// Stores every line of the text file at path (relative to the game's root directory) in the tables; a
// file that cannot be opened is reported once and stores nothing.
void loadConstantsFile(const std::string& path);
// The tokens of one line: the text left of the first "=" and the text right of it (further "=" kept
// inside the right text, runs of "=" counting as one), each trimmed of spaces and split at single
// spaces, a leading double-quoted part of either text kept as one token, everything from a "//"
// outside quotes dropped, and double quotes removed from both ends of every token.
std::vector<std::string> splitConstantsLine(const std::string& line);
// Files one token list: ">" and a name make the name (upper case) the current section; type, name and
// value store the value in the table of the type; anything else is ignored.
void storeConstant(const std::vector<std::string>& tokens);

// text without every leading and trailing occurrence of character; a text made only of character, or
// empty, comes back unchanged.
std::string trimString(const std::string& text, char character);
// Appends every text of source to destination, in order.
void appendStrings(std::vector<std::string>& destination, const std::vector<std::string>& source);
