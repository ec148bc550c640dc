#pragma once

namespace Ruviv {

// Framework key codes (source minus 26) of the keys the character map reads.
constexpr int kFWKeyA = 0;
constexpr int kFWKey1 = 26;
constexpr int kFWKey0 = 35;
constexpr int kFWKeyEscape = 36;
constexpr int kFWKeyReturn = 49;
constexpr int kFWKeyBackspace = 50;
constexpr int kFWKeyTab = 51;
constexpr int kFWKeySpace = 52;
constexpr int kFWKeyMinus = 53;
constexpr int kFWKeyEquals = 54;
constexpr int kFWKeyLeftBracket = 55;
constexpr int kFWKeyRightBracket = 56;
constexpr int kFWKeyBackslash = 57;
constexpr int kFWKeySemicolon = 58;
constexpr int kFWKeyComma = 60;
constexpr int kFWKeyFullStop = 61;
constexpr int kFWKeySlash = 62;
constexpr int kFWKeyLeft = 63;
constexpr int kFWKeyRight = 64;
constexpr int kFWKeyUp = 65;
constexpr int kFWKeyDown = 66;

// The source a character code reads on a keyboard: 8, 9, 13, 27 Backspace, Tab, Return, Escape;
// 28-31 arrow right, left, up, down; 32 Space; the digits, both cases of the letters, and the
// punctuation , - . / ; = [ \ ]. -1 for every other code (128 and above included).
int getCharacterSource(int character);

} // namespace Ruviv
