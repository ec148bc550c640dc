/*
 * Reads a COLLADA stream block by block through expat and builds the element tree as tags arrive.
 * The static handlers pass each event to start, characters and end, which share the open element,
 * the depth and the skip count. Identifiers are indexed at the start tag; links are tried at their
 * element's end tag, and those without a target yet wait in a list that resolveLinks walks after
 * the last block. The version is checked after the first block, before the rest is read.
 */
#include "collada/import14/PColladaLoaderExpat.h"

#include "collada/dom/daeElementFactory.h"
#include "collada/dom/domAny.h"
#include "collada/dom/domDocument.h"
#include "collada/import14/colladaPrintf.h"
#include "collada/import14/daeStringPool.h"
#include "base/PMemory.h"
#include "core/PStream.h"

#include <expat.h>

#include <cctype>
#include <cstring>
#include <string>

namespace Ruviv {

PColladaLoaderExpat::PColladaLoaderExpat(PStream* stream, PDatabase* database, XML_ParserStruct* parser)
    : stream(stream), database(database), parser(parser)
{
    XML_SetElementHandler(parser, &startElement, &endElement);
    XML_SetCharacterDataHandler(parser, &characterData);
    XML_SetUserData(parser, this);
}

// The tree is destroyed first because its elements lie in the blocks freed below it.
PColladaLoaderExpat::~PColladaLoaderExpat()
{
    delete root;
    carry.release();
    while (elementBlocks != nullptr) {
        ElementBlock* previous = elementBlocks->previous;
        PMemory::freeAligned(elementBlocks);
        elementBlocks = previous;
    }
}

// Hands out memory by moving elementWrite forward in the newest block; memory is given back only
// as whole blocks, in the destructor. A rest that is too small stays unused. Null means no memory
// or a size that would overflow.
void* PColladaLoaderExpat::allocateElement(size_t size)
{
    constexpr size_t kAlignment = 16;
    // Elements start right behind the block header, so its size must be a multiple of 16 to keep
    // them aligned.
    static_assert(sizeof(ElementBlock) % kAlignment == 0);
    if (size > SIZE_MAX - kAlignment) {
        return nullptr;
    }
    // Rounds up to a multiple of 16: 40 plus 15 is 55, which is cut to 48, while 48 stays 48. The
    // check above keeps the sum from wrapping.
    size = (size + kAlignment - 1) & ~(kAlignment - 1);
    if (static_cast<size_t>(elementEnd - elementWrite) < size) {
        // A larger element than a block holds gets a block of its own.
        const size_t space = size > kElementBlockSize ? size : kElementBlockSize;
        if (space > SIZE_MAX - sizeof(ElementBlock)) {
            return nullptr;
        }
        auto* block =
            static_cast<ElementBlock*>(PMemory::allocateAligned(sizeof(ElementBlock) + space, kAlignment));
        if (block == nullptr) {
            return nullptr;
        }
        block->previous = elementBlocks;
        block->space = space;
        elementBlocks = block;
        elementWrite = reinterpret_cast<uint8_t*>(block + 1);
        elementEnd = elementWrite + space;
    }
    void* element = elementWrite;
    elementWrite += size;
    return element;
}

PResult PColladaLoaderExpat::parse()
{
    size_t lastRead = kBlockSize;
    for (;;) {
        const size_t n = stream->read(readBuffer, kBlockSize);
        if (n == 0) {
            break;
        }
        lastRead = n;
        // A read shorter than the buffer counts as the end and sets expat's final flag. One and a
        // half blocks end with the second read; exactly two blocks are closed after the loop.
        if (XML_Parse(parser, reinterpret_cast<const char*>(readBuffer), static_cast<int>(n),
                      n < kBlockSize) != XML_STATUS_OK) {
            // When a handler stopped the parser, failure holds the reason; otherwise the error is
            // expat's own.
            return failure != PE_RESULT_NO_ERROR ? failure : PE_RESULT_UNKNOWN_ERROR;
        }
        // The root's start tag has to arrive within the first block, because checkVersion fails
        // without a root.
        if (!versionChecked) {
            const PResult version = checkVersion();
            if (version != PE_RESULT_NO_ERROR) {
                return version;
            }
        }
    }
    // A document whose last block filled the buffer (or an empty one) has not told expat it ended.
    if (lastRead == kBlockSize && XML_Parse(parser, nullptr, 0, 1) != XML_STATUS_OK) {
        return failure != PE_RESULT_NO_ERROR ? failure : PE_RESULT_UNKNOWN_ERROR;
    }
    return resolveLinks();
}

// Only the first three characters count: "1.4.1" passes, "1.5.0" does not, and a missing attribute
// is accepted. The comparison stops at the first difference, so a shorter text is not read past
// its end.
PResult PColladaLoaderExpat::checkVersion()
{
    const domCOLLADA* document = daeCast<domCOLLADA>(root);
    if (document == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    if (document->version.present) {
        const char* version = document->version.get();
        if (version[0] != '1' || version[1] != '.' || version[2] != '4') {
            reopenStream();
            return PE_RESULT_CORRUPT_DATA;
        }
    }
    versionChecked = true;
    return PE_RESULT_NO_ERROR;
}

void PColladaLoaderExpat::reopenStream()
{
    // The next reader starts at the first byte. A stream over memory cannot reopen; the database
    // loader gives each reader its own copy then, so that is no failure.
    const std::string fileName = stream->getFileName() != nullptr ? stream->getFileName() : "";
    // Both names are copied before the close, so reopening does not depend on the stream keeping
    // its strings.
    const std::string directory = stream->getDirectory() != nullptr ? stream->getDirectory() : "";
    (void)stream->close();
    (void)stream->open(fileName.c_str(), stream->getDirectory() != nullptr ? directory.c_str() : nullptr,
                       true);
}

// Expat may still deliver some events after the stop, which is why start, end and characters test
// failure first.
void PColladaLoaderExpat::fail(PResult result)
{
    failure = result;
    XML_StopParser(parser, XML_FALSE);
}

void PColladaLoaderExpat::startElement(void* user, const char* name, const char** attributes)
{
    static_cast<PColladaLoaderExpat*>(user)->start(name, attributes);
}

void PColladaLoaderExpat::endElement(void* user, const char*)
{
    static_cast<PColladaLoaderExpat*>(user)->end();
}

void PColladaLoaderExpat::characterData(void* user, const char* text, int length)
{
    static_cast<PColladaLoaderExpat*>(user)->characters(text, static_cast<size_t>(length));
}

void PColladaLoaderExpat::start(const char* name, const char** attributes)
{
    if (failure != PE_RESULT_NO_ERROR) {
        return;
    }
    textStart = true;
    // Tested before counting, so kMaxDepth levels are accepted and the next one fails. Skipped
    // elements count too.
    if (depth == kMaxDepth) {
        // Walks over the tree recurse; a deeper tree would not fit a loader thread's stack.
        colladaPrintf("PColladaLoaderExpat::startElement: elements nest deeper than %u levels at <%s>\n",
                      kMaxDepth, name);
        fail(PE_RESULT_CORRUPT_DATA);
        return;
    }
    ++depth;
    if (skipDepth > 0) {
        // If element a cannot be made and holds b, skipDepth goes 1, 2, 1, 0 over their four tags,
        // and current stays at the parent of a.
        ++skipDepth;
        return;
    }
    const daeElementFactoryMap& factories = elementFactoryMap();
    const auto found = factories.find(name);
    daeElement* element = nullptr;
    if (found != factories.end()) {
        element = found->second(this);
    } else {
        // An unknown name still gets an element, so its children keep their place in the tree. The
        // name is copied because expat's string lasts only for the handler call.
        domAny* any = new (this) domAny(this);
        if (any != nullptr) {
            any->setElementName(daeStringPool::copyString(name));
        }
        element = any;
    }
    if (element == nullptr) {
        // Without memory for the element its whole subtree is left out, up to its end tag.
        colladaPrintf("PColladaLoaderExpat::startElement: no memory for <%s>; its contents are skipped\n",
                      name);
        skipDepth = 1;
        return;
    }
    element->readAttributes(attributes);
    if (element->hasId()) {
        // The key views the element's own identifier, so that text must stay in place. A later
        // duplicate replaces the earlier element, but links already set keep their target.
        identifierIndex.insert_or_assign(std::string_view(element->getId()), element);
    }
    if (root == nullptr) {
        root = element;
    }
    if (current != nullptr) {
        current->attachChild(element);
    }
    current = element;
}

void PColladaLoaderExpat::end()
{
    if (failure != PE_RESULT_NO_ERROR) {
        return;
    }
    textStart = true;
    --depth;
    if (skipDepth > 0) {
        --skipDepth;
        carry.clear();
        return;
    }
    if (current != nullptr) {
        current->appendContent(nullptr, 0);
        current->contentComplete();
        // Links to earlier or enclosing elements resolve here, since identifiers are indexed at
        // the start tag. Empty links are not queued.
        for (daeElementLinkBase* link = current->getFirstLink(); link != nullptr; link = link->elementNext) {
            const char* text = link->getText();
            if (text[0] == '\0') {
                continue;
            }
            daeElement* target = findElement(text);
            if (target != nullptr) {
                link->setTarget(target);
            } else {
                // A queued link also stays in its element's list, so the two lists need separate
                // next pointers.
                link->pendingNext = pendingLinks;
                pendingLinks = link;
            }
        }
        current = current->getParent();
    }
    carry.clear();
}

void PColladaLoaderExpat::characters(const char* text, size_t length)
{
    if (skipDepth > 0 || failure != PE_RESULT_NO_ERROR) {
        return;
    }
    size_t start = 0;
    // Expat may split one text over several calls. textStart stays true until a piece holds more
    // than white space, so leading blanks go even when they span pieces.
    if (textStart) {
        while (start < length && std::isspace(static_cast<unsigned char>(text[start]))) {
            ++start;
        }
    } else if (length > 1 && std::isspace(static_cast<unsigned char>(text[0]))) {
        // A run of white space at the start of a later piece shrinks to its last character.
        while (length - start >= 2 && std::isspace(static_cast<unsigned char>(text[start + 1]))) {
            ++start;
        }
    }
    if (start == length) {
        return;
    }
    if (current != nullptr) {
        current->appendContent(text + start, length - start);
    }
    textStart = false;
}

daeElement* PColladaLoaderExpat::findElement(const char* reference) const
{
    const char* p = reference;
    while (*p != '\0' && isColladaSeparator(*p)) {
        ++p;
    }
    if (*p == '#') {
        ++p;
    }
    // Identifiers may hold blanks ("#Array Test 001"): the whole reference, trailing separators left
    // out, is looked up first, then its first word.
    const char* wholeEnd = p + std::strlen(p);
    while (wholeEnd != p && isColladaSeparator(wholeEnd[-1])) {
        --wholeEnd;
    }
    const char* nameEnd = p;
    while (*nameEnd != '\0' && !isColladaSeparator(*nameEnd)) {
        ++nameEnd;
    }
    if (nameEnd == p) {
        return nullptr;
    }
    // "#Array Test 001" is looked up as "Array Test 001" and then as "Array". For a single word
    // both ends agree, and only the second lookup runs.
    if (wholeEnd != nameEnd) {
        const auto whole = identifierIndex.find(std::string_view(p, static_cast<size_t>(wholeEnd - p)));
        if (whole != identifierIndex.end()) {
            return whole->second;
        }
    }
    const auto found = identifierIndex.find(std::string_view(p, static_cast<size_t>(nameEnd - p)));
    return found != identifierIndex.end() ? found->second : nullptr;
}

// Runs once the whole document is indexed, so forward links can be found. A link that still finds
// nothing gets no target and does not fail the parse, so users of links must allow for null.
PResult PColladaLoaderExpat::resolveLinks()
{
    for (daeElementLinkBase* link = pendingLinks; link != nullptr; link = link->pendingNext) {
        const char* text = link->getText();
        const char* hash = std::strchr(text, '#');
        if (hash != nullptr && hash != text) {
            colladaPrintf("PColladaLoaderExpat::resolveLinks: Unable to resolve external link to %s\n", text);
        }
        daeElement* target = findElement(text);
        if (target != nullptr) {
            link->setTarget(target);
        } else if (text[0] == '#') {
            colladaPrintf("PColladaLoaderExpat::resolveLinks: Unable to resolve link to %s\n", text);
        }
    }
    pendingLinks = nullptr;
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
