/*
 * Reads a settings document into a map of named records and answers lookups from it. Both
 * constructors end in read, which takes the document's shared family and palette first and then
 * builds one record per "Levelman" entry. Each getter goes through find, which falls back to one
 * shared default record, so a lookup always has something to return.
 */
#include "Client/LevelmanSettings.h"

#include "Client/EyeShapeElement.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/Log.h"
#include "Foundation/StringUtils.h"
#include "Foundation/XMLFile.h"

namespace {

// A palette pair is two small whole numbers; a value that is not finite or lies beyond any palette
// (as a damaged file may hold) reads as 0 and is named in the log, since converting it to an int is
// undefined.
int32_t truncatedComponent(float value, const std::string& name)
{
    constexpr float kLargest = 1000000.0f;
    // Written as a negated range test so that NaN, which fails every comparison, is caught too.
    // 3.9 becomes 3 and -3.9 becomes -3, while 2000000 is logged and becomes 0.
    if (!(value >= -kLargest && value <= kLargest)) {
        Log::write("LEVELMANSETTINGS: the " + name + " value is out of range; 0 is used");
        return 0;
    }
    return static_cast<int32_t>(value);
}

Vector2i truncatedPair(XMLFile& document, const std::string& name)
{
    const Vector2 pair = document.getChildVector2(name);
    return Vector2i(truncatedComponent(pair.x, name), truncatedComponent(pair.y, name));
}

} // namespace

LevelmanDetails::LevelmanDetails() : eyeShape(EyeShape::makeLevelMan()) {}

LevelmanSettings::LevelmanSettings(const std::string& documentName)
{
    // The document can be local because the records keep copied values and no nodes of it.
    XMLFile document(getLevelmanSettingsPath(documentName));
    read(document);
}

LevelmanSettings::LevelmanSettings(XMLFile& document)
{
    read(document);
}

LevelmanSettings::~LevelmanSettings() = default;

void LevelmanSettings::read(XMLFile& document)
{
    document.gotoRoot();
    document.gotoChild("LevelmanSettings");
    const int32_t family = document.getChildInt("Family");
    const Vector2i palette = truncatedPair(document, "Palette");
    // A failure in the shared values leaves the map empty, as each record would be built on them.
    if (document.hasFailed()) {
        return;
    }
    for (TiXmlNode* entry : document.getChildElements("Levelman")) {
        auto details = std::make_unique<LevelmanDetails>();
        details->family = family;
        // The document's palette is the default; an entry with its own "Palette" replaces it
        // below.
        details->palette = palette;
        details->horizontalOffset = 0.0f;
        document.gotoNode(entry);
        details->number = document.getChildInt("Number");
        details->mass = document.getChildFloat("Mass");
        if (document.hasChild("Palette")) {
            details->palette = truncatedPair(document, "Palette");
        }
        document.gotoNode(entry);
        // With several boxes the last one gives the size, but an offset from an earlier box stays
        // if the later ones have none.
        for (TiXmlNode* box : document.getChildElements("Box")) {
            document.gotoNode(box);
            const float height = document.getChildFloat("Height");
            const float width = document.getChildFloat("Width");
            details->box.size = Vector2(width, height);
            if (document.hasChild("Horizontal_Offset")) {
                details->horizontalOffset = document.getChildFloat("Horizontal_Offset");
            }
        }
        // The loop above moved the document into a box, so it returns to the entry before looking
        // for the eyes. An entry without "Eyes" keeps the level-man shape from the constructor.
        document.gotoNode(entry);
        for (TiXmlNode* eyes : document.getChildElements("Eyes")) {
            document.gotoNode(eyes);
            details->eyeShape = readEyeShapeElement(document, EyeShape::makeLevelMan());
        }
        // Family 2 with number 3 gives "levelman_2_3"; family 0 with number 3 gives "secretman_3".
        const std::string name = family == 0
                                     ? "secretman_" + intToString(details->number)
                                     : "levelman_" + intToString(family) + "_" + intToString(details->number);
        // A record stored under the same name before is deleted here.
        records[name] = std::move(details);
    }
}

// The reference points into this object and is valid only as long as it; the getters return
// copies.
const LevelmanDetails& LevelmanSettings::find(const std::string& recordName) const
{
    auto found = records.find(recordName);
    if (found != records.end()) {
        return *found->second;
    }
    // insert reports true only for a name not yet in the set, which limits the log to one line per
    // name even when a lookup runs every frame.
    if (loggedMissing.insert(recordName).second) {
        Log::write("LEVELMANSETTINGS: no record \"" + recordName + "\"; the default record stands in");
    }
    return missing;
}

EyeShape LevelmanSettings::getEyeShape(const std::string& recordName) const
{
    return find(recordName).eyeShape;
}

Rectanglef LevelmanSettings::getBox(const std::string& recordName) const
{
    return find(recordName).box;
}

float LevelmanSettings::getMass(const std::string& recordName) const
{
    return find(recordName).mass;
}

Vector2i LevelmanSettings::getPalette(const std::string& recordName) const
{
    return find(recordName).palette;
}

float LevelmanSettings::getHorizontalOffset(const std::string& recordName) const
{
    return find(recordName).horizontalOffset;
}
