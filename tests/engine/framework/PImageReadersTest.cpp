/*
 * Tests the engine's PNG, TGA, BMP and JPEG readers against files that Python programs write and
 * against byte arrays built by hand. For good images, a program writes the file, the oracle dumps
 * its texels and size next to it, and the texture that the engine loads from the same path is
 * compared byte by byte. For bad images, a header with one wrong field or a shortened file goes
 * from memory straight to one reader, which must return null. The tests share the fixture's
 * database, and after a refusal it must hold no texture, so textures loaded earlier in such a test
 * have to be deleted first.
 */
#include "ImageOracle.h"
#include "ImageReaderTestSupport.h"
#include "support/TempDir.h"

#include "core/PBufferStream.h"
#include "core/PFileReader.h"
#include "framework/PBMPReader.h"
#include "framework/PJPGReader.h"
#include "framework/PPNGReader.h"
#include "framework/PTGAReader.h"
#include "framework/PUtilityImages.h"
#include "render/PTexture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace FrameworkTest {

namespace {

// One image to decode: how to make it and what the texture must look like. Rows leave out
// `tolerance` when the colours must match exactly.
struct OracleCase
{
    const char* name;
    const char* extension;
    // Python that writes the file P (and sets O when the texels to expect are those of another file).
    const char* program;
    // Also decides the oracle's output: kTexelFormatU8 asks it for one grey byte per texel,
    // anything else for four bytes.
    uint32_t format;
    // When false, the alpha bytes are expected to be kTestAlpha instead of what the oracle wrote.
    bool fileAlpha;
    // Largest difference allowed per colour byte: 5-bit colours are widened by repeating their top
    // bits, where the tools scale by 255 / 31 and round down, one less for some values.
    int tolerance = 0;
};

// Programs that patch bytes rely on the row size. The right-to-left TGA has 5 * 3 = 15 bytes per
// row and 45 in all, while BMP rows are padded to a multiple of 4, so 5 pixels take 16 bytes.
// Where the pixel order is reversed, the matching header field changes too, so the picture stays
// the same. In the 16-bit case 0x1234 has a red of 4: repeating its top bits gives 33, but 4 * 255
// / 31 rounds down to 32, hence the tolerance of 1.
constexpr OracleCase kOracleCases[] = {
    {"png truecolour", "png", "noise('RGB', 5, 4, 15).save(P)", Ruviv::kTexelFormatU8x4, false},
    {"png truecolour with alpha", "png", "noise('RGBA', 3, 6, 16).save(P)", Ruviv::kTexelFormatU8x4, true},
    {"png greyscale", "png", "noise('L', 6, 2, 17).save(P)", Ruviv::kTexelFormatU8, false},
    {"tga 24-bit bottom-up", "tga", "noise('RGB', 5, 3, 1).save(P, orientation=-1)", Ruviv::kTexelFormatU8x4,
     false},
    {"tga 24-bit top-to-bottom", "tga", "noise('RGB', 5, 3, 1).save(P, orientation=1)",
     Ruviv::kTexelFormatU8x4, false},
    {"tga 32-bit", "tga", "noise('RGBA', 4, 4, 3).save(P, orientation=1)", Ruviv::kTexelFormatU8x4, true},
    {"tga colour-mapped", "tga", "noise('RGB', 6, 5, 4).quantize(16).save(P)", Ruviv::kTexelFormatU8x4,
     false},
    {"tga greyscale", "tga", "noise('L', 7, 3, 5).save(P)", Ruviv::kTexelFormatU8, false},
    {"tga 16-bit", "tga",
     "vals = [0x7FFF, 0x8000, 0x001F, 0x03E0, 0x7C00, 0x4210, 0x1234, 0x2E5F, 0x0421, 0x5AD6, 0x3DEF, "
     "0x6318]\n"
     "open(P, 'wb').write(struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, 4, 3, 16, 0) +\n"
     "                    b''.join(struct.pack('<H', v) for v in vals))\n"
     "subprocess.run([CONVERT, P, '-auto-orient', P + '.png'], check=True)\n"
     "O = P + '.png'",
     Ruviv::kTexelFormatU8x4, false, 1},
    {"tga right-to-left", "tga",
     "noise('RGB', 5, 3, 7).save(P + '.src.tga', orientation=-1)\n"
     "d = bytearray(open(P + '.src.tga', 'rb').read())\n"
     "off = 18 + d[0]\n"
     "rows = [d[off + y * 15:off + (y + 1) * 15] for y in range(3)]\n"
     "px = b''.join(b''.join(bytes(r[3 * x:3 * x + 3]) for x in reversed(range(5))) for r in rows)\n"
     "d[17] |= 0x10\n"
     "open(P, 'wb').write(bytes(d[:off]) + px + bytes(d[off + 45:]))",
     Ruviv::kTexelFormatU8x4, false},
    {"tga right-to-left and top-to-bottom", "tga",
     "noise('RGBA', 3, 4, 7).save(P + '.src.tga', orientation=1)\n"
     "d = bytearray(open(P + '.src.tga', 'rb').read())\n"
     "off = 18 + d[0]\n"
     "rows = [d[off + y * 12:off + (y + 1) * 12] for y in range(4)]\n"
     "px = b''.join(b''.join(bytes(r[4 * x:4 * x + 4]) for x in reversed(range(3))) for r in rows)\n"
     "d[17] |= 0x10\n"
     "open(P, 'wb').write(bytes(d[:off]) + px + bytes(d[off + 48:]))",
     Ruviv::kTexelFormatU8x4, true},
    {"tga true colour carrying a colour map", "tga",
     "O = P + '.src.tga'\n"
     "noise('RGB', 4, 3, 8).save(O, orientation=-1)\n"
     "d = bytearray(open(O, 'rb').read())\n"
     "d[1] = 1\n"
     "d[5:7] = struct.pack('<H', 3)\n"
     "d[7] = 24\n"
     "off = 18 + d[0]\n"
     "open(P, 'wb').write(bytes(d[:off]) + bytes(range(9)) + bytes(d[off:]))",
     Ruviv::kTexelFormatU8x4, false},
    {"bmp 24-bit 3 wide (3 bytes of padding)", "bmp", "noise('RGB', 3, 4, 9).save(P)",
     Ruviv::kTexelFormatU8x4, false},
    {"bmp 8-bit 2-colour palette", "bmp",
     "p = Image.new('P', (3, 2))\n"
     "p.putpalette([10, 20, 30, 200, 100, 50])\n"
     "p.putdata([0, 1, 1, 0, 0, 1])\n"
     "p.save(P)\n"
     "assert struct.unpack_from('<I', open(P, 'rb').read(), 46)[0] == 2",
     Ruviv::kTexelFormatU8x4, false},
    {"bmp 8-bit full palette", "bmp", "noise('RGB', 9, 5, 10).quantize(200).save(P)", Ruviv::kTexelFormatU8x4,
     false},
    {"bmp negative height", "bmp",
     "O = P + '.src.bmp'\n"
     "noise('RGB', 5, 3, 11).save(O)\n"
     "d = bytearray(open(O, 'rb').read())\n"
     "off = struct.unpack_from('<I', d, 10)[0]\n"
     "rows = [d[off + y * 16:off + (y + 1) * 16] for y in range(3)]\n"
     "struct.pack_into('<i', d, 22, -3)\n"
     "open(P, 'wb').write(bytes(d[:off]) + b''.join(bytes(r) for r in reversed(rows)))",
     Ruviv::kTexelFormatU8x4, false},
    {"bmp V5 header", "bmp",
     "noise('RGB', 6, 4, 12).save(P + '.png')\n"
     "subprocess.run([CONVERT, P + '.png', 'BMP:' + P], check=True)\n"
     "assert struct.unpack_from('<I', open(P, 'rb').read(), 14)[0] == 124",
     Ruviv::kTexelFormatU8x4, false},
    {"jpg 64x32", "jpg", "noise('RGB', 64, 32, 13).save(P, quality=90)", Ruviv::kTexelFormatU8x4, false},
    {"jpg greyscale", "jpg", "noise('L', 9, 7, 14).save(P)", Ruviv::kTexelFormatU8x4, false},
};

using ImageReaders = ImageReaderFixture;

// Makes a Python string literal without escaping anything, so the text must not contain a single
// quote or a backslash.
std::string pythonText(const std::string& text)
{
    return "'" + text + "'";
}

} // namespace

