/*
 * Checks the texture generator at three levels. The TexGen tests parse a recipe from a string,
 * have TexGen::buildImage paint it in memory and compare single texels with values worked out by
 * hand. The TexGenProgram test runs the real program on recipe files in a temporary folder and
 * checks its exit codes, its messages and the PNG files, which it reads back through libpng. The
 * last test reads the textures that the build has already staged, so it depends on that step
 * having run. In-memory images and read-back files use the same layout: four bytes a texel, rows
 * packed from the top.
 */
#include "texgen/TexGen.h"

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <tinyxml.h>
#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Rgba = std::array<uint8_t, 4>;

// The lettering tests need the DejaVu faces installed in this folder. It is the default folder of
// build and the value given to --faces.
constexpr const char* kFaces = "/usr/share/fonts/truetype/dejavu";

// A PNG read back by libpng: its size, whether the file itself is 8-bit RGBA, and its texels as RGBA.
struct ReadBack
{
    bool ok = false;
    bool rgbaFile = false;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;

    Rgba at(uint32_t x, uint32_t y) const
    {
        // Rows follow each other without padding: in a texture 3 wide, texel (2, 1) starts at byte
        // (1 * 3 + 2) * 4 = 20. There is no range check, so an x past the width reads from the
        // next row. The cast makes the multiplication run in size_t.
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

ReadBack readPng(const std::string& path)
{
    ReadBack result;
    png_image image{};
    // libpng's simplified interface requires the version to be set, and the other fields zeroed,
    // before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return result;
    }
    // After the first call the format field describes the file, so it has to be looked at before
    // the next line overwrites it with the format wanted for the texels. Without this order every
    // file would seem to be RGBA, since libpng converts to whatever is asked for.
    result.rgbaFile = image.format == PNG_FORMAT_RGBA;
    image.format = PNG_FORMAT_RGBA;
    result.width = image.width;
    result.height = image.height;
    // The size is worked out from the width, height and format in image, so the wanted format must
    // be set by now: 3 by 2 texels of RGBA take 24 bytes.
    result.pixels.resize(PNG_IMAGE_SIZE(image));
    // The row stride of 0 asks for packed rows, as at() expects them. If decoding fails, ok stays
    // false although the size is already filled in.
    result.ok = png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr) != 0;
    return result;
}

bool build(const char* xml, TexGen::Image& image, std::string& name, std::string& error,
           const std::string& faceFolder = kFaces)
{
    // The document owns the parsed elements and goes away on return, so results leave only through
    // image, name and error. Text without a root element gives false and leaves error as it was,
    // which matters to tests that expect a reason.
    TiXmlDocument document;
    document.Parse(xml);
    return document.RootElement() != nullptr &&
           TexGen::buildImage(document.RootElement(), image, name, error, faceFolder);
}

