/*
 * Checks the font generator at two levels: its functions are called directly on XML descriptions,
 * and the built program is run on a file. The direct tests parse a description with the rasterise
 * helper, which fills an image whose cells are rectangles in one shared atlas; findCell and
 * coverage then look into that result. The tests need the DejaVu fonts in the folder kFaces names.
 */
#include "fontgen/FontGen.h"

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <tinyxml.h>
#include <png.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* kFaces = "/usr/share/fonts/truetype/dejavu";

// Text without a root element gives false and leaves `error` untouched, so refusal cases that
// expect a reason must at least parse to a root.
bool rasterise(const char* xml, FontGen::SpriteFontImage& font, std::string& error)
{
    TiXmlDocument document;
    document.Parse(xml);
    return document.RootElement() != nullptr && FontGen::rasterise(document.RootElement(), kFaces, font, error);
}

// Null when no cell has the code. The pointer goes into font.cells and holds only while that
// vector is unchanged.
const FontGen::Cell* findCell(const FontGen::SpriteFontImage& font, uint16_t code)
{
    for (const FontGen::Cell& cell : font.cells) {
        if (cell.code == code) {
            return &cell;
        }
    }
    return nullptr;
}

// The most coverage inside the cell.
int coverage(const FontGen::SpriteFontImage& font, const FontGen::Cell& cell)
{
    int most = 0;
    for (int32_t y = cell.y; y < cell.y + cell.height; ++y) {
        for (int32_t x = cell.x; x < cell.x + cell.width; ++x) {
            // Coverage is the fourth byte of a pixel. In an atlas 256 wide, x = 3, y = 2 is pixel
            // 2 * 256 + 3 = 515, and its coverage is byte 515 * 4 + 3 = 2063.
            most = std::max<int>(most, font.atlas.pixels[(static_cast<size_t>(y) * font.atlas.width + x) * 4 + 3]);
        }
    }
    return most;
}

TEST(FontGen, EveryCharacterGetsItsOwnCellOfTheLineHeightInsideTheAtlas)
{
    FontGen::SpriteFontImage font;
    std::string error;
    ASSERT_TRUE(rasterise("<font name='f' face='DejaVuSans-Bold.ttf' size='40'><range from='0x20' to='0x7e'/>"
                          "<range from='0xa0' to='0xff'/><range from='0x41' to='0x41'/></font>",
                          font, error))
        << error;
    // 0x20 to 0x7e is 95 codes and 0xa0 to 0xff is 96. The third range asks for 'A' again and must
    // add no cell, so 191 remain.
    EXPECT_EQ(font.cells.size(), 95u + 96u) << "the face has every character of both ranges, each once";
    const FontGen::Cell* a = findCell(font, 'A');
    const FontGen::Cell* space = findCell(font, ' ');
    const FontGen::Cell* star = findCell(font, '*');
    ASSERT_NE(a, nullptr);
    ASSERT_NE(space, nullptr);
    ASSERT_NE(star, nullptr) << "text draws missing characters as \"*\"";
    EXPECT_GT(findCell(font, 'W')->width, findCell(font, 'i')->width);
    // A space keeps a cell for its width but draws nothing, while 'A' must have at least one fully
    // covered texel.
    EXPECT_EQ(coverage(font, *space), 0);
    EXPECT_EQ(coverage(font, *a), 255);
    for (size_t i = 0; i < font.cells.size(); ++i) {
        const FontGen::Cell& cell = font.cells[i];
        EXPECT_EQ(cell.height, a->height);
        EXPECT_GE(cell.x, 1);
        EXPECT_LE(cell.x + cell.width, static_cast<int32_t>(font.atlas.width));
        EXPECT_LE(cell.y + cell.height, static_cast<int32_t>(font.atlas.height));
        // Cells of a row lie a texel apart; rows follow each other downwards.
        if (i > 0 && font.cells[i - 1].y == cell.y) {
            // Strictly greater, so a free column remains: a cell at x = 1 that is 19 wide takes
            // columns 1 to 19, and the next may start at 21 but not at 20.
            EXPECT_GT(cell.x, font.cells[i - 1].x + font.cells[i - 1].width);
        } else if (i > 0) {
            EXPECT_GT(cell.y, font.cells[i - 1].y + font.cells[i - 1].height);
        }
    }
}

