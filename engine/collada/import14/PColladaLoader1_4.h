#pragma once

#include "base/PError.h"
#include "collada/dom/daeElement.h"
#include "collada/loader/PColladaLoader.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Ruviv {

class PAnimationChannelType;
class PColladaLoaderExpat;
class PDatabase;
class PObject;
class PSegmentSet;
class PShaderGroup;
class PTexture;
class domAccessor;
class domCOLLADA;
class domCOMMONProfile;
class domEffect;
class domSource;
class domSurface;
class domTechnique;
class domExtra;
class domGeometry;
class domMesh;
class domVertices;
class domVisualScene;
class domMaterialInstance;
class domNode;
class domNodeInstance;
class PModifierNetwork;
class PNode;
class PRenderDataSource;
class PRootNode;
class PShaderInstance;
class PVisibleRenderNode;
struct PDaeAnimationOverrideBinding;
struct colladaAnimatedTarget;

// Writes a target's value at the time into out (the channel type's component count of floats; the
// record's value count of them for morph weights): sampled through the binding when one is given
// and animating is 1, else the value the target rests at.
using colladaValueReader = void (*)(const colladaAnimatedTarget& record, float* out,
                                    const PDaeAnimationOverrideBinding* binding, int animating, float time);

// A value of a converted object that animations may drive: the element that carried it, the
// database of the object, the target name ("#object#attr:name" for a user attribute), the channel
// type and how many values it has.
struct colladaAnimatedTarget
{
    daeElement* element = nullptr;
    uint32_t databaseId = 0;
    std::string targetName;
    const PAnimationChannelType* targetType = nullptr;
    uint32_t valueCount = 1;
    colladaValueReader reader = nullptr;
};

// Converts the element tree of one COLLADA 1.4 document into objects of a database: the document's
// up axis and unit, its meshes as segment sets and its visual scenes as scene roots. Lives on the
// stack of the parse for one run; the objects it makes belong to the database.
class PColladaLoader1_4 final : public PColladaLoader
{
public:
    PColladaLoader1_4(PDatabase* database, PColladaLoaderExpat* context)
        : database(database), context(context)
    {
    }

    // The run: settings, geometries, effects, the scene roots with their nodes, then the geometry,
    // controller and node instances; the first failing step's result ends it.
    PResult processDocument(domCOLLADA& root);
    // Every geometry with a mesh of primitives becomes a segment set named by its identifier (its
    // unique form when taken; "UnnamedCOLLADAMesh" made unique without one), kept in the geometry's
    // user object. The first failure deletes the set it was building and ends the step.
    PResult processGeometries(domCOLLADA& root);
    // The geometry's set of one vertex per corner, built on the first call from the mesh given (or
    // the geometry's own), whose streams then come from the own mesh's "vertices". Null with 19
    // without the meshes, 5 without primitives, or the failure of the build.
    // Every effect's profile_COMMON becomes a new shader group of the default programs, with the
    // shading model's values as default parameters, its diffuse texture bound and, when the
    // diffuse texture is also the transparent one, an alpha-blended and alpha-tested pass; the
    // group is kept in the effect's user object. An effect with a Cg profile becomes a group of its
    // first technique's passes instead; a group that cannot be made ends the step.
    PResult processEffects(domCOLLADA& root);
    // Every image of every image library, in document order, keeps the texture createTexture makes
    // of it in its user object (null when its file does not load).
    void processImages(domCOLLADA& root);
    // The texture of the file the image's init_from names, found by the content path rule: named by
    // the image's identifier, with the file's name and path name as its user attributes
    // "TextureFileName" and "TextureFilePathName". Null without init_from or when no reader loads it.
    PTexture* createTexture(domImage& image);
    PSegmentSet* getUnindexedSegmentSet(domGeometry& geometry, PResult* result, domMesh* mesh);

    // Turns the user properties of an element's extras into user attributes of the object: every
    // typed child of a "dynamic_attributes" of a technique, and the text of a "user_properties"
    // (as the string "COLLADAUserProperties"). The attributes' own failures are not passed on.
    PResult processUserProperties(PObject* object, const daeElementList<domExtra>& extras);
    // Adds one attribute to the object's user attribute list (made on first use, "%s-AttributeList"
    // made unique): 1 missing text, 5 unknown type, 13 no memory, 17 a vector or matrix with the
    // wrong number count, 18 a second attribute of that name. Numeric kinds are recorded as animated
    // targets.
    PResult addUserAttribute(PObject* object, const char* name, const char* type, const char* value,
                             daeElement* element);
    // The document's animations in one animation set "animationSet" (made when the database has
    // none): one animation per clip, or per animation library when there are no clips; node
    // transforms baked into Translation, Rotation and Scale channels, the other animated values
    // through the records of the animated targets. 0 without animations; the first failure.
    PResult processAnimations(domCOLLADA& root);
    const std::vector<colladaAnimatedTarget>& getAnimatedTargets() const { return animatedTargets; }
    void appendAnimatedTarget(colladaAnimatedTarget target) { animatedTargets.push_back(std::move(target)); }

