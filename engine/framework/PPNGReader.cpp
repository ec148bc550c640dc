/*
 * Turns a PNG stream into a texture. readPNG drives it: readChunks walks the chunks and joins the
 * IDAT data in memory, the texture is created from the header's size and format, and decode writes
 * straight into its texels. The fields readImageHeader derives, such as samples, filterStep and
 * lineStride, steer the later steps, so decode refuses to run until readChunks has set ready.
 * Decoding pulls one line at a time out of a single inflate stream, undoes its filter against the
 * line before and spreads its texels over the output row.
 */
#include "framework/PPNGReader.h"

#include "base/PPrint.h"
#include "core/PStream.h"
#include "framework/detail/ImageTexture.h"
#include "framework/InflateDecoder.h"
#include "render/PTexture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

namespace Ruviv {

namespace {

// Relaxed order is enough for this value: it stands alone and publishes no other data.
std::atomic<uint32_t> imageDefaultAlpha{0x80};

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// Each type is its four letters read as one big-endian number, so it compares directly with what
// readHeader returns.
constexpr uint32_t kChunkIHDR = 0x49484452;
constexpr uint32_t kChunkPLTE = 0x504C5445;
constexpr uint32_t kChunkTRNS = 0x74524E53;
constexpr uint32_t kChunkIDAT = 0x49444154;
constexpr uint32_t kCrcSize = 4;
// Every byte count of an image (texels, lines, gathered data) stays below this.
constexpr uint64_t kSizeLimit = 0x7FFFFFFF;
constexpr size_t kFirstDataBlock = 65536;

// The image rows and columns one pass covers: row i of the pass is image row rowStart + i *
// rowStep, and columns work the same way.
struct Pass
{
    uint32_t rowStart;
    uint32_t rowStep;
    uint32_t columnStart;
    uint32_t columnStep;
};
// Start 0 and step 1 let a non-interlaced image run through the same code as an Adam7 pass.
constexpr Pass kSinglePass = {0, 1, 0, 1};
constexpr Pass kAdam7[7] = {{0, 8, 0, 8}, {0, 8, 4, 8}, {4, 8, 0, 4}, {0, 4, 2, 4},
                            {2, 4, 0, 2}, {0, 2, 1, 2}, {1, 2, 0, 1}};

uint32_t readBigEndian(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// The bit depths the format allows for each colour type, as a mask of depth bits; 0 for colour
// types it does not have.
uint32_t allowedBitDepths(uint8_t colourType)
{
    switch (colourType) {
    case 0:
        return 1 << 1 | 1 << 2 | 1 << 4 | 1 << 8 | 1 << 16;
    case 3:
        return 1 << 1 | 1 << 2 | 1 << 4 | 1 << 8;
    case 2:
    case 4:
    case 6:
        return 1 << 8 | 1 << 16;
    default:
        return 0;
    }
}

struct GatheredData
{
    const uint8_t* bytes;
    size_t size;
    bool given;
};

// The decoder gets all the image data at its start and nothing after.
void refillOnce(InflateDecoder& decoder)
{
    auto* data = static_cast<GatheredData*>(decoder.user);
    // A second call hands over nothing, so a stream that needs more than the gathered bytes runs
    // dry and decodePass fails on the short line.
    if (!data->given) {
        data->given = true;
        decoder.setInput(data->bytes, data->size);
    }
}

// Picks the neighbour closest to left + above - upperLeft. Ties go to left, then above, an order
// the format fixes, so the comparisons must stay <=. Left 10, above 20 and upperLeft 15 give p =
// 15 and distances 5, 5 and 0, so the result is 15.
uint8_t paeth(int left, int above, int upperLeft)
{
    const int p = left + above - upperLeft;
    const int pa = p > left ? p - left : left - p;
    const int pb = p > above ? p - above : above - p;
    const int pc = p > upperLeft ? p - upperLeft : upperLeft - p;
    if (pa <= pb && pa <= pc) {
        return static_cast<uint8_t>(left);
    }
    return static_cast<uint8_t>(pb <= pc ? above : upperLeft);
}

// Restores the line in place from front to back, because line[i - step] must already be restored
// when it is added; previous must be the restored line above, not the filtered one. Sums wrap
// modulo 256. The first step bytes have no left neighbour and count it as 0, which is why type 1
// starts at step.
void unfilter(uint8_t type, uint8_t* line, const uint8_t* previous, uint32_t count, uint32_t step)
{
    switch (type) {
    case 1:
        for (uint32_t i = step; i < count; ++i) {
            line[i] = static_cast<uint8_t>(line[i] + line[i - step]);
        }
        break;
    case 2:
        for (uint32_t i = 0; i < count; ++i) {
            line[i] = static_cast<uint8_t>(line[i] + previous[i]);
        }
        break;
    case 3:
        for (uint32_t i = 0; i < count; ++i) {
            // The sum needs more than 8 bits before it is halved: 200 and 100 must average to 150,
            // while a wrapped sum of 44 would give 22.
            const uint32_t left = i >= step ? line[i - step] : 0;
            line[i] = static_cast<uint8_t>(line[i] + ((left + previous[i]) >> 1));
        }
        break;
    case 4:
        for (uint32_t i = 0; i < count; ++i) {
            const int left = i >= step ? line[i - step] : 0;
            const int upperLeft = i >= step ? previous[i - step] : 0;
            line[i] = static_cast<uint8_t>(line[i] + paeth(left, previous[i], upperLeft));
        }
        break;
    default:
        break;
    }
}

// Sample i of a line packed at bitDepth (1, 2, 4 or 8) bits, most significant bits first.
uint32_t packedSample(const uint8_t* line, uint32_t i, uint32_t bitDepth)
{
    if (bitDepth == 8) {
        return line[i];
    }
    // With 2-bit samples, sample 5 starts at bit 10: byte 1, shift 8 - 2 - 2 = 4, mask 3.
    const uint32_t bit = i * bitDepth;
    const uint32_t shift = 8 - bitDepth - bit % 8;
    return (line[bit / 8] >> shift) & ((1u << bitDepth) - 1);
}

} // namespace

void setImageDefaultAlpha(uint32_t value)
{
    imageDefaultAlpha.store(value, std::memory_order_relaxed);
}

uint32_t getImageDefaultAlpha()
{
    return imageDefaultAlpha.load(std::memory_order_relaxed);
}

PPNGReader::PPNGReader()
{
    // A tRNS chunk may hold fewer entries than the palette; the entries it leaves out stay opaque.
    std::memset(alphaTable, 255, sizeof(alphaTable));
}

PPNGReader::~PPNGReader() = default;

size_t PPNGReader::getImageSize() const
{
    return size_t{width} * height * bytesPerTexel;
}

// Leaves the stream at the first data byte of the chunk. The error on a short read means a broken
// file to readChunks but merely the end of the data to gatherImageData.
PResult PPNGReader::readHeader(PStream* stream, uint32_t& length, uint32_t& type)
{
    uint8_t header[8];
    if (stream->read(header, 8) != 8) {
        return PE_RESULT_CORRUPT_DATA;
    }
    length = readBigEndian(header);
    type = readBigEndian(header + 4);
    return PE_RESULT_NO_ERROR;
}

PResult PPNGReader::readImageHeader(PStream* stream, uint32_t length)
{
    uint8_t fields[13];
    if (length != sizeof(fields) || stream->read(fields, sizeof(fields)) != sizeof(fields)) {
        return PE_RESULT_CORRUPT_DATA;
    }
    width = readBigEndian(fields);
    height = readBigEndian(fields + 4);
    bitDepth = fields[8];
    colourType = fields[9];
    interlace = fields[12];
    // The depth is compared with 16 first because shifting 1u by 32 or more is undefined. Past
    // this check colourType is 0, 2, 3, 4 or 6, so it can index the seven-entry tables below.
    if (bitDepth > 16 || (allowedBitDepths(colourType) & 1u << bitDepth) == 0) {
        return PE_RESULT_CORRUPT_DATA;
    }
    // samples counts values per texel in the file, bytesPerTexel bytes in the output. They differ
    // for palette images (one index becomes 4 bytes) and RGB (an alpha byte is added).
    static constexpr uint8_t kSamples[7] = {1, 0, 3, 1, 2, 0, 4};
    static constexpr uint8_t kBytesPerTexel[7] = {1, 0, 4, 4, 2, 0, 4};
    samples = kSamples[colourType];
    bytesPerTexel = kBytesPerTexel[colourType];
    texelFormat = colourType == 0 ? PPNGTexelFormat::U8
                                  : (colourType == 4 ? PPNGTexelFormat::U8x2 : PPNGTexelFormat::U8x4);
    // Filters work on whole bytes: 8-bit RGB steps (24 + 7) / 8 = 3 bytes, while 1-bit greyscale
    // steps 1, so there the neighbour is the previous byte and not the previous texel.
    filterStep = std::max<uint32_t>(1, (bitDepth * samples + 7) / 8);
    // The packed samples rounded up to bytes, plus the filter type byte that leads each line: 10
    // texels of 1-bit greyscale take 2 + 1 = 3 bytes.
    const uint64_t lineBytes = (uint64_t{width} * samples * bitDepth + 7) / 8 + 1;
    // The line limit keeps the two padded lines that decode allocates together below kSizeLimit.
    if (width == 0 || height == 0 || uint64_t{width} * height * bytesPerTexel > kSizeLimit ||
        lineBytes > kSizeLimit / 2 - 8) {
        return PE_RESULT_CORRUPT_DATA;
    }
    if (!ImageDetail::isTextureSideAccepted(width, height)) {
        Ruviv::printf("PPNGReader: an image of %u x %u texels is larger than a texture may be (%u a side, %llu "
              "texels)\n",
              width, height, ImageDetail::kMaximumTextureSide,
              static_cast<unsigned long long>(ImageDetail::kMaximumTexels));
        return PE_RESULT_CORRUPT_DATA;
    }
    // Rounds up to a multiple of 4, so a 3-byte line gets a stride of 4.
    lineStride = static_cast<size_t>((lineBytes + 3) & ~uint64_t{3});
    return PE_RESULT_NO_ERROR;
}

// The data of consecutive IDAT chunks in one buffer that grows with the bytes actually read, so a
// length that claims more than the file holds costs no more memory than the file does.
PResult PPNGReader::gatherImageData(PStream* stream, uint32_t length)
{
    size_t capacity = 0;
    // On entry the header of the first IDAT chunk has been read: length is its size and the stream
    // stands at its data.
    uint32_t type = kChunkIDAT;
    while (type == kChunkIDAT) {
        if (imageDataSize + uint64_t{length} > kSizeLimit) {
            return PE_RESULT_CORRUPT_DATA;
        }
        size_t left = length;
        while (left > 0) {
            if (imageDataSize == capacity) {
                // Adds at most 64 KiB or doubles, whichever is more. A single 200000-byte chunk
                // goes through capacities of 65536, 131072 and 262144, each reached only after the
                // previous one was filled from the stream.
                const size_t grown = std::max(imageDataSize + std::min(left, kFirstDataBlock),
                                              std::min<size_t>(capacity * 2, kSizeLimit));
                std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[grown]);
                if (larger == nullptr) {
                    return PE_RESULT_OUT_OF_MEMORY;
                }
                if (imageDataSize != 0) {
                    std::memcpy(larger.get(), imageData.get(), imageDataSize);
                }
                imageData = std::move(larger);
                capacity = grown;
            }
            const size_t want = std::min(left, capacity - imageDataSize);
            const size_t got = stream->read(imageData.get() + imageDataSize, want);
            imageDataSize += got;
            left -= got;
            if (got != want) {
                return PE_RESULT_CORRUPT_DATA;
            }
        }
        // The data ends where the file ends just as well as at a chunk of another type.
        if (!stream->skip(kCrcSize) || readHeader(stream, length, type) != PE_RESULT_NO_ERROR) {
            break;
        }
    }
    return imageDataSize != 0 ? PE_RESULT_NO_ERROR : PE_RESULT_CORRUPT_DATA;
}

PResult PPNGReader::readChunks(PStream* stream)
{
    // Stays false on every early return, which keeps decode from working with a partly read
    // header.
    ready = false;
    uint8_t signature[8];
    if (stream == nullptr || stream->read(signature, 8) != 8 || std::memcmp(signature, kSignature, 8) != 0) {
        return PE_RESULT_UNSUPPORTED;
    }
    uint32_t length = 0;
    uint32_t type = 0;
    for (;;) {
        PResult result = readHeader(stream, length, type);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        if (type == kChunkIHDR) {
            break;
        }
        if (!stream->skip(size_t{length} + kCrcSize)) {
            return PE_RESULT_CORRUPT_DATA;
        }
    }
    PResult result = readImageHeader(stream, length);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // rest is what remains of the current chunk when the loop comes round: only the CRC where the
    // data was read, data and CRC where the chunk is passed over.
    size_t rest = kCrcSize;
    for (;;) {
        if (!stream->skip(rest) || readHeader(stream, length, type) != PE_RESULT_NO_ERROR) {
            return PE_RESULT_CORRUPT_DATA;
        }
        if (type == kChunkIDAT) {
            break;
        }
        rest = size_t{length} + kCrcSize;
        if (type == kChunkPLTE || type == kChunkTRNS) {
            uint8_t* table = type == kChunkPLTE ? palette : alphaTable;
            // The tables have fixed sizes, so the length from the file is checked before anything
            // is read into them.
            if (length > (type == kChunkPLTE ? sizeof(palette) : sizeof(alphaTable)) ||
                stream->read(table, length) != length) {
                return PE_RESULT_CORRUPT_DATA;
            }
            if (type == kChunkPLTE) {
                paletteCount = length / 3;
            } else {
                hasTransparency = true;
            }
            rest = kCrcSize;
        }
    }
    // Can only be decided once the first IDAT is reached, since PLTE may come after other chunks.
    if (colourType == 3 && paletteCount == 0) {
        return PE_RESULT_CORRUPT_DATA;
    }
    result = gatherImageData(stream, length);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    ready = true;
    return PE_RESULT_NO_ERROR;
}

// Writes count texels into row, starting at texel column and moving step texels each time, so an
// interlaced pass leaves the texels of the other passes untouched.
void PPNGReader::convertLine(const uint8_t* line, uint32_t count, uint8_t* row, uint32_t column,
                             uint32_t step) const
{
    // Fetched once per line: a change of the default during a decode shows from the next line on.
    // Only the low byte is kept.
    const uint8_t alpha = static_cast<uint8_t>(getImageDefaultAlpha());
    const uint32_t stride = step * bytesPerTexel;
    uint8_t* out = row + size_t{column} * bytesPerTexel;
    // 16-bit samples keep their most significant byte.
    const uint32_t sampleBytes = bitDepth == 16 ? 2 : 1;
    switch (colourType) {
    case 0: {
        // Indexed by bit depth, stretches the largest sample to 255: 1 * 255, 3 * 0x55 and 15 *
        // 0x11 all give 255, and 8-bit samples are multiplied by 1.
        static constexpr uint8_t kScale[9] = {0, 255, 0x55, 0, 0x11, 0, 0, 0, 1};
        for (uint32_t i = 0; i < count; ++i, out += stride) {
            out[0] = bitDepth == 16
                         ? line[2 * i]
                         : static_cast<uint8_t>(packedSample(line, i, bitDepth) * kScale[bitDepth]);
        }
        break;
    }
    case 2:
        for (uint32_t i = 0; i < count; ++i, out += stride, line += 3 * sampleBytes) {
            out[0] = line[0];
            out[1] = line[sampleBytes];
            out[2] = line[2 * sampleBytes];
            out[3] = alpha;
        }
        break;
    case 3:
        for (uint32_t i = 0; i < count; ++i, out += stride) {
            const uint32_t index = packedSample(line, i, bitDepth);
            // An index is at most 255, so the last byte read is 3 * 255 + 2 = 767, still inside
            // the palette. Entries the file did not supply are zero, hence black.
            std::memcpy(out, palette + 3 * index, 3);
            out[3] = hasTransparency ? alphaTable[index] : alpha;
        }
        break;
    case 4:
        for (uint32_t i = 0; i < count; ++i, out += stride, line += 2 * sampleBytes) {
            out[0] = line[0];
            out[1] = line[sampleBytes];
        }
        break;
    default:
        // 8-bit RGBA already has the output layout, so adjacent texels are copied whole. That
        // holds for non-interlaced images and the last Adam7 pass.
        if (sampleBytes == 1 && step == 1) {
            std::memcpy(out, line, size_t{count} * 4);
            break;
        }
        for (uint32_t i = 0; i < count; ++i, out += stride, line += 4 * sampleBytes) {
            out[0] = line[0];
            out[1] = line[sampleBytes];
            out[2] = line[2 * sampleBytes];
            out[3] = line[3 * sampleBytes];
        }
        break;
    }
}

bool PPNGReader::decodePass(int pass, uint8_t* texels)
{
    const Pass& p = interlace != 0 ? kAdam7[pass] : kSinglePass;
    // Rounds up, and gives 0 when the image ends before the first column of the pass. For the
    // second Adam7 pass (start 4, step 8) a width of 5 gives 1 texel and a width of 4 none.
    const uint32_t passWidth =
        width > p.columnStart ? (width - p.columnStart + p.columnStep - 1) / p.columnStep : 0;
    const uint32_t passHeight = height > p.rowStart ? (height - p.rowStart + p.rowStep - 1) / p.rowStep : 0;
    // An empty pass has no lines in the data, not even filter bytes, so nothing may be read for
    // it.
    if (passWidth == 0 || passHeight == 0) {
        return true;
    }
    const auto lineBytes = static_cast<uint32_t>((uint64_t{passWidth} * samples * bitDepth + 7) / 8);
    uint8_t* previous = lines.get();
    uint8_t* current = lines.get() + lineStride;
    // The filters take the line above the first one as zeros, and this holds anew for each pass.
    std::memset(previous, 0, size_t{lineBytes} + 1);
    const size_t rowBytes = size_t{width} * bytesPerTexel;
    for (uint32_t i = 0; i < passHeight; ++i) {
        decoder->setOutput(current, size_t{lineBytes} + 1);
        // Asks for exactly one line with its filter byte. The decoder keeps its place in the
        // stream between calls and passes, so lines must be read strictly in file order.
        if (!decoder->read() || decoder->outputRemaining != 0) {
            return false;
        }
        unfilter(current[0], current + 1, previous + 1, lineBytes, filterStep);
        const uint32_t imageRow = p.rowStart + i * p.rowStep;
        // File rows run top-down and texture rows bottom-up: in an image 4 high, image row 0 goes
        // to texture row 3.
        convertLine(current + 1, passWidth, texels + (height - 1 - imageRow) * rowBytes, p.columnStart,
                    p.columnStep);
        // The line just restored becomes the reference for the next; the older buffer is
        // overwritten.
        std::swap(previous, current);
    }
    return true;
}

PResult PPNGReader::decode(uint8_t* texels)
{
    if (!ready || texels == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    if (decoder == nullptr) {
        decoder.reset(new (std::nothrow) InflateDecoder());
    }
    lines.reset(new (std::nothrow) uint8_t[2 * lineStride]);
    if (decoder == nullptr || lines == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // Lives on this stack frame while the decoder holds a pointer to it, so all reading has to
    // finish before decode returns.
    GatheredData data{imageData.get(), imageDataSize, false};
    if (!decoder->start(&data, &refillOnce)) {
        return PE_RESULT_CORRUPT_DATA;
    }
    const int passes = interlace != 0 ? 7 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        if (!decodePass(pass, texels)) {
            return PE_RESULT_CORRUPT_DATA;
        }
    }
    return PE_RESULT_NO_ERROR;
}

PObject* readPNG(PStream* stream, PDatabase* database)
{
    PPNGReader reader;
    if (reader.readChunks(stream) != PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    PTexture* texture = ImageDetail::createImageTexture(database, reader.getWidth(), reader.getHeight(),
                                                        static_cast<uint32_t>(reader.getTexelFormat()));
    if (texture == nullptr) {
        return nullptr;
    }
    // Decodes into the texture's own memory without a copy. A failure may leave it half written,
    // so the texture is deleted and not returned.
    if (reader.decode(texture->getImageData(0)) != PE_RESULT_NO_ERROR) {
        delete texture;
        return nullptr;
    }
    return texture;
}

} // namespace Ruviv
