/*
 * Tests decodeTiledLayerData by building data elements in each layer format and decoding them
 * again. The writers form a chain: gids become little-endian bytes, are optionally compressed,
 * encoded as base64 and wrapped in a data element, while CSV and tile elements are written as
 * text. decode parses the XML and passes its root element to the function under test together with
 * the expected number of cells. The tests cover equal results across formats, a wrong number of
 * tiles, a limit on inflating, and a stated reason for each malformed input.
 */
#include "Foundation/TiledLayerData.h"

#include <gtest/gtest.h>
#include <tinyxml.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The 32-bit little-endian bytes of the gids, as Tiled lays them out before it compresses them.
std::string layerBytes(const std::vector<uint32_t>& gids)
{
    std::string bytes;
    for (uint32_t gid : gids) {
        // Lowest byte first: gid 601 is 0x259 and becomes 59 02 00 00.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>((gid >> shift) & 0xFF);
        }
    }
    return bytes;
}

// Takes three bytes as one 24-bit group and writes it as four characters of six bits each, with
// '=' for positions that have no byte. The bytes 01 00 00 00 give "AQAAAA==": a full group, then
// one byte with two padding signs. The casts through uint8_t keep bytes above 127 from extending
// their sign into the group.
std::string base64(const std::string& bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = uint32_t(uint8_t(bytes[i])) << 16;
        group |= i + 1 < bytes.size() ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0;
        group |= i + 2 < bytes.size() ? uint32_t(uint8_t(bytes[i + 2])) : 0;
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
    }
    return text;
}

// zlib's own deflate, with the zlib (windowBits 15) or the gzip (31) wrapper.
std::string deflateWith(const std::string& bytes, int windowBits)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete
    // the stream; the string is cut to the bytes really written afterwards.
    std::string out(deflateBound(&stream, uLong(bytes.size())) + 32, '\0');
    // The cast only satisfies zlib's non-const pointer type; deflate does not change its input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string zlibBytes(const std::string& bytes)
{
    return deflateWith(bytes, 15);
}

std::string gzipBytes(const std::string& bytes)
{
    return deflateWith(bytes, 31);
}

std::string zstdBytes(const std::string& bytes)
{
    // Room for the worst case is reserved first and trimmed to the returned size, which is valid
    // only if it is no error code.
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    const size_t size = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3);
    EXPECT_FALSE(ZSTD_isError(size));
    out.resize(size);
    return out;
}

// Puts a line break after every full row and no comma after the last number. Gids 1 to 6 at width
// 3 give the rows "1,2,3," and "4,5,6", with a line break before and after. A width of zero would
// divide by zero.
std::string csvText(const std::vector<uint32_t>& gids, size_t width)
{
    std::string text = "\n";
    for (size_t i = 0; i < gids.size(); ++i) {
        text += std::to_string(gids[i]);
        if (i + 1 < gids.size()) {
            text += (i + 1) % width == 0 ? ",\n" : ",";
        }
    }
    return text + "\n";
}

// An empty cell is written as a tile element without a gid attribute, so the decoder has to read a
// missing attribute as 0.
std::string tileRows(const std::vector<uint32_t>& gids)
{
    std::string text = "\n";
    for (uint32_t gid : gids) {
        text += gid == 0 ? "   <tile/>\n" : "   <tile gid=\"" + std::to_string(gid) + "\"/>\n";
    }
    return text;
}

std::string dataElement(const std::string& attributes, const std::string& content)
{
    return "<data" + attributes + ">" + content + "</data>";
}

// The data element in every layer format Tiled offers, as Tiled writes it.
struct Format
{
    const char* name;
    // Lambdas without a capture convert to this plain function pointer. Only the CSV writer needs
    // the width, since the other formats carry no row structure.
    std::string (*write)(const std::vector<uint32_t>& gids, size_t width);
};

const Format kFormats[] = {
    {"csv", [](const std::vector<uint32_t>& gids,
               size_t width) { return dataElement(" encoding=\"csv\"", csvText(gids, width)); }},
    {"base64",
     [](const std::vector<uint32_t>& gids, size_t) {
         // The line breaks and spaces around the text are part of the test: the decoder must skip
         // them.
         return dataElement(" encoding=\"base64\"", "\n   " + base64(layerBytes(gids)) + "\n  ");
     }},
    {"zlib",
     [](const std::vector<uint32_t>& gids, size_t) {
         return dataElement(" encoding=\"base64\" compression=\"zlib\"",
                            "\n   " + base64(zlibBytes(layerBytes(gids))) + "\n  ");
     }},
    {"gzip",
     [](const std::vector<uint32_t>& gids, size_t) {
         return dataElement(" encoding=\"base64\" compression=\"gzip\"",
                            "\n   " + base64(gzipBytes(layerBytes(gids))) + "\n  ");
     }},
    {"zstd",
     [](const std::vector<uint32_t>& gids, size_t) {
         return dataElement(" encoding=\"base64\" compression=\"zstd\"",
                            "\n   " + base64(zstdBytes(layerBytes(gids))) + "\n  ");
     }},
    {"xml", [](const std::vector<uint32_t>& gids, size_t) { return dataElement("", tileRows(gids)); }},
};