Rgba texel(const TexGen::Image& image, uint32_t x, uint32_t y)
{
    const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(TexGen, PaletteRowsRunFromTheirLightToTheirShadeAndSwatchesWin)
{
    TexGen::Image image;
    std::string name;
    std::string error;
    ASSERT_TRUE(build("<palette name='p' width='32' height='16' fill='102030'>"
                      "<row index='1' from='000000' to='f8f8f8'/><swatch column='10' row='1' color='f2826b'/>"
                      "</palette>",
                      image, name, error))
        << error;
    EXPECT_EQ(name, "p");
    // Columns and rows count from 0. The row runs from 0 to 0xf8 = 248 over the 31 steps between
    // its first and last column, 8 a step, so column 11 holds 88. Column 10 would hold 80, but the
    // swatch replaces it. The corners (0, 0) and (31, 15) lie outside row 1 and keep the fill.
    const struct
    {
        uint32_t x, y;
        Rgba colour;
    } cases[] = {
        {0, 0, {0x10, 0x20, 0x30, 255}},  {31, 15, {0x10, 0x20, 0x30, 255}}, {0, 1, {0, 0, 0, 255}},
        {31, 1, {0xf8, 0xf8, 0xf8, 255}}, {10, 1, {0xf2, 0x82, 0x6b, 255}},  {11, 1, {88, 88, 88, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(texel(image, c.x, c.y), c.colour);
    }
}

TEST(TexGen, TextureStepsPaintInOrder)
{
    TexGen::Image image;
    std::string name;
    std::string error;
    ASSERT_TRUE(
        build("<texture name='t' width='8' height='8'><fill color='000000'/>"
              "<checker size='4' color='ffffff80'/><disc x='2' y='2' radius='2' color='ff0000'/></texture>",
              image, name, error))
        << error;
    // The centre of texel (1, 1) is about 0.7 from the disc's centre, well inside its radius of 2.
    EXPECT_EQ(texel(image, 1, 1), (Rgba{255, 0, 0, 255}));
    // The checker paints the cell of columns 4 to 7 and rows 0 to 3. Its alpha 0x80 over black
    // gives 255 * 128 / 255 = 128, and the texel stays opaque. The cell diagonally below, tested
    // next, is left out by the checker and keeps the fill.
    EXPECT_EQ(texel(image, 5, 1), (Rgba{128, 128, 128, 255}));
    EXPECT_EQ(texel(image, 5, 5), (Rgba{0, 0, 0, 255}));
}

TEST(TexGen, RadialGradientsRunFromTheCentreAndLinesStrokeTheirSegment)
{
    TexGen::Image image;
    std::string name;
    std::string error;
    ASSERT_TRUE(build("<texture name='t' width='16' height='16'><radial x='8' y='8' radius='8' from='ffffff' "
                      "to='00000000'/><line x1='0' y1='1' x2='15' y2='1' width='4' color='ff0000'/></texture>",
                      image, name, error))
        << error;
    // The texel centre next to the centre is within a tenth of the radius; past the radius the rim colour.
    const Rgba centre = texel(image, 8, 8);
    // Texel (8, 8) has its centre at (8.5, 8.5), about 0.71 from the gradient's centre. That is
    // 0.09 of the radius, so white has dropped to about 232.
    EXPECT_GE(centre[0], 230);
    EXPECT_EQ(texel(image, 15, 15), (Rgba{0, 0, 0, 0}));
    const Rgba half = texel(image, 12, 8);
    // The texel centre lies 4.5 to the right and 0.5 below, a distance of about 4.53. Alpha falls
    // from 255 to 0 over the radius of 8, to about 111; the formula leaves out the small vertical
    // part, which the tolerance of 2 covers.
    EXPECT_NEAR(half[3], 255 - 255 * 4.5 / 8, 2);
    EXPECT_EQ(texel(image, 7, 1), (Rgba{255, 0, 0, 255}));
    // A width of 4 reaches 2 to either side of y = 1, so the stroke ends at y = 3. Row 4 has its
    // centre at 4.5 and shows only the gradient.
    EXPECT_NE(texel(image, 7, 4)[0], 255) << "the stroke stays on its rows";
    EXPECT_FALSE(build("<texture name='t' width='4' height='4'><radial x='1' y='1' radius='0' from='ffffff' "
                       "to='000000'/></texture>",
                       image, name, error));
}

// The columns and rows of the image that hold any texel other than the background, as [first, last].
struct InkBox
{
    // -1 means that no texel differs from the background. All four fields are set together by the
    // first one that does, so testing left is enough.
    int left = -1;
    int right = -1;
    int top = -1;
    int bottom = -1;
};

InkBox inkBox(const TexGen::Image& image, const Rgba& background)
{
    InkBox box;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            if (texel(image, x, y) == background) {
                continue;
            }
            const int ix = static_cast<int>(x);
            const int iy = static_cast<int>(y);
            // The lower bounds need the test for -1, because std::min would keep it for good. The
            // upper bounds do not, as every index is greater than -1.
            box.left = box.left < 0 ? ix : std::min(box.left, ix);
            box.right = std::max(box.right, ix);
            box.top = box.top < 0 ? iy : std::min(box.top, iy);
            box.bottom = std::max(box.bottom, iy);
        }
    }
    return box;
}

TEST(TexGen, TextPaintsItsLineOnTheBaselineFromItsAnchor)
{
    const Rgba black = {0, 0, 0, 255};
    // The anchors mirror each other in the 200 wide texture, 10 from either edge and in the
    // middle, so the same line fits whole at each of them.
    const struct
    {
        const char* align;
        int x;
    } anchors[] = {{"left", 10}, {"center", 100}, {"right", 190}};
    int widths[3] = {};
    for (size_t i = 0; i < std::size(anchors); ++i) {
        SCOPED_TRACE(anchors[i].align);
        const std::string xml = std::string("<texture name='t' width='200' height='40'><fill color='000000'/>"
                                            "<text x='") +
                                std::to_string(anchors[i].x) +
                                "' y='30' size='20' face='DejaVuSans.ttf' "
                                "color='ffffff' align='" +
                                anchors[i].align + "'>Hi \xc3\x9c</text></texture>";
        TexGen::Image image;
        std::string name;
        std::string error;
        ASSERT_TRUE(build(xml.c_str(), image, name, error)) << error;
        const InkBox box = inkBox(image, black);
        // Fatal, because an empty box has -1 everywhere and its width of 0 would say nothing about
        // the text.
        ASSERT_GE(box.left, 0) << "nothing was painted";
        widths[i] = box.right - box.left;
        // Capitals stand on the baseline and reach up about three quarters of the size; the umlaut's
        // dots sit above them.
        EXPECT_LE(box.bottom, 30);
        EXPECT_GE(box.bottom, 28);
        // Sixteen rows above the baseline is more than a capital of size 20 reaches, at about 15.
        // Only the dots of the last letter get there, so this also shows that its two UTF-8 bytes
        // were read as one character.
        EXPECT_LE(box.top, 30 - 16);
        if (std::string(anchors[i].align) == "left") {
            EXPECT_NEAR(box.left, 10, 3);
        } else if (std::string(anchors[i].align) == "center") {
            EXPECT_NEAR((box.left + box.right) / 2, 100, 3);
        } else {
            EXPECT_NEAR(box.right, 190, 3);
        }
        // Full coverage is the colour itself.
        bool white = false;
        for (uint32_t y = 0; y < image.height && !white; ++y) {
            for (uint32_t x = 0; x < image.width && !white; ++x) {
                white = texel(image, x, y) == Rgba{255, 255, 255, 255};
            }
        }
        EXPECT_TRUE(white);
    }
    // The anchor may move the line but not change it, so the ink is equally wide at all three.
    EXPECT_EQ(widths[0], widths[1]);
    EXPECT_EQ(widths[0], widths[2]);

    // Text past the image's edges is clipped, and half-transparent lettering paints by its alpha.
    TexGen::Image image;
    std::string name;
    std::string error;
    ASSERT_TRUE(
        build("<texture name='t' width='16' height='16'><fill color='000000'/>"
              "<text x='-8' y='40' size='60' face='DejaVuSans-Bold.ttf' color='ffffff80'>W</text></texture>",
              image, name, error))
        << error;
    uint8_t brightest = 0;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            brightest = std::max(brightest, texel(image, x, y)[0]);
        }
    }
    // Full coverage with alpha 0x80 over black gives 128, and partly covered edges give less. A
    // higher value would mean that the alpha was ignored or that a texel was painted twice. The
    // red channel is enough, since white over black is grey.
    EXPECT_EQ(brightest, 128);
}

