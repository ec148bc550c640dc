#pragma once

#include "base/PError.h"
#include "collada/dom/daeContent.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

struct XML_ParserStruct;

namespace Ruviv {

class PDatabase;
class PStream;
class daeElement;
class daeElementLinkBase;

// The state of one COLLADA 1.4 parse: drives expat over the stream in blocks of 2048 bytes, builds
// the element tree, keeps the identifier index and the links still to resolve, and tests the
// document's version after the first block. Lives on the stack of the parse function and owns the
// tree; one thread.
class PColladaLoaderExpat
{
public:
    static constexpr size_t kBlockSize = 2048;
    // The deepest nesting of elements a document may have.
    static constexpr uint32_t kMaxDepth = 256;

    // Installs the handlers on the parser; the stream, database and parser are not owned.
    PColladaLoaderExpat(PStream* stream, PDatabase* database, XML_ParserStruct* parser);
    // Deletes the tree.
    ~PColladaLoaderExpat();
    PColladaLoaderExpat(const PColladaLoaderExpat&) = delete;
    PColladaLoaderExpat& operator=(const PColladaLoaderExpat&) = delete;

    // Reads the whole stream. 0 read and links resolved; 6 not a COLLADA 1.4 document (no
    // "COLLADA" root in the first block, or a version not beginning "1.4", in which case the stream
    // was reopened at its start when it can be) or nested deeper than kMaxDepth; 9 not well-formed
    // XML.
    [[nodiscard]] PResult parse();
    // The element whose identifier the reference names ("#id", "id", blanks around it), or null.
    daeElement* findElement(const char* reference) const;
    // Resolves the links left pending, printing those that name nothing; 0.
    PResult resolveLinks();

    // size bytes, 16-byte aligned, from the parse's element store, which lets go of all of them
    // when the parse ends (after the tree is deleted); null without memory.
    void* allocateElement(size_t size);

    daeElement* getRoot() const { return root; }
    PDatabase* getDatabase() const { return database; }
    daeCarry& getCarry() { return carry; }

private:
    static void startElement(void* user, const char* name, const char** attributes);
    static void endElement(void* user, const char* name);
    static void characterData(void* user, const char* text, int length);

    void start(const char* name, const char** attributes);
    void end();
    void characters(const char* text, size_t length);
    // Stops the parse with a result other than an XML error.
    void fail(PResult result);
    // 0 when the root may be read on, else 6 (after reopening the stream for a version refused).
    PResult checkVersion();
    void reopenStream();

    // A block of the element store: the block filled before it, then its space.
    struct ElementBlock
    {
        ElementBlock* previous;
        size_t space;
    };
    static constexpr size_t kElementBlockSize = 64 * 1024;

    uint8_t readBuffer[kBlockSize];
    ElementBlock* elementBlocks = nullptr;
    uint8_t* elementWrite = nullptr;
    uint8_t* elementEnd = nullptr;
    std::unordered_map<std::string_view, daeElement*> identifierIndex;
    PStream* stream;
    PDatabase* database;
    XML_ParserStruct* parser;
    daeElement* current = nullptr;
    daeElement* root = nullptr;
    daeElementLinkBase* pendingLinks = nullptr;
    daeCarry carry;
    // Open elements, skipped ones included.
    uint32_t depth = 0;
    // Open elements of a subtree skipped because its element could not be made.
    uint32_t skipDepth = 0;
    PResult failure = PE_RESULT_NO_ERROR;
    bool textStart = true;
    bool versionChecked = false;
};

} // namespace Ruviv