// Runs each case through the loader that picks a reader, not through a reader directly, so
// choosing the right reader is tested as well.
TEST_F(ImageReaders, DecodeLikeTheOracleTexelByTexel)
{
    TestSupport::TempDir dir;
    int index = 0;
    for (const OracleCase& c : kOracleCases) {
        SCOPED_TRACE(c.name);
        // The running index gives each case its own name, so side files such as `.raw` or
        // `.src.tga` from one case cannot be taken for those of another.
        const std::string path = dir.file("image" + std::to_string(index++) + "." + c.extension);
        // Follows the expected format and not the file's contents: the greyscale JPEG expects
        // kTexelFormatU8x4 and is therefore compared as four bytes per texel.
        const bool grey = c.format == Ruviv::kTexelFormatU8;
        // O starts out as P, so the oracle decodes the tested file itself unless the program
        // points O at another one.
        ASSERT_TRUE(ImageOracle::runPython("P = " + pythonText(path) + "\nO = P\n" + c.program +
                                           "\noracle(O, P + '.raw', " + (grey ? "True" : "False") + ")\n"));
        const ImageOracle::Bytes expected = ImageOracle::readFile(path + ".raw");
        uint32_t width = 0;
        uint32_t height = 0;
        // If the size file cannot be opened, both values stay 0 and the size checks below fail.
        std::ifstream(path + ".raw.size") >> width >> height;
        // Starts as an error, so a loader that returns a texture but leaves the result unset is
        // noticed.
        Ruviv::PResult result = Ruviv::PE_RESULT_UNKNOWN_ERROR;
        auto* texture =
            static_cast<Ruviv::PTexture*>(Ruviv::loadFileWithReaders(path.c_str(), database, &result));
        ASSERT_EQ(result, Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_NE(texture, nullptr);
        // The static_cast above checks nothing at run time; this confirms that the object really
        // is a texture.
        EXPECT_TRUE(texture->getType()->isA(&Ruviv::PTexture::classDescriptor));
        ASSERT_EQ(texture->getWidth(), width);
        ASSERT_EQ(texture->getHeight(), height);
        ASSERT_EQ(texture->getTexelFormat(), c.format);
        EXPECT_EQ(texture->getNumberMipMapLevels(), 0u);
        const uint8_t* texels = texture->getImageData(0);
        const uint32_t bytes = grey ? 1 : 4;
        // Must hold before the loop, which indexes the texels by the oracle's length. The 64x32
        // JPEG needs 64 * 32 * 4 = 8192 bytes. Widening `width` first keeps the product out of
        // 32-bit arithmetic.
        ASSERT_EQ(expected.size(), size_t{width} * height * bytes);
        int mismatches = 0;
        // Stops after five differences, since a swapped channel or flipped row would otherwise
        // report nearly the whole image.
        for (size_t i = 0; i < expected.size() && mismatches < 5; ++i) {
            const bool alphaByte = !grey && i % 4 == 3;
            const uint8_t want = alphaByte && !c.fileAlpha ? kTestAlpha : expected[i];
            // The tolerance covers colour only; alpha has to match exactly.
            if (std::abs(int{texels[i]} - int{want}) > (alphaByte ? 0 : c.tolerance)) {
                ++mismatches;
                ADD_FAILURE() << "texel " << i / bytes << " byte " << i % bytes << ": " << int(texels[i])
                              << " != " << int(want);
            }
        }
        delete texture;
    }
}

// Walks the linked list of readers and writes it as text. The entries must stand next to each
// other in this order, with JPEG last at 138 after the readers at 128.
TEST_F(ImageReaders, AreTriedInTheirRegistrationOrder)
{
    std::string names;
    for (Ruviv::PFileReader* reader = Ruviv::getFirstFileReader(); reader != nullptr;
         reader = reader->getNext()) {
        names += std::string(reader->getName()) + ":" + std::to_string(reader->getPriority()) + " ";
    }
    // Searches for a substring, so other readers may come before or after this run, but none may
    // stand inside it.
    EXPECT_NE(names.find("png:128 tga:128 bmp:128 dds:128 IFF:128 jpg:138 "), std::string::npos) << names;
}

namespace {

// Builds the 18-byte TGA header with no image ID, so the colour map or the pixels start at byte
// 18. Sixteen-bit fields are stored low byte first: a map length of 343 (0x157) becomes 0x57,
// 0x01.
Bytes tgaHeader(uint8_t mapType, uint8_t type, uint16_t mapLength, uint8_t entryBits, uint16_t width,
                uint16_t height, uint8_t depth, uint8_t descriptor = 0)
{
    return {0,
            mapType,
            type,
            0,
            0,
            uint8_t(mapLength),
            uint8_t(mapLength >> 8),
            entryBits,
            0,
            0,
            0,
            0,
            uint8_t(width),
            uint8_t(width >> 8),
            uint8_t(height),
            uint8_t(height >> 8),
            depth,
            descriptor};
}

// Takes its own copy, so the caller's array keeps its length. The filler stands for palette,
// pixels or both, as only the amount of data matters to the reject cases.
Bytes withBytes(Bytes bytes, size_t count, uint8_t value = 7)
{
    bytes.insert(bytes.end(), count, value);
    return bytes;
}

// Overwrites four bytes, lowest first, without growing the array, so `at + 4` must not exceed its
// size. For example, 257 is stored as 1, 1, 0, 0.
void put32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = uint8_t(value >> (8 * i));
    }
}