    // Every node of the list, then its children, becomes an engine node under the parent: the object
    // of its only instance, else a plain node holding the objects of its instances (a joint node for
    // a "JOINT" without instances); each gets its nickname, its "name" as the "COLLADANodeName" user
    // attribute, its local matrix and its user properties, and the instances later steps finish are
    // listed. A node whose engine node cannot be made is left out with its subtree. The first failure
    // of a user attribute ends the call.
    PResult processNodes(const daeElementList<domNode>& nodes, PNode* parent);
    // Appends to the engine node of every node holding an "instance_node" a deep copy of the
    // instanced node's engine node, in the order the instances were met. Once the copies made for
    // the document pass kCloneNodesPerElement nodes per element of the document, the rest are left
    // out with a message. 0.
    PResult processNodeInstances();
    // Gives the render node of every listed "instance_geometry" its render instances: those of its
    // material bindings, or without a bind_material one per data source of a default shader chosen
    // by the source's streams; then its bounds from the segment set. The first non-zero result of a
    // binding ends it.
    PResult processGeometryInstances(PDatabase* target);
    // Turns every listed skin "instance_controller" into a skinned mesh on its skin node: a
    // skeleton of the skin's inverse bind matrices with the joint nodes found by sid, IDREF or
    // nickname, the controller's skinned segment set (made once, four influences a vertex, joints
    // no vertex uses dropped when the controller is placed once) and render instances of its
    // material bindings. A skin whose tables do not fit their arrays is skipped with a message. 9
    // for a skin without joints, vertex weights or mesh (the rest are not handled); the first engine
    // failure otherwise.
    PResult processControllerInstances();
    // Every binding with a symbol whose target is a material with an effect draws the mesh's
    // primitives of that material on the node through an Instancer; unusable bindings are reported
    // or skipped. 0.
    template <typename Instancer>
    static PResult processMaterialBindings(const daeElementList<domMaterialInstance>& bindings,
                                           PVisibleRenderNode* node, domMesh& mesh,
                                           PColladaLoader1_4& loader);
    // Rebuilds the prepared values of the node's transform children.
    static void refreshNodeTransforms(domNode& node);
    // The accessor of the source's technique_common, or null; a source that has only a technique
    // of the profile "COMMON" instead is reported (and still gives null).
    static const domAccessor* getSourceAccessor(const domSource* source);
    // The element the reference names ("#id" or "id"), or null.
    daeElement* findElement(const char* reference) const;
    // The convenience library's render-instance creators; their results.
    PResult createRenderInstance(PVisibleRenderNode* node, PRenderDataSource* source,
                                 PShaderInstance* shader);
    PResult createModifiedRenderInstance(PVisibleRenderNode* node, PRenderDataSource* source,
                                         PShaderInstance* shader, PModifierNetwork* network);

    // What the node conversion lists for the later steps, in the order met.
    void appendGeometryInstance(daeElement* instance) { geometryInstances.push_back(instance); }
    void appendControllerInstance(daeElement* instance) { controllerInstances.push_back(instance); }
    void appendNodeInstance(domNodeInstance* instance) { nodeInstances.push_back(instance); }
    const std::vector<daeElement*>& getControllerInstances() const { return controllerInstances; }

    // The nodes the instance_node copies of one document may make per element of the document.
    static constexpr uint64_t kCloneNodesPerElement = 64;

    PDatabase* getDatabase() const { return database; }
    PColladaLoaderExpat* getContext() const { return context; }

private:
    // A segment set named by the name's free form, its segments built from the mesh (indexed ones
    // with equal vertices joined, keeping those of different "vertices" entries apart when asked).
    PResult buildSegmentSet(const char* name, domMesh& mesh, bool indexed, domVertices* vertexOverride,
                            PSegmentSet*& segmentSet, bool keepVertexColumn = false);
    void applyAsset(const domCOLLADA& root);
    void convertCommonProfile(domEffect& effect, const domCOMMONProfile& profile);
    void makeTransparent(PShaderGroup& group);
    // The texture the sampler parameter leads to through its surface parameter, else the texture
    // of the image of that identifier; null when neither gives one.
    PTexture* findDiffuseTexture(const domTechnique& technique, const domCOMMONProfile& profile,
                                 const char* sampler);
    // The scene root of the visual scene the scene instances (9 when it names none), else of every
    // visual scene; the transforms of the last root made are brought up to date.
    PResult processScenes(domCOLLADA& root);
    // A root node named by the scene's free identifier ("RuvivUnnamedScene" without one), listed as
    // a scene of the database, with the scene's nodes converted under it; null when it cannot be
    // made.
    PRootNode* convertVisualScene(const domVisualScene& scene);
    // Joints still holding the empty box get a zero one; skins take their bounds from their joints.
    void finishBounds();

    PDatabase* database;
    PColladaLoaderExpat* context;
    std::vector<colladaAnimatedTarget> animatedTargets;
    std::vector<daeElement*> geometryInstances;
    std::vector<daeElement*> controllerInstances;
    std::vector<domNodeInstance*> nodeInstances;
};

// The texture of the converted image the surface's first init_from (else its cube's "all", else
// its "primary") refers to; null without one, and with a message when the reference names nothing.
PTexture* getTexture(const domSurface* surface);
// The same, and an image the image step left without a texture (one inside an effect, or one whose
// file did not load then) is converted now and keeps the texture.
PTexture* getTexture(PColladaLoader1_4& loader, const domSurface* surface);

} // namespace Ruviv
