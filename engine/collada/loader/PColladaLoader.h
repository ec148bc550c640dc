#pragma once

#include "base/PError.h"
#include "math/Vectormath.h"
#include "render/PShaderParameter.h"

#include <cstdint>
#include <deque>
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

class PCameraNode;
class PDatabase;
class PJointNode;
class PLightNode;
class PNode;
class PRenderDataSource;
class PRenderNode;
class PRenderType;
class PRootNode;
class PSegmentSet;
class PShaderGroup;
class PShaderProgram;
class PSkinNode;
class PStream;

namespace PCollada {
class DAEAnimation;
class DAEAsset;
class DAEBase;
class DAECamera;
class DAEController;
class DAELight;
class DAEMesh;
class DAENode;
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
    // The library items and scenes of the older documents, each item entered in the table or
    // deleted when it fails. "geometry": every "mesh" as a segment set of the database. "image": a
    // texture; "texture": the image it names; "material": a shader group and instance of the
    // database; "camera" and "light": their settings, given to the nodes that instance them.
    // "scene": a root node of the database, named by the scene's identifier (else uniquely from
    // "RuvivUnnamedScene"; 13 when the name is taken), with its nodes below it; "program": a vertex
    // and a fragment program of the database; "controller": the skin that binds a mesh to joints,
    // built when a node instances the mesh or the controller; "animation": its sources, samplers
    // and channels, built into engine animations once every scene is read.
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
    // The children of a node or scene element in document order: child nodes (6 for a "type" other
    // than "NODE" and "JOINT" or an instance of an object of another kind, 19 for an "instance" that
    // names nothing, or for a joint no mesh), bounding boxes, instances and transforms (one that does
    // not read is left out); then the node's local matrix is the product of its transforms. The
    // node is entered in the table, which owns it. A child's failure is returned at once.
    virtual PResult convertNode(PDatabase* database, const TiXmlElement* element, PCollada::DAENode* node);
    // Sets the node's box from "min" and "max" when it has both; always 0.
    virtual PResult readBoundingBox(const TiXmlElement* element, PCollada::DAENode* node);
    // A node's "perspective" is not supported: always 6.
    virtual PResult readPerspective(const TiXmlElement* element, PCollada::DAENode* node);
    // Queues a skinned instance, built by runSkinInstances once every scene is read; 0.
    virtual PResult queueSkinInstance(PCollada::DAEMesh* mesh, PCollada::DAEController* controller,
                                      PCollada::DAENode* node);
    // A node's "instance": 7 when its "url" names nothing (or a controller's target no mesh); a mesh
    // becomes render instances of its segments (a skinned one is queued), a camera or light sets
    // the node (9 when the node is of another class), a node's engine subtree is copied below the
    // node (5 when either has no engine node yet, 13 past the copy limit); other objects do nothing.
    // A geometry instance needs a render node, or a joint with one among its children (else 6); a
    // segment without a material's shader instance gets a default one and the "transform" network.
    // A skinned instance (6 on a node that is no skin node, 5 for a controller without skin) draws
    // each segment of the skin's skinned set through a skinning network with its material's shader
    // instance (a default one, and a network of its own, where it has none or no skinned normals),
    // then binds the joints and sets the node's box from the skinned points.
    virtual PResult instantiate(PDatabase* database, const TiXmlElement* element, PCollada::DAENode* node);
    virtual PResult instantiateGeometry(PDatabase* database, PCollada::DAEMesh* mesh,
                                        PCollada::DAENode* node);
    virtual PResult instantiateSkin(PDatabase* database, PCollada::DAEMesh* mesh,
                                    PCollada::DAEController* controller, PCollada::DAENode* node);
    virtual PResult instantiateLight(PCollada::DAELight* light, PCollada::DAENode* node);
    virtual PResult instantiateCamera(PCollada::DAECamera* camera, PCollada::DAENode* node);
    virtual PResult instantiateNode(PCollada::DAENode* copied, PCollada::DAENode* node);
    // Every library of each kind in the fixed order, then every scene; the first failure ends it.
    virtual PResult readDocument(const TiXmlElement* firstChild, PDatabase* database);
    // What waits for the whole document: runSkinInstances, then (when that gave 0) buildAnimations.
    virtual PResult finish(PDatabase* database);
    // Builds the queued skinned instances in the order they were met; a record missing its mesh,
    // controller or node is dropped. A failure is returned at once: that record is dropped and
    // the ones behind it stay queued.
    virtual PResult runSkinInstances(PDatabase* database);
    // Builds every animation read, in reading order, whatever each one's result; 0.
    virtual PResult buildAnimations(PDatabase* database);
    // One engine animation, named by the animation's identifier (else uniquely from "RuvivAnim%p"),
    // in the database's set "animationSet" (made when there is none). Its channels are grouped by
    // the node or parameter group and sid they drive. A node's animated transforms are baked: its
    // matrix at every key time of its channels (and, for rotations, at times between keys that
    // turn by more than 90 degrees) gives "Translation" keys when a transform moves it and
    // "Rotation" and "Scale" keys when one turns or scales it. A camera's, light's or material's
    // animated parameter gives keys of its engine target. Targets that name nothing are skipped;
    // 6 for a channel driving a component outside 0 to 15, else the set's result.
    virtual PResult buildAnimation(PDatabase* database, PCollada::DAEAnimation* animation);
    // Loads one document: 6 for a stream not open, XML TinyXML cannot parse (or nested deeper than
    // kMaxNesting), a root without "version" and a version of 1.4.0 or higher; else the readers'
    // result. finish runs when the document read gave 0.
    virtual PResult load(PStream* stream, PDatabase* database);