// A BMP of the given fields: a 40-byte information header, `paletteEntries` entries, then pixels.
Bytes bmpFile(int32_t width, int32_t height, uint16_t bits, uint32_t coloursUsed, uint32_t paletteEntries,
              size_t pixelBytes, uint32_t compression = 0)
{
    // 14 bytes of file header and 40 of information header; fields not set below stay 0.
    Bytes bytes(54, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    // The pixels follow the palette: with 257 entries they start at 54 + 1028 = 1082.
    put32(bytes, 10, 54 + paletteEntries * 4);
    put32(bytes, 14, 40);
    put32(bytes, 18, uint32_t(width));
    put32(bytes, 22, uint32_t(height));
    bytes[26] = 1;
    // Writes the low byte only, which is enough for bit counts below 256.
    bytes[28] = uint8_t(bits);
    put32(bytes, 30, compression);
    // Kept apart from `paletteEntries` so that a header can claim more colours than the file
    // holds, as "palette cut short" does with 4 against 2.
    put32(bytes, 46, coloursUsed);
    return withBytes(bytes, paletteEntries * 4 + pixelBytes);
}

struct RejectCase
{
    const char* name;
    Bytes file;
};

// Calls one reader directly on bytes in memory. Any extension other than tga, bmp or png goes to
// the JPEG reader. The caller deletes the object returned.
Ruviv::PObject* readWith(const char* extension, const Bytes& file, Ruviv::PDatabase* database)
{
    Ruviv::PBufferStream stream(file.data(), file.size());
    if (std::strcmp(extension, "tga") == 0) {
        return Ruviv::readTGA(&stream, database);
    }
    if (std::strcmp(extension, "bmp") == 0) {
        return Ruviv::readBMP(&stream, database);
    }
    if (std::strcmp(extension, "png") == 0) {
        return Ruviv::readPNG(&stream, database);
    }
    return Ruviv::readJPG(&stream, database);
}

} // namespace