TEST(TexGen, BrokenRecipesAreRefusedWithAReason)
{
    // Several cases sit right at a limit: column 4 in a palette 4 wide, whose last column is 3, or
    // a size of 0. A fill element is valid in a texture but not in a palette. The face
    // '../dejavu/DejaVuSans.ttf' would lead back to an existing font under kFaces, so its refusal
    // shows that the path itself is rejected and not a missing file.
    const char* cases[] = {
        "<picture name='a' width='4' height='4'/>",
        "<texture name='../up' width='4' height='4'/>",
        "<texture name='' width='4' height='4'/>",
        "<texture name='a' width='0' height='4'/>",
        "<texture name='a' width='5000' height='4'/>",
        "<texture name='a' width='4'/>",
        "<texture name='a' width='4' height='4'><fill color='12345'/></texture>",
        "<texture name='a' width='4' height='4'><fill color='zzzzzz'/></texture>",
        "<texture name='a' width='4' height='4'><checker size='0' color='ffffff'/></texture>",
        "<texture name='a' width='4' height='4'><spray/></texture>",
        "<palette name='a' width='4' height='4'><swatch column='4' row='0' color='ffffff'/></palette>",
        "<palette name='a' width='4' height='4'><row index='-1' from='000000' to='ffffff'/></palette>",
        "<palette name='a' width='4' height='4'><fill color='ffffff'/></palette>",
        "<texture name='a' width='4' height='4'><text y='1' size='8' face='DejaVuSans.ttf' "
        "color='ffffff'>a</text>"
        "</texture>",
        "<texture name='a' width='4' height='4'><text x='0' y='1' size='0' face='DejaVuSans.ttf' "
        "color='ffffff'>a</text></texture>",
        "<texture name='a' width='4' height='4'><text x='0' y='1' size='600' face='DejaVuSans.ttf' "
        "color='ffffff'>a</text></texture>",
        "<texture name='a' width='4' height='4'><text x='0' y='1' size='8' "
        "face='DejaVuSans.ttf'>a</text></texture>",
        "<texture name='a' width='4' height='4'><text x='0' y='1' size='8' face='../dejavu/DejaVuSans.ttf' "
        "color='ffffff'>a</text></texture>",
        "<texture name='a' width='4' height='4'><text x='0' y='1' size='8' face='missing.ttf' "
        "color='ffffff'>a</text></texture>",
        "<texture name='a' width='4' height='4'><text x='0' y='1' size='8' face='DejaVuSans.ttf' "
        "color='ffffff' "
        "align='justify'>a</text></texture>",
        // A lone continuation byte, a lead byte cut short, an overlong form and a surrogate.
        "<texture name='a' width='4' height='4'><text x='0' y='1' size='8' face='DejaVuSans.ttf' "
        "color='ffffff'>\x80</text></texture>",
        "<texture name='a' width='4' height='4'><text x='0' y='1' size='8' face='DejaVuSans.ttf' "
        "color='ffffff'>a\xc3</text></texture>",
        "<texture name='a' width='4' height='4'><text x='0' y='1' size='8' face='DejaVuSans.ttf' "
        "color='ffffff'>\xc0\xaf</text></texture>",
        "<texture name='a' width='4' height='4'><text x='0' y='1' size='8' face='DejaVuSans.ttf' "
        "color='ffffff'>\xed\xa0\x80</text></texture>",
    };
    for (const char* xml : cases) {
        SCOPED_TRACE(xml);
        TexGen::Image image;
        std::string name;
        std::string error;
        EXPECT_FALSE(build(xml, image, name, error));
        // A new case must be XML that yields a root element, as build gives no reason for text
        // that does not. The strings are fresh in each round, so a reason cannot be left over from
        // the case before.
        EXPECT_FALSE(error.empty());
    }
    // Lettering needs the folder of the faces.
    TexGen::Image image;
    std::string name;
    std::string error;
    EXPECT_FALSE(
        build("<texture name='a' width='4' height='4'><text x='0' y='1' size='8' face='DejaVuSans.ttf' "
              "color='ffffff'>a</text></texture>",
              image, name, error, ""));
    // The message has to name the option that supplies the folder, so that someone running the
    // program knows what to add.
    EXPECT_NE(error.find("--faces"), std::string::npos) << error;
}

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // child process reads it.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(TexGenProgram, WritesEveryGoodRecipeAsRgbaAndReportsTheBadOnes)
{
    TestSupport::TempDir folder;
    writeFile(folder.path() / "good.xml",
              "<texture name='good' width='3' height='2'><fill color='11223344'/></texture>");
    writeFile(folder.path() / "bad.xml", "<texture name='bad' width='3'/>");
    writeFile(folder.path() / "broken.xml", "<texture");
    // The output folder comes first, then the recipes. The good recipe stands between two that
    // fail, which shows that a failure neither stops the later ones nor undoes the earlier ones;
    // the exit code is still 1.
    const TestSupport::ChildOutcome outcome =
        TestSupport::runProgram({TEXGEN_PROGRAM, folder.path().string(), folder.file("bad.xml"),
                                 folder.file("good.xml"), folder.file("broken.xml")});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.errors.find("bad.xml"), std::string::npos);
    EXPECT_NE(outcome.errors.find("broken.xml"), std::string::npos);
    const ReadBack good = readPng(folder.file("good.png"));
    ASSERT_TRUE(good.ok);
    EXPECT_TRUE(good.rgbaFile);
    EXPECT_EQ(good.width, 3u);
    EXPECT_EQ(good.height, 2u);
    // The last texel of the 3 by 2 image. The fill's colour reaches the file next to its alpha
    // without being multiplied by it.
    EXPECT_EQ(good.at(2, 1), (Rgba{0x11, 0x22, 0x33, 0x44}));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "bad.png"));
    // Neither a picture of a refused recipe nor a temporary file of a finished one may be left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "good.png.tmp"));

    // A recipe's lettering reads its face from the folder the command line names.
    writeFile(folder.path() / "lettered.xml",
              "<texture name='lettered' width='32' height='32'><fill color='000000'/>"
              "<text x='2' y='28' size='28' face='DejaVuSans-Bold.ttf' "
              "color='ffffff'>H</text></texture>");
    // The three runs tell the exit codes apart. A single argument is not a full command line,
    // which gives 2; a folder and a recipe whose face cannot be found give 1; with --faces the
    // same recipe succeeds with 0.
    EXPECT_EQ(TestSupport::runProgram({TEXGEN_PROGRAM, folder.file("lettered.xml")}).exitCode, 2);
    EXPECT_EQ(TestSupport::runProgram({TEXGEN_PROGRAM, folder.path().string(), folder.file("lettered.xml")})
                  .exitCode,
              1);
    EXPECT_EQ(TestSupport::runProgram(
                  {TEXGEN_PROGRAM, "--faces", kFaces, folder.path().string(), folder.file("lettered.xml")})
                  .exitCode,
              0);
    const ReadBack lettered = readPng(folder.file("lettered.png"));
    ASSERT_TRUE(lettered.ok);
    EXPECT_EQ(lettered.at(6, 20), (Rgba{255, 255, 255, 255})) << "the H's left stem";

    // Status 2 stands for a command line that cannot be used: no arguments, a folder without
    // recipes, or an unknown option. Giving --faces does not make up for a missing recipe or
    // folder.
    const struct
    {
        std::vector<std::string> arguments;
        int exitCode;
    } commandLines[] = {{{"--help"}, 0},
                        {{}, 2},
                        {{folder.path().string()}, 2},
                        {{"-x", "a.xml"}, 2},
                        {{"--faces", kFaces, folder.path().string()}, 2},
                        {{"--faces", kFaces}, 2}};
    for (const auto& c : commandLines) {
        std::vector<std::string> arguments = {TEXGEN_PROGRAM};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // The number printed on failure counts the program itself, so the empty command line shows
        // as 1.
        EXPECT_EQ(TestSupport::runProgram(arguments).exitCode, c.exitCode) << arguments.size();
    }
}

