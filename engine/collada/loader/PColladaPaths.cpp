/*
 * Turns the text by which a document names a file into a relative path, opens that path through
 * the search directories, and for textures hands the stream to the registered readers in turn.
 * Unescaping comes before the path checks, so an escaped separator or ".." is judged like a plain
 * one. Failures come back as a result code beside a null pointer, and the caller may leave the
 * result out.
 */
#include "collada/loader/PColladaPaths.h"

#include "collada/import14/colladaPrintf.h"
#include "core/PFileReader.h"
#include "core/PSearchPath.h"
#include "core/PStream.h"
#include "render/PTexture.h"

#include <cstring>
#include <memory>
#include <string_view>

namespace Ruviv {

namespace {

// The -1 for other characters lets the caller test the sign of each digit after combining them.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

void setResult(PResult* result, PResult value)
{
    if (result != nullptr) {
        *result = value;
    }
}

// Compares whole components split at "/", so "a/../b" is refused while "a..b/c" passes. A "\" is
// no separator here; makeColladaFilePath has cut such paths down before it asks.
bool hasParentComponent(std::string_view path)
{
    while (!path.empty()) {
        const size_t slash = path.find('/');
        if (path.substr(0, slash) == "..") {
            return true;
        }
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return false;
}

} // namespace

PResult unescapeColladaPath(const char* text, char* output)
{
    if (text == nullptr || output == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // Each step writes one byte and reads one or three, so the output never outgrows the text.
    // Decoded bytes are not looked at again: "%7C" gives "|", not ":", and "%2541" gives "%41".
    while (*text != '\0') {
        const char c = *text;
        if (c == '|') {
            *output++ = ':';
            ++text;
            continue;
        }
        // The order of the tests keeps text[2] from being read when text[1] already ends the text.
        if (c == '%' && text[1] != '\0' && text[2] != '\0') {
            const int high = hexDigit(text[1]);
            const int low = hexDigit(text[2]);
            const int byte = high * 16 + low;
            if (high >= 0 && low >= 0 && byte != 0) {
                *output++ = static_cast<char>(byte);
                text += 3;
                continue;
            }
        }
        *output++ = c;
        ++text;
    }
    *output = '\0';
    return PE_RESULT_NO_ERROR;
}

PResult makeColladaFilePath(const char* text, std::string& path)
{
    path.clear();
    if (text == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    std::string unescaped(std::strlen(text) + 1, '\0');
    (void)unescapeColladaPath(text, unescaped.data());
    // Built from c_str() so that it stops at the terminator; the string itself keeps its longer
    // size when escapes were shortened.
    std::string_view view(unescaped.c_str());
    // Documents carry the paths of the machine they were written on ("file:///C|/art/t.png",
    // "..\\t.png", "/home/someone/t.png"): only the file name of such a path is looked for here,
    // so nothing outside the content root and the document's folder is ever opened.
    if (view.find_first_of(":\\") != std::string_view::npos || (!view.empty() && view.front() == '/')) {
        view = view.substr(view.find_last_of("/\\:") + 1);
    }
    // Tested after the reduction, since the last component can itself be ".." (from "C:\..") or
    // empty (from "C:\").
    if (view.empty() || view.back() == '/' || hasParentComponent(view)) {
        return PE_RESULT_FILE_NOT_FOUND;
    }
    path = view;
    return PE_RESULT_NO_ERROR;
}

PStream* openColladaFile(const char* text, const PDatabase* database, PResult* result)
{
    std::string path;
    const PResult made = makeColladaFilePath(text, path);
    if (made != PE_RESULT_NO_ERROR) {
        if (made == PE_RESULT_FILE_NOT_FOUND) {
            colladaPrintf(
                "Ruviv::openColladaFile: \"%s\" names no file inside the content or the document's folder\n",
                text);
        }
        setResult(result, made);
        return nullptr;
    }
    PStream* stream = PSearchPath::openStream(path.c_str(), PSearchPath::kOpenRead, database);
    setResult(result, stream != nullptr ? PE_RESULT_NO_ERROR : PE_RESULT_FILE_NOT_FOUND);
    return stream;
}

PTexture* loadTextureFromColladaPath(const char* text, PDatabase* database, PResult* result)
{
    if (text == nullptr || database == nullptr) {
        setResult(result, PE_RESULT_NULL_POINTER_ARGUMENT);
        return nullptr;
    }
    // Asked before any file is opened, so a missing reader is not reported as a missing file.
    if (getFirstFileReader() == nullptr) {
        setResult(result, PE_RESULT_NOT_INITIALIZED);
        return nullptr;
    }
    for (const PFileReader* reader = getFirstFileReader(); reader != nullptr; reader = reader->getNext()) {
        // Each reader gets a stream of its own: the one before may have consumed any part of it.
        PResult opened = PE_RESULT_NO_ERROR;
        const std::unique_ptr<PStream> stream(openColladaFile(text, database, &opened));
        if (stream == nullptr) {
            setResult(result, opened);
            return nullptr;
        }
        PObject* object = reader->read(stream.get(), database, nullptr);
        stream->close();
        // The first object made ends the search, even one of the wrong type; only a null lets the
        // next reader try.
        if (object != nullptr) {
            if (!object->isA(&PTexture::classDescriptor)) {
                setResult(result, PE_RESULT_WRONG_TYPE);
                return nullptr;
            }
            setResult(result, PE_RESULT_NO_ERROR);
            return static_cast<PTexture*>(object);
        }
    }
    setResult(result, PE_RESULT_INSUFFICIENT_INFORMATION);
    return nullptr;
}

} // namespace Ruviv
