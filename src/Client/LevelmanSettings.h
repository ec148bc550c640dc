#pragma once

#include "Client/EyeShape.h"
#include "Foundation/Rectangle.h"
#include "Foundation/Vector2.h"

#include <map>
#include <memory>
#include <set>
#include <string>

class XMLFile;

// The tuning of one level-select or secret character, as its settings document gives it.
class LevelmanDetails
{
public:
    LevelmanDetails();
    virtual ~LevelmanDetails() = default;

    int32_t family = 0;
    // Within its family, counted from 1.
    int32_t number = 0;
    EyeShape eyeShape;
    // Position (0, 0); the size is what the users take.
    Rectanglef box;
    float horizontalOffset = 0.0f;
    float mass = 0.0f;
    // Palette swatch (column, row).
    Vector2i palette;
};

// The level men of one family, or the secret men, read from "content/levelmen/<name>.xml". Records are
// found by "levelman_<family>_<number>" or, in the family-0 document, "secretman_<number>"; the names
// come from the document's "Family" and each entry's "Number". The reader never reports: a document
// failing part-way keeps what it read (see XMLFile's sticky failure). Read once, then only read.
class LevelmanSettings
{
public:
    explicit LevelmanSettings(const std::string& documentName);
    // Reads an open document; the name constructor opens the document's file and calls this.
    explicit LevelmanSettings(XMLFile& document);
    virtual ~LevelmanSettings();
    LevelmanSettings(const LevelmanSettings&) = delete;
    LevelmanSettings& operator=(const LevelmanSettings&) = delete;

    // The lookups answer for a name the document lacks as a default record would (the level-man eye
    // shape, box and offset 0, mass 0, palette (0, 0)) and log that name once.
    EyeShape getEyeShape(const std::string& recordName) const;
    Rectanglef getBox(const std::string& recordName) const;
    float getMass(const std::string& recordName) const;
    Vector2i getPalette(const std::string& recordName) const;
    float getHorizontalOffset(const std::string& recordName) const;

    size_t getRecordCount() const { return records.size(); }
    // Whether the document holds a record of that name; logs nothing.
    bool hasRecord(const std::string& recordName) const { return records.count(recordName) != 0; }

private:
    void read(XMLFile& document);
    const LevelmanDetails& find(const std::string& recordName) const;

    std::map<std::string, std::unique_ptr<LevelmanDetails>> records;
    LevelmanDetails missing;
    mutable std::set<std::string> loggedMissing;
};
