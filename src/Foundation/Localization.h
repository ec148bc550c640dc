#pragma once

#include <cstddef>
#include <string>

// The table of displayed texts: one wide text per narrow key (case-sensitive), loaded from the
// language's table "localization/<language>Localization.txt" under the game's root directory.
// Program-wide, filled once at the application's first frame and kept until exit. Main thread only.
//
// A table is UTF-8 (a leading byte-order mark is skipped), one entry per line ended by a carriage
// return and line feed (a line feed alone does not end a line; text after the last pair is ignored),
// each written "KEY = text": the key ends before the character that precedes the first "=", the text
// starts at the second character after it (to the line end when that is past it), and "/n" in a text
// stands for a line break. Empty lines, lines without "=" and lines starting with "=" are skipped;
// the first definition of a key wins (a key looked up before the load is not defined by that).

// A table file longer than this is not read (16 times the largest shipped table, 3 KB, rounded up).
constexpr size_t kMaxLocalizationBytes = size_t{64} << 10;

// The language whose table stands in for a missing table and for the keys another table lacks.
constexpr char kFallbackLanguage[] = "en";

// Remembers language as the current language and adds the entries of its table, then those of the
// English table that it lacks, so a key missing from a translation shows in English; a missing table
// is logged, and English alone is loaded. A table longer than kMaxLocalizationBytes, one with bytes but
// no entry, and one with lines that are no entries are named in the log.
void loadLocalization(const std::string& language);
// Forgets every entry, the keys already logged as without text and the language: the next load reads
// its tables as the first one does.
void clearLocalization();
// The language given to the last load; empty before the first.
const std::string& getCurrentLanguage();
// The text of key. A key without text (missing, or empty in the table) gives the key itself, so
// missing translations show, and is logged once; a missing key is entered with an empty text. "%REVISION%" gives
// "Rev. " and the build revision while DEBUGGING_SHOW_REVISION_NUMBER is on, else an empty text.
std::wstring localize(const std::string& key);

// The build revision that "%REVISION%" shows.
constexpr int kBuildRevision = 4601;
