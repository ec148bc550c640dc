#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PDatabase;
class PRootNode;

// What both COLLADA readers share: the node creators, which make a node of their class under the
// given name in the database and file it (null when that fails or the name is empty).
class PColladaLoader
{
public:
    PColladaLoader() = default;
    virtual ~PColladaLoader() = default;
    PColladaLoader(const PColladaLoader&) = delete;
    PColladaLoader& operator=(const PColladaLoader&) = delete;

    virtual PRootNode* createRootNode(PDatabase* database, const char* name);
};

// Copies the text into the buffer (at least as long as the text plus one byte), turning each "|"
// into ":" and each "%" followed by two hexadecimal digits into the byte they spell; every other
// byte, a "%" without two hexadecimal digits after it and a "%00" (which would end the text) are
// copied as they stand. 1 for a null text or buffer, else 0.
PResult unescapeColladaPath(const char* text, char* output);

} // namespace Ruviv
