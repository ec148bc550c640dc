#pragma once

#include "base/PError.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

namespace Ruviv {

class PDatabase;
class PRootNode;
class PShaderGroup;
class PShaderProgram;
class PStream;

namespace PCollada {
class DAEAsset;
class DAEBase;
} // namespace PCollada

// What both COLLADA readers share, and the older reader itself: it loads a document of a version
// below 1.4.0 with TinyXML, records its up axis and unit on the database and reads its libraries
// in a fixed order of kinds, then its scenes. The objects it makes of the document's elements are
// its own and go with it; what it builds in the database stays. One load at a time per loader.
class PColladaLoader
{
public:
    // Deepest element nesting a document may have.
    static constexpr int kMaxNesting = 256;

    // One document being read: its version, the root's first child element and its asset (owned).
    struct DAEFile
    {
        ~DAEFile();
        // 6 for a root without "version"; the asset's read result is not checked.
        PResult read(const TiXmlElement* root, PDatabase* database, PColladaLoader* loader);

        uint32_t major = 0;
        uint32_t minor = 0;
        uint32_t patch = 0;
        const TiXmlElement* firstChild = nullptr;
        PCollada::DAEAsset* asset = nullptr;
    };

    PColladaLoader() = default;
    // Deletes every document object it holds.
    virtual ~PColladaLoader();
    PColladaLoader(const PColladaLoader&) = delete;
    PColladaLoader& operator=(const PColladaLoader&) = delete;

    // Reads the children of one "library" by their names; the first failure is returned.
    virtual PResult readLibrary(PDatabase* database, const TiXmlElement* library);
    // The library items and scenes of the older documents. The readers of these items are not
    // part of this loader yet: each says once per load that it skipped its kind, and reads on.
    virtual PResult readCamera(PDatabase* database, const TiXmlElement* element);
    virtual PResult readGeometry(PDatabase* database, const TiXmlElement* element);
    virtual PResult readScene(PDatabase* database, const TiXmlElement* element);
    virtual PResult readAnimation(PDatabase* database, const TiXmlElement* element);
    virtual PResult readController(PDatabase* database, const TiXmlElement* element);
    virtual PResult readImage(PDatabase* database, const TiXmlElement* element);
    virtual PResult readLight(PDatabase* database, const TiXmlElement* element);
    virtual PResult readTexture(PDatabase* database, const TiXmlElement* element);
    virtual PResult readMaterial(PDatabase* database, const TiXmlElement* element);
    virtual PResult readProgram(PDatabase* database, const TiXmlElement* element);
    // Every library of each kind in the fixed order, then every scene; the first failure ends it.
    virtual PResult readDocument(const TiXmlElement* firstChild, PDatabase* database);
    // Loads one document: 6 for a stream not open, XML TinyXML cannot parse (or nested deeper than
    // kMaxNesting), a root without "version" and a version of 1.4.0 or higher; else the readers'
    // result.
    virtual PResult load(PStream* stream, PDatabase* database);

    virtual PRootNode* createRootNode(PDatabase* database, const char* name);

    // The default programs and groups of materials that bring no programs of their own. The shading
    // kind selects the untextured programs for 0 and the textured ones for 1 to 16; 17 and above
    // have no group. Everything made belongs to the database; the caches only remember it.
    // The fragment program that takes its alpha from the texture, or null.
    virtual PShaderProgram* createAlphaTexturedFragmentProgram(PDatabase* database);
    // A new one-pass group of per-vertex diffuse lighting, or null.
    virtual PShaderGroup* createPhongShaderGroup(uint32_t kind, PDatabase* database);
    virtual PShaderGroup* createLambertShaderGroup(uint32_t kind, PDatabase* database);
    // The cached group of the kind, made on first request (a failure is not remembered), or null.
    virtual PShaderGroup* getPhongShaderGroup(uint32_t kind, PDatabase* database);
    virtual PShaderGroup* getLambertShaderGroup(uint32_t kind, PDatabase* database);
    // As above, a new group turned into two alpha-blended passes, back faces first.
    virtual PShaderGroup* getBlendedPhongShaderGroup(uint32_t kind, PDatabase* database);
    virtual PShaderGroup* getBlendedLambertShaderGroup(uint32_t kind, PDatabase* database);

    static constexpr uint32_t kDefaultShaderKinds = 17;

    // Enters an object under its key ("id" from version 1.1.0, "name" before): 0, or 18 with a
    // message when the key is taken (the object is then kept unkeyed, as one without key is).
    PResult addDAEBaseObject(PCollada::DAEBase* object);
    // The object of the key (one leading "#" skipped), or null.
    PCollada::DAEBase* findDAEObject(const char* reference) const;
    // The element of the document being loaded with that "id"; null outside a load.
    const TiXmlElement* findElementById(const char* identifier) const;
    // "id", else "name" from version 1.1.0; "name", else "id" before. Null when neither is there.
    const char* getObjectIdentifier(const PCollada::DAEBase* object) const;
    const char* getElementIdentifier(const TiXmlElement* element) const;
    void getDocumentVersion(uint32_t& major, uint32_t& minor, uint32_t& patch) const;

private:
    // True when the document's version is at least the one given.
    bool versionAtLeast(uint32_t major, uint32_t minor, uint32_t patch) const;
    PResult skipItem(const char* kind);
    using CreateGroup = PShaderGroup* (PColladaLoader::*)(uint32_t kind, PDatabase* database);
    // The cache's group of the kind, made with create (and then blended) when there is none.
    PShaderGroup* cachedGroup(PShaderGroup** cache, uint32_t kind, PDatabase* database, CreateGroup create,
                              bool blended);
    void indexElements(const TiXmlElement* root);

    // The documents loaded: the objects' texts point into them, so they go with the loader.
    struct DocumentDeleter
    {
        void operator()(TiXmlDocument* document) const;
    };
    std::vector<std::unique_ptr<TiXmlDocument, DocumentDeleter>> documents;
    std::map<std::string, PCollada::DAEBase*, std::less<>> objectTable;
    std::vector<PCollada::DAEBase*> unkeyedObjects;
    std::unordered_map<std::string_view, const TiXmlElement*> elementIndex;
    std::vector<std::string> skippedKinds;
    PShaderGroup* phongShaderGroups[kDefaultShaderKinds] = {};
    PShaderGroup* lambertShaderGroups[kDefaultShaderKinds] = {};
    PShaderGroup* blendedPhongShaderGroups[kDefaultShaderKinds] = {};
    PShaderGroup* blendedLambertShaderGroups[kDefaultShaderKinds] = {};
    uint32_t versionMajor = 0;
    uint32_t versionMinor = 0;
    uint32_t versionPatch = 0;
};

// The older reader's parse function, listed in the COLLADA parser list at priority 255: a loader on
// the stack loads the document. Holds the COLLADA parse lock.
PResult colladaParse(PStream* stream, PDatabase* database);

// The lock both COLLADA parse functions hold: the element factories, string pool and TinyXML's
// white-space setting are process-wide.
std::mutex& colladaParseMutex();

// Copies the text into the buffer (at least as long as the text plus one byte), turning each "|"
// into ":" and each "%" followed by two hexadecimal digits into the byte they spell; every other
// byte, a "%" without two hexadecimal digits after it and a "%00" (which would end the text) are
// copied as they stand. 1 for a null text or buffer, else 0.
PResult unescapeColladaPath(const char* text, char* output);

} // namespace Ruviv
