/*
 * Turns the game's values into little-endian bytes and back, in memory, onto engine streams and
 * through whole files. The stream functions and BinaryFile reuse the memory codecs for their
 * numbers. On the reading side the whole file sits in one buffer and decode moves a cursor through
 * it; on the writing side writeBytes gathers the bytes and passes them to a sink, and finish
 * decides whether the sink keeps them. One failure flag ties this together: once it is set, reads
 * give zero values, writes do nothing and finish discards the output.
 */
#include "Foundation/BinaryFile.h"

#include "Foundation/FileContent.h"
#include "Foundation/RootDirectory.h"

#include "core/PFileStream.h"

#include <climits>
#include <cstring>
#include <utility>

namespace {

// The reader takes the length byte as signed, so 127 (0x7F) is the longest length that does not
// turn negative.
constexpr size_t kMaxShortStringLength = 127;
constexpr size_t kMaxStringLength = INT32_MAX;

bool fits(const uint8_t* cursor, const uint8_t* end, size_t count)
{
    // The order test must come first: a cursor one byte past end gives a difference of -1, which
    // as size_t would be huge and pass. Comparing count with the remaining bytes also avoids
    // computing cursor + count, which could overflow for a large count.
    return cursor <= end && static_cast<size_t>(end - cursor) >= count;
}

uint32_t loadLittleEndian32(const uint8_t* bytes)
{
    // Each byte is widened to uint32_t before its shift, since a plain byte becomes a signed int
    // and 0x80 << 24 does not fit one. The bytes 78 56 34 12 give 0x12345678, whatever the byte
    // order of the machine or the alignment of the pointer.
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
           (uint32_t(bytes[3]) << 24);
}

void storeLittleEndian32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    bytes[2] = static_cast<uint8_t>(value >> 16);
    bytes[3] = static_cast<uint8_t>(value >> 24);
}

// The text bytes after a length field that has already been read at cursor + headerSize.
bool readText(const uint8_t*& cursor, const uint8_t* end, size_t headerSize, size_t length,
              std::string& value)
{
    // The caller must already have checked that the header fits. The cursor moves only after this
    // test, so a text that is cut short leaves it at the length field.
    if (!fits(cursor + headerSize, end, length)) {
        return false;
    }
    const uint8_t* text = cursor + headerSize;
    value.assign(reinterpret_cast<const char*>(text), length);
    cursor = text + length;
    return true;
}

// Two components in the order x, y; neither is consumed unless both are there.
template <class Vector, class Component>
bool readPair(const uint8_t*& cursor, const uint8_t* end, Vector& value)
{
    value = Vector();
    // Reads through a copy of the cursor, so that when x fits but y does not, the caller's cursor
    // has not moved past x.
    const uint8_t* at = cursor;
    Component x{};
    Component y{};
    if (!readValue(at, end, x) || !readValue(at, end, y)) {
        return false;
    }
    value = Vector(x, y);
    cursor = at;
    return true;
}

// Used by both the constructor and exists, which keeps them looking in the same place.
std::string directoryUrl(const std::string& directory)
{
    return directory.empty() ? getRootDirectory() : "file:" + directory;
}

// The engine file stream of a file being written. The stream keeps the old file until it is closed
// successfully; deleting it unclosed throws away what was written.
class FileStreamSink : public ByteSink
{
public:
    explicit FileStreamSink(std::unique_ptr<Ruviv::PFileStream> stream) : stream(std::move(stream)) {}

    bool write(const uint8_t* bytes, size_t count) override
    {
        return stream != nullptr && stream->write(bytes, count);
    }

    bool close() override
    {
        bool closed = stream != nullptr && stream->close();
        // From here on the sink has no stream, so a late write or a second close returns false.
        stream.reset();
        return closed;
    }

    void discard() override { stream.reset(); }

private:
    std::unique_ptr<Ruviv::PFileStream> stream;
};

// Encodes value at the start of a buffer as wide as the value's encoding and hands it to the stream.
template <class Value> bool writeEncodedTo(Ruviv::PStream& stream, const Value& value)
{
    // The array has sizeof(Value) bytes and all of them go out, so Value must be a type whose
    // encoding is exactly as long as the type itself.
    uint8_t bytes[sizeof(Value)];
    uint8_t* at = bytes;
    return writeValue(at, bytes + sizeof(bytes), value) && stream.write(bytes, sizeof(bytes));
}

} // namespace

bool readValue(const uint8_t*& cursor, const uint8_t* end, uint8_t& value)
{
    value = 0;
    if (!fits(cursor, end, 1)) {
        return false;
    }
    value = *cursor++;
    return true;
}

bool readValue(const uint8_t*& cursor, const uint8_t* end, bool& value)
{
    uint8_t byte = 0;
    bool ok = readValue(cursor, end, byte);
    // Any non-zero byte counts as true; on failure byte is still 0 and value becomes false.
    value = byte != 0;
    return ok;
}

