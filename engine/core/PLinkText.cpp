/*
 * Splits link text at its first separator into a database part and an object name, and reduces a
 * database path to its file name.
 */
#include "core/PLinkText.h"

#include <cstring>

namespace Ruviv {

std::string_view getDatabaseFileName(std::string_view path)
{
    size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

PLinkText parseLinkText(const char* text)
{
    PLinkText parts;
    if (text == nullptr || text[0] == '\0') {
        return parts;
    }
    const char* separator = std::strchr(text, kLinkSeparator);
    if (separator == nullptr) {
        parts.form = PLinkTextForm::DatabaseOnly;
        parts.database = text;
    } else {
        parts.database = std::string_view(text, static_cast<size_t>(separator - text));
        parts.objectName = separator + 1;
        // "a/b.db#x#y" gives database "a/b.db", name "b.db" and object "x#y"; "#x" has an empty
        // database part and so means the owner's own.
        parts.form = parts.database.empty() ? PLinkTextForm::OwnDatabase : PLinkTextForm::DatabaseAndObject;
    }
    parts.databaseName = getDatabaseFileName(parts.database);
    return parts;
}

} // namespace Ruviv
