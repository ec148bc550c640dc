#pragma once

#include <cstddef>

namespace Ruviv {

class PDatabase;

// A name no object of a database has yet, made from a printf-style format: the formatted text
// when it is free, else that text followed by a counter written in letters (see
// PDatabase::makeUniqueName). The format must be the program's own constant text; a name that
// comes from a file, a user or another object goes in as an argument ("%s", name), never as the
// format. Short names live in the record itself, longer ones in a heap block it frees. Used under
// the database's lock; the name is unique only until the next object is filed.
class PUniqueName
{
public:
    PUniqueName(PDatabase* database, const char* format, ...) __attribute__((format(printf, 3, 4)));
    ~PUniqueName();
    PUniqueName(const PUniqueName&) = delete;
    PUniqueName& operator=(const PUniqueName&) = delete;

    // The name; null when none could be made (null database or format, no memory).
    const char* c_str() const { return text; }

private:
    static constexpr size_t kInlineSize = 128;

    char inlineText[kInlineSize];
    char* heapText = nullptr;
    const char* text = nullptr;
};

} // namespace Ruviv
