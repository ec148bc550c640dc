/*
 * Tests reading font descriptions, choosing a language's font and laying out text. Record and
 * description build a description in memory, SpriteFont parses it, and layout runs a text through
 * layoutText and alignText and returns the bare rectangles, which are compared with tables. The
 * catalogue test also changes process-wide state, the root directory and the language, and sets
 * both back at its end.
 */
#include "Presentation/SpriteFont.h"
#include "Presentation/ContentManager.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/TextMeshes.h"

#include "Foundation/Localization.h"
#include "Foundation/RootDirectory.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One glyph: a 16-bit code and its rectangle in the font texture. It is written field by field, so
// padding in the struct never reaches the bytes; a record takes 2 + 4 * 4 = 18 of them.
struct Record
{
    uint16_t code;
    int32_t x, y, width, height;
};

// Lowest byte first whatever the host's order: 258 becomes 02 01 00 00.
void putInt(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// The count is a parameter of its own so that a test can state a false one. For kAB with its true
// count the result is 4 + 2 * 18 = 40 bytes.
std::vector<uint8_t> description(int32_t count, const std::vector<Record>& records)
{
    std::vector<uint8_t> bytes;
    putInt(bytes, static_cast<uint32_t>(count));
    for (const Record& r : records) {
        bytes.push_back(static_cast<uint8_t>(r.code));
        bytes.push_back(static_cast<uint8_t>(r.code >> 8));
        for (int32_t value : {r.x, r.y, r.width, r.height}) {
            putInt(bytes, static_cast<uint32_t>(value));
        }
    }
    return bytes;
}

const std::vector<Record> kAB = {{'A', 0, 0, 10, 20}, {'B', 10, 0, 12, 22}};

TEST(SpriteFont, DescriptionsAddTheirRecordsAndDamagedOnesStopWithoutLooping)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool whole;
        size_t glyphs;
        float maxHeight;
    };
    std::vector<uint8_t> truncated = description(2, kAB);
    // 35 of 40 bytes remain, which cuts the second record inside its width. The first record is
    // complete, yet the case expects no glyph at all from such input.
    truncated.resize(truncated.size() - 5);
    // Empty input fails for want of a count, while a count of 0 is a valid font. For the doubled
    // code the height stays 20 although the record that wins is 8 high: a replacement does not
    // lower the maximum.
    const Case cases[] = {
        {"the two glyphs", description(2, kAB), true, 2, 22.0f},
        {"a count the bytes cannot hold", description(0x7fffffff, kAB), false, 0, 0.0f},
        {"a negative count", description(-1, kAB), false, 0, 0.0f},
        {"a count of 0", description(0, {}), true, 0, 0.0f},
        {"no bytes", {}, false, 0, 0.0f},
        {"a record cut short", truncated, false, 0, 0.0f},
        {"a code given twice", description(2, {{'A', 0, 0, 10, 20}, {'A', 5, 5, 7, 8}}), true, 1, 20.0f},
    };
    for (const Case& c : cases) {
        SpriteFont font("test", std::vector<uint8_t>{});
        EXPECT_EQ(font.readDescription(c.bytes), c.whole) << c.what;
        EXPECT_EQ(font.getGlyphCount(), c.glyphs) << c.what;
        EXPECT_FLOAT_EQ(font.getMaxGlyphHeight(), c.maxHeight) << c.what;
    }

    SpriteFont font("ab", description(2, kAB));
    ASSERT_TRUE(font.hasGlyph('B'));
    const SpriteFontGlyph* b = font.getGlyph('B');
    EXPECT_EQ(b->position, Vector2(10, 0));
    EXPECT_EQ(b->size, Vector2(12, 22));
    // Neither the character nor "*": a glyph of no size, never a null one.
    const SpriteFontGlyph* missing = font.getGlyph('C');
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->size, Vector2(0, 0));
    font.addGlyph('*', 30, 0, 8, 9);
    EXPECT_EQ(font.getGlyph('C'), font.getGlyph('*'));

    SpriteFont twice("twice", description(2, {{'A', 0, 0, 10, 20}, {'A', 5, 5, 7, 8}}));
    EXPECT_EQ(twice.getGlyph('A')->size, Vector2(7, 8)) << "the later record replaces the earlier";
}

TEST(SpriteFont, AMissingDescriptionGivesAFontWithoutGlyphs)
{
    SpriteFont font("no_such_font");
    EXPECT_EQ(font.getGlyphCount(), 0u);
    EXPECT_EQ(font.texture, nullptr) << "no scene to load into";
}

// A language with letters of its own takes the variant of the font under its suffixed name, made once;
// where the root holds no variant for the language, the base font stands in.
TEST(SpriteFont, TheCatalogueMakesEachLanguagesVariantOnceUnderItsSuffixedName)
{
    const std::string previous = getCurrentLanguage();
    const std::string previousRoot = getRootDirectory();
    TestSupport::TempDir folder;
    std::filesystem::create_directories(folder.path() / "content" / "fonts");
    // An empty file is enough, as the name's presence decides the choice; the temporary stream
    // closes it at the end of the statement.
    std::ofstream(folder.path() / "content" / "fonts" / "menu_ru.dat", std::ios::binary) << "";
    setRootDirectory("file:" + folder.path().string());
    const struct
    {
        const char* language;
        const char* font;
    } cases[] = {{"ru", "menu_ru"}, {"ja", "menu"}, {"en", "menu"}, {"de", "menu"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The catalogue picks the variant by the current language, so this has to come before the
        // request.
        loadLocalization(c.language);
        SpriteFont* font = ContentManager::getInstance().getSpriteFont("menu");
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->getName(), c.font);
        EXPECT_EQ(ContentManager::getInstance().getSpriteFont("menu"), font) << "made once";
    }
    setRootDirectory(previousRoot);
    loadLocalization(previous);
}

