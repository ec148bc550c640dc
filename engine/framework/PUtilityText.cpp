/*
 * Brings the text system up and down as a whole: font search path, FreeType and a flag others can
 * ask for. Fonts may outlive the utility in their databases, so terminate visits them all and
 * drops their rasterisers, but deletes no font.
 */
#include "framework/PUtilityText.h"

#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "core/PDatabaseRegistry.h"
#include "core/PSearchPath.h"
#include "framework/PFont.h"
#include "framework/PFontRasteriser.h"

namespace Ruviv {

namespace {

// The folder of the system's TrueType fonts: Debian's fonts-liberation, which holds the stand-in
// for "arial.ttf".
constexpr const char* kFontsDirectory = "file:/usr/share/fonts/truetype/liberation";

bool textInitialised = false;

} // namespace

PUtilityText::PUtilityText() : PUtility("Text", 255) {}

bool PUtilityText::isInitialised()
{
    return textInitialised;
}

PResult PUtilityText::initialise()
{
    (void)PSearchPath::addSearchPath(kFontsDirectory, false);
    (void)startFreeType();
    textInitialised = true;
    return PE_RESULT_NO_ERROR;
}

PResult PUtilityText::terminate()
{
    // Id 0 serves both to ask for the first database and to signal the end, so the loop body does
    // not run when there is no database.
    for (uint32_t id = PDatabaseRegistry::getNextDatabaseId(0); id != 0;
         id = PDatabaseRegistry::getNextDatabaseId(id)) {
        PDatabase* database = PDatabaseRegistry::getDatabase(id);
        for (PDatabaseListableIterator<PFont> it(database); it.isValid(); it.next()) {
            it.getCurrent()->destroyRasteriser();
        }
    }
    (void)PSearchPath::removeSearchPath(kFontsDirectory);
    stopFreeType();
    textInitialised = false;
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