bool readValue(const uint8_t*& cursor, const uint8_t* end, int16_t& value)
{
    value = 0;
    if (!fits(cursor, end, 2)) {
        return false;
    }
    // Put together as unsigned and converted last, so the sign comes from the top bit: FE FF gives
    // 0xFFFE, which is -2.
    value = static_cast<int16_t>(uint16_t(cursor[0]) | (uint16_t(cursor[1]) << 8));
    cursor += 2;
    return true;
}

bool readValue(const uint8_t*& cursor, const uint8_t* end, int32_t& value)
{
    value = 0;
    if (!fits(cursor, end, 4)) {
        return false;
    }
    value = static_cast<int32_t>(loadLittleEndian32(cursor));
    cursor += 4;
    return true;
}

bool readValue(const uint8_t*& cursor, const uint8_t* end, float& value)
{
    value = 0.0f;
    if (!fits(cursor, end, 4)) {
        return false;
    }
    uint32_t bits = loadLittleEndian32(cursor);
    // Copies the bit pattern instead of converting the number: 00 00 80 3F gives the bits
    // 0x3F800000, which is 1.0.
    std::memcpy(&value, &bits, sizeof(value));
    cursor += 4;
    return true;
}

bool readValue(const uint8_t*& cursor, const uint8_t* end, Vector2i& value)
{
    return readPair<Vector2i, int32_t>(cursor, end, value);
}

bool readValue(const uint8_t*& cursor, const uint8_t* end, std::string& value)
{
    value.clear();
    if (!fits(cursor, end, 4)) {
        return false;
    }
    // The length is only looked at here; readText moves the cursor past length and text together.
    // A length of 5 advances it by 9 bytes, while FF FF FF FF is -1 and advances it by 4.
    int32_t length = static_cast<int32_t>(loadLittleEndian32(cursor));
    if (length < 0) {
        cursor += 4;
        return true;
    }
    return readText(cursor, end, 4, static_cast<size_t>(length), value);
}

bool readShortStringValue(const uint8_t*& cursor, const uint8_t* end, std::string& value)
{
    value.clear();
    if (!fits(cursor, end, 1)) {
        return false;
    }
    // The signed type makes 0x80 to 0xFF negative, which selects the empty string below.
    int8_t length = static_cast<int8_t>(*cursor);
    if (length < 0) {
        cursor += 1;
        return true;
    }
    return readText(cursor, end, 1, static_cast<size_t>(length), value);
}

bool readBytes(const uint8_t*& cursor, const uint8_t* end, size_t count, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (!fits(cursor, end, count)) {
        return false;
    }
    bytes.assign(cursor, cursor + count);
    cursor += count;
    return true;
}

bool writeValue(uint8_t*& cursor, const uint8_t* end, uint8_t value)
{
    if (!fits(cursor, end, 1)) {
        return false;
    }
    *cursor++ = value;
    return true;
}

bool writeValue(uint8_t*& cursor, const uint8_t* end, int16_t value)
{
    if (!fits(cursor, end, 2)) {
        return false;
    }
    // Shifting the unsigned form keeps the bits as they are: -2 becomes 0xFFFE and is stored as FE
    // FF.
    uint16_t bits = static_cast<uint16_t>(value);
    cursor[0] = static_cast<uint8_t>(bits);
    cursor[1] = static_cast<uint8_t>(bits >> 8);
    cursor += 2;
    return true;
}

bool writeValue(uint8_t*& cursor, const uint8_t* end, int32_t value)
{
    if (!fits(cursor, end, 4)) {
        return false;
    }
    storeLittleEndian32(cursor, static_cast<uint32_t>(value));
    cursor += 4;
    return true;
}

bool writeValue(uint8_t*& cursor, const uint8_t* end, float value)
{
    if (!fits(cursor, end, 4)) {
        return false;
    }
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    storeLittleEndian32(cursor, bits);
    cursor += 4;
    return true;
}

bool writeValue(uint8_t*& cursor, const uint8_t* end, const Vector2i& value)
{
    // Room for all 8 bytes is tested first; otherwise x could be stored and the cursor moved
    // before y turned out not to fit.
    return fits(cursor, end, 8) && writeValue(cursor, end, value.x) && writeValue(cursor, end, value.y);
}

bool writeValue(uint8_t*& cursor, const uint8_t* end, const std::string& value)
{
    // The order matters: the size limit keeps the length within int32_t, and cursor + 4 is formed
    // only once those four bytes are known to exist.
    if (value.size() > kMaxStringLength || !fits(cursor, end, 4) || !fits(cursor + 4, end, value.size())) {
        return false;
    }
    storeLittleEndian32(cursor, static_cast<uint32_t>(value.size()));
    std::memcpy(cursor + 4, value.data(), value.size());
    cursor += 4 + value.size();
    return true;
}

