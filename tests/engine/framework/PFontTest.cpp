/*
 * Checks how text is decoded from UTF-8 and how fonts turn it into coverage bitmaps: which faces
 * and sizes they accept, how large a bitmap gets and which bytes it holds. The fixture makes sized
 * fonts in a database; a test measures or renders through one, then reads the sizes left in its
 * rasteriser. Expected heights and one glyph's pixels come from FreeType itself, opened on a fixed
 * font file. A font needs a face and a size before it renders, and the rasteriser's values
 * describe the last text, so they are read before the next call.
 */
#include "framework/PFont.h"

#include "core/PBinaryObject.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "framework/PFontRasteriser.h"
#include "FrameworkTestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The FreeType side of the comparisons reads this file directly, while the fonts under test ask
// for arial.ttf. The expected numbers hold only while both lead to a face with the same metrics
// and outlines.
constexpr const char* kFontFile = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

struct Utf8Case
{
    const char* name;
    const char* text;
    std::vector<uint32_t> codePoints;
};

TEST(DecodeUtf8, DecodesSequencesAndStopsAtMalformedOnes)
{
    // The inputs after the four well-formed lengths pin the malformed cases: a lone continuation
    // byte comes out as its own value, while a cut sequence gives one 0xFFFD and leaves the next
    // letter to be decoded. That literal is split after \xE9 because a hex escape takes every hex
    // digit that follows, and 'a' and 'b' are hex digits.
    const Utf8Case kCases[] = {
        {"ascii", "Ab", {'A', 'b'}},
        {"two bytes", "\xC3\xA9!", {0xE9, '!'}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"stray continuation byte", "\x80\xBF", {0x80, 0xBF}},
        {"lead byte before letters",
         "\xE9"
         "ab",
         {0xFFFD, 'a', 'b'}},
        {"lead byte before the end", "a\xF0", {'a', 0xFFFD}},
        {"cut after one continuation", "\xE2\x82", {0xFFFD}},
        {"line feed", "a\nb", {'a', 10, 'b'}},
    };
    for (const Utf8Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> decoded;
        const char* text = c.text;
        // The decoder moves the pointer it is given and returns 0 at the terminator, so 0 ends the
        // loop and is not among the expected code points.
        for (uint32_t point = Ruviv::decodeUtf8(text); point != 0; point = Ruviv::decodeUtf8(text)) {
            decoded.push_back(point);
        }
        EXPECT_EQ(decoded, c.codePoints);
        // A cut sequence at the end must not carry the pointer over the terminator; it has to rest
        // there.
        EXPECT_EQ(*text, '\0');
    }
}

// FreeType's own view of the font at a size, the oracle of the metrics.
struct FaceMetrics
{
    int32_t ascentPx = 0;
    int32_t bottomPx = 0;
    int32_t lineStepPx = 0;
};

// Returns all zeros when the font cannot be opened or sized, so callers see a failed expectation
// rather than a crash.
FaceMetrics faceMetrics(uint32_t size)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FaceMetrics m;
    if (FT_Init_FreeType(&library) != 0) {
        return m;
    }
    if (FT_New_Face(library, kFontFile, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, size) == 0) {
        // y_scale is a 16.16 factor from font units to 1/64 pixels; dropping 6 bits makes it a
        // factor to whole pixels. With 2048 units per em at size 16 it is 32768, which becomes
        // 512, and a yMax of 2048 gives 2048 * 512 >> 16 = 16 pixels.
        const long scale = face->size->metrics.y_scale >> 6;
        m.ascentPx = static_cast<int32_t>((face->bbox.yMax * scale) >> 16);
        m.bottomPx = static_cast<int32_t>((face->bbox.yMin * scale) >> 16);
        // Scaled from the full box height rather than taken as ascentPx - bottomPx, because each
        // shift rounds down. Edges at 14.3 and -4.6 pixels give 14 and -5, which are 19 apart, but
        // a line step of 18.
        m.lineStepPx = static_cast<int32_t>(((face->bbox.yMax - face->bbox.yMin) * scale) >> 16);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return m;
}

