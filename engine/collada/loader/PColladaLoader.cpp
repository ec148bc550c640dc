/*
 * Reads a COLLADA document older than 1.4.0 into an engine database. load takes the text through a
 * version peek, a nesting check and the TinyXML parse, indexes the elements by "id", and then runs
 * the library readers, the scene readers and finish in that order. The version has to be stored
 * before any library is read, because it decides whether objects are keyed by "id" or by "name".
 * Objects and parsed documents live as long as the loader, while the element index, the counters
 * and the animation list serve one load and are emptied at its end.
 */
#include "collada/loader/PColladaLoader.h"

#include "base/PMemory.h"
#include "collada/dom/daeContent.h"
#include "collada/import14/colladaPrintf.h"
#include "collada/loader/PColladaDocumentObjects.h"
#include "core/PDatabase.h"
#include "core/PStream.h"
#include "render/PRenderNode.h"
#include "render/PSkinNode.h"
#include "scene/PCameraNode.h"
#include "scene/PJointNode.h"
#include "scene/PLightNode.h"
#include "scene/PRootNode.h"
#include "xml/TinyXmlText.h"
#include "xml/XMLNesting.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <string_view>
#include <tinyxml.h>

namespace Ruviv {

namespace {

template <typename T> T* createNamedNode(PDatabase* database, const char* name)
{
    if (database == nullptr || name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    T* node = nullptr;
    // createObject learns which class to make only from the type of the pointer it fills, so T
    // alone tells the create functions below apart.
    return database->createObject(name, node) == PE_RESULT_NO_ERROR ? node : nullptr;
}

// The library kinds in the order they are read.
constexpr const char* kLibraryOrder[] = {"IMAGE",  "TEXTURE", "CODE",     "PROGRAM",   "MATERIAL",
                                         "CAMERA", "LIGHT",   "GEOMETRY", "ANIMATION", "CONTROLLER"};

// Keeps TinyXML's process-wide white-space setting as it was found.
class CondenseSetting
{
public:
    // The old value is read in the initialiser, before the body turns condensing off; the other
    // way round the destructor would restore false. With condensing off, runs of spaces and line
    // breaks in element text reach the readers unchanged.
    CondenseSetting() : saved(TiXmlBase::IsWhiteSpaceCondensed()) { TiXmlBase::SetCondenseWhiteSpace(false); }
    ~CondenseSetting() { TiXmlBase::SetCondenseWhiteSpace(saved); }
    CondenseSetting(const CondenseSetting&) = delete;
    CondenseSetting& operator=(const CondenseSetting&) = delete;

private:
    bool saved;
};

} // namespace

std::mutex& colladaParseMutex()
{
    // Built on the first call. The language lets one thread do so while others wait, so every
    // caller gets the same mutex.
    static std::mutex lock;
    return lock;
}

PColladaLoader::DAEFile::~DAEFile()
{
    // Still null when the root has no "asset" or read stopped at a missing version; deleting null
    // does nothing.
    delete asset;
}

PResult PColladaLoader::DAEFile::read(const TiXmlElement* root, PDatabase* database, PColladaLoader* loader)
{
    firstChild = root->FirstChildElement();
    const char* version = root->Attribute("version");
    if (version == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    // Parts the text leaves out stay zero: "1.3" gives 1, 3, 0, and text that does not begin with
    // a number gives 0, 0, 0, which counts as older than every other version.
    int numbers[3] = {0, 0, 0};
    (void)std::sscanf(version, "%d.%d.%d", &numbers[0], &numbers[1], &numbers[2]);
    major = static_cast<uint32_t>(numbers[0]);
    minor = static_cast<uint32_t>(numbers[1]);
    patch = static_cast<uint32_t>(numbers[2]);
    // The asset's extras are keyed by the rule of this document's version.
    loader->versionMajor = major;
    loader->versionMinor = minor;
    loader->versionPatch = patch;
    if (const TiXmlElement* assetElement = root->FirstChildElement("asset")) {
        asset = new PCollada::DAEAsset;
        if (asset == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        (void)asset->read(assetElement, database, loader);
    }
    return PE_RESULT_NO_ERROR;
}

void PColladaLoader::DocumentDeleter::operator()(TiXmlDocument* document) const
{
    // Defined here because the header only forward-declares TiXmlDocument, and a delete needs the
    // complete type to run its destructor.
    delete document;
}

PColladaLoader::~PColladaLoader()
{
    // addDAEBaseObject puts an object either in the table or in the unkeyed list, not in both, so
    // the two loops do not meet the same object twice. The controllers and animations lists only
    // borrow their pointers and must not be deleted from.
    for (auto& entry : objectTable) {
        delete entry.second;
    }
    for (PCollada::DAEBase* object : unkeyedObjects) {
        delete object;
    }
    // The documents go after the objects whose texts point into them.
}

PResult PColladaLoader::readController(PDatabase* database, const TiXmlElement* element)
{
    auto controller = std::make_unique<PCollada::DAEController>();
    const PResult result = controller->read(element, database, this);
    if (result == PE_RESULT_NO_ERROR) {
        // Listed before release hands the object over. The table's result is ignored on purpose of
        // ownership: a controller whose key is taken is kept unkeyed, and findSkinController still
        // reaches it by its target. If the read fails, the unique_ptr deletes the controller
        // instead.
        controllers.push_back(controller.get());
        (void)addDAEBaseObject(controller.release());
    }
    return result;
}

PResult PColladaLoader::readLibrary(PDatabase* database, const TiXmlElement* library)
{
    using Reader = PResult (PColladaLoader::*)(PDatabase*, const TiXmlElement*);
    static const struct
    {
        const char* name;
        Reader reader;
    } kReaders[] = {
        {"geometry", &PColladaLoader::readGeometry},     {"camera", &PColladaLoader::readCamera},
        {"image", &PColladaLoader::readImage},           {"light", &PColladaLoader::readLight},
        {"material", &PColladaLoader::readMaterial},     {"program", &PColladaLoader::readProgram},
        {"texture", &PColladaLoader::readTexture},       {"animation", &PColladaLoader::readAnimation},
        {"controller", &PColladaLoader::readController},
    };
    for (const TiXmlElement* child = library->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        // The child's own tag picks the reader, not the type of the library around it, and a tag
        // missing from the table is passed over. The names are distinct, so at most one reader
        // runs for a child.
        for (const auto& entry : kReaders) {
            if (std::strcmp(child->Value(), entry.name) == 0) {
                const PResult result = (this->*entry.reader)(database, child);
                if (result != PE_RESULT_NO_ERROR) {
                    return result;
                }
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::readDocument(const TiXmlElement* firstChild, PDatabase* database)
{
    if (firstChild == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    // DAEFile keeps only the first child element, so the root is reached again through its parent.
    const TiXmlElement* root = firstChild->Parent()->ToElement();
    // The root's libraries are walked once for each kind, so their order in the file does not
    // matter: an IMAGE library at the very end is still read before a MATERIAL library at the
    // start. A library whose type is not in the list is not read at all.
    for (const char* type : kLibraryOrder) {
        for (const TiXmlElement* library = root->FirstChildElement("library"); library != nullptr;
             library = library->NextSiblingElement("library")) {
            const char* libraryType = library->Attribute("type");
            if (libraryType != nullptr && std::strcmp(libraryType, type) == 0) {
                const PResult result = readLibrary(database, library);
                if (result != PE_RESULT_NO_ERROR) {
                    return result;
                }
            }
        }
    }
    PResult result = PE_RESULT_NO_ERROR;
    for (const TiXmlElement* scene = root->FirstChildElement("scene");
         scene != nullptr && result == PE_RESULT_NO_ERROR; scene = scene->NextSiblingElement("scene")) {
        result = readScene(database, scene);
    }
    return result;
}

void PColladaLoader::indexElements(const TiXmlElement* root)
{
    // Depth first in document order without recursion; the first element of an identifier wins.
    std::vector<const TiXmlElement*> pending{root};
    while (!pending.empty()) {
        const TiXmlElement* element = pending.back();
        pending.pop_back();
        // The total sets the limit on copied nodes: at 64 copies for an element, a document of 100
        // elements may make 6400.
        ++elementCount;
        if (const char* id = element->Attribute("id")) {
            // emplace leaves an existing entry alone, which is what lets the first element win.
            // The key is a view of the attribute's text, so the index must not outlive the
            // document.
            elementIndex.emplace(id, element);
        }
        const size_t first = pending.size();
        for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement()) {
            pending.push_back(child);
        }
        // The stack is popped from its back. Children pushed as a, b, c become c, b, a, so a comes
        // out next, and its whole subtree is handled before b. Only the part just pushed is turned
        // round.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    }
}

namespace {

// The "version" attribute of the document's root element, found by scanning its start tag ahead of
// any parse: declarations, processing instructions and comments before it are stepped over. False
// when the text holds no plain start tag with such an attribute (an entity in the value, a cut-off
// tag), which leaves the question to the whole parse.
bool peekRootVersion(std::string_view text, int (&numbers)[3])
{
    size_t at = 0;
    while (true) {
        at = text.find('<', at);
        if (at == std::string_view::npos || at + 1 >= text.size()) {
            return false;
        }
        if (text.compare(at, 4, "<!--") == 0) {
            // The search for the next tag resumes at the terminator, so any '<' inside the comment
            // is ignored.
            at = text.find("-->", at + 4);
        } else if (text[at + 1] == '?') {
            at = text.find("?>", at + 2);
        } else if (text[at + 1] == '!') {
            // A DOCTYPE with inner declarations is taken in pieces: the first '>' ends this step,
            // and further "<!" declarations are stepped over on later turns.
            at = text.find('>', at + 2);
        } else {
            break;
        }
        if (at == std::string_view::npos) {
            return false;
        }
    }
    // A '>' inside a quoted value cuts the tag short here. That value then has no closing quote,
    // so the scan gives false unless "version" came before it.
    const size_t end = text.find('>', at);
    if (end == std::string_view::npos) {
        return false;
    }
    const std::string_view tag = text.substr(at + 1, end - at - 1);
    // Attribute names follow white space; a value is quoted with ' or ".
    size_t i = tag.find_first_of(" \t\r\n");
    while (i != std::string_view::npos && i < tag.size()) {
        i = tag.find_first_not_of(" \t\r\n", i);
        if (i == std::string_view::npos) {
            return false;
        }
        const size_t equals = tag.find('=', i);
        if (equals == std::string_view::npos) {
            return false;
        }
        std::string_view name = tag.substr(i, equals - i);
        // White space may stand before the equals sign: version = "1.3.0" yields the slice
        // "version " with a trailing space, which would fail the comparison below.
        while (!name.empty() &&
               (name.back() == ' ' || name.back() == '\t' || name.back() == '\r' || name.back() == '\n')) {
            name.remove_suffix(1);
        }
        const size_t open = tag.find_first_of("'\"", equals + 1);
        if (open == std::string_view::npos) {
            return false;
        }
        // The value ends at the same kind of quote that opened it, so a double-quoted value may
        // contain an apostrophe.
        const size_t close = tag.find(tag[open], open + 1);
        if (close == std::string_view::npos) {
            return false;
        }
        if (name == "version") {
            // sscanf needs a terminated string, which a view into the middle of the text is not.
            const std::string value(tag.substr(open + 1, close - open - 1));
            if (value.find('&') != std::string::npos) {
                return false;
            }
            (void)std::sscanf(value.c_str(), "%d.%d.%d", &numbers[0], &numbers[1], &numbers[2]);
            return true;
        }
        i = close + 1;
    }
    return false;
}

} // namespace

PResult PColladaLoader::load(PStream* stream, PDatabase* database)
{
    if (stream == nullptr || !stream->isOpen() || database == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    resetDecimalCommaReport();
    size_t size = 0;
    char* text = static_cast<char*>(stream->readAll(&size, true));
    if (text == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    // A leading UTF-8 byte order mark is stepped over. The size is tested first so that memcmp
    // does not read past a shorter text, and the skip is kept as an offset because freeAligned
    // needs the address that readAll returned.
    const size_t skipped = size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    // A document of 1.4.0 or later is not this reader's: its root tells so before the whole text
    // is parsed.
    int peeked[3] = {0, 0, 0};
    if (peekRootVersion(std::string_view(text + skipped, size - skipped), peeked)) {
        versionMajor = static_cast<uint32_t>(peeked[0]);
        versionMinor = static_cast<uint32_t>(peeked[1]);
        versionPatch = static_cast<uint32_t>(peeked[2]);
        // 1.3.9 goes on to the parse, while 1.4.0 and 2.0.0 are turned away. This exit has to free
        // the text itself, as the copy that replaces it is made further down.
        if (versionAtLeast(1, 4, 0)) {
            PMemory::freeAligned(text);
            return PE_RESULT_CORRUPT_DATA;
        }
    }
    // TinyXML steps a few bytes past a cut-off character: it reads a padded copy.
    const std::string padded = Platform::makeTinyXmlText(std::string_view(text + skipped, size - skipped));
    PMemory::freeAligned(text);
    // Measured on the text, ahead of the parse: TinyXML descends into child elements by recursion,
    // so a check on the finished tree would come too late to protect the stack. A measured depth
    // of exactly 256 still passes.
    if (Platform::measureXmlNesting(padded.c_str(), kMaxNesting) > kMaxNesting) {
        colladaPrintf("Ruviv::PColladaLoader: the document is nested deeper than %d elements\n", kMaxNesting);
        return PE_RESULT_CORRUPT_DATA;
    }
    std::unique_ptr<TiXmlDocument, DocumentDeleter> parsed(new TiXmlDocument);
    {
        // The inner block ends this object's life right after the parse, so the old setting is
        // back before any reader runs.
        const CondenseSetting keepWhiteSpace;
        parsed->Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
    }
    if (parsed->Error() || parsed->RootElement() == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    const TiXmlElement* root = parsed->RootElement();
    // Moving the pointer does not move the document, so root stays valid. The document is kept
    // even if a reader fails later, since objects made before the failure remain in the loader.
    documents.push_back(std::move(parsed));
    indexElements(root);
    PResult result = PE_RESULT_NO_ERROR;
    {
        // Lives only in this block, so the asset is deleted before load returns.
        DAEFile file;
        result = file.read(root, database, this);
        // Catches the documents whose version the peek could not tell, such as one written with an
        // entity; read has by now stored the parsed numbers.
        if (result == PE_RESULT_NO_ERROR && versionAtLeast(1, 4, 0)) {
            result = PE_RESULT_CORRUPT_DATA;
        } else if (result == PE_RESULT_NO_ERROR) {
            if (file.asset != nullptr) {
                if (const char* axis = file.asset->getText("up_axis")) {
                    // Y is up for "Y_UP" and any unknown text; "Z_UP" turns this into 0, 0, 1 and
                    // "X_UP" into 1, 0, 0. Without an "up_axis" the database keeps the axis it
                    // has.
                    float up[3] = {0.0f, 1.0f, 0.0f};
                    if (std::strcmp(axis, "Z_UP") == 0) {
                        up[1] = 0.0f;
                        up[2] = 1.0f;
                    } else if (std::strcmp(axis, "X_UP") == 0) {
                        up[0] = 1.0f;
                        up[1] = 0.0f;
                    }
                    database->setUp(up);
                }
                const auto meters = static_cast<float>(file.asset->unitMeters);
                // One unit is applied to all three axes: a document with 0.01 metres to the unit
                // sets a scale of 0.01, 0.01, 0.01. A document without an asset leaves the
                // database's scale alone.
                const float scale[3] = {meters, meters, meters};
                database->setScale(scale);
            }
            result = readDocument(file.firstChild, database);
            if (result == PE_RESULT_NO_ERROR) {
                result = finish(database);
            }
        }
    }
    // A load that failed leaves its animations unbuilt; a later load builds only its own.
    animations.clear();
    // The index points into this document only, so findElementById finds nothing between loads.
    // The returns further up happen before indexElements runs and have nothing here to reset.
    elementIndex.clear();
    elementCount = 0;
    clonedNodes = 0;
    return result;
}

bool PColladaLoader::versionAtLeast(uint32_t major, uint32_t minor, uint32_t patch) const
{
    // The first part that differs decides. 1.10.0 against 1.4.0 is settled by the minor numbers,
    // 10 over 4, whatever the patch; only equal major and minor numbers let the patch count, where
    // equality is enough.
    if (versionMajor != major) {
        return versionMajor > major;
    }
    if (versionMinor != minor) {
        return versionMinor > minor;
    }
    return versionPatch >= patch;
}

PResult PColladaLoader::addDAEBaseObject(PCollada::DAEBase* object)
{
    // The loader takes the object over on every path, including the one that returns an error, so
    // a caller must give up its own ownership and not delete the object on failure.
    const char* key = versionAtLeast(1, 1, 0) ? object->getId() : object->getName();
    if (key == nullptr) {
        unkeyedObjects.push_back(object);
        return PE_RESULT_NO_ERROR;
    }
    // On a taken key emplace changes nothing, and the earlier object keeps answering lookups. Keys
    // last as long as the loader, so one from an earlier load counts as taken too.
    if (!objectTable.emplace(key, object).second) {
        colladaPrintf(
            "Ruviv::PColladaLoader::addDAEBaseObject: Duplicate objects of id/name \"%s\" trying to enter "
            "into hash table\n",
            key);
        unkeyedObjects.push_back(object);
        return PE_RESULT_NAME_ALREADY_EXISTS;
    }
    return PE_RESULT_NO_ERROR;
}

PCollada::DAEBase* PColladaLoader::findDAEObject(const char* reference) const
{
    if (reference == nullptr) {
        return nullptr;
    }
    // The map's std::less<> allows a lookup by view without building a string. "#box" and "box"
    // reach the same entry, while "##box" looks for "#box".
    const auto found = objectTable.find(std::string_view(reference[0] == '#' ? reference + 1 : reference));
    return found != objectTable.end() ? found->second : nullptr;
}

const TiXmlElement* PColladaLoader::findElementById(const char* identifier) const
{
    if (identifier == nullptr) {
        return nullptr;
    }
    // Unlike findDAEObject, this takes the identifier as it stands, so a caller must remove a
    // leading "#" first.
    const auto found = elementIndex.find(identifier);
    return found != elementIndex.end() ? found->second : nullptr;
}

const char* PColladaLoader::getObjectIdentifier(const PCollada::DAEBase* object) const
{
    const char* first = versionAtLeast(1, 1, 0) ? object->getId() : object->getName();
    // The fallback is good for naming but is not a table key: in a 1.3.0 document an object with
    // only a "name" is identified by it here, yet addDAEBaseObject entered it unkeyed, so
    // findDAEObject cannot reach it by that name.
    return first != nullptr ? first : versionAtLeast(1, 1, 0) ? object->getName() : object->getId();
}

const char* PColladaLoader::getElementIdentifier(const TiXmlElement* element) const
{
    const char* id = element->Attribute("id");
    const char* name = element->Attribute("name");
    // The same order of choice as in getObjectIdentifier, made on the raw attributes; a change to
    // one belongs in the other.
    const char* first = versionAtLeast(1, 1, 0) ? id : name;
    return first != nullptr ? first : versionAtLeast(1, 1, 0) ? name : id;
}

void PColladaLoader::getDocumentVersion(uint32_t& major, uint32_t& minor, uint32_t& patch) const
{
    major = versionMajor;
    minor = versionMinor;
    patch = versionPatch;
}

PCollada::DAEController* PColladaLoader::findSkinController(const char* meshIdentifier) const
{
    if (meshIdentifier == nullptr) {
        return nullptr;
    }
    for (PCollada::DAEController* controller : controllers) {
        const char* target = controller->target;
        // Only the target loses its "#", so "#body" matches the identifier "body"; pass the
        // identifier bare. Controllers without a target are skipped.
        if (target != nullptr && std::strcmp(target[0] == '#' ? target + 1 : target, meshIdentifier) == 0) {
            return controller;
        }
    }
    return nullptr;
}

PNode* PColladaLoader::createNode(PDatabase* database, const char* name)
{
    return createNamedNode<PNode>(database, name);
}

PRootNode* PColladaLoader::createRootNode(PDatabase* database, const char* name)
{
    return createNamedNode<PRootNode>(database, name);
}

PRenderNode* PColladaLoader::createRenderNode(PDatabase* database, const char* name)
{
    return createNamedNode<PRenderNode>(database, name);
}

PLightNode* PColladaLoader::createLightNode(PDatabase* database, const char* name)
{
    return createNamedNode<PLightNode>(database, name);
}

PCameraNode* PColladaLoader::createCameraNode(PDatabase* database, const char* name)
{
    return createNamedNode<PCameraNode>(database, name);
}

PSkinNode* PColladaLoader::createSkinNode(PDatabase* database, const char* name)
{
    return createNamedNode<PSkinNode>(database, name);
}

PJointNode* PColladaLoader::createJointNode(PDatabase* database, const char* name)
{
    return createNamedNode<PJointNode>(database, name);
}

PShaderParameterType colladaSemanticCode(const char* semantic)
{
    // Parameter types by their numbers in the engine's type table.
    constexpr PShaderParameterType kLightPositionOS = 9;
    constexpr PShaderParameterType kEyePositionOS = 15;
    constexpr PShaderParameterType kModelViewProjection = 20;
    // Both lights share one type, and so do the eight textures, so the index in the brackets
    // cannot be recovered from the result.
    static const struct
    {
        const char* semantic;
        PShaderParameterType type;
    } kSemantics[] = {
        {"EYE.LocalPosition", kEyePositionOS},        {"LIGHT[0].LocalPosition", kLightPositionOS},
        {"LIGHT[1].LocalPosition", kLightPositionOS}, {"MODELVIEW_PROJECTION", kModelViewProjection},
        {"TEXTURE[0]", kShaderParameterTexture},      {"TEXTURE[1]", kShaderParameterTexture},
        {"TEXTURE[2]", kShaderParameterTexture},      {"TEXTURE[3]", kShaderParameterTexture},
        {"TEXTURE[4]", kShaderParameterTexture},      {"TEXTURE[5]", kShaderParameterTexture},
        {"TEXTURE[6]", kShaderParameterTexture},      {"TEXTURE[7]", kShaderParameterTexture},
    };
    if (semantic == nullptr) {
        return kShaderParameterUnknown;
    }
    for (const auto& entry : kSemantics) {
        // The whole text must match: "TEXTURE[8]" and "texture[0]" both run through the table and
        // end as unknown.
        if (std::strcmp(entry.semantic, semantic) == 0) {
            return entry.type;
        }
    }
    return kShaderParameterUnknown;
}

} // namespace Ruviv
