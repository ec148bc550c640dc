/*
 * Loads a bitmap font's texture and the table of where its characters sit, then answers glyph
 * lookups. The file's bytes pass from loadDescription through readDescription to addGlyph, which
 * fills the map that hasGlyph and getGlyph read. The font owns the glyphs in that map and deletes
 * them in its destructor; the texture it only points at.
 */
#include "Presentation/SpriteFont.h"

#include "Presentation/MainRenderDatabase.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"

#include "Foundation/BinaryFile.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/Log.h"

namespace {

constexpr uint16_t kAsterisk = 42;
constexpr uint32_t kClampToEdge = 2;
// A record: the 16-bit code, then x, y, width and height as 32-bit integers.
constexpr size_t kRecordBytes = 18;

} // namespace

SpriteFont::SpriteFont(const std::string& fontName) : name(fontName)
{
    // The catalogue keeps a font for the whole run, and a scene's database may be released before
    // the font's last text: the texture goes to the main render database, which lives as long.
    const uint32_t mainDatabase = getMainRenderDatabase();
    Scene* scene = SceneStack::getInstance().getTopScene();
    if (mainDatabase != 0) {
        Ruviv::PDatabase* database = lockDatabase(mainDatabase, kDatabaseExclusive);
        if (database != nullptr) {
            texture = Scene::applyTextureSettings(database, fontName, kClampToEdge, true);
        }
        unlockDatabase(mainDatabase);
    } else if (scene != nullptr) {
        texture = scene->loadTexture(fontName, kClampToEdge, -1, true);
    } else {
        static bool logged = false;
        if (!logged) {
            logged = true;
            Log::write("SPRITE FONT: no scene to load the font textures into");
        }
    }
    loadDescription(fontName);
}

SpriteFont::SpriteFont(const std::string& fontName, const std::vector<uint8_t>& description) : name(fontName)
{
    (void)readDescription(description);
}

SpriteFont::~SpriteFont()
{
    for (auto& entry : glyphs) {
        delete entry.second;
    }
}

void SpriteFont::loadDescription(const std::string& fontName)
{
    BinaryFile file(getFontDataPath(fontName), FileMode::Read, "");
    std::vector<uint8_t> bytes = file.copyData();
    // The reader appends one zero byte after the file's own.
    if (!bytes.empty()) {
        bytes.pop_back();
    }
    if (!readDescription(bytes)) {
        Log::write("SPRITE FONT: the description of " + fontName + " is missing or damaged");
    }
}

bool SpriteFont::readDescription(const std::vector<uint8_t>& bytes)
{
    const uint8_t* cursor = bytes.data();
    const uint8_t* end = cursor + bytes.size();
    int32_t count = 0;
    // The bound is taken after the count's own 4 bytes: 40 bytes leave 36, room for 2 records of
    // 18, so a count of 3 is refused before a glyph is added.
    if (!readValue(cursor, end, count) || count < 0 ||
        static_cast<size_t>(count) > static_cast<size_t>(end - cursor) / kRecordBytes) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        int16_t code = 0;
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
        if (!readValue(cursor, end, code) || !readValue(cursor, end, x) || !readValue(cursor, end, y) ||
            !readValue(cursor, end, width) || !readValue(cursor, end, height)) {
            return false;
        }
        // The code was read as signed and is turned back to unsigned here: 0xFFE9 arrives as -23
        // and becomes 65513 again.
        addGlyph(static_cast<uint16_t>(code), static_cast<float>(x), static_cast<float>(y),
                 static_cast<float>(width), static_cast<float>(height));
    }
    // Bytes left over after the last record do not make the read fail.
    return true;
}

void SpriteFont::addGlyph(uint16_t code, float x, float y, float width, float height)
{
    auto* glyph = new SpriteFontGlyph{code, Vector2(width, height), Vector2(x, y)};
    // A new code gets a null slot from the map, and deleting null does nothing, so first use and
    // replacement share these lines.
    SpriteFontGlyph*& slot = glyphs[code];
    delete slot;
    slot = glyph;
    // The maximum only grows: replacing the tallest glyph by a shorter one leaves it as it was.
    maxGlyphHeight = std::max(maxGlyphHeight, height);
}

bool SpriteFont::hasGlyph(uint16_t code) const
{
    return glyphs.count(code) != 0;
}

const SpriteFontGlyph* SpriteFont::getGlyph(uint16_t code) const
{
    auto found = glyphs.find(code);
    if (found == glyphs.end()) {
        found = glyphs.find(kAsterisk);
    }
    if (found != glyphs.end()) {
        return found->second;
    }
    // One static glyph serves every font, so callers must never delete what they get. Pointers to
    // a font's own glyphs last until the same code is added again or the font is destroyed.
    static const SpriteFontGlyph empty{};
    if (!missingLogged) {
        missingLogged = true;
        Log::write("SPRITE FONT: " + name + " has neither the character nor \"*\"");
    }
    return &empty;
}