std::vector<Rectanglef> layout(const SpriteFont& font, const std::wstring& text, float spacing,
                               int32_t horizontal = 0, int32_t vertical = 0)
{
    // Alignment comes second because it shifts finished quads by the size of the whole text: AB at
    // spacing 2 is 10 + 2 + 12 = 24 wide, so centring moves it by -12 and right alignment by -24.
    TextBuild build;
    build.font = &font;
    layoutText(build, text, spacing);
    alignText(build, horizontal, vertical);
    std::vector<Rectanglef> rects;
    for (const TextQuad& quad : build.quads) {
        rects.push_back(quad.rect);
    }
    return rects;
}

TEST(TextLayout, LinesAlignmentsIconsAndMissingCharactersPlaceTheirQuads)
{
    SpriteFont font("ab", description(3, {{'A', 0, 0, 10, 20}, {'B', 10, 0, 12, 20}, {'*', 30, 0, 8, 9}}));
    struct Case
    {
        const char* what;
        std::wstring text;
        int32_t horizontal;
        int32_t vertical;
        std::vector<Rectanglef> rects;
    };
    // The spacing of 2 serves both directions: B starts at x 10 + 2 = 12 on the same line and at y
    // 20 + 2 = 22 on the next. A backslash and the character after it make one icon, and a lone
    // backslash at the end makes one too. Where wchar_t has 16 bits, 0x1F600 is cut to 0xF600,
    // which has no glyph either.
    const Case cases[] = {
        {"AB", L"AB", 0, 0, {{0, 0, 10, 20}, {12, 0, 12, 20}}},
        {"AB centred", L"AB", 1, 0, {{-12, 0, 10, 20}, {0, 0, 12, 20}}},
        {"AB right", L"AB", 2, 0, {{-24, 0, 10, 20}, {-12, 0, 12, 20}}},
        {"AB bottom", L"AB", 0, 2, {{0, -20, 10, 20}, {12, -20, 12, 20}}},
        {"A, line feed, B", L"A\nB", 0, 0, {{0, 0, 10, 20}, {0, 22, 12, 20}}},
        {"two line feeds move down once", L"A\n\nB", 0, 0, {{0, 0, 10, 20}, {0, 22, 12, 20}}},
        {"a line feed first", L"\nA", 0, 0, {{0, 0, 10, 20}}},
        {"a missing character is the asterisk", L"C", 0, 0, {{0, 0, 8, 9}}},
        {"above U+FFFF is the asterisk", std::wstring(1, static_cast<wchar_t>(0x1F600)), 0, 0, {{0, 0, 8, 9}}},
        {"an icon is as high as the tallest glyph", L"\\X", 0, 0, {{0, 0, 20, 20}}},
        {"a backslash at the end", L"A\\", 0, 0, {{0, 0, 10, 20}, {12, 0, 20, 20}}},
        {"empty", L"", 1, 1, {}},
    };
    for (const Case& c : cases) {
        const std::vector<Rectanglef> rects = layout(font, c.text, 2.0f, c.horizontal, c.vertical);
        ASSERT_EQ(rects.size(), c.rects.size()) << c.what;
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].position, c.rects[i].position) << c.what << " quad " << i;
            EXPECT_EQ(rects[i].size, c.rects[i].size) << c.what << " quad " << i;
        }
    }
}

TEST(TextLayout, IconsTakeTheirCellAndGlyphsTheirTexelsAndEmptyTextHasNoBounds)
{
    SpriteFont font("tall", description(1, {{'A', 4, 8, 10, 30}}));
    TextBuild build;
    build.font = &font;
    const TextQuad icon = makeIconQuad(build, L'O');
    EXPECT_EQ(icon.rect.size, Vector2(30, 30));
    EXPECT_FLOAT_EQ(icon.textureRect.position.x, 128.0f) << "cell 1 of a texture measured as one texel";
    const TextQuad glyph = makeCharQuad(build, L'A');
    EXPECT_EQ(glyph.textureRect.position, Vector2(4, 8));
    EXPECT_EQ(getTextBounds({}).size, Vector2(0, 0));

    // Four corners with u and v give 8 values. Without a texture the size counts as 1, so texels
    // pass through undivided: index 1 is the glyph's top, 1 - 8, and index 5 its bottom, 1 - (8 +
    // 30).
    const SceneGeometry geometry = makeQuadGeometry({glyph});
    ASSERT_EQ(geometry.texCoords.size(), 8u);
    EXPECT_FLOAT_EQ(geometry.texCoords[1], 1.0f - 8.0f) << "v is counted from the bottom";
    EXPECT_FLOAT_EQ(geometry.texCoords[5], 1.0f - 38.0f);
}

} // namespace
