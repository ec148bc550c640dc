#pragma once

#include "base/PError.h"

#include <string>

namespace Ruviv {

class PDatabase;
class PStream;
class PTexture;

// Copies the text into the buffer (at least as long as the text plus one byte), turning each "|"
// into ":" and each "%" followed by two hexadecimal digits into the byte they spell; every other
// byte, a "%" without two hexadecimal digits after it and a "%00" (which would end the text) are
// copied as they stand. 1 for a null text or buffer, else 0.
PResult unescapeColladaPath(const char* text, char* output);

// The path under which a file a document names is looked for, relative to the content root and
// the document's folder: the text unescaped; a URL, a path with "\", a drive letter or a leading
// "/" reduced to its last component. PE_RESULT_NO_ERROR; PE_RESULT_NULL_POINTER_ARGUMENT for null;
// PE_RESULT_FILE_NOT_FOUND (nothing may be opened) for a path with a ".." component or an empty last
// component.
PResult makeColladaFilePath(const char* text, std::string& path);

// Opens a file a document names for reading, looking only in the search directories and the
// database's folder (no current directory, no URL): null when the rule refuses the text or
// nothing opens there. The caller closes and deletes the stream. result (when given):
// PE_RESULT_NO_ERROR, PE_RESULT_NULL_POINTER_ARGUMENT for null text, else PE_RESULT_FILE_NOT_FOUND.
PStream* openColladaFile(const char* text, const PDatabase* database, PResult* result);

// The texture the first registered file reader makes of the file the text names, opened with
// openColladaFile (a fresh stream for each reader); it belongs to the database. Null with the
// result: PE_RESULT_NULL_POINTER_ARGUMENT null text or database, PE_RESULT_NOT_INITIALIZED no reader
// registered, PE_RESULT_FILE_NOT_FOUND no such file, PE_RESULT_INSUFFICIENT_INFORMATION no reader read
// it, PE_RESULT_WRONG_TYPE a reader made something other than a texture (it stays in the database).
// The caller holds the database's lock.
PTexture* loadTextureFromColladaPath(const char* text, PDatabase* database, PResult* result);

} // namespace Ruviv
