#pragma once

#include "Foundation/Vector2.h"
#include "math/VectormathVector.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text helpers shared by the loaders, menus, localisation and debug tools. Narrow strings carry file
// names, keys and content text; wide strings carry displayed text as Unicode code points. Every
// function is pure, apart from the diagnostic of hexToRgb, and may be called from any thread.

// Splits text at every occurrence of separator. With skipEmpty false, empty pieces are kept and a
// separator that is the last character of the text adds one final empty piece ("a,b," gives "a", "b",
// ""). An empty text gives no pieces; an empty separator gives the whole text as one piece.
std::vector<std::string> splitString(const std::string& text, const std::string& separator, bool skipEmpty);

// Case conversion by the "C" rules: only A-Z and a-z change.
std::string toUpperCase(const std::string& text);
std::string toLowerCase(const std::string& text);

// Leading decimal number as atoi reads it (blanks skipped, stops at the first non-digit, 0 when there
// is none); values beyond the int range give the nearest int.
int stringToInt(const std::string& text);
// Leading number as atof reads it, rounded to float (beyond the float range: infinity); 0 when none.
float stringToFloat(const std::string& text);
// Like stringToFloat; ok is true only when the text is a number and nothing follows it.
float stringToFloatChecked(const std::string& text, bool& ok);
// True for "true", "yes", "1" and "t" in any letter case; false for anything else.
bool stringToBool(const std::string& text);
// x and y from "x,y" (empty pieces skipped), each read as stringToFloat reads it. One piece, or more
// than two, gives x = y = the first number ("2.5" gives (2.5, 2.5), "1,2,3" gives (1, 1)); text
// without pieces gives (0, 0).
Vector2 stringToVector2(const std::string& text);
// The comma-separated numbers of text in order; pieces that do not start with a number are left out.
std::vector<int> stringToIntList(const std::string& text);
std::vector<float> stringToFloatList(const std::string& text);
// Byte i is the hexadecimal value of characters 2i and 2i+1 (0 when the pair is not a number); none
// when the text has an odd length.
std::optional<std::vector<uint8_t>> hexToBytes(const std::string& text);
// Red, green and blue bytes of colour text that starts with six hexadecimal digits RRGGBB in either
// letter case (what follows them is ignored). Other text gives none and prints a diagnostic naming it.
std::optional<std::array<uint8_t, 3>> hexToRgb(std::string_view text);
// hexToRgb divided by 255: red, green and blue from 0 to 1; black when hexToRgb gives none.
Vectormath::Aos::Vector3 hexToColor(const std::string& text);

// "%d".
std::string intToString(int value);
std::wstring intToWideString(int value);
// Default stream formatting: six significant digits, fixed or scientific whichever is shorter.
std::string floatToString(float value);
std::wstring floatToWideString(float value);

// True when text begins with prefix; an empty prefix gives true.
bool startsWith(const std::string& text, const std::string& prefix);
bool startsWith(const std::wstring& text, const std::wstring& prefix);
// True when text ends with suffix, ignoring letter case.
bool endsWith(const std::string& text, const std::string& suffix);
bool contains(const std::string& text, const std::string& part);
// Up to count characters from start; empty when start is past the end.
std::string subString(const std::string& text, size_t start, size_t count = std::string::npos);
std::wstring subString(const std::wstring& text, size_t start, size_t count = std::wstring::npos);
// Every occurrence of pattern replaced, scanning left to right and going on after each inserted
// replacement (so a replacement that contains the pattern is not replaced again). An empty pattern
// leaves the text unchanged.
std::string replaceAll(const std::string& text, const std::string& pattern, const std::string& replacement);
std::wstring replaceAll(const std::wstring& text, const std::wstring& pattern,
                        const std::wstring& replacement);
std::string eraseAll(const std::string& text, const std::string& pattern);
std::wstring eraseAll(const std::wstring& text, const std::wstring& pattern);

// Each byte becomes the character of the same value (bytes 128-255 are the Latin-1 code points).
std::wstring toWideString(const std::string& text);
// Keeps the low 8 bits of each character.
std::string toNarrowString(const std::wstring& text);
// UTF-8 encoding of the code points; a surrogate or a value above U+10FFFF is written as U+FFFD.
std::string toUtf8(const std::wstring& text);
// Decoded code points. Malformed input (a stray continuation byte, an overlong form, a surrogate, a
// value above U+10FFFF, a cut-off sequence) becomes U+FFFD, one for each maximal ill-formed part as the
// Unicode standard recommends; decoding goes on after it.
std::wstring fromUtf8(const std::string& bytes);

// Alphabet of the base64 helpers.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// True when the character is one of the 64 characters of the alphabet.
bool isBase64Character(char character);
// Position of the character in the alphabet (0-63); 0 when it is not in it.
int base64Index(char character);
