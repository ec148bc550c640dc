/*
 * Turns the data element of a Tiled layer into one 32-bit tile number per map cell.
 * decodeTiledLayerData checks the cell count, then chooses by the encoding attribute between tile
 * children, CSV text and base64, the last optionally compressed with zlib, gzip or zstd. Each path
 * must yield exactly the expected number of cells; too few or too many is a failure. Failures
 * return false with a phrase in error, and gids is meaningful only after true, since a path may
 * fail when partly filled.
 */
#include "Foundation/TiledLayerData.h"

#include "Foundation/Base64.h"

#include <tinyxml.h>
#include <zlib.h>
#include <zstd.h>

#include <cstring>
#include <limits>
#include <memory>
#include <sstream>

namespace {

// Like the other error texts here, these begin with a verb and leave out the subject; new ones
// should read the same way.
constexpr char kFewer[] = "holds fewer tiles than the map has cells";
constexpr char kMore[] = "holds more tiles than the map has cells";
constexpr char kNotANumber[] = "holds something other than a tile number";

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool decodeCsv(const char* text, size_t cells, std::vector<uint32_t>& gids, std::string& error)
{
    gids.assign(cells, 0);
    size_t index = 0;
    const char* at = text == nullptr ? "" : text;
    while (true) {
        while (isSpace(*at)) {
            ++at;
        }
        // Each round needs at least one digit, so an empty text, two commas in a row and a comma
        // at the end all fail here, as does a minus sign.
        if (*at < '0' || *at > '9') {
            error = kNotANumber;
            return false;
        }
        uint64_t gid = 0;
        while (*at >= '0' && *at <= '9') {
            gid = gid * 10 + static_cast<uint64_t>(*at - '0');
            // Testing after every digit keeps the 64-bit sum from overflowing however long the
            // number is: 4294967295 passes, 4294967296 does not.
            if (gid > std::numeric_limits<uint32_t>::max()) {
                error = "holds a tile number above 32 bits";
                return false;
            }
            ++at;
        }
        // Tested before the write, so a surplus number never lands behind the end of gids.
        if (index >= cells) {
            error = kMore;
            return false;
        }
        gids[index++] = static_cast<uint32_t>(gid);
        while (isSpace(*at)) {
            ++at;
        }
        if (*at == ',') {
            ++at;
            continue;
        }
        // Only a comma may separate numbers; "1 2" stops here at the 2.
        if (*at != '\0') {
            error = kNotANumber;
            return false;
        }
        break;
    }
    if (index != cells) {
        error = kFewer;
        return false;
    }
    return true;
}

// zlib and gzip streams (zlib tells them apart by their headers), inflated into exactly output.size()
// bytes. Once the output is full, inflating goes on into a single spare byte: a stream that writes it
// holds a tile too many, and nothing past that is ever inflated.
bool inflateInto(const std::string& input, std::vector<uint8_t>& output, std::string& error)
{
    z_stream stream{};
    // 15 allows the largest window, 32 KB, and the added 32 turns on the detection of zlib or gzip
    // headers.
    if (inflateInit2(&stream, 15 + 32) != Z_OK) {
        error = "cannot be inflated (zlib would not start)";
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    uint8_t spare = 0;
    bool spilling = false;
    int result = Z_OK;
    while (true) {
        // A stream of the right length may still have its end mark and checksum to read when the
        // output is full. The spare byte gives inflate room to get there. With zero cells this
        // happens before the first call.
        if (!spilling && stream.avail_out == 0) {
            spilling = true;
            stream.next_out = &spare;
            stream.avail_out = 1;
        }
        result = inflate(&stream, Z_NO_FLUSH);
        // This comes before the end-of-stream test because one call can both write the surplus
        // byte and finish the stream.
        if (spilling && stream.avail_out == 0) {
            error = kMore;
            break;
        }
        if (result == Z_STREAM_END) {
            if (stream.avail_in != 0) {
                error = "holds bytes after its compressed stream";
            } else if (!spilling && stream.avail_out != 0) {
                error = kFewer;
            }
            break;
        }
        // inflate reports Z_BUF_ERROR when it can make no progress. Output room is left at this
        // point, so with no input remaining the stream was cut short.
        if (result == Z_BUF_ERROR && stream.avail_in == 0) {
            error = "ends before its compressed stream does";
            break;
        }
        if (result != Z_OK) {
            error =
                std::string("does not inflate (") + (stream.msg != nullptr ? stream.msg : "zlib error") + ")";
            break;
        }
    }
    // Every way out of the loop is a break, so the zlib state is released on failure as well.
    inflateEnd(&stream);
    // Success is read off the error text, so the string has to be empty when the call begins;
    // nothing here clears it.
    return error.empty();
}

struct ZstdContextDeleter
{
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// One or more zstd frames, decompressed into exactly output.size() bytes, with the spare byte as above.
bool decompressZstdInto(const std::string& input, std::vector<uint8_t>& output, std::string& error)
{
    std::unique_ptr<ZSTD_DCtx, ZstdContextDeleter> context(ZSTD_createDCtx());
    if (context == nullptr) {
        error = "cannot be decompressed (zstd would not start)";
        return false;
    }
    // A window far past the largest layer is not one Tiled writes; refusing it bounds the memory.
    ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, 23);
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    ZSTD_outBuffer out{output.data(), output.size(), 0};
    uint8_t spare = 0;
    ZSTD_outBuffer spill{&spare, 1, 0};
    ZSTD_outBuffer* target = &out;
    while (true) {
        // The switch happens once and is final; out.pos then stays at out.size, which the check
        // after the loop relies on.
        if (target == &out && out.pos == out.size) {
            target = &spill;
        }
        const size_t pending = ZSTD_decompressStream(context.get(), target, &in);
        if (ZSTD_isError(pending)) {
            error = std::string("does not decompress (zstd: ") + ZSTD_getErrorName(pending) + ")";
            return false;
        }
        if (spill.pos != 0) {
            error = kMore;
            return false;
        }
        // A result of 0 means a frame is complete and flushed. With input left the loop goes on
        // into the next frame; with none left, any other result means the last frame is
        // unfinished.
        if (in.pos == in.size) {
            if (pending != 0) {
                error = "ends before its compressed stream does";
                return false;
            }
            break;
        }
    }
    if (out.pos != out.size) {
        error = kFewer;
        return false;
    }
    return true;
}

bool decodeBase64Layer(const char* text, const char* compression, size_t cells, std::vector<uint32_t>& gids,
                       std::string& error)
{
    std::istringstream input(text == nullptr ? "" : text);
    std::ostringstream decoded;
    decodeBase64(input, decoded);
    const std::string bytes = decoded.str();
    std::vector<uint8_t> raw;
    // An empty compression attribute counts as none.
    if (compression == nullptr || *compression == '\0') {
        // Four bytes per cell: a layer of 6 cells must decode to exactly 24 bytes.
        if (bytes.size() != cells * 4) {
            error = bytes.size() < cells * 4 ? kFewer : kMore;
            return false;
        }
        raw.assign(bytes.begin(), bytes.end());
    } else if (std::strcmp(compression, "zlib") == 0 || std::strcmp(compression, "gzip") == 0) {
        // Sizing the buffer from the cell count, not from the stream, bounds the memory whatever
        // the compressed data expands to.
        raw.resize(cells * 4);
        if (!inflateInto(bytes, raw, error)) {
            return false;
        }
    } else if (std::strcmp(compression, "zstd") == 0) {
        raw.resize(cells * 4);
        if (!decompressZstdInto(bytes, raw, error)) {
            return false;
        }
    } else {
        error = std::string("is compressed with \"") + compression + "\", which is not zlib, gzip or zstd";
        return false;
    }
    gids.resize(cells);
    for (size_t i = 0; i < cells; ++i) {
        const uint8_t* at = raw.data() + 4 * i;
        // The lowest byte comes first, whatever the byte order of the machine: 01 00 00 80 gives
        // 0x80000001. The casts come before the shifts because a byte promoted to int could
        // overflow when shifted by 24.
        gids[i] = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
    }
    return true;
}

// The gid attribute of a "tile" child: a whole decimal number of at most 32 bits, 0 when absent.
bool readTileGid(const TiXmlElement& tile, uint32_t& gid)
{
    const char* text = tile.Attribute("gid");
    gid = 0;
    if (text == nullptr) {
        return true;
    }
    // A gid that is present but empty is an error, unlike an absent one.
    if (*text == '\0') {
        return false;
    }
    uint64_t value = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        // Blanks and signs are refused too, so this is stricter than the CSV reader, which skips
        // blanks around a number.
        if (*at < '0' || *at > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(*at - '0');
        if (value > std::numeric_limits<uint32_t>::max()) {
            return false;
        }
    }
    gid = static_cast<uint32_t>(value);
    return true;
}

bool decodeTiles(const TiXmlElement& data, size_t cells, std::vector<uint32_t>& gids, std::string& error)
{
    gids.assign(cells, 0);
    size_t index = 0;
    for (const TiXmlElement* tile = data.FirstChildElement("tile"); tile != nullptr;
         tile = tile->NextSiblingElement("tile")) {
        // Guards the write to gids[index] in the next step. The cell in the message below counts
        // from 0, so a bad third tile is reported as cell 2.
        if (index >= cells) {
            error = kMore;
            return false;
        }
        if (!readTileGid(*tile, gids[index])) {
            error = std::string("has a tile whose gid is not a 32-bit tile number (cell ") +
                    std::to_string(index) + ")";
            return false;
        }
        ++index;
    }
    if (index != cells) {
        error = kFewer;
        return false;
    }
    return true;
}

} // namespace

bool decodeTiledLayerData(const TiXmlElement& data, int64_t cells, std::vector<uint32_t>& gids,
                          std::string& error)
{
    // Cleared first, so the refusals in this function leave no tiles of an earlier layer behind.
    gids.clear();
    // Checked before any buffer is sized from the count, and before the cast to size_t, which
    // would turn a negative count into a huge one.
    if (cells < 0 || cells > kMaxTiledMapCells) {
        error = "is larger than a map may be";
        return false;
    }
    if (data.FirstChildElement("chunk") != nullptr) {
        error = "is written in chunks, as only an infinite map is";
        return false;
    }
    const size_t count = static_cast<size_t>(cells);
    const char* encoding = data.Attribute("encoding");
    const char* compression = data.Attribute("compression");
    // Without an encoding the tiles are child elements, which have no byte stream that could be
    // compressed.
    if (encoding == nullptr) {
        if (compression != nullptr) {
            error = "is compressed without an encoding";
            return false;
        }
        return decodeTiles(data, count, gids, error);
    }
    if (std::strcmp(encoding, "csv") == 0) {
        if (compression != nullptr) {
            error = "is CSV compressed, which Tiled never writes";
            return false;
        }
        return decodeCsv(data.GetText(), count, gids, error);
    }
    if (std::strcmp(encoding, "base64") == 0) {
        return decodeBase64Layer(data.GetText(), compression, count, gids, error);
    }
    error = std::string("has the encoding \"") + encoding + "\", which is not csv or base64";
    return false;
}
