#pragma once

#include "core/detail/PSegmentedStack.h"
#include "core/PParser.h"

#include <cstdint>

namespace Ruviv {

// Reader and writer of the binary database file: magic "RUVV", a file length, a schema that
// numbers the element classes and attributes the file uses by name, then the element tree, where
// every element and every attribute value carries its byte size so a reader skips what it does
// not know. All multi-byte fields and values are big-endian.
//
// A save runs two passes over the same calls: the measuring pass (beginFile(true)) writes nothing
// and records every size, the writing pass (beginFile(false)) writes the file with those sizes,
// so the writer never seeks. The schema lists classes sorted by element name, so one database
// always gives the same bytes.
//
// The reader checks every count, index and size against the bytes left before using it: a file
// that does not hold together fails with PE_RESULT_CORRUPT_DATA, one that ends before the bytes it announces
// with PE_RESULT_INSUFFICIENT_DATA; memory it allocates is bounded by the bytes it actually read.
class PBinaryParser : public PParser
{
public:
    static PClassDescriptor classDescriptor;

    // Longest class or attribute name of a schema.
    static constexpr uint32_t kMaxNameLength = 1024;

    // The file's layout. The magic, then big-endian words: the file length, which counts the bytes
    // after its own word; the attribute table size (the attributes listed plus one); the class count.
    // The schema follows: per class its index, its name (length word and characters) and its
    // attribute count, then per attribute its index and name.
    static constexpr uint8_t kMagic[4] = {'R', 'U', 'V', 'V'};
    static constexpr uint32_t kFileLengthOffset = 4;
    // Bytes before those the file length counts.
    static constexpr uint32_t kFileLengthBase = 8;
    static constexpr uint32_t kAttributeTableSizeOffset = 8;
    static constexpr uint32_t kClassCountOffset = 12;
    static constexpr uint32_t kSchemaOffset = 16;
    // Smallest class entry (index, name length, attribute count) and attribute entry (index, name
    // length) of the schema.
    static constexpr uint32_t kClassEntrySize = 12;
    static constexpr uint32_t kAttributeEntrySize = 8;
    // An element: class index, element size (the bytes after that word), attribute block size, then
    // the attribute block and the element's content.
    static constexpr uint32_t kElementHeaderSize = 12;
    // A value in an attribute block: attribute index and value size, then the value.
    static constexpr uint32_t kValueHeaderSize = 8;

    PBinaryParser(PStream* stream, PDatabase* database);
    ~PBinaryParser() override;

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

    // Writer helpers. writeBytes counts size bytes and, in the writing pass, writes them with every
    // word of swapUnit bytes (2 or 4) turned big-endian; PE_RESULT_UNKNOWN_ERROR when the stream refuses
    // them.
    [[nodiscard]] PResult writeBytes(const void* data, uint32_t size, uint32_t swapUnit);
    // Opens a u32 size field: the measuring pass remembers where it starts, the writing pass writes
    // the size measured for it.
    [[nodiscard]] PResult beginSizeField();
    // Closes the innermost open size field (measuring pass: records its size). PE_RESULT_CORRUPT_DATA when
    // none is open, PE_RESULT_OUT_OF_RANGE when a size does not fit 32 bits.
    [[nodiscard]] PResult endSizeField();

private:
    // Writer.
    [[nodiscard]] PResult writeWord(uint32_t value);
    [[nodiscard]] PResult writeText(const char* text, uint32_t length);
    [[nodiscard]] PResult buildClassTable();
    [[nodiscard]] PResult compactSchema();
    [[nodiscard]] PResult writeSchema();
    [[nodiscard]] PResult closeAttributeBlock();
    [[nodiscard]] PResult writeValue(uint32_t attributeId, uint32_t valueSize, uint32_t length,
                                     const uint8_t* payload, uint32_t payloadSize);
    [[nodiscard]] PResult buildClassLookup();
    uint32_t findClassIndex(const PClassDescriptor* descriptor) const;
    void freeWriterTables();

    // Reader.
    [[nodiscard]] PResult readExact(void* destination, uint64_t size);
    [[nodiscard]] PResult readWord(uint32_t& value);
    [[nodiscard]] PResult readName(char* name);
    [[nodiscard]] PResult readSchema(uint32_t classCount, uint32_t attributeTableSize);
    [[nodiscard]] PResult readAttributeBlock(uint64_t blockSize);
    [[nodiscard]] PResult copyBlock(uint64_t blockSize, uint64_t& copied);
    [[nodiscard]] PResult readValues(const uint8_t* bytes, uint64_t blockSize, uint64_t available);
    // Where the reader puts a value of one file attribute index: no slot skips it (an attribute this
    // program does not know, or one registered after the parser was made).
    struct FileAttribute
    {
        uint8_t* slot;
        const char* name;
        uint32_t id;
        // Bytes of a value of fixed size; 0 for a string or link.
        uint32_t size;
    };
    [[nodiscard]] PResult buildFileAttributes(const PAttributeDescriptor* const* records);
    [[nodiscard]] PResult badValueSize(const FileAttribute& attribute, uint32_t valueSize,
                                       uint32_t length) const;
    void freeReaderMaps();

    // Writer state.
    bool measuring = false;
    uint64_t byteCounter = 0;
    // A size field not closed yet: the byte count to resume after it (measuring pass) and its number.
    struct OpenField
    {
        uint64_t resume;
        uint32_t number;
    };
    [[nodiscard]] bool pushOpenField(uint64_t resume, uint32_t number);
    // Open size fields, innermost last.
    OpenField* openFields = nullptr;
    uint32_t openFieldCount = 0;
    uint32_t openFieldCapacity = 0;
    // Size of every size field, by its number in opening order.
    detail::PSegmentedStack fieldSizes;
    uint32_t fieldNumber = 0;
    // Descriptors by class index (index 0 unused), sorted by element name.
    const PClassDescriptor** classTable = nullptr;
    uint32_t classCount = 0;
    // Open-addressed by descriptor address: class indexes, 0 for a free slot.
    uint32_t* classLookup = nullptr;
    uint32_t classLookupMask = 0;
    uint8_t* usedClasses = nullptr;
    uint8_t* usedAttributes = nullptr;
    // Attribute id to file index (0: not in the file).
    uint32_t* attributeIndexMap = nullptr;
    uint32_t usedAttributeCount = 0;
    uint64_t measuredSchemaBytes = 0;
    bool attributeBlockOpen = false;

    // Reader state.
    const PClassDescriptor** classMap = nullptr;
    uint32_t classMapSize = 0;
    FileAttribute* fileAttributes = nullptr;
    uint32_t attributeMapSize = 0;
    uint64_t bytesLeft = 0;
    const PClassDescriptor* endMarker = nullptr;
    // An attribute block the stream's buffer does not hold whole, copied.
    uint8_t* blockCopy = nullptr;
    uint64_t blockCopySize = 0;
    // Remaining bytes of the enclosing elements, innermost last.
    uint64_t enclosing[kMaxDepth] = {};
    uint32_t depth = 0;
};

} // namespace Ruviv