TEST_F(ImageReaders, TGARejectsWhatItCannotHold)
{
    // The sizes are chosen so that the named field is what is wrong: a 2x2 image of 24 bits needs
    // 12 pixel bytes, so 11 is one short. A map of 343 entries takes 1029 bytes, just over 1,024.
    // At 65535 by 65535 the pixel count still fits 32 bits, but four bytes for each do not.
    const RejectCase cases[] = {
        {"run-length type 10", withBytes(tgaHeader(0, 10, 0, 0, 2, 2, 24), 12)},
        {"colour map over 1,024 bytes", withBytes(tgaHeader(1, 1, 343, 24, 2, 2, 8), 1029 + 4)},
        {"colour-mapped without a map", withBytes(tgaHeader(0, 1, 4, 24, 2, 2, 8), 16)},
        {"map entries of 8 bits", withBytes(tgaHeader(1, 1, 4, 8, 2, 2, 8), 8)},
        {"pixel depth 15", withBytes(tgaHeader(0, 2, 0, 0, 2, 2, 15), 8)},
        {"greyscale of 16 bits", withBytes(tgaHeader(0, 3, 0, 0, 2, 2, 16), 8)},
        {"width 0", withBytes(tgaHeader(0, 2, 0, 0, 0, 2, 24), 12)},
        {"height 0", withBytes(tgaHeader(0, 2, 0, 0, 2, 0, 24), 12)},
        {"colour-map type 2", withBytes(tgaHeader(2, 2, 0, 0, 2, 2, 24), 12)},
        {"pixels short by one byte", withBytes(tgaHeader(0, 2, 0, 0, 2, 2, 24), 11)},
        {"huge size, few bytes", withBytes(tgaHeader(0, 2, 0, 0, 65535, 65535, 32), 64)},
    };
    for (const RejectCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readWith("tga", c.file, database), nullptr);
        // A refusal must not leave a half-built texture behind in the database.
        EXPECT_EQ(textureCount(), 0u);
    }
}

