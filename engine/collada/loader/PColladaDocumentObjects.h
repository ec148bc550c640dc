#pragma once

#include "base/PError.h"
#include "base/PMemoryBase.h"
#include "core/PBase.h"

#include <cstdint>
#include <vector>

class TiXmlElement;

namespace Ruviv {

class PColladaLoader;
class PDatabase;

namespace PCollada {

class DAEExtra;
class DAENode;
class DAEParameter;
class DAESkin;
class DAETechnique;

// Base of the objects the older reader makes of a document's elements: their "name" and "id" (texts
// of the parsed document, valid while it is) and their extras. Owned by the loader.
class DAEBase : public PBase, public PMemoryBase
{
public:
    static PClassDescriptor classDescriptor;
    DAEBase() = default;
    ~DAEBase() override = default;
    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Reads "name", "id" and every "extra" child (entered in the loader's table). 13 without memory,
    // an extra's failure otherwise.
    virtual PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader);

    const char* getName() const { return name; }
    const char* getId() const { return id; }
    const std::vector<DAEExtra*>& getExtras() const { return extras; }

    // The nodes that instanced this object, in the order they did; not owned.
    std::vector<DAENode*> instancingNodes;

protected:
    // For objects named by their parent element (a mesh by its "geometry").
    void setIdentity(const char* newName, const char* newId)
    {
        name = newName;
        id = newId;
    }

private:
    const char* name = nullptr;
    const char* id = nullptr;
    // Owned by the loader.
    std::vector<DAEExtra*> extras;
};

// One "param": its flow (0 IN, 1 INOUT, 2 OUT, 3 not given), type, semantic, qualifier, sid and text.
class DAEParameter final : public DAEBase
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // 6 for a "flow" other than "IN", "INOUT" and "OUT".
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    uint32_t flow = 3;
    const char* type = nullptr;
    const char* semantic = nullptr;
    const char* qualifier = nullptr;
    const char* value = nullptr;
    const char* sid = nullptr;
};

// The "param" children of an element, owned.
class DAEParameterGroup : public DAEBase
{
public:
    static PClassDescriptor classDescriptor;
    ~DAEParameterGroup() override;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    const std::vector<DAEParameter*>& getParameters() const { return parameters; }
    // Takes the parameter, made in code, as the last of the group.
    void addParameter(DAEParameter* parameter) { parameters.push_back(parameter); }
    // The first parameter whose "name" (or "sid") is the text, letter case ignored; null for null.
    const DAEParameter* findParameter(const char* parameterName) const;
    const DAEParameter* findParameterBySid(const char* parameterSid) const;
    // The value text of the named parameter as a float; false without that parameter or its text.
    bool getFloat(const char* parameterName, float& destination) const;
    // The parameters the group's values come from: its own, or those that stand in for them.
    virtual const DAEParameterGroup& effectiveParameters() const { return *this; }

private:
    std::vector<DAEParameter*> parameters;
};

// A "technique": its parameters and "profile".
class DAETechnique final : public DAEParameterGroup
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    const char* profile = nullptr;
};

// An "extra": its "type" and its techniques, owned.
class DAEExtra final : public DAEBase
{
public:
    static PClassDescriptor classDescriptor;
    ~DAEExtra() override;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    const char* type = nullptr;
    const std::vector<DAETechnique*>& getTechniques() const { return techniques; }

private:
    std::vector<DAETechnique*> techniques;
};

// A document's "asset": the texts of its children and its unit ("meter" 1.0 when not given).
class DAEAsset final : public DAEBase
{
public:
    static PClassDescriptor classDescriptor;
    static constexpr int kTextCount = 12;
    // The children read, in the order of the texts.
    static const char* const kTextNames[kTextCount];
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    // The text of a child by its name in kTextNames; null when absent.
    const char* getText(const char* childName) const;

    const char* texts[kTextCount] = {};
    const char* unitName = nullptr;
    double unitMeters = 1.0;
};

// A "controller": the mesh it skins, as the reference text of its "target", and its skin.
class DAEController final : public DAEBase
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // 6 without "target" or for more than one "skin"; the skin's failure otherwise. A controller
    // without "skin" reads and has none.
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    const char* target = nullptr;
    // Entered in the loader's table, which owns it.
    DAESkin* skin = nullptr;
};

// Registers the class descriptors of the document objects, so their isA answers after the next
// class set-up; registerColladaParse calls it before the engine is initialised.
void registerDocumentObjectClasses();

// The text of the element's first child when it is a text node, else null.
const char* getElementText(const TiXmlElement* element);

} // namespace PCollada
} // namespace Ruviv
