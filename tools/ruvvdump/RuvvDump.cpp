/*
 * Turns the bytes of a database file into an indented text listing, after dumpDatabaseFile has
 * picked the form by the leading bytes. For the binary form, BinaryDump reads the header, then the
 * schema into two tables keyed by index, and only then walks the elements, because these carry
 * indices and no names. For the XML form, dumpXML pulls one item at a time from the engine's
 * parser and tracks the nesting itself. Both paths append to one caller-owned string, error lines
 * included, so what was listed before a failure is kept.
 */
#include "ruvvdump/RuvvDump.h"

#include "core/PBinaryParser.h"
#include "core/PBufferStream.h"
#include "core/PClassDescriptor.h"
#include "core/PParser.h"
#include "core/PStream.h"
#include "core/PXMLParser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace RuvvDump {

namespace {

using Ruviv::PAttributeDescriptor;
using Ruviv::PAttributeType;
using Ruviv::PBinaryParser;
using Ruviv::PClassDescriptor;
using Ruviv::PResult;

constexpr uint32_t kMaxDepth = Ruviv::PParser::kMaxDepth;
constexpr uint32_t kMaxNameLength = PBinaryParser::kMaxNameLength;
constexpr uint32_t kElementHeaderSize = PBinaryParser::kElementHeaderSize;
constexpr uint32_t kValueHeaderSize = PBinaryParser::kValueHeaderSize;

// Appends the texts and numbers in order (one append each, without temporaries).
template <typename... Parts> void append(std::string& out, const Parts&... parts)
{
    // The decay strips the const reference that decltype yields, because is_arithmetic is false
    // for a reference. A char argument counts as arithmetic and would come out as its code, so
    // single characters are passed as strings.
    auto one = [&out](const auto& part) {
        if constexpr (std::is_arithmetic_v<std::decay_t<decltype(part)>>) {
            out += std::to_string(part);
        } else {
            out += part;
        }
    };
    (one(parts), ...);
}

void indent(std::string& out, uint32_t depth)
{
    out.append(2 * static_cast<size_t>(depth), ' ');
}

// Control bytes, bytes above ASCII, '"' and '\' as escapes, so a name or text from a file cannot
// move the terminal or fake a line of the listing.
void appendEscaped(std::string& out, const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        // Read as unsigned, or a byte such as 0xEF would be negative where char is signed and
        // print with its sign extended. Here it gives \xef, and a line feed gives \x0a.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char code[8];
            std::snprintf(code, sizeof(code), "\\x%02x", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
}

void appendQuoted(std::string& out, const char* text, size_t length)
{
    out += '"';
    appendEscaped(out, text, length);
    out += '"';
}

std::string escaped(const std::string& text)
{
    std::string result;
    appendEscaped(result, text.data(), text.size());
    return result;
}

void appendFloats(std::string& out, const float* values, uint32_t count)
{
    if (count > 1) {
        out += '(';
    }
    for (uint32_t i = 0; i < count; ++i) {
        char number[32];
        std::snprintf(number, sizeof(number), i == 0 ? "%g" : " %g", static_cast<double>(values[i]));
        out += number;
    }
    if (count > 1) {
        out += ')';
    }
}

uint32_t floatCount(PAttributeType type)
{
    switch (type) {
    case PAttributeType::Float:
        return 1;
    case PAttributeType::Float2:
        return 2;
    case PAttributeType::Float3:
        return 3;
    case PAttributeType::Float4:
        return 4;
    default:
        return 0;
    }
}

// The binary form, walked by its sizes.
class BinaryDump
{
public:
    BinaryDump(const uint8_t* bytes, size_t size, const Options& options, std::string& out)
        : bytes(bytes), size(size), options(options), out(out)
    {
    }

    PResult run()
    {
        uint32_t fileLength = 0;
        uint32_t tableSize = 0;
        uint32_t classCount = 0;
        if (!word(PBinaryParser::kFileLengthOffset, fileLength) ||
            !word(PBinaryParser::kAttributeTableSizeOffset, tableSize) ||
            !word(PBinaryParser::kClassCountOffset, classCount)) {
            return fail(Ruviv::PE_RESULT_INSUFFICIENT_DATA, "the header ends early");
        }
        // The walk stops at the length the header declares or at the real end, whichever is
        // nearer. The sum is made in 64 bits because a length field near 2^32 would wrap.
        end = std::min<uint64_t>(size, uint64_t{fileLength} + PBinaryParser::kFileLengthBase);
        char line[160];
        // The table size counts one more than the attributes shown, so a field of 5 is listed as
        // 4; the test for 0 keeps the unsigned subtraction from wrapping.
        std::snprintf(line, sizeof(line), "binary database file: %zu bytes, %u classes, %u attributes\n",
                      size, classCount, tableSize == 0 ? 0 : tableSize - 1);
        out += line;
        // Dividing the file size instead of multiplying the counts keeps a huge count from
        // overflowing the test.
        if (classCount > end / PBinaryParser::kClassEntrySize ||
            tableSize > end / PBinaryParser::kAttributeEntrySize + 1) {
            return fail(Ruviv::PE_RESULT_CORRUPT_DATA, "counts larger than the file");
        }
        // The tables hold the entries the file lists, never as many as its header claims.
        classLimit = classCount;
        attributeLimit = tableSize;
        uint64_t position = PBinaryParser::kSchemaOffset;
        PResult result = readSchema(position, classCount);
        if (result == Ruviv::PE_RESULT_NO_ERROR) {
            result = walk(position, end, 0);
        }
        // A short file is first listed as far as it goes. The shortage is reported here when the
        // walk met no error, for example when the cut falls between two top-level elements.
        if (result == Ruviv::PE_RESULT_NO_ERROR &&
            end < uint64_t{fileLength} + PBinaryParser::kFileLengthBase) {
            return fail(Ruviv::PE_RESULT_INSUFFICIENT_DATA, "the file is shorter than its length field says");
        }
        return result;
    }

private:
    struct ClassEntry
    {
        std::string name;
        const PClassDescriptor* descriptor = nullptr;
        // Set once the name has been read. The map entry is created before that, so its presence
        // alone does not make the class known.
        bool listed = false;
    };
    struct AttributeEntry
    {
        std::string name;
        const PAttributeDescriptor* record = nullptr;
        bool listed = false;
    };

    // Uses find, not operator[], so asking for an index from the file adds no entry. The pointer
    // stays valid through later insertions, because an unordered_map does not move its elements.
    const ClassEntry* listedClass(uint32_t index) const
    {
        const auto found = classes.find(index);
        return found != classes.end() && found->second.listed ? &found->second : nullptr;
    }

    const AttributeEntry* listedAttribute(uint32_t index) const
    {
        const auto found = attributes.find(index);
        return found != attributes.end() && found->second.listed ? &found->second : nullptr;
    }

    // Reads a big-endian 32-bit word: the bytes 00 00 01 2C give 300. It checks only against the
    // real size of the buffer; callers compare with their own, narrower limit.
    bool word(uint64_t at, uint32_t& value) const
    {
        if (at + 4 > size) {
            return false;
        }
        value = (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
                (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
        return true;
    }

    PResult fail(PResult result, const char* what)
    {
        out += "error: ";
        out += what;
        out += '\n';
        return result;
    }

    // A name is a length word followed by that many bytes. With length 3 at position 100 the text
    // is taken from 104 to 106 and position becomes 107. On failure position is unchanged.
    PResult readName(uint64_t& position, std::string& name)
    {
        uint32_t length = 0;
        if (!word(position, length) || length > kMaxNameLength || position + 4 + length > end) {
            return fail(Ruviv::PE_RESULT_CORRUPT_DATA, "a schema name runs past the file");
        }
        name.assign(reinterpret_cast<const char*>(bytes + position + 4), length);
        position += 4 + length;
        return Ruviv::PE_RESULT_NO_ERROR;
    }

    // Each class is stored as index, name and attribute count, followed by an index and a name for
    // each attribute. Attribute indices are shared by the whole file, so a repeated one is refused
    // even under another class. On success position is left at the first element, where run starts
    // the walk.
    PResult readSchema(uint64_t& position, uint32_t classCount)
    {
        for (uint32_t c = 0; c < classCount; ++c) {
            uint32_t index = 0;
            if (!word(position, index) || index == 0 || index > classLimit || listedClass(index) != nullptr) {
                return fail(Ruviv::PE_RESULT_CORRUPT_DATA, "a class index outside the schema");
            }
            position += 4;
            ClassEntry& entry = classes[index];
            PResult result = readName(position, entry.name);
            if (result != Ruviv::PE_RESULT_NO_ERROR) {
                return result;
            }
            entry.listed = true;
            entry.descriptor = PClassDescriptor::findByElementName(entry.name.c_str());
            uint32_t count = 0;
            if (!word(position, count) || count > (end - position) / PBinaryParser::kAttributeEntrySize) {
                return fail(Ruviv::PE_RESULT_CORRUPT_DATA, "an attribute count larger than the file");
            }
            position += 4;
            if (options.schema) {
                append(out, "class ", index, " ", escaped(entry.name),
                       entry.descriptor != nullptr ? "\n" : " (unknown)\n");
            }
            for (uint32_t a = 0; a < count; ++a) {
                uint32_t attributeIndex = 0;
                if (!word(position, attributeIndex) || attributeIndex == 0 ||
                    attributeIndex > attributeLimit || listedAttribute(attributeIndex) != nullptr) {
                    return fail(Ruviv::PE_RESULT_CORRUPT_DATA, "an attribute index outside the schema");
                }
                position += 4;
                AttributeEntry& attribute = attributes[attributeIndex];
                result = readName(position, attribute.name);
                if (result != Ruviv::PE_RESULT_NO_ERROR) {
                    return result;
                }
                attribute.listed = true;
                // The type is bound here to the class that lists the attribute; later decoding
                // does not look at the class of the element that carries it.
                attribute.record = entry.descriptor != nullptr
                                       ? entry.descriptor->findAttribute(attribute.name.c_str())
                                       : nullptr;
                if (options.schema) {
                    append(out, "  attribute ", attributeIndex, " ", escaped(attribute.name), "\n");
                }
            }
        }
        return Ruviv::PE_RESULT_NO_ERROR;
    }

    // Whether [begin, limit) is exactly a run of well-formed element headers of listed classes.
    bool isElementRun(uint64_t begin, uint64_t limit) const
    {
        // walk uses the answer to tell child elements from raw data, since it consults no flag for
        // that. Only one level is checked here; deeper ones are checked when walk reaches them. An
        // empty range counts as a run.
        uint64_t position = begin;
        while (position < limit) {
            uint32_t index = 0;
            uint32_t elementSize = 0;
            uint32_t blockSize = 0;
            // The order of the tests matters: the space test comes first so the unsigned
            // subtractions cannot wrap, and elementSize is known to be at least 4 before 4 is
            // taken from it.
            if (limit - position < kElementHeaderSize || !word(position, index) ||
                !word(position + 4, elementSize) || !word(position + 8, blockSize) ||
                listedClass(index) == nullptr || elementSize < 4 || elementSize > limit - position - 8 ||
                blockSize > elementSize - 4 ||
                !isAttributeBlock(position + kElementHeaderSize, position + kElementHeaderSize + blockSize)) {
                return false;
            }
            // elementSize counts the bytes after the index and size words, so a value of 20 moves
            // position by 28.
            position += 8 + uint64_t{elementSize};
        }
        return position == limit;
    }

    // The silent twin of appendAttributes: the same conditions, but a false answer where that
    // method would write an error. An empty block passes.
    bool isAttributeBlock(uint64_t begin, uint64_t limit) const
    {
        uint64_t position = begin;
        while (position < limit) {
            uint32_t index = 0;
            uint32_t valueSize = 0;
            if (limit - position < kValueHeaderSize || !word(position, index) ||
                !word(position + 4, valueSize) || listedAttribute(index) == nullptr ||
                valueSize > limit - position - kValueHeaderSize) {
                return false;
            }
            position += kValueHeaderSize + uint64_t{valueSize};
        }
        return true;
    }

    // The type comes from the registry and the size from the file. The value is decoded only when
    // they agree, so a Float3 needs exactly 12 bytes; otherwise the byte count is shown. The
    // caller has already checked that valueSize bytes lie inside the block.
    void appendValue(const AttributeEntry& attribute, uint64_t at, uint32_t valueSize)
    {
        const uint8_t* value = bytes + at;
        // An attribute without a record gets type 0; showing it by its size relies on no decoded
        // type having that value.
        const PAttributeType type =
            attribute.record != nullptr ? attribute.record->type : static_cast<PAttributeType>(0);
        uint32_t number = 0;
        if (type == PAttributeType::Integer && valueSize == 4 && word(at, number)) {
            // The cast restores the sign: FF FF FF FF prints as -1.
            out += std::to_string(static_cast<int32_t>(number));
            return;
        }
        const uint32_t floats = floatCount(type);
        if (floats != 0 && valueSize == 4 * floats) {
            float values[4];
            // Each float is assembled from big-endian bytes and its bits are copied over, so 3F 80
            // 00 00 gives 1 whatever the byte order of the host.
            for (uint32_t i = 0; i < floats; ++i) {
                (void)word(at + 4 * i, number);
                std::memcpy(&values[i], &number, 4);
            }
            appendFloats(out, values, floats);
            return;
        }
        // Text carries its own length word, so a 5-byte text has a valueSize of 9. Testing for at
        // least 4 bytes first keeps the subtraction from wrapping.
        if ((type == PAttributeType::String || type == PAttributeType::Link) && valueSize >= 4 &&
            word(at, number) && number == valueSize - 4) {
            appendQuoted(out, reinterpret_cast<const char*>(value + 4), number);
            return;
        }
        append(out, "<", valueSize, " bytes>");
    }

    // Writes one line for each element in [position, limit) and recurses into its children, with
    // kMaxDepth as the bound on recursion. Below the top level isElementRun has already tested the
    // same conditions, so a bad header or attribute there does not end the dump: the body holding
    // it is shown as a data line.
    PResult walk(uint64_t position, uint64_t limit, uint32_t depth)
    {
        if (depth > kMaxDepth) {
            return fail(Ruviv::PE_RESULT_CORRUPT_DATA, "elements nested too deep");
        }
        while (position < limit) {
            uint32_t index = 0;
            uint32_t elementSize = 0;
            uint32_t blockSize = 0;
            if (limit - position < kElementHeaderSize || !word(position, index) ||
                !word(position + 4, elementSize) || !word(position + 8, blockSize)) {
                return fail(Ruviv::PE_RESULT_INSUFFICIENT_DATA, "an element header ends early");
            }
            if (listedClass(index) == nullptr || elementSize < 4 || elementSize > limit - position - 8 ||
                blockSize > elementSize - 4) {
                return fail(Ruviv::PE_RESULT_CORRUPT_DATA, "an element that does not fit its parent");
            }
            const ClassEntry& entry = *listedClass(index);
            indent(out, depth);
            appendEscaped(out, entry.name.data(), entry.name.size());
            if (entry.descriptor == nullptr) {
                out += " (unknown class)";
            }
            PResult result =
                appendAttributes(position + kElementHeaderSize, position + kElementHeaderSize + blockSize);
            out += '\n';
            if (result != Ruviv::PE_RESULT_NO_ERROR) {
                return result;
            }
            const uint64_t body = position + kElementHeaderSize + blockSize;
            const uint64_t bodyEnd = position + 8 + uint64_t{elementSize};
            // An empty body passes as a run of no elements, so it gets no data line.
            if (isElementRun(body, bodyEnd)) {
                result = walk(body, bodyEnd, depth + 1);
                if (result != Ruviv::PE_RESULT_NO_ERROR) {
                    return result;
                }
            } else {
                indent(out, depth + 1);
                append(out, "data: ", bodyEnd - body, " bytes\n");
            }
            position = bodyEnd;
        }
        return Ruviv::PE_RESULT_NO_ERROR;
    }

    PResult appendAttributes(uint64_t position, uint64_t limit)
    {
        while (position < limit) {
            uint32_t index = 0;
            uint32_t valueSize = 0;
            if (limit - position < kValueHeaderSize || !word(position, index) ||
                !word(position + 4, valueSize) || valueSize > limit - position - kValueHeaderSize) {
                return fail(Ruviv::PE_RESULT_CORRUPT_DATA, "an attribute that does not fit its block");
            }
            if (listedAttribute(index) == nullptr) {
                return fail(Ruviv::PE_RESULT_CORRUPT_DATA, "an attribute index outside the schema");
            }
            const AttributeEntry& attribute = *listedAttribute(index);
            out += ' ';
            appendEscaped(out, attribute.name.data(), attribute.name.size());
            out += '=';
            appendValue(attribute, position + 8, valueSize);
            position += 8 + uint64_t{valueSize};
        }
        return Ruviv::PE_RESULT_NO_ERROR;
    }

    const uint8_t* bytes;
    size_t size;
    const Options& options;
    std::string& out;
    uint64_t end = 0;
    uint32_t classLimit = 0;
    uint32_t attributeLimit = 0;
    std::unordered_map<uint32_t, ClassEntry> classes;
    std::unordered_map<uint32_t, AttributeEntry> attributes;
};

// Asks the parser for each attribute that the class and then its ancestors register, so the order
// is that of the registry, not of the file, and an attribute the registry lacks is not listed.
void appendXMLAttributes(const Ruviv::PParser& parser, const PClassDescriptor* descriptor, std::string& out)
{
    for (const PClassDescriptor* level = descriptor; level != nullptr; level = level->getParent()) {
        for (int32_t i = 0; i < level->getAttributeCount(); ++i) {
            const PAttributeDescriptor& record = level->getAttributes()[i];
            alignas(16) uint8_t value[16];
            if (record.id == nullptr || !parser.getAttribute(*record.id, value)) {
                continue;
            }
            out += " ";
            out += record.name;
            out += "=";
            if (record.type == PAttributeType::Integer) {
                int32_t number = 0;
                std::memcpy(&number, value, 4);
                out += std::to_string(number);
            } else if (record.type == PAttributeType::String || record.type == PAttributeType::Link) {
                // The buffer holds a pointer to the text, not the characters; it is printed at
                // once, before the parser moves to another element.
                const char* text = nullptr;
                std::memcpy(&text, value, sizeof(text));
                appendQuoted(out, text, std::strlen(text));
            } else {
                float floats[4];
                std::memcpy(floats, value, sizeof(floats));
                appendFloats(out, floats, floatCount(record.type));
            }
        }
    }
}

PResult dumpXML(const uint8_t* bytes, size_t size, std::string& out)
{
    // The tokenizer starts at the declaration.
    const size_t start = size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    Ruviv::PBufferStream stream(bytes + start, size - start);
    Ruviv::PXMLParser parser(&stream, nullptr);
    append(out, "XML database file: ", size, " bytes\n");
    PResult result = parser.getStatus();
    if (result == Ruviv::PE_RESULT_NO_ERROR) {
        result = parser.readHeader();
    }
    if (result != Ruviv::PE_RESULT_NO_ERROR) {
        out += "error: no \"?xml\" declaration followed by \"RUVVFILE\"\n";
        return result;
    }
    uint32_t depth = 0;
    uint64_t values = 0;
    uint64_t shown = 0;
    // Data values are counted and written as one line when an element, an end marker or the end of
    // input follows. This must run before depth changes: values inside an element at depth 0 are
    // indented at depth 1.
    auto flushValues = [&] {
        if (values != 0) {
            indent(out, depth);
            append(out, "data: ", values, " values\n");
            values = 0;
        }
    };
    while (parser.nextElement(true)) {
        const PClassDescriptor* current = parser.getCurrentElement();
        // A null element here stands for a data value, not for the end, which nextElement reports
        // by returning false.
        if (current == nullptr) {
            ++values;
            continue;
        }
        flushValues();
        if (current == Ruviv::PParser::getEndMarker()) {
            // The floor at 0 keeps a surplus end marker from wrapping the unsigned depth.
            depth = depth > 0 ? depth - 1 : 0;
            continue;
        }
        indent(out, depth);
        out += current->getElementName();
        appendXMLAttributes(parser, current, out);
        out += '\n';
        ++depth;
        ++shown;
    }
    flushValues();
    // The tokenizer passes over elements of unknown classes; a file of nothing else holds nothing.
    if (parser.getStatus() == Ruviv::PE_RESULT_NO_ERROR && shown == 0) {
        out += "error: no element of a registered class\n";
        return Ruviv::PE_RESULT_CORRUPT_DATA;
    }
    return parser.getStatus();
}

} // namespace

// Each size test comes before its memcmp, so an empty input, for which InputFile gives a null
// pointer, reaches the final error without a read. A byte-order mark counts only when "<?xml"
// follows it directly.
PResult dumpDatabaseFile(const uint8_t* bytes, size_t size, const Options& options, std::string& out)
{
    if (size >= sizeof(PBinaryParser::kMagic) &&
        std::memcmp(bytes, PBinaryParser::kMagic, sizeof(PBinaryParser::kMagic)) == 0) {
        return BinaryDump(bytes, size, options, out).run();
    }
    if ((size >= 5 && std::memcmp(bytes, "<?xml", 5) == 0) ||
        (size >= 8 && std::memcmp(bytes, "\xEF\xBB\xBF<?xml", 8) == 0)) {
        return dumpXML(bytes, size, out);
    }
    out += "error: neither a binary (\"RUVV\") nor an XML database file\n";
    return Ruviv::PE_RESULT_CORRUPT_DATA;
}

} // namespace RuvvDump