TEST_F(ImageReaders, BMPRejectsWhatItCannotHold)
{
    Bytes offsetInsideHeaders = bmpFile(2, 2, 24, 0, 0, 16);
    // The headers end at byte 54, so an offset of 50 would make the pixels overlap them.
    put32(offsetInsideHeaders, 10, 50);
    Bytes smallInfoHeader = bmpFile(2, 2, 24, 0, 0, 16);
    put32(smallInfoHeader, 14, 12);
    // Pixel sizes include row padding: three 24-bit pixels take 9 bytes, padded to 12, so two rows
    // need 24 and 23 is one short. The overflow case would need over 6 GB for a single row, and
    // INT32_MIN has no positive counterpart in 32 bits, so its sign cannot simply be flipped.
    const RejectCase cases[] = {
        {"palette over 256 entries", bmpFile(2, 2, 8, 257, 257, 8)},
        {"bit count 16", bmpFile(2, 2, 16, 0, 0, 8)},
        {"bit count 32", bmpFile(2, 2, 32, 0, 0, 16)},
        {"bit count 4", bmpFile(2, 2, 4, 16, 16, 8)},
        {"run-length compressed", bmpFile(2, 2, 8, 2, 2, 8, 1)},
        {"width 0", bmpFile(0, 2, 24, 0, 0, 8)},
        {"negative width", bmpFile(-2, 2, 24, 0, 0, 16)},
        {"height 0", bmpFile(2, 0, 24, 0, 0, 8)},
        {"pixel offset inside the headers", offsetInsideHeaders},
        {"information header of 12 bytes", smallInfoHeader},
        {"pixels short by one byte", bmpFile(3, 2, 24, 0, 0, 23)},
        {"palette cut short", bmpFile(2, 2, 8, 4, 2, 0)},
        {"size that overflows", bmpFile(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, 0, 64)},
        {"most negative height", bmpFile(2, INT32_MIN, 24, 0, 0, 64)},
    };
    for (const RejectCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readWith("bmp", c.file, database), nullptr);
        EXPECT_EQ(textureCount(), 0u);
    }
}

