#pragma once

#include "collada/dom/daeContent.h"

namespace Ruviv {

// A controller: the skin or the morph (or both) that deforms a geometry.
class domController final : public daeElement
{
    RUVIV_DAE_IDENTITY(Controller)
    RUVIV_DAE_SINGLE(Asset, asset)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_SINGLE(Skin, skin)
    RUVIV_DAE_SINGLE(Morph, morph)

public:
    using daeElement::daeElement;
    ~domController() override;

    domAsset* asset = nullptr;
    daeElementList<domExtra> extra;
    domSkin* skin = nullptr;
    domMorph* morph = nullptr;
};

// The matrix a skin's mesh is bound with: sixteen values in document order, row by row.
class domBindShapeMatrix final : public daeElementWithStaticContent<float, 16>
{
    RUVIV_DAE_IDENTITY(BindShapeMatrix)

public:
    using daeElementWithStaticContent::daeElementWithStaticContent;
    ~domBindShapeMatrix() override;
};

// A skin's joints: the inputs naming them and their inverse bind matrices.
class domJoints final : public daeElement
{
    RUVIV_DAE_IDENTITY(Joints)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(Input, input)

public:
    using daeElement::daeElement;
    ~domJoints() override;

    daeElementList<domExtra> extra;
    daeElementList<domInput> input;
};

// A morph's targets: the inputs naming the target geometries and their weights.
class domTargets final : public daeElement
{
    RUVIV_DAE_IDENTITY(Targets)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(Input, input)

public:
    using daeElement::daeElement;
    ~domTargets() override;

    daeElementList<domExtra> extra;
    daeElementList<domInput> input;
};

} // namespace Ruviv
