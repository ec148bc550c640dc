/*
 * Holds one static reader per image format and offers it in two ways. The utilities register and
 * unregister their reader, which makes the format available to general file loading, while the
 * load functions call a chosen reader directly. Both ways share the same reader objects.
 */
#include "framework/PUtilityImages.h"

#include "core/PFileReader.h"
#include "framework/PBMPReader.h"
#include "framework/PDDSReader.h"
#include "framework/PIFFReader.h"
#include "framework/PJPGReader.h"
#include "framework/PPNGReader.h"
#include "framework/PTGAReader.h"
#include "render/PTexture.h"

namespace Ruviv {

namespace {

PFileReader pngReader("png", &readPNG, 128);
PFileReader tgaReader("tga", &readTGA, 128);
PFileReader bmpReader("bmp", &readBMP, 128);
PFileReader ddsReader("dds", &readDDS, 128);
PFileReader iffReader("IFF", &readIFF, 128);
PFileReader jpgReader("jpg", &readJPG, 138);

// Calls the reader itself and not the registry, so the format is the caller's choice and is not
// searched for. The unchecked cast holds only for readers whose result is a PTexture; a null
// result stays null.
PTexture* loadWith(const PFileReader& reader, PStream* stream, PDatabase* database, PResult* result)
{
    return static_cast<PTexture*>(reader.read(stream, database, result));
}

} // namespace

// Only a reference is kept, so the reader must outlive the utility. The static ones above do.
PUtilityImageReader::PUtilityImageReader(const char* name, PFileReader& reader)
    : PUtility(name, 255), reader(reader)
{
}

PResult PUtilityImageReader::initialise()
{
    return registerFileReader(&reader);
}

PResult PUtilityImageReader::terminate()
{
    return unregisterFileReader(&reader);
}

// Each constructor merely binds its reader; nothing is registered until initialise is called.
PUtilityPNG::PUtilityPNG() : PUtilityImageReader("PNG", pngReader) {}
PUtilityTGA::PUtilityTGA() : PUtilityImageReader("TGA", tgaReader) {}
PUtilityBMP::PUtilityBMP() : PUtilityImageReader("BMP", bmpReader) {}
PUtilityDDS::PUtilityDDS() : PUtilityImageReader("DDS", ddsReader) {}
PUtilityIFF::PUtilityIFF() : PUtilityImageReader("IFF", iffReader) {}
PUtilityJPG::PUtilityJPG() : PUtilityImageReader("JPG", jpgReader) {}

PTexture* loadPNGTexture(PStream* stream, PDatabase* database, PResult* result)
{
    return loadWith(pngReader, stream, database, result);
}

PTexture* loadTGATexture(PStream* stream, PDatabase* database, PResult* result)
{
    return loadWith(tgaReader, stream, database, result);
}

PTexture* loadBMPTexture(PStream* stream, PDatabase* database, PResult* result)
{
    return loadWith(bmpReader, stream, database, result);
}

PTexture* loadDDSTexture(PStream* stream, PDatabase* database, PResult* result)
{
    return loadWith(ddsReader, stream, database, result);
}

PTexture* loadIFFTexture(PStream* stream, PDatabase* database, PResult* result)
{
    return loadWith(iffReader, stream, database, result);
}

PTexture* loadJPGTexture(PStream* stream, PDatabase* database, PResult* result)
{
    return loadWith(jpgReader, stream, database, result);
}

} // namespace Ruviv