class PFontTest : public FrameworkTest::FrameworkFixture
{
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        uint32_t id = 0;
        // A failure here returns before the database pointer is set, and GoogleTest then skips the
        // test body, so no test runs on a null database.
        ASSERT_EQ(Ruviv::PDatabase::createDatabase("fonts", nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
        database = Ruviv::PDatabaseRegistry::getDatabase(id);
    }

    // Numbers the names (font1, font2 and so on) so that one test can create many fonts in the
    // same database. It uses EXPECT because ASSERT cannot be used in a function that returns a
    // value; callers therefore check the result for null themselves.
    Ruviv::PFont* makeFont(uint32_t size)
    {
        Ruviv::PFont* font = nullptr;
        const std::string name = "font" + std::to_string(++fontCount);
        EXPECT_EQ(database->createObject(name.c_str(), font), Ruviv::PE_RESULT_NO_ERROR);
        if (font != nullptr) {
            EXPECT_EQ(font->setTypeFace("arial.ttf", size), Ruviv::PE_RESULT_NO_ERROR);
        }
        return font;
    }

    // Dereferences without a check, so it is only for fonts whose rasteriser exists.
    const Ruviv::PFontRasteriser& rasteriser(const Ruviv::PFont* font) { return *font->getRasteriser(); }

    Ruviv::PDatabase* database = nullptr;
    int fontCount = 0;
};

TEST_F(PFontTest, ArialFallsBackToItsStandIn)
{
    Ruviv::PFont* font = makeFont(16);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->isReady());
    // The font reports the name that was asked for, whichever face was loaded for it.
    EXPECT_STREQ(font->getTypeFace(), "arial.ttf");
    ASSERT_NE(font->getFontData(), nullptr);
    EXPECT_GT(font->getFontData()->getSize(), 10000u);
}

