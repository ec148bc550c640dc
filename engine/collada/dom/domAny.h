#pragma once

#include "collada/dom/daeContent.h"

#include <cstring>
#include <map>

namespace Ruviv {

// An element the reader has no class for (and one written as "any"): it keeps its tag name, every
// attribute of its start tag and its text, and is reached only through its parent's children.
class domAny final : public daeElementWithStringContent
{
    RUVIV_DAE_IDENTITY(Any)

public:
    struct NameLess
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };
    using AttributeMap = std::map<const char*, const char*, NameLess>;

    using daeElementWithStringContent::daeElementWithStringContent;
    ~domAny() override;

    // The tag name; the empty text for an element written as "any".
    const char* getElementName() const override { return elementName != nullptr ? elementName : ""; }
    void setElementName(const char* poolText) { elementName = poolText; }
    // Copies every name and value into one block (a name given twice keeps its first value), then
    // reads "type" and the common attributes. Without memory for the block no attribute is kept.
    void readAttributes(const char** attributes) override;

    const AttributeMap& getAttributes() const { return attributeMap; }
    // The value of the attribute, or null.
    const char* getAttribute(const char* name) const;
    const daeStringAttribute& getType() const { return type; }

private:
    const char* elementName = nullptr;
    AttributeMap attributeMap;
    char* attributeBlock = nullptr;
    daeStringAttribute type;
};

} // namespace Ruviv