bool writeShortStringValue(uint8_t*& cursor, const uint8_t* end, const std::string& value)
{
    // Testing the limit first also means that 1 + size cannot overflow.
    if (value.size() > kMaxShortStringLength || !fits(cursor, end, 1 + value.size())) {
        return false;
    }
    cursor[0] = static_cast<uint8_t>(value.size());
    std::memcpy(cursor + 1, value.data(), value.size());
    cursor += 1 + value.size();
    return true;
}

bool writeValue(Ruviv::PStream& stream, uint8_t value)
{
    return writeEncodedTo(stream, value);
}

bool writeValue(Ruviv::PStream& stream, int16_t value)
{
    return writeEncodedTo(stream, value);
}

bool writeValue(Ruviv::PStream& stream, int32_t value)
{
    return writeEncodedTo(stream, value);
}

bool writeValue(Ruviv::PStream& stream, float value)
{
    return writeEncodedTo(stream, value);
}

bool writeValue(Ruviv::PStream& stream, const Vector2i& value)
{
    return writeEncodedTo(stream, value);
}

bool writeValue(Ruviv::PStream& stream, const std::string& value)
{
    // The size is tested before anything is written, so an overlong text puts no bytes on the
    // stream and the cast to int32_t keeps its value.
    return value.size() <= kMaxStringLength && writeEncodedTo(stream, static_cast<int32_t>(value.size())) &&
           stream.write(value.data(), value.size());
}

bool writeShortStringValue(Ruviv::PStream& stream, const std::string& value)
{
    return value.size() <= kMaxShortStringLength &&
           writeEncodedTo(stream, static_cast<uint8_t>(value.size())) &&
           stream.write(value.data(), value.size());
}

BinaryFile::BinaryFile(const std::string& path, FileMode mode, const std::string& directory) : BaseFile(mode)
{
    if (path.empty()) {
        return;
    }
    if (mode == FileMode::Read) {
        openForReading(path, directoryUrl(directory));
    } else if (mode == FileMode::Write) {
        openForWriting(path, directoryUrl(directory));
    }
    // A successful open leaves either a read buffer or a sink, so having neither means failure.
    // This also catches a mode that is neither Read nor Write.
    failed = data.empty() && output == nullptr;
}

void BinaryFile::openForReading(const std::string& path, const std::string& url)
{
    std::vector<uint8_t> content;
    if (readFileContent(path, url, content)) {
        // The last byte of content stays in the buffer but is left out of the readable size, as
        // with the zero byte that the constructor from bytes appends.
        size_t fileSize = content.size() - 1;
        setReadBuffer(std::move(content), fileSize);
    }
}

void BinaryFile::openForWriting(const std::string& path, const std::string& url)
{
    std::unique_ptr<Ruviv::PFileStream> stream(new Ruviv::PFileStream(path.c_str(), url.c_str(), false));
    if (stream == nullptr || !stream->isOpen() || stream->getStatus() != Ruviv::PE_RESULT_NO_ERROR) {
        return;
    }
    output = std::make_unique<FileStreamSink>(std::move(stream));
    writeBuffer.reserve(kWriteBufferSize);
}

bool BinaryFile::exists(const std::string& path, const std::string& directory)
{
    // The test really opens the file, so its answer holds only for this moment.
    Ruviv::PFileStream stream(path.c_str(), directoryUrl(directory).c_str(), true);
    bool opened = stream.getStatus() == Ruviv::PE_RESULT_NO_ERROR;
    stream.close();
    return opened;
}

BinaryFile::BinaryFile(std::vector<uint8_t> fileBytes) : BaseFile(FileMode::Read)
{
    // Taken before the zero byte is added, so that byte lies beyond what decode may read. Three
    // file bytes give a buffer of four and a readable size of three; an empty file still gives a
    // buffer that is not empty.
    size_t fileSize = fileBytes.size();
    fileBytes.push_back(0);
    setReadBuffer(std::move(fileBytes), fileSize);
}

BinaryFile::BinaryFile(std::unique_ptr<ByteSink> output)
    : BaseFile(FileMode::Write), output(std::move(output))
{
    // The parameter hides the member of the same name and has been moved from, so the member needs
    // this->.
    failed = this->output == nullptr;
    if (!failed) {
        writeBuffer.reserve(kWriteBufferSize);
    }
}

BinaryFile::~BinaryFile()
{
    // Named with its class because an override in a derived class can no longer run during
    // destruction.
    BinaryFile::finish();
}