TEST_F(PFontTest, AMissingFaceFallsBack)
{
    Ruviv::PFont* font = nullptr;
    ASSERT_EQ(database->createObject("missing", font), Ruviv::PE_RESULT_NO_ERROR);
    // An unknown face is no error to the caller: the call succeeds and the font is ready with
    // fallback data.
    EXPECT_EQ(font->setTypeFace("no-such-face.ttf", 20), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_TRUE(font->isReady());
    EXPECT_STREQ(font->getTypeFace(), "no-such-face.ttf");
    EXPECT_NE(font->getFontData(), nullptr);
}

TEST_F(PFontTest, SizeZeroWithoutSizeFails)
{
    Ruviv::PFont* font = nullptr;
    ASSERT_EQ(database->createObject("unsized", font), Ruviv::PE_RESULT_NO_ERROR);
    // Size 0 means "keep the current size". It fails on a font that has none yet, and succeeds on
    // the second font below, which stays at 12.
    EXPECT_EQ(font->setSize(0), Ruviv::PE_RESULT_UNKNOWN_ERROR);
    EXPECT_FALSE(font->isReady());
    EXPECT_EQ(font->render("a"), Ruviv::PE_RESULT_UNKNOWN_ERROR);
    Ruviv::PFont* sized = makeFont(12);
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(sized->setSize(0), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(sized->getSize(), 12u);
}

// Sizes above the limit do not open; a text whose bitmap would pass the bitmap limits, or whose
// tracking would carry the pen past any 32-bit position, gets 9 and no bitmap.
TEST_F(PFontTest, PixelSizesAndBitmapsAreBounded)
{
    Ruviv::PFont* font = makeFont(20);
    ASSERT_NE(font, nullptr);
    // A refused size also takes away the readiness the font had at 20; the next accepted size
    // brings it back.
    EXPECT_EQ(font->setSize(Ruviv::PFontRasteriser::kMaximumPixelSize + 1), Ruviv::PE_RESULT_UNKNOWN_ERROR);
    EXPECT_FALSE(font->isReady());
    EXPECT_EQ(font->setSize(Ruviv::PFontRasteriser::kMaximumPixelSize), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(font->render(std::string(40, 'W').c_str()), Ruviv::PE_RESULT_UNKNOWN_ERROR);
    // The failed render must leave no stale dimensions that a caller could take for a bitmap.
    EXPECT_EQ(rasteriser(font).width, 0u);
    EXPECT_EQ(font->setSize(20), Ruviv::PE_RESULT_NO_ERROR);
    // Tracking counts in 1/64 pixel. The 254 gaps between 255 characters would add 254 *
    // 2147483647, about 5.5e11, far beyond 32 bits.
    font->setTracking(INT32_MAX);
    EXPECT_EQ(font->render(std::string(255, 'W').c_str()), Ruviv::PE_RESULT_UNKNOWN_ERROR);
    font->setTracking(0);
    // The same font has to render again once the tracking is back to normal, so a refusal is not
    // lasting.
    EXPECT_EQ(font->render("WW"), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_GT(rasteriser(font).width, 0u);
}

TEST_F(PFontTest, TwoLinesAreOneLineStepTaller)
{
    for (uint32_t size : {9u, 16u, 33u}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        Ruviv::PFont* font = makeFont(size);
        ASSERT_NE(font, nullptr);
        const FaceMetrics m = faceMetrics(size);
        ASSERT_EQ(font->render("A\nB"), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(rasteriser(font).lineCount, 2u);
        // The first baseline lies at ascent + 1, the second one line step lower, and the box runs
        // on to the bottom edge, which is negative and so adds, plus one row. Ascent 14, bottom -5
        // and step 18 give 14 + 1 + 18 + 5 + 1 = 39.
        const uint32_t expected = static_cast<uint32_t>(m.ascentPx + 1 + m.lineStepPx - m.bottomPx + 1);
        EXPECT_EQ(rasteriser(font).textHeight, expected);
        EXPECT_FLOAT_EQ(font->usedHeight(),
                        static_cast<float>(expected) / static_cast<float>(font->height()));
    }
}

// The bitmap is the smallest power of two at or above the text's size: a 100 x 37 text (width set
// by tracking, height by the font size) gives 128 x 64.
TEST_F(PFontTest, BitmapIsThePowerOfTwoAboveTheText)
{
    uint32_t size = 0;
    // Searches for the first size whose single line is 37 rows tall instead of fixing one. An
    // unreadable font file gives zero metrics and a height of 2 at each size, so the search then
    // ends with size 0 and the assertion below stops the test.
    for (uint32_t s = 8; s < 60 && size == 0; ++s) {
        const FaceMetrics m = faceMetrics(s);
        if (m.ascentPx + 1 - m.bottomPx + 1 == 37) {
            size = s;
        }
    }
    ASSERT_NE(size, 0u);
    Ruviv::PFont* font = makeFont(size);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->measure("ab"), Ruviv::PE_RESULT_NO_ERROR);
    const uint32_t plain = rasteriser(font).textWidth;
    // The subtraction below is unsigned and would wrap for a wider text. A plain width of 40
    // leaves 60 pixels, set as a tracking of 3840.
    ASSERT_LT(plain, 100u);
    // One gap between the two characters: tracking adds to it alone.
    font->setTracking(static_cast<int32_t>(100 - plain) * 64);
    ASSERT_EQ(font->render("ab"), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(rasteriser(font).textWidth, 100u);
    EXPECT_EQ(rasteriser(font).textHeight, 37u);
    EXPECT_EQ(font->width(), 128u);
    EXPECT_EQ(font->height(), 64u);
    EXPECT_FLOAT_EQ(font->usedWidth(), 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(font->usedHeight(), 37.0f / 64.0f);
}

TEST_F(PFontTest, TrackingAddsOnePixelBetweenCharactersOnly)
{
    Ruviv::PFont* font = makeFont(20);
    ASSERT_NE(font, nullptr);
    const char* const kTexts[] = {"a", "ab", "Hello", "WAVE"};
    for (const char* text : kTexts) {
        SCOPED_TRACE(text);
        font->setTracking(0);
        ASSERT_EQ(font->measure(text), Ruviv::PE_RESULT_NO_ERROR);
        const uint32_t plain = rasteriser(font).textWidth;
        font->setTracking(64);
        ASSERT_EQ(font->measure(text), Ruviv::PE_RESULT_NO_ERROR);
        // A text of n characters has n - 1 gaps: "Hello" grows by 4 pixels and "a" by none. strlen
        // counts characters here because the texts are plain ASCII.
        EXPECT_EQ(rasteriser(font).textWidth, plain + std::strlen(text) - 1);
    }
}

// A single glyph lands where FreeType places it: left bearing from the pen, top bearing from the
// first baseline (ascent + 1).
TEST_F(PFontTest, GlyphCoverageMatchesFreeType)
{
    const uint32_t size = 24;
    Ruviv::PFont* font = makeFont(size);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->render("g"), Ruviv::PE_RESULT_NO_ERROR);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, kFontFile, 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, size), 0);
    ASSERT_EQ(FT_Load_Char(face, 'g', FT_LOAD_RENDER), 0);
    const FT_Bitmap& glyph = face->glyph->bitmap;
    // bitmap_top counts upwards from the baseline while bitmap rows count downwards. With an
    // ascent of 22 and a bitmap_top of 13 the glyph starts at row 23 - 13 = 10.
    const int32_t top = faceMetrics(size).ascentPx + 1 - face->glyph->bitmap_top;
    const int32_t left = face->glyph->bitmap_left;
    uint64_t expectedSum = 0;
    int mismatches = 0;
    for (uint32_t y = 0; y < glyph.rows; ++y) {
        for (uint32_t x = 0; x < glyph.width; ++x) {
            // Rows are stepped by the pitch, not the width, since FreeType may pad them. The glyph
            // reference points into the face, so the face stays open until the comparison is done.
            const uint8_t expected = glyph.buffer[y * static_cast<uint32_t>(glyph.pitch) + x];
            expectedSum += expected;
            const int32_t bx = left + static_cast<int32_t>(x);
            const int32_t by = top + static_cast<int32_t>(y);
            // Pixels that fall outside the bitmap are not compared but still count in expectedSum,
            // which is why the totals are checked with "at most" rather than "equal".
            if (bx >= 0 && by >= 0 && bx < static_cast<int32_t>(font->width()) &&
                by < static_cast<int32_t>(font->height())) {
                mismatches += font->bitmap()[by * font->width() + bx] != expected;
            }
        }
    }
    // Sums the whole bitmap, so coverage drawn outside the glyph's box shows up as a total above
    // FreeType's.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < font->width() * font->height(); ++i) {
        sum += font->bitmap()[i];
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(sum, 0u);
    EXPECT_LE(sum, expectedSum);
}

// What a render leaves: the sizes and every coverage byte.
struct Rendered
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t textWidth = 0;
    uint32_t textHeight = 0;
    std::vector<uint8_t> coverage;
    bool operator==(const Rendered&) const = default;
};

// Copies the bytes out, leaving the coverage empty when the font has no bitmap.
Rendered takeRendered(const Ruviv::PFont& font)
{
    const Ruviv::PFontRasteriser& r = *font.getRasteriser();
    Rendered rendered{r.width, r.height, r.textWidth, r.textHeight, {}};
    if (font.bitmap() != nullptr) {
        rendered.coverage.assign(font.bitmap(), font.bitmap() + size_t{r.width} * r.height);
    }
    return rendered;
}

// A font that has rendered and measured other texts (its glyphs kept from those) renders each text
// exactly as a font that renders it first, also after its size changed; kerning pairs, lines,
// accents, clipped glyphs, repeats and tracking included.
TEST_F(PFontTest, KeptGlyphsRenderAsFreshOnes)
{
    // The 'd' of the accented text is written \x64 because a plain d would be read as one more
    // digit of the escape before it.
    const char* const kTexts[] = {"AVAWAY To.", "jjj\njf", "\xC3\x9Cn\xC3\xAF c\xC3\xB8\x64\xC3\xA9", "WWWW", "g g",
                                  "Pim", "\xE2\x82\xAC\n_|"};
    Ruviv::PFont* warm = makeFont(30);
    ASSERT_NE(warm, nullptr);
    for (uint32_t size : {30u, 13u}) {
        ASSERT_EQ(warm->setSize(size), Ruviv::PE_RESULT_NO_ERROR);
        // 70 is a pixel and 6/64, so the pen also stops between whole pixels.
        for (int32_t tracking : {0, 70}) {
            warm->setTracking(tracking);
            // The second pass repeats every text after all the others have been through the warm
            // font.
            for (int pass = 0; pass < 2; ++pass) {
                for (const char* text : kTexts) {
                    SCOPED_TRACE(testing::Message() << "size " << size << " tracking " << tracking << " pass "
                                                    << pass << " text '" << text << "'");
                    Ruviv::PFont* fresh = makeFont(size);
                    ASSERT_NE(fresh, nullptr);
                    fresh->setTracking(tracking);
                    ASSERT_EQ(fresh->render(text), Ruviv::PE_RESULT_NO_ERROR);
                    // Measuring first checks that it agrees with a fresh render's width and does
                    // not disturb the render that follows.
                    ASSERT_EQ(warm->measure(text), Ruviv::PE_RESULT_NO_ERROR);
                    EXPECT_EQ(warm->getRasteriser()->textWidth, fresh->getRasteriser()->textWidth);
                    ASSERT_EQ(warm->render(text), Ruviv::PE_RESULT_NO_ERROR);
                    EXPECT_TRUE(takeRendered(*warm) == takeRendered(*fresh));
                }
            }
        }
    }
}

// Glyphs that reach past the measured box (a negative left bearing at a line start, overhangs at
// the end, tall accents) are clipped to the bitmap.
TEST_F(PFontTest, GlyphsAtTheBitmapEdgesAreClipped)
{
    // Includes texts without ink, a space and two empty lines, which must still succeed. Only the
    // result is checked here, not the pixels.
    const char* const kTexts[] = {"j", "jjj\njf", "\xC3\x85\xC3\x89", "fff", "/\\|", "_", "W\nj\nW",
                                  " ", "\n\n"};
    for (uint32_t size : {1u, 5u, 64u}) {
        Ruviv::PFont* font = makeFont(size);
        ASSERT_NE(font, nullptr);
        for (const char* text : kTexts) {
            SCOPED_TRACE(testing::Message() << "size " << size << " text '" << text << "'");
            EXPECT_EQ(font->render(text), Ruviv::PE_RESULT_NO_ERROR);
        }
    }
}

TEST_F(PFontTest, SystemFontsWithoutTypeFaceAreNotReady)
{
    Ruviv::PSystemFont* font = nullptr;
    ASSERT_EQ(database->createObject("system", font), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(font->setSystemFont(3, 12), Ruviv::PE_RESULT_UNKNOWN_ERROR);
    // The requested type is kept even though the call failed.
    EXPECT_EQ(font->getFontType(), 3u);
    EXPECT_FALSE(font->isReady());
    EXPECT_EQ(font->render("a"), Ruviv::PE_RESULT_UNKNOWN_ERROR);
}

} // namespace
