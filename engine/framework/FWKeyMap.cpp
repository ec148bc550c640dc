/*
 * Turns a character code into the keyboard source that reads it: range tests and a switch pick a
 * framework key code, and the public function adds the offset of the first key source.
 */
#include "framework/FWKeyMap.h"

#include "framework/FWInputDevice.h"

namespace Ruviv {

namespace {

int getCharacterKey(int c)
{
    // Both cases of a letter share one key: 'C' and 'c' both give 0 + 2 = 2.
    if (c >= 'A' && c <= 'Z') {
        return kFWKeyA + (c - 'A');
    }
    if (c >= 'a' && c <= 'z') {
        return kFWKeyA + (c - 'a');
    }
    if (c >= '1' && c <= '9') {
        return kFWKey1 + (c - '1');
    }
    switch (c) {
    case '0':
        return kFWKey0;
    case 8:
        return kFWKeyBackspace;
    case 9:
        return kFWKeyTab;
    case 13:
        return kFWKeyReturn;
    case 27:
        return kFWKeyEscape;
    case 28:
        return kFWKeyRight;
    case 29:
        return kFWKeyLeft;
    case 30:
        return kFWKeyUp;
    case 31:
        return kFWKeyDown;
    case ' ':
        return kFWKeySpace;
    case ',':
        return kFWKeyComma;
    case '-':
        return kFWKeyMinus;
    case '.':
        return kFWKeyFullStop;
    case '/':
        return kFWKeySlash;
    case ';':
        return kFWKeySemicolon;
    case '=':
        return kFWKeyEquals;
    case '[':
        return kFWKeyLeftBracket;
    case '\\':
        return kFWKeyBackslash;
    case ']':
        return kFWKeyRightBracket;
    default:
        return -1;
    }
}

} // namespace

int getCharacterSource(int character)
{
    // Tested before the offset is added, since -1 plus the offset would look like a real source.
    int key = getCharacterKey(character);
    return key < 0 ? -1 : kFWSourceKey0 + key;
}

} // namespace Ruviv