bool decode(const std::string& xml, int64_t cells, std::vector<uint32_t>& gids, std::string& error)
{
    TiXmlDocument document;
    document.Parse(xml.c_str());
    if (document.Error() || document.RootElement() == nullptr) {
        // Returning false alone would let a broken fixture pass in the tests that expect a
        // refusal, so a parse error is recorded as a failure of its own.
        ADD_FAILURE() << "fixture does not parse: " << xml.substr(0, 200);
        return false;
    }
    return decodeTiledLayerData(*document.RootElement(), cells, gids, error);
}

TEST(TiledLayerData, EveryLayerFormatGivesTheSameGidsFlagBitsIncluded)
{
    // Tiled uses the top four bits of a gid for flips and rotation. The decoder must hand them on
    // untouched, even where no tile number is left below them (0x10000000) or every bit is set.
    const std::vector<uint32_t> gids = {0,
                                        601,
                                        603,
                                        0,
                                        0x80000000u + 605,
                                        0x40000000u + 606,
                                        0,
                                        1,
                                        0,
                                        0xFFFFFFFFu,
                                        0x20000000u + 7,
                                        0x10000000u,
                                        608,
                                        0,
                                        0,
                                        0};
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        std::vector<uint32_t> decoded;
        std::string error;
        EXPECT_TRUE(decode(format.write(gids, 4), int64_t(gids.size()), decoded, error)) << error;
        EXPECT_EQ(decoded, gids);
    }
}

TEST(TiledLayerData, ALargeLayerDecodesInEveryFormat)
{
    // 32768 cells make 131072 bytes, far more than the small layers of the other tests.
    std::vector<uint32_t> gids(256 * 128);
    for (size_t i = 0; i < gids.size(); ++i) {
        // Mixes filled and empty cells in a repeatable way: cell 0 gives 0 and cell 1 gives 2,
        // both below 4, so they become 601 and 602, while cell 2 gives 4 and stays empty.
        gids[i] = (i * 7919) % 13 < 4 ? uint32_t(601 + i % 8) : 0;
    }
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        std::vector<uint32_t> decoded;
        std::string error;
        EXPECT_TRUE(decode(format.write(gids, 256), int64_t(gids.size()), decoded, error)) << error;
        EXPECT_EQ(decoded, gids);
    }
}

// Six tiles are offered to layers of five, seven and zero cells. Too many and too few must be told
// apart in the message, and a layer without cells still refuses tiles.
TEST(TiledLayerData, AnotherNumberOfTilesIsRefusedInEveryFormat)
{
    const std::vector<uint32_t> six = {1, 2, 3, 4, 5, 6};
    for (const Format& format : kFormats) {
        for (const auto& [cells, reason] :
             {std::pair{int64_t(5), "more tiles"}, std::pair{int64_t(7), "fewer tiles"},
              std::pair{int64_t(0), "more tiles"}}) {
            SCOPED_TRACE(std::string(format.name) + " into " + std::to_string(cells));
            std::vector<uint32_t> decoded;
            std::string error;
            EXPECT_FALSE(decode(format.write(six, 3), cells, decoded, error));
            EXPECT_NE(error.find(reason), std::string::npos) << error;
        }
    }
}

TEST(TiledLayerData, CompressedDataIsNeverInflatedPastTheLayer)
{
    // Four megabytes of zeros squeeze into a few kilobytes; a two-cell layer stops after nine bytes.
    const std::string zeros(4 << 20, '\0');
    for (const auto& [compression, bytes] :
         {std::pair{"zlib", zlibBytes(zeros)}, std::pair{"gzip", gzipBytes(zeros)},
          std::pair{"zstd", zstdBytes(zeros)}}) {
        SCOPED_TRACE(compression);
        // Confirms that the input really is small against the four megabytes it stands for;
        // otherwise the test would not show much.
        EXPECT_LT(bytes.size(), size_t(200000));
        std::vector<uint32_t> decoded;
        std::string error;
        EXPECT_FALSE(
            decode(dataElement(std::string(" encoding=\"base64\" compression=\"") + compression + "\"",
                               base64(bytes)),
                   2, decoded, error));
        // Two cells need eight bytes, so a ninth is enough to know that there are too many tiles,
        // without inflating the rest.
        EXPECT_NE(error.find("more tiles"), std::string::npos) << error;
    }
}

