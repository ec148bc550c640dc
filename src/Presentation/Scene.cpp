/*
 * Builds the layers of a scene, one root node and one orthographic camera for each database
 * handle, and then fills them with models, textures and meshes. Callers choose a layer by index,
 * and a negative index means the current one. A mesh grows in a fixed order, from data source to
 * segment set to render node to render instances, and its record holds what was made up to the
 * point of a failure. The public calls that take an index for a texture or mesh lock that layer's
 * database around the work, while the helpers that are handed a database pointer take no lock in
 * their own code.
 */
#include "Presentation/Scene.h"

#include "Presentation/ContentManager.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/Shader.h"

#include "Foundation/DatabaseHolds.h"
#include "Foundation/Log.h"
#include "Foundation/ReplaceShadersInNode.h"

#include "animation/PModifierNetwork.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkHandler.h"
#include "core/PUniqueName.h"
#include "framework/FWApplication.h"
#include "framework/PExtraGeometry.h"
#include "framework/PExtraRenderInstances.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderNode.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PTexture.h"
#include "scene/PCameraNode.h"
#include "scene/PRootNode.h"

#include <cstring>

namespace {

using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;

// The orthographic view every layer starts with, until the game camera places its own.
constexpr float kViewLeft = -50.0f;
constexpr float kViewRight = 50.0f;
constexpr float kViewBottom = -90.0f;
constexpr float kViewTop = 30.0f;

// A mesh object that cannot be made ends the build; the first such failure of the run is logged.
void logGeometryFailure(const char* what)
{
    static bool logged = false;
    if (!logged) {
        logged = true;
        Log::write(std::string("SCENE: cannot create the mesh's ") + what);
    }
}

template <typename T> T* createUnique(Ruviv::PDatabase* database, const char* base)
{
    // The base name goes in as an argument and not as the format, so a percent sign in it would be
    // plain text.
    Ruviv::PUniqueName name(database, "%s", base);
    T* object = nullptr;
    if (name.c_str() == nullptr ||
        database->createObject(name.c_str(), object) != Ruviv::PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    return object;
}

void copyStream(Ruviv::PRenderDataSource* data, uint32_t stream, const std::vector<float>& values,
                size_t perVertex, uint32_t vertices)
{
    Ruviv::PRenderStream* target = data->getStream(stream);
    if (target == nullptr || target->getDataBlock() == nullptr) {
        return;
    }
    // A geometry whose lists are short leaves the rest of the stream zero.
    const size_t count = std::min(values.size(), perVertex * vertices);
    // The values are copied as one run, so each stream needs a data block of its own with no gaps
    // between vertices. For 4 vertices of 3 floats at most 12 floats are copied: a list of 15 is
    // cut there and cannot run past the stream.
    std::memcpy(target->getDataBlock()->getData(), values.data(), count * sizeof(float));
}

// The data source of the mesh with its index source, filled; null when it cannot be made.
Ruviv::PRenderDataSource* createMeshData(Ruviv::PDatabase* database, const SceneGeometry& geometry)
{
    // The order of these entries fixes the stream numbers 0, 1 and 2 that the copyStream calls
    // below use.
    const Ruviv::Extra::StreamDefinition streams[] = {
        {Ruviv::kDataTypeFloat3, &Ruviv::PRenderType::vertex},
        {Ruviv::kDataTypeFloat3, &Ruviv::PRenderType::normal},
        {Ruviv::kDataTypeFloat2, &Ruviv::PRenderType::st},
    };
    const uint32_t vertices = geometry.getVertexCount();
    Ruviv::PUniqueName name(database, "%s", "meshDataSrc");
    // An empty mesh ends here, and addGeometry then reports it as a failed data source.
    if (vertices == 0 || name.c_str() == nullptr) {
        return nullptr;
    }
    // The vertex count is passed twice, as the number of vertices and of indices: two separate
    // quads have 8 of each.
    Ruviv::PRenderDataSource* data = Ruviv::Extra::createRenderDataSource(
        database, name.c_str(), vertices, vertices, Ruviv::kDataTypeUint, Ruviv::kPrimitiveQuads, 3, streams);
    // A source without an index source goes back unfilled and not as null, so that addGeometry can
    // delete it.
    if (data == nullptr || data->getIndexSource() == nullptr) {
        return data;
    }
    copyStream(data, 0, geometry.positions, 3, vertices);
    copyStream(data, 1, geometry.normals, 3, vertices);
    copyStream(data, 2, geometry.texCoords, 2, vertices);
    Ruviv::PRenderIndexSource* indices = data->getIndexSource();
    // The length comes from the vertex count and not from the list, so geometry.indices must hold
    // at least one index per vertex. The index range is computed afterwards because it depends on
    // the indices written here.
    std::memcpy(indices->getIndices(), geometry.indices.data(), vertices * sizeof(uint32_t));
    (void)indices->computeIndexRange();
    return data;
}

} // namespace

Scene::Scene(uint32_t databaseHandle) : databases{databaseHandle}
{
    build();
}

Scene::Scene(const std::vector<uint32_t>& databaseHandles, uint32_t current)
    : databases(databaseHandles), current(current)
{
    build();
}

// Adds one entry to roots and one to cameras for each handle, null where something could not be
// made, so that a layer has the same index in all three lists. It appends, so it must run just
// once, after databases is set.
void Scene::build()
{
    for (uint32_t handle : databases) {
        // The layer's database is marked loaded here, so the hold cannot wait for its load.
        Ruviv::PDatabaseLock hold(handle, false);
        Ruviv::PDatabase* database = hold.getDatabase();
        Ruviv::PRootNode* root =
            database != nullptr ? createUnique<Ruviv::PRootNode>(database, "root") : nullptr;
        roots.push_back(root);
        Ruviv::PCameraNode* layerCamera = nullptr;
        if (root != nullptr) {
            (void)database->addScene(root);
            database->setLoaded();
            layerCamera = createUnique<Ruviv::PCameraNode>(database, "cam1");
        }
        if (layerCamera != nullptr) {
            (void)root->addChild(layerCamera);
            layerCamera->setIsPerspective(false);
            // The view is 100 units wide and 120 high, and the origin is off centre vertically: 30
            // units below the top edge and 90 above the bottom one.
            layerCamera->setOrthographic(kViewLeft, kViewRight, kViewBottom, kViewTop);
            layerCamera->lookAt(Point3(0, 0, 30), Point3(0, 0, 0), Vector3(0, 1, 0));
        }
        // Every turn overwrites camera, so it ends as the last layer's camera whatever current is,
        // and as null if that camera could not be made.
        camera = layerCamera;
        cameras.push_back(layerCamera);
    }
}

size_t Scene::layer(int32_t index) const
{
    // With current at 2, index -1 gives layer 2 and index 0 gives layer 0. The range is not
    // checked here; the at() calls of the getters throw std::out_of_range for a layer that does
    // not exist.
    return index < 0 ? current : static_cast<size_t>(index);
}

Ruviv::PRootNode* Scene::getRootNode(int32_t index) const
{
    // The entry itself can be null, when build could not make the layer's root.
    return roots.at(layer(index));
}

uint32_t Scene::getDatabaseHandle(int32_t index) const
{
    return databases.at(layer(index));
}

Ruviv::PNode* Scene::addModel(const std::string& modelName, int32_t index)
{
    ContentManager& content = ContentManager::getInstance();
    // The clone is made in the database of the same layer whose root it is then hung under.
    Ruviv::PNode* node = content.cloneModel(content.getModelPath(modelName), getDatabaseHandle(index));
    if (node != nullptr) {
        (void)getRootNode(index)->addChild(node);
    }
    return node;
}

AnimationController* Scene::addAnimatedModel(const std::string& modelName, const std::string& animationName,
                                            Ruviv::PNode*& node, int32_t index)
{
    ContentManager& content = ContentManager::getInstance();
    AnimationController* controller =
        content.getAnimatedModel(content.getModelPath(modelName), getDatabaseHandle(index), animationName, node);
    // The node comes back through the reference parameter, apart from the controller, so it is
    // tested by itself.
    if (node != nullptr) {
        (void)getRootNode(index)->addChild(node);
    }
    Ruviv::FWApplication::markRenderBuffersDirty();
    return controller;
}

Ruviv::PTexture* Scene::loadTexture(const std::string& textureName, uint32_t wrapMode, int32_t index,
                                    bool linearNoMipmaps)
{
    const uint32_t handle = getDatabaseHandle(index);
    // The lock covers the lookup and the changes to the texture's settings. A null database skips
    // the work but still goes through the one unlock below instead of returning early.
    Ruviv::PDatabase* database = lockDatabase(handle, kDatabaseExclusive);
    Ruviv::PTexture* texture = database != nullptr
                                   ? applyTextureSettings(database, textureName, wrapMode, linearNoMipmaps)
                                   : nullptr;
    unlockDatabase(handle);
    return texture;
}

Ruviv::PTexture* Scene::applyTextureSettings(Ruviv::PDatabase* database, const std::string& textureName,
                                             uint32_t wrapMode, bool linearNoMipmaps)
{
    Ruviv::PTexture* texture = ContentManager::getInstance().getTextureInDatabase(textureName, database);
    if (texture == nullptr) {
        return nullptr;
    }
    // These settings belong to the texture and not to one use of it: when the same texture is
    // asked for again with another wrap mode, the latest call decides for everything that draws
    // with it.
    texture->setWrapS(wrapMode);
    texture->setWrapT(wrapMode);
    // Without the flag the filters and mipmaps are left as they are, so a texture once set to
    // linear is not set back by a later call.
    if (linearNoMipmaps) {
        texture->setAutomipmap(false);
        texture->setMinFilter(1);
        texture->setMagFilter(1);
    }
    return texture;
}

// Returns a record in every case, never null, so callers learn of a failure from its members: a
// null renderNode means the build ended before there was a node to draw. What was made before a
// failure stays in the record and is not undone.
SceneGeometryNode* Scene::addGeometry(Ruviv::PDatabase* database, Ruviv::PNode* root,
                                      const SceneGeometry& geometry, Ruviv::PShaderInstance* shader,
                                      bool useModifierNetwork)
{
    auto* record = new SceneGeometryNode();
    if (database == nullptr || root == nullptr) {
        logGeometryFailure("database or root");
        return record;
    }
    Ruviv::PRenderDataSource* data = createMeshData(database, geometry);
    if (data == nullptr || data->getIndexSource() == nullptr) {
        if (data != nullptr) {
            delete data;
        }
        logGeometryFailure("data source");
        return record;
    }
    record->segmentSet = createUnique<Ruviv::PSegmentSet>(database, "segmentSetMesh");
    // The order of these tests matters: the segment count is set before segment 0 is given its
    // data.
    if (record->segmentSet == nullptr ||
        record->segmentSet->setSegmentCount(1) != Ruviv::PE_RESULT_NO_ERROR ||
        record->segmentSet->setRenderDataSource(0, data) != Ruviv::PE_RESULT_NO_ERROR) {
        // The data source is deleted only when the segment set does not hold it. If the set took
        // it and still reported an error, deleting it would leave the set with a dangling pointer.
        if (record->segmentSet == nullptr || record->segmentSet->getRenderDataSource(0) != data) {
            delete data;
        }
        logGeometryFailure("segment set");
        return record;
    }
    record->renderNode = createUnique<Ruviv::PRenderNode>(database, "meshRenderNode");
    if (record->renderNode == nullptr || root->addChild(record->renderNode) != Ruviv::PE_RESULT_NO_ERROR) {
        logGeometryFailure("render node");
        return record;
    }
    record->renderNode->setBounds(Point3(geometry.boundsMin), Point3(geometry.boundsMax));
    // Only a fallback instance made here is noted in record->shader. An instance the caller passed
    // in is used but not recorded.
    if (shader == nullptr) {
        Shader* fallback = ContentManager::getInstance().getShader("sceneaddgeometryasnode", "mesh_vert",
                                                                   "font_frag", false);
        shader = fallback != nullptr ? fallback->createShaderInstance() : nullptr;
        record->shader = shader;
    }
    if (shader == nullptr) {
        logGeometryFailure("shader instance");
        return record;
    }
    if (useModifierNetwork) {
        Ruviv::PModifierNetwork* network = Ruviv::getBuiltInModifierNetwork(0);
        // A network without modifiers counts as none, and the mesh then gets plain render
        // instances.
        record->modifierNetwork = network != nullptr && network->getModifierCount() > 0 ? network : nullptr;
    }
    if (record->modifierNetwork != nullptr) {
        (void)Ruviv::Extra::createModifierNetworkInstances(record->renderNode, record->segmentSet, shader,
                                                           record->modifierNetwork);
    } else {
        (void)Ruviv::Extra::createRenderInstances(record->renderNode, record->segmentSet, shader);
    }
    return record;
}

SceneGeometryNode* Scene::addGeometryAsNode(const SceneGeometry& geometry, Ruviv::PShaderInstance* shader,
                                            int32_t index, bool useModifierNetwork)
{
    const uint32_t handle = getDatabaseHandle(index);
    Ruviv::PDatabase* database = lockDatabase(handle, kDatabaseExclusive);
    SceneGeometryNode* record =
        addGeometry(database, getRootNode(index), geometry, shader, useModifierNetwork);
    // addGeometry reports its failures through the record it returns, so the unlock is reached
    // after those as well.
    unlockDatabase(handle);
    return record;
}

SceneGeometryNode* Scene::addGeometryAsNodeToCurrent(const SceneGeometry& geometry,
                                                     Ruviv::PShaderInstance* shader)
{
    // The -1 picks the current layer, and the modifier network is asked for.
    return addGeometryAsNode(geometry, shader, -1, true);
}

SceneGeometryNode* Scene::addTexturedQuad(Ruviv::PDatabase* database, Ruviv::PNode* root,
                                          const std::string& textureName, const Rectanglef& rectangle,
                                          float z)
{
    SceneGeometry geometry;
    geometry.fromRectangles({rectangle}, z);
    // The null shader makes addGeometry put its fallback instance on the quad first. The quad
    // keeps that one if the built-in instance cannot be made below.
    SceneGeometryNode* record = addGeometry(database, root, geometry, nullptr, true);
    Ruviv::PTexture* texture = applyTextureSettings(database, textureName, 1, false);
    Ruviv::PShaderInstance* shader = createBuiltInShaderInstance(database, texture, false);
    if (record->renderNode != nullptr && shader != nullptr) {
        replaceShadersInNodeAndDelete(record->renderNode, shader, true);
        // record->shader pointed to the fallback, which the call above has deleted, so it has to
        // be set to the new instance.
        record->shader = shader;
    }
    return record;
}

Ruviv::PShaderInstance* Scene::createBuiltInShaderInstance(Ruviv::PDatabase* database,
                                                           Ruviv::PTexture* texture, bool alternate)
{
    Ruviv::PShaderGroup* group = Ruviv::getBuiltInShaderGroup(alternate ? 4 : 2);
    if (group == nullptr || database == nullptr) {
        return nullptr;
    }
    Ruviv::PUniqueName name(database, "%s", "shader");
    Ruviv::PShaderInstance* instance =
        name.c_str() != nullptr ? group->createShaderInstance(database, name.c_str(), nullptr) : nullptr;
    // A null texture is no failure: the instance is still returned, with its parameter 0 left
    // unset here.
    if (instance != nullptr && texture != nullptr) {
        (void)instance->setParameterTexture(0, instance, texture, Ruviv::getDefaultLinkHandler());
    }
    (void)group->updateFromPrograms();
    return instance;
}

// The replaced instances stay alive, unlike in replaceShadersInNodeAndDelete, so this is the one
// to use when something else still holds them.
void Scene::replaceShadersInNode(Ruviv::PNode* node, Ruviv::PShaderInstance* shader, bool flag)
{
    if (node != nullptr) {
        ReplaceShadersInNode traversal(shader, flag);
        (void)traversal.traverse(node, nullptr);
    }
}

void Scene::replaceShadersInNodeAndDelete(Ruviv::PNode* node, Ruviv::PShaderInstance* shader, bool flag)
{
    if (node == nullptr) {
        return;
    }
    ReplaceShadersInNode traversal(shader, flag);
    (void)traversal.traverse(node, nullptr);
    // Deletion waits until the whole tree has been walked, because several render instances can
    // share one shader instance and a later one would otherwise still point to a deleted object.
    // It relies on getReplaced naming each instance once and not naming the new shader.
    for (Ruviv::PShaderInstance* replaced : traversal.getReplaced()) {
        delete replaced;
    }
}
