/*
 * Reads one eye shape per totem piece from an XML document and hands the shapes out by position
 * from the end. Both constructors go through read, which fills the entries once; after that only
 * the record of logged indices changes.
 */
#include "Client/TotemSettings.h"

#include "Client/EyeShapeElement.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/Log.h"
#include "Foundation/StringUtils.h"
#include "Foundation/XMLFile.h"

TotemDetails::TotemDetails() : eyeShape(EyeShape::makeBouncer()) {}

TotemSettings::TotemSettings(const std::string& documentName)
{
    XMLFile document(getTotemSettingsPath(documentName));
    read(document);
}

TotemSettings::TotemSettings(XMLFile& document)
{
    read(document);
}

TotemSettings::~TotemSettings() = default;

void TotemSettings::read(XMLFile& document)
{
    document.gotoRoot();
    document.gotoChild("TotemSettings");
    // The cursor has moved into an earlier totem's eyes by the second round, so gotoNode sets it
    // anew before the children are listed. A totem without "Eyes" keeps the bouncer shape from its
    // constructor; with several, the last one wins.
    for (TiXmlNode* totem : document.getChildElements("Totem")) {
        auto details = std::make_unique<TotemDetails>();
        document.gotoNode(totem);
        for (TiXmlNode* eyes : document.getChildElements("Eyes")) {
            document.gotoNode(eyes);
            details->eyeShape = readEyeShapeElement(document, EyeShape::makeBouncer());
        }
        entries.push_back(std::move(details));
    }
}

EyeShape TotemSettings::getEyeShape(int32_t index) const
{
    // With three entries, index 0 gives position 2, index 2 gives 0 and index 3 gives -1, which
    // counts as missing. The 64-bit type keeps the subtraction from overflowing for extreme
    // indices.
    const int64_t position = static_cast<int64_t>(entries.size()) - 1 - index;
    if (index >= 0 && position >= 0) {
        return entries[static_cast<size_t>(position)]->eyeShape;
    }
    if (loggedMissing.insert(index).second) {
        Log::write("TOTEMSETTINGS: no entry " + intToString(index) + " of " +
                   intToString(static_cast<int>(entries.size())) + "; the bouncer eyes stand in");
    }
    return EyeShape::makeBouncer();
}