TEST(FontGen, DescriptionsHoldTheCountAndLittleEndianRecords)
{
    const std::vector<uint8_t> bytes = FontGen::encodeDescription({{'A', 1, 2, 300, 40}});
    // 22 bytes: a four-byte count, then a two-byte code and four four-byte numbers for the one
    // cell. 300 is 0x12c, stored low byte first as 0x2c, 1.
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 'A', 0, 1, 0, 0, 0, 2, 0, 0, 0, 0x2c, 1, 0, 0, 40, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
}

TEST(FontGen, BrokenDescriptionsAreRefusedWithAReason)
{
    // In order: no name, a face outside the font folder, a face that does not exist, size 0, a
    // range running backwards, a code beyond 16 bits, a child that is not a range, and a root that
    // is not a font.
    const char* cases[] = {
        "<font face='DejaVuSans-Bold.ttf' size='40'><range from='65' to='66'/></font>",
        "<font name='f' face='../etc/passwd' size='40'><range from='65' to='66'/></font>",
        "<font name='f' face='missing.ttf' size='40'><range from='65' to='66'/></font>",
        "<font name='f' face='DejaVuSans-Bold.ttf' size='0'><range from='65' to='66'/></font>",
        "<font name='f' face='DejaVuSans-Bold.ttf' size='40'><range from='66' to='65'/></font>",
        "<font name='f' face='DejaVuSans-Bold.ttf' size='40'><range from='65' to='0x10000'/></font>",
        "<font name='f' face='DejaVuSans-Bold.ttf' size='40'><glyph/></font>",
        "<texture name='f'/>",
    };
    for (const char* xml : cases) {
        // Fresh for each case, so a reason left by one cannot satisfy the check of the next.
        FontGen::SpriteFontImage font;
        std::string error;
        EXPECT_FALSE(rasterise(xml, font, error)) << xml;
        EXPECT_FALSE(error.empty()) << xml;
    }
}

TEST(FontGenProgram, WritesTheAtlasTheDescriptionAndTheFace)
{
    TestSupport::TempDir folder;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program reads it.
    std::ofstream(folder.path() / "fonts.xml")
        << "<fonts><font name='small' face='DejaVuSans-Bold.ttf' size='12'><range from='0x41' to='0x43'/></font>"
           "<font name='bad' face='missing.ttf' size='12'><range from='65' to='66'/></font></fonts>";
    // The same folder is given for both outputs, so the atlas, the description and the face all
    // land in it.
    const TestSupport::ChildOutcome outcome = TestSupport::runProgram(
        {FONTGEN_PROGRAM, kFaces, folder.path().string(), folder.path().string(), folder.file("fonts.xml")});
    EXPECT_EQ(outcome.exitCode, 1) << "the bad font fails, the good one is written";
    std::ifstream dat(folder.path() / "small.dat", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(dat)), std::istreambuf_iterator<char>());
    // Three characters, 0x41 to 0x43: 4 bytes of count and 3 records of 18 bytes, 58 in all. The
    // first byte is the low byte of the count.
    ASSERT_EQ(bytes.size(), 4u + 3u * 18u);
    EXPECT_EQ(bytes[0], 3);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // This reads only the header, which is enough for the format; png_image_free then releases the
    // reader, as no finishing read does so.
    ASSERT_NE(png_image_begin_read_from_file(&image, folder.file("small.png").c_str()), 0);
    EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_RGBA));
    png_image_free(&image);
    // The face is written under the font's name with the ending .otf, whatever its source was
    // called; equal sizes stand for an equal copy.
    EXPECT_EQ(std::filesystem::file_size(folder.path() / "small.otf"),
              std::filesystem::file_size(std::string(kFaces) + "/DejaVuSans-Bold.ttf"));
    // Exit codes: 2 for a wrong command line, 0 for help, 1 above for a font that failed.
    EXPECT_EQ(TestSupport::runProgram({FONTGEN_PROGRAM}).exitCode, 2);
    EXPECT_EQ(TestSupport::runProgram({FONTGEN_PROGRAM, "--help"}).exitCode, 0);
}

} // namespace