// Each row breaks one rule, is decoded for four cells, and must give a message containing the
// row's reason. Many rows hold four entries, so a refusal there can't come from the count alone.
TEST(TiledLayerData, MalformedDataIsRefusedWithAReason)
{
    // The valid streams made from these four gids are the base for the rows that cut a stream
    // short or add bytes to it.
    const std::string four = layerBytes({1, 2, 3, 4});
    const std::string zlib = zlibBytes(four);
    const std::string zstd = zstdBytes(four);
    const struct
    {
        const char* label;
        std::string xml;
        const char* reason;
    } cases[] = {
        {"unknown encoding", dataElement(" encoding=\"hex\"", "01020304"), "encoding \"hex\""},
        {"unknown compression", dataElement(" encoding=\"base64\" compression=\"lzma\"", base64(four)),
         "lzma"},
        {"compressed CSV", dataElement(" encoding=\"csv\" compression=\"zlib\"", "1,2,3,4"),
         "CSV compressed"},
        {"compression without encoding", dataElement(" compression=\"zlib\"", ""), "without an encoding"},
        {"chunks of an infinite map",
         dataElement(" encoding=\"csv\"", "<chunk x=\"0\" y=\"0\" width=\"2\" height=\"2\">1,2,3,4</chunk>"),
         "chunks"},
        {"zlib cut short",
         dataElement(" encoding=\"base64\" compression=\"zlib\"", base64(zlib.substr(0, zlib.size() - 5))),
         "ends before"},
        {"zlib garbage",
         dataElement(" encoding=\"base64\" compression=\"zlib\"", base64("not a zlib stream at all")),
         "does not inflate"},
        {"zlib with bytes after it",
         dataElement(" encoding=\"base64\" compression=\"zlib\"", base64(zlib + "xyz")),
         "after its compressed stream"},
        {"zstd cut short",
         dataElement(" encoding=\"base64\" compression=\"zstd\"", base64(zstd.substr(0, zstd.size() - 3))),
         "ends before"},
        {"zstd garbage",
         dataElement(" encoding=\"base64\" compression=\"zstd\"", base64("not a zstd frame, no")),
         "does not decompress"},
        {"empty zstd", dataElement(" encoding=\"base64\" compression=\"zstd\"", ""), "ends before"},
        {"CSV word", dataElement(" encoding=\"csv\"", "1,two,3,4"), "other than a tile number"},
        {"CSV negative", dataElement(" encoding=\"csv\"", "1,-2,3,4"), "other than a tile number"},
        {"CSV above 32 bits", dataElement(" encoding=\"csv\"", "1,4294967296,3,4"), "32 bits"},
        {"CSV trailing comma", dataElement(" encoding=\"csv\"", "1,2,3,4,"), "other than a tile number"},
        {"tile gid a word", dataElement("", "<tile gid=\"1\"/><tile gid=\"x\"/><tile/><tile/>"), "gid"},
        {"tile gid above 32 bits", dataElement("", "<tile/><tile/><tile/><tile gid=\"4294967296\"/>"), "gid"},
    };
    // The reason is searched for as a part of the message, so the wording around it may change
    // while these fragments may not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint32_t> decoded;
        std::string error;
        EXPECT_FALSE(decode(c.xml, 4, decoded, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// A zstd stream may consist of several frames, so the end of the first one is not the end of the
// layer. Each frame holds two gids here, and the decoder must go on until all four are read. Extra
// bytes behind a zlib stream are refused, as the malformed cases show.
TEST(TiledLayerData, ConcatenatedZstdFramesAreOneLayer)
{
    const std::string frames = zstdBytes(layerBytes({5, 6})) + zstdBytes(layerBytes({7, 8}));
    std::vector<uint32_t> decoded;
    std::string error;
    EXPECT_TRUE(
        decode(dataElement(" encoding=\"base64\" compression=\"zstd\"", base64(frames)), 4, decoded, error))
        << error;
    EXPECT_EQ(decoded, (std::vector<uint32_t>{5, 6, 7, 8}));
}

} // namespace
