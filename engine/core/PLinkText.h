#pragma once

#include <cstddef>
#include <string_view>

namespace Ruviv {

// The forms of link text, the way links are written in database files.
enum class PLinkTextForm {
    // "": no target; setting it clears the link.
    Empty,
    // "#name": the object of that name in the owner's own database.
    OwnDatabase,
    // "database#name": the object of that name in the named database.
    DatabaseAndObject,
    // "database": the object called kDefaultObjectName in the named database, or no target.
    DatabaseOnly,
};

// Separator between the database part and the object name.
constexpr char kLinkSeparator = '#';
// The object a link that names only a database points at.
constexpr const char* kDefaultObjectName = "object";

// One link text taken apart; the views point into the text, which must outlive them.
struct PLinkText
{
    PLinkTextForm form = PLinkTextForm::Empty;
    // Everything before the first separator (the whole text without one); empty for the own
    // database. May carry directories and a scheme.
    std::string_view database;
    // The part of `database` after its last '/' or '\': the name databases are matched by.
    std::string_view databaseName;
    // What follows the first separator (terminated, it runs to the end of the text); null for
    // DatabaseOnly and Empty.
    const char* objectName = nullptr;
};

// Splits a link text (null counts as empty).
PLinkText parseLinkText(const char* text);

// The part of a database path after its last '/' or '\' (the whole path without separator).
std::string_view getDatabaseFileName(std::string_view path);

} // namespace Ruviv