// Cuts valid files at each length from 0 up to a limit that depends on the format, and expects
// null each time.
TEST_F(ImageReaders, EveryTruncatedPrefixIsRejected)
{
    TestSupport::TempDir dir;
    const struct
    {
        const char* extension;
        const char* program;
    } files[] = {
        {"tga", "noise('RGB', 3, 2, 20).quantize(4).save(P)"}, {"tga", "noise('RGBA', 3, 2, 21).save(P)"},
        {"bmp", "noise('RGB', 3, 2, 22).quantize(4).save(P)"}, {"bmp", "noise('RGB', 3, 2, 23).save(P)"},
        {"jpg", "noise('RGB', 16, 16, 24).save(P)"},           {"png", "noise('RGB', 4, 3, 25).save(P)"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.program);
        const std::string path = dir.file(std::string("whole.") + f.extension);
        ASSERT_TRUE(ImageOracle::runPython("P = " + pythonText(path) + "\n" + f.program + "\n"));
        const ImageOracle::Bytes whole = ImageOracle::readFile(path);
        ASSERT_FALSE(whole.empty());
        // Shows first that the reader accepts the whole file; without this, refusing the prefixes
        // would prove nothing.
        Ruviv::PObject* complete = readWith(f.extension, whole, database);
        ASSERT_NE(complete, nullptr);
        delete complete;
        // A JPEG decoder fills what is missing at the end of the scan, so for it only prefixes
        // that stop inside the headers must fail; a TGA file ends in a 26-byte footer and a PNG
        // file in the CRC and IEND chunk (16 bytes) that the readers do not need.
        size_t end = whole.size();
        if (std::strcmp(f.extension, "jpg") == 0) {
            // The whole file must be at least this long, because the loop copies prefixes without
            // checking against its size.
            end = 200;
        } else if (std::strcmp(f.extension, "tga") == 0) {
            end -= 26;
        } else if (std::strcmp(f.extension, "png") == 0) {
            end -= 16;
        }
        // BMP keeps the full length as its limit, so losing even the last padding byte of the
        // final row must be refused.
        for (size_t length = 0; length < end; ++length) {
            const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            Ruviv::PObject* texture = readWith(f.extension, prefix, database);
            EXPECT_EQ(texture, nullptr) << "length " << length;
            // Does nothing for the expected null; a prefix wrongly accepted is removed here so
            // that it does not also upset the count below.
            delete texture;
        }
        EXPECT_EQ(textureCount(), 0u);
    }
}

// Covers the functions that take a stream and report a result code: first a failure on an empty
// stream, then a success on a one-pixel image.
TEST_F(ImageReaders, DirectEntryPointsReportNoTextureWithSeven)
{
    const Bytes empty;
    // Starts as success so that the failing call has to change it; the error it leaves must in
    // turn be replaced by the TGA load below.
    Ruviv::PResult result = Ruviv::PE_RESULT_NO_ERROR;
    Ruviv::PBufferStream stream(empty.data(), 0);
    EXPECT_EQ(Ruviv::loadJPGTexture(&stream, database, &result), nullptr);
    EXPECT_EQ(result, Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    // An 18-byte header and a single greyscale pixel of value 200, the smallest image this header
    // can describe.
    const Bytes pixel = withBytes(tgaHeader(0, 3, 0, 0, 1, 1, 8), 1, 200);
    Ruviv::PBufferStream tga(pixel.data(), pixel.size());
    Ruviv::PTexture* texture = Ruviv::loadTGATexture(&tga, database, &result);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(result, Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(texture->getImageData(0)[0], 200);
    // Only the first seven characters are compared, so the name may carry a suffix.
    EXPECT_EQ(std::strncmp(texture->getName(), "texture", 7), 0) << texture->getName();
}

} // namespace FrameworkTest
