/*
 * Turns the element tree of a COLLADA 1.4 document into database objects, with processDocument
 * running the steps in the order they depend on. Meshes become segment sets kept as user objects
 * of their geometries, then images and effects are converted, and visual scenes become node trees
 * under root nodes. The node conversion lists the instances it meets, and later steps work through
 * those lists. Animations follow, and bounds are settled last. A failing geometry, effect, scene
 * or animation step ends the run with its result.
 */
#include "collada/import14/PColladaLoader1_4.h"

#include "collada/dom/domControllers.h"
#include "collada/dom/domDocument.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domLibraries.h"
#include "collada/import14/PSegmentVisitors.h"
#include "collada/import14/colladaPrintf.h"
#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "core/PUniqueName.h"
#include "render/PSegmentSet.h"
#include "render/PSkinNode.h"
#include "scene/PJointNode.h"
#include "scene/PRootNode.h"
#include "scene/PTraversalTransform.h"

#include <cfloat>
#include <unordered_set>

namespace Ruviv {

namespace {

constexpr const char* kUnnamedMesh = "UnnamedCOLLADAMesh";
constexpr const char* kUnnamedScene = "RuvivUnnamedScene";

// The geometries a skin weighs, directly or through the morph it skins: their vertices keep the
// "vertices" entry they came from when equal ones are joined.
std::unordered_set<const domGeometry*> skinnedGeometries(const domCOLLADA& root)
{
    std::unordered_set<const domGeometry*> skinned;
    for (uint32_t l = 0; l < root.libraryControllers.getCount(); ++l) {
        const domControllerLibrary* library = root.libraryControllers.get(l);
        for (uint32_t c = 0; library != nullptr && c < library->controller.getCount(); ++c) {
            const domController* controller = library->controller.get(c);
            if (controller == nullptr || controller->skin == nullptr) {
                continue;
            }
            // A skin may name a geometry or a morph controller. Only one morph is followed, so a
            // skin over a morph of another morph adds nothing to the set.
            daeElement* source = controller->skin->sourceLink.getTarget();
            if (const auto* morphed = daeCast<domController>(source); morphed != nullptr && morphed->morph != nullptr) {
                source = morphed->morph->sourceLink.getTarget();
            }
            if (const auto* geometry = daeCast<domGeometry>(source)) {
                skinned.insert(geometry);
            }
        }
    }
    return skinned;
}

} // namespace

// Without an asset, or without one of its two elements, the matching database setting is left as
// it was. A unit of 0.01 metres gives the scale (0.01, 0.01, 0.01).
void PColladaLoader1_4::applyAsset(const domCOLLADA& root)
{
    if (root.asset == nullptr) {
        return;
    }
    if (root.asset->upAxis != nullptr) {
        // Only the first letter decides: "Z_UP" gives (0, 0, 1), "X_UP" gives (1, 0, 0), and other
        // text, empty text included, stays at the Y axis.
        const char axis = root.asset->upAxis->getContent()[0];
        float up[3] = {0.0f, 1.0f, 0.0f};
        if (axis == 'X' || axis == 'x') {
            up[0] = 1.0f;
            up[1] = 0.0f;
        } else if (axis == 'Z' || axis == 'z') {
            up[1] = 0.0f;
            up[2] = 1.0f;
        }
        database->setUp(up);
    }
    if (root.asset->unit != nullptr) {
        const float meter = root.asset->unit->meter.value;
        const float scale[3] = {meter, meter, meter};
        database->setScale(scale);
    }
}

// Walks the mesh twice: the counter finds how many segments there are, then the getter fills them,
// because the set has to be sized before it is written. The out parameter is null from the start
// and set only on success, so a caller does not see a half-built set.
PResult PColladaLoader1_4::buildSegmentSet(const char* name, domMesh& mesh, bool indexed, domVertices* vertexOverride,
                                           PSegmentSet*& segmentSet, bool keepVertexColumn)
{
    segmentSet = nullptr;
    PSegmentCounter counter;
    (void)visitMeshPrimitives(mesh, counter);
    PSegmentSet* made = nullptr;
    PResult result = database->createObject(PUniqueName(database, "%s", name).c_str(), made);
    // The pointer decides here, not the result: a null object without a reported error is returned
    // as out of memory, so success cannot come without a set.
    if (made == nullptr) {
        return result != PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
    }
    result = made->setSegmentCount(counter.segmentCount);
    if (result == PE_RESULT_NO_ERROR) {
        PSegmentGetter getter(made, indexed, vertexOverride, keepVertexColumn);
        result = visitMeshPrimitives(mesh, getter);
    }
    if (result != PE_RESULT_NO_ERROR) {
        // The set was made in the database before it was filled, so a failed build has to remove
        // it again.
        destroySegmentSet(made);
        return result;
    }
    segmentSet = made;
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader1_4::processGeometries(domCOLLADA& root)
{
    // Gathered before the loop because the answer is needed while each set is built. The
    // controllers' links must be resolved by now, or a skinned geometry would be built without its
    // vertex column.
    const std::unordered_set<const domGeometry*> skinned = skinnedGeometries(root);
    for (uint32_t l = 0; l < root.libraryGeometries.getCount(); ++l) {
        const domGeometryLibrary* library = root.libraryGeometries.get(l);
        for (uint32_t g = 0; library != nullptr && g < library->geometry.getCount(); ++g) {
            domGeometry* geometry = library->geometry.get(g);
            if (geometry == nullptr || geometry->mesh == nullptr) {
                continue;
            }
            PSegmentCounter counter;
            (void)visitMeshPrimitives(*geometry->mesh, counter);
            // A mesh without primitives leaves its geometry's user object untouched, so readers of
            // the user object must allow for a geometry without a set.
            if (counter.segmentCount == 0) {
                continue;
            }
            const char* name = geometry->getId()[0] != '\0' ? geometry->getId() : kUnnamedMesh;
            PSegmentSet* segmentSet = nullptr;
            const PResult result =
                buildSegmentSet(name, *geometry->mesh, true, nullptr, segmentSet, skinned.count(geometry) != 0);
            if (result != PE_RESULT_NO_ERROR) {
                colladaPrintf("PCollada Import: geometry \"%s\" could not be converted (result %d)\n", name,
                              static_cast<int>(result));
                return result;
            }
            geometry->setUserObject(segmentSet);
        }
    }
    return PE_RESULT_NO_ERROR;
}

// After the first success the set is kept in the geometry, and later calls return it whatever mesh
// they pass. A failed build leaves the field null, so the next call tries again.
PSegmentSet* PColladaLoader1_4::getUnindexedSegmentSet(domGeometry& geometry, PResult* result, domMesh* mesh)
{
    PResult status = PE_RESULT_NO_ERROR;
    PSegmentSet* segmentSet = geometry.unindexedSegmentSet;
    domMesh* walked = mesh != nullptr ? mesh : geometry.mesh;
    if (segmentSet == nullptr) {
        PSegmentCounter counter;
        // The geometry's own mesh is needed even when another one is walked, because its
        // "vertices" then serve as the override.
        if (geometry.mesh == nullptr || walked == nullptr) {
            status = PE_RESULT_NOT_FOUND;
        } else if ((void)visitMeshPrimitives(*walked, counter), counter.segmentCount == 0) {
            status = PE_RESULT_INVALID_ARGUMENT;
        } else {
            const PUniqueName name(database, "Unindexed-%s",
                                   geometry.getId()[0] != '\0' ? geometry.getId() : "Unnamed");
            status = buildSegmentSet(name.c_str() != nullptr ? name.c_str() : "Unindexed", *walked, false,
                                     walked != geometry.mesh ? geometry.mesh->vertices : nullptr, segmentSet);
            geometry.unindexedSegmentSet = segmentSet;
        }
    }
    if (result != nullptr) {
        *result = status;
    }
    return segmentSet;
}

// The results of listing the scene and converting its nodes are dropped, so null means only that
// the root itself could not be made.
PRootNode* PColladaLoader1_4::convertVisualScene(const domVisualScene& scene)
{
    const char* name = scene.getId()[0] != '\0' ? scene.getId() : kUnnamedScene;
    PRootNode* root = createRootNode(database, PUniqueName(database, "%s", name).c_str());
    if (root != nullptr) {
        (void)database->addScene(root);
        (void)processNodes(scene.node, root);
    }
    return root;
}

// Starts with the visual scene that the document instances. Without an instance, or when its root
// cannot be made, all visual scenes are converted instead. A document with neither an instance nor
// a visual scene still succeeds.
PResult PColladaLoader1_4::processScenes(domCOLLADA& root)
{
    PRootNode* sceneRoot = nullptr;
    const domVisualSceneInstance* instance = root.scene != nullptr ? root.scene->instanceVisualScene : nullptr;
    if (instance != nullptr) {
        const auto* scene = daeCast<domVisualScene>(instance->url.getTarget());
        if (scene == nullptr) {
            // A reference that finds nothing does not refuse the document: the library's first visual
            // scene stands in for it. One that finds another element still fails the run.
            const bool unresolved = instance->url.getTarget() == nullptr;
            // Takes the first scene of the first library that has one: with libraries of 0 and 2
            // scenes, the first turn leaves null, the second finds entry 0 and the loop ends.
            for (uint32_t l = 0; unresolved && l < root.libraryVisualScenes.getCount() && scene == nullptr; ++l) {
                const domVisualSceneLibrary* library = root.libraryVisualScenes.get(l);
                scene = library != nullptr && library->visualScene.getCount() != 0 ? library->visualScene.get(0)
                                                                                     : nullptr;
            }
            colladaPrintf("PCollada Import: the scene's instance_visual_scene \"%s\" names no visual scene%s\n",
                          instance->url.getText(), scene != nullptr ? "; the first visual scene is used" : "");
            if (scene == nullptr) {
                return PE_RESULT_UNKNOWN_ERROR;
            }
        }
        sceneRoot = convertVisualScene(*scene);
    }
    // Without a root from the scene's instance, every visual scene becomes one.
    const uint32_t libraries = sceneRoot == nullptr ? root.libraryVisualScenes.getCount() : 0;
    for (uint32_t l = 0; l < libraries; ++l) {
        const domVisualSceneLibrary* library = root.libraryVisualScenes.get(l);
        for (uint32_t s = 0; library != nullptr && s < library->visualScene.getCount(); ++s) {
            if (const domVisualScene* scene = library->visualScene.get(s)) {
                if (PRootNode* made = convertVisualScene(*scene)) {
                    // The last root made wins, and only that one gets the traversal below.
                    sceneRoot = made;
                }
            }
        }
    }
    if (sceneRoot != nullptr) {
        PTraversalTransform traversal;
        (void)traversal.traverseFrom(sceneRoot, nullptr);
    }
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader1_4::processDocument(domCOLLADA& root)
{
    applyAsset(root);
    const PResult result = processGeometries(root);
    if (result != PE_RESULT_NO_ERROR) {
        colladaPrintf("PCollada Import: the geometry step failed with %d\n", static_cast<int>(result));
        return result;
    }
    // Images come before effects, because an effect's diffuse texture is looked up through the
    // user object that the image step fills.
    processImages(root);
    const PResult effectResult = processEffects(root);
    if (effectResult != PE_RESULT_NO_ERROR) {
        return effectResult;
    }
    const PResult sceneResult = processScenes(root);
    if (sceneResult != PE_RESULT_NO_ERROR) {
        return sceneResult;
    }
    (void)processGeometryInstances(database);
    (void)processControllerInstances();
    (void)processNodeInstances();
    // Runs after the conversion steps because it drives the animated targets that were recorded
    // while objects were made.
    const PResult animationResult = processAnimations(root);
    if (animationResult != PE_RESULT_NO_ERROR) {
        colladaPrintf("PCollada Import: the animation step failed with %d\n", static_cast<int>(animationResult));
        return animationResult;
    }
    finishBounds();
    return PE_RESULT_NO_ERROR;
}

void PColladaLoader1_4::finishBounds()
{
    // A joint no skin gave a box keeps the empty box; it becomes a point at the origin.
    const Vectormath::Aos::Point3 emptyMinimum(FLT_MAX, FLT_MAX, FLT_MAX);
    const Vectormath::Aos::Point3 emptyMaximum(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (PDatabaseListableIterator<PJointNode> it(database); it.isValid(); it.next()) {
        PJointNode* joint = it.getCurrent();
        const Vectormath::Aos::Point3& minimum = joint->getBoundsMinimum();
        const Vectormath::Aos::Point3& maximum = joint->getBoundsMaximum();
        // All six values must match exactly, so a real box, even one shrunk to a single point, is
        // kept as it is.
        if (minimum.getX() == emptyMinimum.getX() && minimum.getY() == emptyMinimum.getY() &&
            minimum.getZ() == emptyMinimum.getZ() && maximum.getX() == emptyMaximum.getX() &&
            maximum.getY() == emptyMaximum.getY() && maximum.getZ() == emptyMaximum.getZ()) {
            joint->setBounds(Vectormath::Aos::Point3(0.0f, 0.0f, 0.0f), Vectormath::Aos::Point3(0.0f, 0.0f, 0.0f));
        }
    }
    // Has to follow the loop above: a joint still holding the inverted box would bring FLT_MAX
    // values into the skin's bounds.
    for (PDatabaseListableIterator<PSkinNode> it(database); it.isValid(); it.next()) {
        it.getCurrent()->updateBoundsFromJoints();
    }
}

} // namespace Ruviv
