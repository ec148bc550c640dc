#pragma once

#include "base/PError.h"
#include "core/PObject.h"

#include <cstdint>
#include <memory>

namespace Ruviv {

class PBinaryObject;
class PLinkHandler;
class PParser;
struct PFontRasteriser;

// A TrueType font at one pixel size ("FONT"): the font file's bytes come from a binary object
// linked by the file name (found through the search paths, "arial.ttf" when the name is not
// found), opened with FreeType and rasterised into one coverage bitmap per render. Main thread;
// callers hold the database's lock.
class PFont : public PObject
{
public:
    static PClassDescriptor classDescriptor;

    static constexpr uint32_t kTypeFaceSize = 256;
    // The font a missing face falls back to.
    static constexpr const char* kFallbackTypeFace = "arial.ttf";

    PFont(PDatabase* database, const char* name);
    // Releases the data link and destroys the rasteriser (closing its face).
    ~PFont() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Links the font file named (a null name keeps the current type face), falling back to
    // "arial.ttf" when it cannot be found, then setSize (size). 0, or 9 as setSize.
    [[nodiscard]] PResult setTypeFace(const char* name, uint32_t size);
    // Opens the face at a pixel size (0 = the current one). 9, with the font not ready and its size
    // 0, when there is no size, no data or the face cannot be opened.
    [[nodiscard]] PResult setSize(uint32_t size);
    bool isReady() const { return ready; }
    uint32_t getSize() const { return size; }
    const char* getTypeFace() const { return typeFace; }
    PBinaryObject* getFontData() const { return fontData; }
    // Extra advance between characters, in 1/64 pixel.
    void setTracking(int32_t tracking);
    // Rasterises UTF-8 text into the bitmap; 9 when the font is not ready or has no rasteriser.
    [[nodiscard]] PResult render(const char* text);
    // Sizes the bitmap for the text without drawing it; results as render.
    [[nodiscard]] PResult measure(const char* text);

    // The last render's bitmap (null before one): width × height bytes, row 0 at the top.
    uint32_t width() const;
    uint32_t height() const;
    const uint8_t* bitmap() const;
    float usedWidth() const;
    float usedHeight() const;
    // Null after the text utility terminated.
    const PFontRasteriser* getRasteriser() const { return rasteriser.get(); }
    // Closes the face and drops the rasteriser (the text utility's terminate, before FreeType
    // stops).
    void destroyRasteriser();

    // 6 without "typeFace" or "size".
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;
    // Opens the face once the data link is resolved.
    [[nodiscard]] PResult onCloneComplete() override;

protected:
    [[nodiscard]] PResult loadFont(PParser& parser);
    // The type face and size of the attributes; false when either is missing.
    bool readTypeFace(PParser& parser);
    void releaseFontData();

    char typeFace[kTypeFaceSize] = {};
    std::unique_ptr<PFontRasteriser> rasteriser;
    PBinaryObject* fontData = nullptr;
    uint32_t size = 0;
    bool ready = false;

private:
    // Links the named file's bytes; on this platform "arial.ttf" that is not found maps to its
    // metric-compatible stand-in.
    void linkFontData(const char* name);
};

// A font named by a platform system font number ("SYSTEMFONT"). This platform has no system
// fonts: such a font is ready only when it also names a type face.
class PSystemFont final : public PFont
{
public:
    static PClassDescriptor classDescriptor;

    PSystemFont(PDatabase* database, const char* name);

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Stores the type and returns 9.
    [[nodiscard]] PResult setSystemFont(uint32_t type, uint32_t size);
    uint32_t getFontType() const { return fontType; }

    // 6 without "fontType" or "fontSize".
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    [[nodiscard]] PResult onCloneComplete() override;

private:
    uint32_t fontType = 0;
};

} // namespace Ruviv
