#pragma once

#include "core/PParser.h"
#include "core/detail/PXMLNameOrder.h"
#include "core/detail/PXMLNameCache.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

// Reader and writer of the XML database file: the declaration, a "RUVVFILE" root with the engine
// version, and the element tree of the binary form written as text for inspection and hand
// editing. Written and read by a small tokenizer of its own, not a general XML library: there is
// no escaping, no comments and no entities, and values cannot hold a double quote (the writer
// refuses them).
//
// The reader counts open elements, so a text that ends inside an element fails with 17 instead of
// reading as a shorter database. It takes tags and data values in the writer's spellings straight
// from the stream's buffer, and reads anything else byte by byte, to the same result.
class PXMLParser : public PParser
{
public:
    static PClassDescriptor classDescriptor;
    // The declaration pseudo element "?xml" and the root element "RUVVFILE" ("version").
    static PClassDescriptor declarationClass;
    static PClassDescriptor fileClass;

    // Longest token (a name, a value or a number) the reader accepts; longer ones fail with
    // PE_RESULT_CORRUPT_DATA.
    static constexpr size_t kMaxTokenLength = 1u << 20;

    PXMLParser(PStream* stream, PDatabase* database);
    ~PXMLParser() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    [[nodiscard]] PResult writeLinkAttribute(uint32_t attributeId, PAttributeType valueType,
                                             const PLinkProxyBase& proxy) override;
    [[nodiscard]] PResult writeAttribute(uint32_t attributeId, PAttributeType valueType,
                                         const void* value) override;
    [[nodiscard]] PResult readData(const PDataType* dataType, void* destination, uint32_t count) override;
    [[nodiscard]] PResult readHeader() override;
    bool nextElement(bool wantEnds) override;
    [[nodiscard]] PResult beginFile(bool measuring) override;
    [[nodiscard]] PResult endFile() override;
    [[nodiscard]] PResult beginElement(const PClassDescriptor* descriptor) override;
    [[nodiscard]] PResult endEmptyElement() override;
    [[nodiscard]] PResult endElement(const PClassDescriptor* descriptor) override;
    [[nodiscard]] PResult writeData(const PDataType* dataType, const void* data, uint32_t count) override;

    // The text of the last text value nextElement stood on (valid until the next call).
    const char* getToken() const { return token; }

private:
    enum class TagState { Outside, Inside, Value };
    // What reading tags straight from the stream's buffer came to: an element start or end to
    // report, a failure, or the next tag left to the tokenizer.
    enum class BufferedTags { Reported, Failed, Undecided };

    // Writer.
    [[nodiscard]] PResult put(const char* text, size_t length);
    [[nodiscard]] PResult put(const char* text);
    [[nodiscard]] PResult closeStartTag();
    [[nodiscard]] PResult beginAttribute(uint32_t attributeId, const PAttributeDescriptor*& record);
    [[nodiscard]] PResult writeCharacters(const uint8_t* data, uint32_t count);

    // Reader.
    int fetch();
    [[nodiscard]] bool appendToToken(char c);
    [[nodiscard]] bool appendToToken(const char* text, size_t n);
    // Takes the run of plain token characters at the start of the stream's buffer into the token;
    // false when the token became too long or memory ran out.
    [[nodiscard]] bool appendBufferedRun();
    // What the token ending at the current character means; true when nextElement stops here.
    bool endToken(bool wantEnds, bool endedAtQuote, bool& stop);
    bool endStartTag(bool selfClosing);
    [[nodiscard]] BufferedTags readBufferedTags(bool wantEnds);
    [[nodiscard]] BufferedTags readBufferedStartTag(const uint8_t* bytes, size_t count, size_t start,
                                                    size_t& next, bool& selfClosing);
    [[nodiscard]] BufferedTags readBufferedAttribute(const uint8_t* bytes, size_t count, uint32_t position,
                                                     size_t& at);
    using NameLookUp = const void* (*)(const void* scope, const char* name);
    [[nodiscard]] bool lookUpName(const void* scope, const char* name, size_t length, NameLookUp lookUp,
                                  const void*& answer);
    static const void* findElementClass(const void* scope, const char* name);
    static const void* findClassAttribute(const void* scope, const char* name);
    bool endEndTag(bool wantEnds, bool& stop);
    // Converts up to `wanted` data components straight from the stream's buffer into out; the count
    // converted (on a failure the status is set).
    [[nodiscard]] uint64_t readBufferedValues(uint32_t kind, uint32_t componentSize, uint8_t* out,
                                              uint64_t wanted);
    // `record` is that of the remembered attribute id, findAttributeRecord(attributeId).
    [[nodiscard]] bool storeAttributeValue(const PAttributeDescriptor* record, const char* text,
                                           size_t length, bool terminated);
    [[nodiscard]] PResult readCharacters(uint8_t* destination, uint32_t count);

    // Element and attribute names already looked up, by the class they were looked up in.
    detail::PXMLNameCache names;
    // Attribute names by their position in the last tag of their class, with their ids and the
    // records of those ids.
    detail::PXMLNameOrder attributeOrder;
    // Element names by the class of the start tag read in place before them (null before the first),
    // with their classes.
    detail::PXMLNameOrder elementOrder;
    const void* previousElement = nullptr;

    char* token = nullptr;
    size_t tokenCapacity = 0;
    size_t tokenLength = 0;
    bool endPending = false;

    // Tokenizer state of the current nextElement.
    TagState state = TagState::Outside;
    uint32_t skipDepth = 0;
    uint32_t attributeId = 0;
    bool inQuotes = false;
    bool foldedBlank = false;
    bool tagIsEnd = false;
    // Elements started and not yet ended (the declaration does not count).
    uint32_t openDepth = 0;
};

} // namespace Ruviv
