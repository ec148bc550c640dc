#pragma once

#include "Foundation/Rectangle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ruviv {
class PCameraNode;
class PDatabase;
class PNode;
class PRootNode;
class PShaderInstance;
class PTexture;
} // namespace Ruviv

class AnimationController;
struct SceneGeometry;
struct SceneGeometryNode;

// The game's handle on what it draws: one or more engine databases (its layers, in draw order), each
// with a scene root and an orthographic camera. Geometry, models and textures are added to a layer;
// index -1 means the current layer, and an index outside the layers is a caller error. The databases,
// roots and cameras outlive the scene; releasing the databases is the owner's business. Main thread.
class Scene
{
public:
    explicit Scene(uint32_t databaseHandle);
    Scene(const std::vector<uint32_t>& databaseHandles, uint32_t current);
    virtual ~Scene() = default;

    Ruviv::PRootNode* getRootNode(int32_t index = -1) const;
    uint32_t getDatabaseHandle(int32_t index = -1) const;
    // Whether the scene has the layer (-1: the current one).
    bool hasLayer(int32_t index) const { return layer(index) < databases.size(); }
    const std::vector<Ruviv::PCameraNode*>& getCameras() const { return cameras; }
    // The camera of the last layer.
    Ruviv::PCameraNode* getCamera() const { return camera; }

    // A copy of the catalogue's model in the layer, made a child of the layer's root; null when the
    // model cannot be loaded.
    Ruviv::PNode* addModel(const std::string& modelName, int32_t index = -1);
    // The same for an animated model: the copy is written to node (null when it cannot be loaded) and
    // its new animation controller, owned by the caller, returned.
    AnimationController* addAnimatedModel(const std::string& modelName, const std::string& animationName,
                                          Ruviv::PNode*& node, int32_t index = -1);
    // The texture in the layer's database (see applyTextureSettings), holding the database meanwhile.
    Ruviv::PTexture* loadTexture(const std::string& textureName, uint32_t wrapMode, int32_t index = -1,
                                 bool linearNoMipmaps = false);
    // The named texture in the database, found there or cloned from the catalogue, with both wrap modes
    // set (0 clamp, 1 repeat, 2 clamp to edge, 3 clamp to border) and, with linearNoMipmaps, linear
    // filters without mipmaps; null when it cannot be loaded. The caller holds the database.
    static Ruviv::PTexture* applyTextureSettings(Ruviv::PDatabase* database, const std::string& textureName,
                                                 uint32_t wrapMode, bool linearNoMipmaps);

    // Builds the mesh's engine objects in the database below root, drawn with the shader instance or,
    // for null, a new instance of the catalogue's shader "sceneaddgeometryasnode". Creation stops at the
    // first object that cannot be made (logged once); the record holds what was made. The caller holds
    // the database and owns the record.
    static SceneGeometryNode* addGeometry(Ruviv::PDatabase* database, Ruviv::PNode* root,
                                          const SceneGeometry& geometry, Ruviv::PShaderInstance* shader,
                                          bool useModifierNetwork);
    // addGeometry under the layer's root, holding the layer's database meanwhile.
    SceneGeometryNode* addGeometryAsNode(const SceneGeometry& geometry, Ruviv::PShaderInstance* shader,
                                         int32_t index = -1, bool useModifierNetwork = true);
    SceneGeometryNode* addGeometryAsNodeToCurrent(const SceneGeometry& geometry,
                                                  Ruviv::PShaderInstance* shader);
    // A quad over the rectangle drawn with the named texture through the engine's textured shader, at
    // depth z (a quad behind another at the same depth would hide it: the later one fails the depth test).
    static SceneGeometryNode* addTexturedQuad(Ruviv::PDatabase* database, Ruviv::PNode* root,
                                              const std::string& textureName, const Rectanglef& rectangle,
                                              float z = 0.0f);
    // An instance "shader..." of the engine's textured shader group (2, or 4 when alternate) whose
    // parameter 0 is the texture when one is given. The caller holds the database.
    static Ruviv::PShaderInstance* createBuiltInShaderInstance(Ruviv::PDatabase* database,
                                                               Ruviv::PTexture* texture, bool alternate);
    // Every render instance below node gets the shader instance (or none) with the flag.
    static void replaceShadersInNode(Ruviv::PNode* node, Ruviv::PShaderInstance* shader, bool flag);
    // The same, then the shader instances it replaced are deleted, each once.
    static void replaceShadersInNodeAndDelete(Ruviv::PNode* node, Ruviv::PShaderInstance* shader, bool flag);

private:
    void build();
    size_t layer(int32_t index) const;

    Ruviv::PCameraNode* camera = nullptr;
    std::vector<uint32_t> databases;
    std::vector<Ruviv::PCameraNode*> cameras;
    std::vector<Ruviv::PRootNode*> roots;
    uint32_t current = 0;
};