// Runs one memory codec at the file's cursor; Value also selects which readValue overload the
// callers pass. The failure flag is sticky: after one failed read, later reads return a zero value
// without touching the buffer, so a loader can read a whole record and check for failure once.
template <class Value> Value BinaryFile::decode(bool (*decoder)(const uint8_t*&, const uint8_t*, Value&))
{
    Value value{};
    if (failed) {
        return value;
    }
    if (data.empty()) {
        failed = true;
        return value;
    }
    const uint8_t* at = data.data() + cursor;
    if (!decoder(at, data.data() + readableSize, value)) {
        failed = true;
        // A fresh value is returned so that nothing half decoded reaches the caller.
        return Value{};
    }
    // The position is kept as an offset and changes only after a successful decode.
    cursor = static_cast<size_t>(at - data.data());
    return value;
}

template <class Value> void BinaryFile::writeEncoded(const Value& value)
{
    // Every kind passed here must encode to exactly sizeof(Value) bytes; otherwise writeValue
    // would fail, or unset bytes would be written.
    uint8_t bytes[sizeof(Value)];
    uint8_t* at = bytes;
    if (writeValue(at, bytes + sizeof(bytes), value)) {
        writeBytes(bytes, sizeof(bytes));
    }
}

void BinaryFile::writeBytes(const uint8_t* bytes, size_t count)
{
    if (failed) {
        return;
    }
    // This is the state after finish and in read mode.
    if (output == nullptr) {
        failed = true;
        return;
    }
    // Bytes are added first and the buffer is then handed over whole, so one write can exceed the
    // limit: 4090 buffered bytes plus 10 more go out as a single block of 4100.
    writeBuffer.insert(writeBuffer.end(), bytes, bytes + count);
    if (writeBuffer.size() >= kWriteBufferSize) {
        if (!output->write(writeBuffer.data(), writeBuffer.size())) {
            failed = true;
        }
        writeBuffer.clear();
    }
}

std::string BinaryFile::readString()
{
    return decode<std::string>(readValue);
}

void BinaryFile::writeString(const std::string& text)
{
    if (text.size() > kMaxStringLength) {
        failed = true;
        return;
    }
    writeEncoded(static_cast<int32_t>(text.size()));
    // If writing the length failed, the flag is set and this call does nothing.
    writeBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string BinaryFile::readShortString()
{
    return decode<std::string>(readShortStringValue);
}

void BinaryFile::writeShortString(const std::string& text)
{
    if (text.size() > kMaxShortStringLength) {
        failed = true;
        return;
    }
    uint8_t length = static_cast<uint8_t>(text.size());
    writeBytes(&length, 1);
    writeBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

int32_t BinaryFile::readInt()
{
    return decode<int32_t>(readValue);
}

void BinaryFile::writeInt(int32_t value)
{
    writeEncoded(value);
}

float BinaryFile::readFloat()
{
    return decode<float>(readValue);
}

void BinaryFile::writeFloat(float value)
{
    writeEncoded(value);
}

bool BinaryFile::readBool()
{
    return decode<bool>(readValue);
}

void BinaryFile::writeBool(bool value)
{
    writeEncoded(static_cast<uint8_t>(value ? 1 : 0));
}

int8_t BinaryFile::readChar()
{
    // Goes through the unsigned codec and then reinterprets the byte, so 0xFF gives -1; writeChar
    // does the reverse.
    return static_cast<int8_t>(decode<uint8_t>(readValue));
}

void BinaryFile::writeChar(int8_t value)
{
    writeEncoded(static_cast<uint8_t>(value));
}

int16_t BinaryFile::readShort()
{
    return decode<int16_t>(readValue);
}

void BinaryFile::writeShort(int16_t value)
{
    writeEncoded(value);
}

Vector2 BinaryFile::readVector2()
{
    // No readValue overload takes a Vector2, so the pair template is passed directly.
    return decode<Vector2>(readPair<Vector2, float>);
}

Vector2i BinaryFile::readVector2i()
{
    return decode<Vector2i>(readValue);
}

void BinaryFile::writeVector2i(const Vector2i& value)
{
    // writeEncoded sends sizeof(Vector2i) bytes, while the codec fills two times four.
    static_assert(sizeof(Vector2i) == 8, "two 4-byte components, no padding");
    writeEncoded(value);
}

void BinaryFile::finish()
{
    if (output == nullptr) {
        return;
    }
    // Once a value is missing the rest of the file is decoded from the wrong place, so a failed file
    // is never kept.
    bool ok = !failed;
    // Sends the rest that never reached kWriteBufferSize; it has to go out before close, which
    // ends the file.
    if (ok && !writeBuffer.empty()) {
        ok = output->write(writeBuffer.data(), writeBuffer.size());
    }
    if (ok) {
        ok = output->close();
    } else {
        output->discard();
    }
    // Dropping the sink makes a second finish return at once, including the one from the
    // destructor, and makes later writes fail.
    output.reset();
    writeBuffer.clear();
    if (!ok) {
        failed = true;
    }
}
