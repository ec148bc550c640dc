/*
 * Generates twelve final element classes from one macro, one for each kind of library. The
 * identity, single and list macros at the top of a class tie child types to the members below
 * them: one asset, any number of extras, and a list of the library's own item type. The asset
 * pointer starts null and the lists hold what arrives while a document is read. Constructors are
 * inherited from daeElement, while the destructors are only declared here. The macro is undefined
 * again after its last use, so its name does not leak into files that include this one.
 */
#pragma once

#include "collada/dom/daeElement.h"

namespace Ruviv {

// A library element: its asset, its extras and its items of one kind in document order (items of
// another kind are owned but not listed).
#define RUVIV_DAE_LIBRARY(Library, Item, member)                                                             \
    class dom##Library final : public daeElement                                                             \
    {                                                                                                        \
        RUVIV_DAE_IDENTITY(Library)                                                                          \
        RUVIV_DAE_SINGLE(Asset, asset)                                                                       \
        RUVIV_DAE_LIST(Item, member)                                                                         \
        RUVIV_DAE_LIST(Extra, extra)                                                                         \
                                                                                                             \
    public:                                                                                                  \
        using daeElement::daeElement;                                                                        \
        ~dom##Library() override;                                                                            \
                                                                                                             \
        domAsset* asset = nullptr;                                                                           \
        daeElementList<domExtra> extra;                                                                      \
        daeElementList<dom##Item> member;                                                                    \
    };

// The arguments are the class name without its dom prefix, the item type without the prefix, and
// the list's name. This row yields class domAnimationLibrary with a member
// daeElementList<domAnimation> animation.
RUVIV_DAE_LIBRARY(AnimationLibrary, Animation, animation)
RUVIV_DAE_LIBRARY(AnimationClipLibrary, AnimationClip, animationClip)
RUVIV_DAE_LIBRARY(CameraLibrary, Camera, camera)
RUVIV_DAE_LIBRARY(ControllerLibrary, Controller, controller)
RUVIV_DAE_LIBRARY(EffectLibrary, Effect, effect)
RUVIV_DAE_LIBRARY(GeometryLibrary, Geometry, geometry)
RUVIV_DAE_LIBRARY(ImageLibrary, Image, image)
RUVIV_DAE_LIBRARY(LightLibrary, Light, light)
RUVIV_DAE_LIBRARY(MaterialLibrary, Material, material)
RUVIV_DAE_LIBRARY(NodeLibrary, Node, node)
RUVIV_DAE_LIBRARY(SceneLibrary, Scene, scene)
RUVIV_DAE_LIBRARY(VisualSceneLibrary, VisualScene, visualScene)

#undef RUVIV_DAE_LIBRARY

} // namespace Ruviv
