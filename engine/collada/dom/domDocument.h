#pragma once

#include "collada/dom/daeContent.h"
#include "collada/dom/domInstances.h"

namespace Ruviv {

// The document root: its version, its asset, its libraries of each kind and its scene.
class domCOLLADA final : public daeElement
{
    RUVIV_DAE_IDENTITY(COLLADA)
    RUVIV_DAE_SINGLE(Asset, asset)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(AnimationLibrary, libraryAnimations)
    RUVIV_DAE_LIST(AnimationClipLibrary, libraryAnimationClips)
    RUVIV_DAE_LIST(CameraLibrary, libraryCameras)
    RUVIV_DAE_LIST(ControllerLibrary, libraryControllers)
    RUVIV_DAE_LIST(EffectLibrary, libraryEffects)
    RUVIV_DAE_LIST(GeometryLibrary, libraryGeometries)
    RUVIV_DAE_LIST(ImageLibrary, libraryImages)
    RUVIV_DAE_LIST(LightLibrary, libraryLights)
    RUVIV_DAE_LIST(MaterialLibrary, libraryMaterials)
    RUVIV_DAE_LIST(NodeLibrary, libraryNodes)
    RUVIV_DAE_LIST(SceneLibrary, libraryScenes)
    RUVIV_DAE_LIST(VisualSceneLibrary, libraryVisualScenes)
    RUVIV_DAE_SINGLE(Scene, scene)

public:
    using daeElement::daeElement;
    ~domCOLLADA() override;
    void readAttributes(const char** attributes) override;
    // The scene, or null when the document has none.
    domScene* getScene() const { return scene; }

    daeStringAttribute version;
    daeStringAttribute xmlns;
    domAsset* asset = nullptr;
    daeElementList<domExtra> extra;
    daeElementList<domAnimationLibrary> libraryAnimations;
    daeElementList<domAnimationClipLibrary> libraryAnimationClips;
    daeElementList<domCameraLibrary> libraryCameras;
    daeElementList<domControllerLibrary> libraryControllers;
    daeElementList<domEffectLibrary> libraryEffects;
    daeElementList<domGeometryLibrary> libraryGeometries;
    daeElementList<domImageLibrary> libraryImages;
    daeElementList<domLightLibrary> libraryLights;
    daeElementList<domMaterialLibrary> libraryMaterials;
    daeElementList<domNodeLibrary> libraryNodes;
    daeElementList<domSceneLibrary> libraryScenes;
    daeElementList<domVisualSceneLibrary> libraryVisualScenes;
    domScene* scene = nullptr;
};

// The asset description: its up axis and unit (its other children are kept as generic elements).
class domAsset final : public daeElement
{
    RUVIV_DAE_IDENTITY(Asset)
    RUVIV_DAE_SINGLE(UpAxis, upAxis)
    RUVIV_DAE_SINGLE(Unit, unit)

public:
    using daeElement::daeElement;
    ~domAsset() override;

    domUpAxis* upAxis = nullptr;
    domUnit* unit = nullptr;
};

// The length unit: "meter" metres per unit (1 when absent).
class domUnit final : public daeElement
{
    RUVIV_DAE_IDENTITY(Unit)

public:
    using daeElement::daeElement;
    ~domUnit() override;
    void readAttributes(const char** attributes) override;

    daeStringAttribute unitName;
    daeFloatAttribute meter;
};

// The up axis as the document writes it ("Y_UP").
class domUpAxis final : public daeElementWithStringContent
{
    RUVIV_DAE_IDENTITY(UpAxis)

public:
    using daeElementWithStringContent::daeElementWithStringContent;
    ~domUpAxis() override;
};

// The scene: which visual scene the document shows.
class domScene final : public daeElement
{
    RUVIV_DAE_IDENTITY(Scene)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_SINGLE(VisualSceneInstance, instanceVisualScene)
    RUVIV_DAE_LIST(PhysicsSceneInstance, instancePhysicsScene)

public:
    using daeElement::daeElement;
    ~domScene() override;

    daeElementList<domExtra> extra;
    domVisualSceneInstance* instanceVisualScene = nullptr;
    daeElementList<domPhysicsSceneInstance> instancePhysicsScene;
};

// A visual scene: its top-level nodes.
class domVisualScene final : public daeElement
{
    RUVIV_DAE_IDENTITY(VisualScene)
    RUVIV_DAE_SINGLE(Asset, asset)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(Node, node)

public:
    using daeElement::daeElement;
    ~domVisualScene() override;

    domAsset* asset = nullptr;
    daeElementList<domExtra> extra;
    daeElementList<domNode> node;
};

// A node: its child nodes and instances; its transforms are its transform children in document
// order.
class domNode final : public daeElement
{
    RUVIV_DAE_IDENTITY(Node)
    RUVIV_DAE_SINGLE(Asset, asset)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(Node, node)
    RUVIV_DAE_LIST(GeometryInstance, instanceGeometry)
    RUVIV_DAE_LIST(CameraInstance, instanceCamera)
    RUVIV_DAE_LIST(LightInstance, instanceLight)
    RUVIV_DAE_LIST(ControllerInstance, instanceController)
    RUVIV_DAE_LIST(NodeInstance, instanceNode)

public:
    using daeElement::daeElement;
    ~domNode() override;
    // "type" defaults to "NODE"; "layer" is kept whole.
    void readAttributes(const char** attributes) override;

    daeStringAttribute type;
    daeStringAttribute layer;
    domAsset* asset = nullptr;
    daeElementList<domExtra> extra;
    daeElementList<domNode> node;
    daeElementList<domGeometryInstance> instanceGeometry;
    daeElementList<domCameraInstance> instanceCamera;
    daeElementList<domLightInstance> instanceLight;
    daeElementList<domControllerInstance> instanceController;
    daeElementList<domNodeInstance> instanceNode;
};

// An instance of a geometry: the geometry it names and its material binding.
class domGeometryInstance final : public daeElement
{
    RUVIV_DAE_IDENTITY(GeometryInstance)
    RUVIV_DAE_SINGLE(BindMaterial, bindMaterial)

public:
    using daeElement::daeElement;
    ~domGeometryInstance() override;
    void readAttributes(const char** attributes) override;

    bool hasUrl = false;
    daeElementLink url;
    domBindMaterial* bindMaterial = nullptr;
};

} // namespace Ruviv
