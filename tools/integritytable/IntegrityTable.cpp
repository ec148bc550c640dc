/*
 * Builds the source text of a table that pairs each guarded data file with its SHA-1. collectRows
 * lists the files of fixed folders and digests them in sorted order, writeSource prints the rows
 * as C++, and writeIfChanged replaces the output only if its text differs. Sorted rows and a text
 * that depends on nothing else make equal inputs give equal bytes, which that last comparison
 * relies on.
 */
#include "integritytable/IntegrityTable.h"

#include "Foundation/FileDigest.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace IntegrityTable {

namespace {

namespace fs = std::filesystem;

struct GuardedFolder
{
    const char* folder;
    const char* extension;
};

// The folders whose files the loaders check, each with the extension of its guarded files.
constexpr GuardedFolder kGuardedFolders[] = {
    {"constants", ".txt"},
    {"content/animations", ".xml"},
    {"content/audio/fmodpc", ".fev"},
    {"content/decorationsets", ".txt"},
    {"content/levelmen", ".xml"},
    {"content/levels", ".txt"},
    {"content/levels/chunks", ".tmx"},
    {"content/menus", ".xml"},
    {"content/menus", ".txt"},
    {"content/textures/icons", ".png"},
    {"content/totem", ".xml"},
    {"content/workspace", ".xml"},
};

// A file's digest by the check's own rule; false when the file cannot be read (the rule would give
// zero bytes, which the table must never hold for a file that is there).
bool digestOf(const fs::path& file, Sha1::Digest& digest, std::string& error)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        error = file.string() + ": cannot be opened";
        return false;
    }
    sha1OfFile(file.string(), digest);
    return true;
}

// Text as a C++ string literal: printable ASCII as it is, quotes and backslashes escaped, any other
// byte in octal.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    // The unsigned type keeps bytes from 0x80 up positive, so 0xC3 becomes \303. Always writing
    // three octal digits ends the escape: a tab followed by the character 1 gives \0111, which C++
    // reads as \011 and then 1.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\%03o", c);
            out += escape;
        }
    }
    return out + "\"";
}

} // namespace

// On a file that cannot be opened, rows keeps those digested before it, so its content counts only
// when the result is true.
bool collectRows(const std::string& root, std::vector<Row>& rows, std::string& error)
{
    rows.clear();
    std::error_code code;
    // Absolute, so that the digest opens each file as it is rather than inside the game's root.
    const fs::path base = fs::absolute(fs::path(root), code);
    if (code || !fs::is_directory(base, code)) {
        error = root + ": is not a folder";
        return false;
    }
    std::vector<std::string> paths;
    for (const GuardedFolder& guarded : kGuardedFolders) {
        fs::directory_iterator it(base / guarded.folder, code);
        for (; !code && it != fs::directory_iterator(); it.increment(code)) {
            const fs::path& file = it->path();
            if (it->is_regular_file(code) && file.extension() == guarded.extension) {
                // Joined with a slash by hand, so the stored path has the same form on every
                // platform.
                paths.push_back(std::string(guarded.folder) + "/" + file.filename().string());
            }
        }
        // A missing folder leaves its error in code; unless cleared, it would keep the loops for
        // the folders after it from running.
        code.clear();
    }
    // Directory iteration has no specified order, so the sort is what makes the table repeatable.
    // It compares whole paths: content/levels/chunks/a.tmx comes before content/levels/z.txt.
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        Row row;
        row.path = path;
        if (!digestOf(base / path, row.digest, error)) {
            return false;
        }
        rows.push_back(std::move(row));
    }
    return true;
}

std::string writeSource(const std::vector<Row>& rows)
{
    std::ostringstream out;
    out << "// Made by integritytable from the staged game root: every guarded data file and the SHA-1\n"
           "// of its raw bytes, sorted by path. Remade on every build; edits are lost.\n"
           "#include \"Foundation/CheatDetector.h\"\n\n"
           "#include <array>\n\n"
           "namespace {\n\n"
           "const std::array<IntegrityRow, "
        << rows.size() << "> kRows = {{\n";
    for (const Row& row : rows) {
        out << "    {" << quoted(row.path) << ",\n     {";
        for (size_t i = 0; i < row.digest.size(); ++i) {
            char byte[8];
            // Two digits with leading zero, so 10 is printed as 0x0a.
            std::snprintf(byte, sizeof(byte), "0x%02x", row.digest[i]);
            out << (i == 0 ? "" : ", ") << byte;
        }
        out << "}},\n";
    }
    out << "}};\n\n"
           "} // namespace\n\n"
           "std::span<const IntegrityRow> shippedIntegrityTable()\n"
           "{\n"
           "    return kRows;\n"
           "}\n";
    return out.str();
}

bool writeIfChanged(const std::string& path, const std::string& text, std::string& error)
{
    {
        // Binary mode compares the bytes as they are, without newline translation. The enclosing
        // block closes the file before the rename, as Windows may refuse to replace one that is
        // open. A file that does not exist yet goes on to the write.
        std::ifstream current(path, std::ios::binary);
        if (current) {
            std::string held((std::istreambuf_iterator<char>(current)), std::istreambuf_iterator<char>());
            if (held == text) {
                return true;
            }
        }
    }
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffer, so the test after it also catches a write that fails only
        // then.
        out.close();
        if (!out) {
            error = temporary + ": cannot be written";
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code code;
    fs::rename(temporary, path, code);
    if (code) {
        // The message is built first because the remove call below reuses code and would overwrite
        // the reason.
        error = path + ": cannot be replaced (" + code.message() + ")";
        fs::remove(temporary, code);
        return false;
    }
    return true;
}

} // namespace IntegrityTable