// The staged root's generated textures: the base palette with the players' named cells, the demo
// picture opaque.
TEST(TexGenContent, TheStagedRootHoldsTheGeneratedPaletteAndDemoTexture)
{
    const std::filesystem::path textures = std::filesystem::path(PIMLOX_STAGED_ROOT) / "content/textures";
    const ReadBack palette = readPng((textures / "color-base.png").string());
    ASSERT_TRUE(palette.ok);
    EXPECT_TRUE(palette.rgbaFile);
    EXPECT_EQ(palette.width, 32u);
    EXPECT_EQ(palette.height, 16u);
    // Texels of the game's 1-based cells: Pim (10, 1), Lox (11, 1), Wuz (8, 1), shade (7, 1), and the
    // eyes a row below, a shade lighter than their bodies.
    EXPECT_EQ(palette.at(9, 0), (Rgba{0xf2, 0x82, 0x6b, 255}));
    // The game's cells count from 1 and texels from 0, so cell (11, 1) is texel (10, 0).
    EXPECT_EQ(palette.at(10, 0), (Rgba{0x3f, 0xb8, 0xad, 255}));
    EXPECT_EQ(palette.at(7, 0), (Rgba{0xb9, 0x9a, 0xe0, 255}));
    EXPECT_EQ(palette.at(6, 0), (Rgba{0x4b, 0x3f, 0x8f, 255}));
    // Cell row 2, where the eyes are, is texel row 1; the columns are those of the bodies.
    EXPECT_EQ(palette.at(9, 1), (Rgba{0xf8, 0xab, 0x97, 255}));
    EXPECT_EQ(palette.at(10, 1), (Rgba{0x86, 0xd8, 0xcf, 255}));
    EXPECT_EQ(palette.at(7, 1), (Rgba{0xd6, 0xc2, 0xf0, 255}));
    const ReadBack demo = readPng((textures / "demo.png").string());
    ASSERT_TRUE(demo.ok);
    EXPECT_TRUE(demo.rgbaFile);
    // Alpha is the fourth byte of each texel, so the offsets are 3, 7, 11 and so on. Dividing by 4
    // prints the texel's index, 1 for offset 7, and the fatal check stops at the first one that is
    // not opaque.
    for (size_t i = 3; i < demo.pixels.size(); i += 4) {
        ASSERT_EQ(demo.pixels[i], 255) << i / 4;
    }
}

} // namespace