    // A new node of the class, named by the name and added to the database; null without a name,
    // when the name is taken or without memory. The node belongs to the database.
    virtual PNode* createNode(PDatabase* database, const char* name);
    virtual PRootNode* createRootNode(PDatabase* database, const char* name);
    virtual PRenderNode* createRenderNode(PDatabase* database, const char* name);
    virtual PLightNode* createLightNode(PDatabase* database, const char* name);
    virtual PCameraNode* createCameraNode(PDatabase* database, const char* name);
    virtual PSkinNode* createSkinNode(PDatabase* database, const char* name);
    virtual PJointNode* createJointNode(PDatabase* database, const char* name);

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
    // The first controller read whose "target" (one leading "#" skipped) is the mesh identifier,
    // letter case kept; null for null or when none is.
    PCollada::DAEController* findSkinController(const char* meshIdentifier) const;

    // The node's box becomes the box of the segment set's points of that render type: 0; 17 (the
    // box left as it was) when no data source of the set has usable points; 1 for a null render
    // type, node or set.
    static PResult setNodeBoundsFromSegmentSet(PNode* node, const PRenderType* renderType,
                                               const PSegmentSet* segmentSet);
    // Widens the box by the points of the source's first stream of that render type: 0; 17 when
    // there is no such stream, it is not of floats with at least three components, has no
    // elements or its last element lies past its data block.
    static PResult growBoundsFromDataSource(const PRenderType* renderType,
                                            const PRenderDataSource* dataSource,
                                            Vectormath::Aos::Point3& minimum,
                                            Vectormath::Aos::Point3& maximum);

protected:
    // The animations and controllers read, in reading order; the object table or the unkeyed
    // list owns them.
    std::vector<PCollada::DAEAnimation*> animations;
    std::vector<PCollada::DAEController*> controllers;

private:
    struct SkinInstance
    {
        PCollada::DAEMesh* mesh = nullptr;
        PCollada::DAEController* controller = nullptr;
        PCollada::DAENode* node = nullptr;
    };

    // Makes the engine node of a "node" child (see convertNode) below the parent's and converts it.
    PResult convertChildNode(PDatabase* database, const TiXmlElement* element, PCollada::DAENode* parent);
    // True when the document's version is at least the one given.
    bool versionAtLeast(uint32_t major, uint32_t minor, uint32_t patch) const;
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
    std::deque<SkinInstance> skinInstances;
    PShaderGroup* phongShaderGroups[kDefaultShaderKinds] = {};
    PShaderGroup* lambertShaderGroups[kDefaultShaderKinds] = {};
    PShaderGroup* blendedPhongShaderGroups[kDefaultShaderKinds] = {};
    PShaderGroup* blendedLambertShaderGroups[kDefaultShaderKinds] = {};
    // Node copies of one load stop at this many nodes per element of its document.
    static constexpr uint64_t kClonedNodesPerElement = 64;
    uint64_t elementCount = 0;
    uint64_t clonedNodes = 0;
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

// Lists colladaParse in the COLLADA parser list at priority 255 and registers the classes of the
// document objects, once per process; the program calls it (through registerColladaUtilities)
// before it initialises the engine and loads anything.
void registerColladaParse();

// The shader-parameter type a COLLADA semantic stands for ("TEXTURE[0]" to "TEXTURE[7]" a texture,
// "MODELVIEW_PROJECTION", "EYE.LocalPosition", "LIGHT[0].LocalPosition" and
// "LIGHT[1].LocalPosition"), letter case kept; the unknown type (50) for null or any other text.
PShaderParameterType colladaSemanticCode(const char* semantic);

} // namespace Ruviv
