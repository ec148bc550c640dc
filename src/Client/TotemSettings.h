#pragma once

#include "Client/EyeShape.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class XMLFile;

// The eyes of one totem piece, as its settings document gives them.
class TotemDetails
{
public:
    TotemDetails();
    virtual ~TotemDetails() = default;

    EyeShape eyeShape;
};

// The eye shapes of the totem's pieces, read from "content/totem/<name>.xml": one entry per "Totem"
// element, in document order. The reader never reports (see XMLFile's sticky failure). Read once, then
// only read.
class TotemSettings
{
public:
    explicit TotemSettings(const std::string& documentName);
    // Reads an open document; the name constructor opens the document's file and calls this.
    explicit TotemSettings(XMLFile& document);
    virtual ~TotemSettings();
    TotemSettings(const TotemSettings&) = delete;
    TotemSettings& operator=(const TotemSettings&) = delete;

    // Counted from the end: index 0 is the last "Totem" element, so a document lists the pieces from
    // the top down and index 0 is the bottom piece. An index outside the entries gives the bouncer eye
    // shape and is logged once.
    EyeShape getEyeShape(int32_t index) const;
    size_t getEntryCount() const { return entries.size(); }

private:
    void read(XMLFile& document);

    std::vector<std::unique_ptr<TotemDetails>> entries;
    mutable std::set<int32_t> loggedMissing;
};
