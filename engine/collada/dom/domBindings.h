#pragma once

#include "collada/dom/domGeometry.h"
#include "collada/dom/domInstances.h"
#include "collada/dom/domParams.h"

namespace Ruviv {

// A binding: inside a shader, the shader input "symbol" fed by the effect parameter its "param"
// names; inside an instance_material, the effect parameter of "semantic" fed by the scene object
// "target" names. The "semantic" attribute is kept apart from a "semantic" child, which is the
// parameter's own.
class domBind final : public daeElementParam
{
    RUVIV_DAE_IDENTITY(Bind)
    RUVIV_DAE_SINGLE(Param, param)
    RUVIV_DAE_LIST(Extra, extra)

public:
    using daeElementParam::daeElementParam;
    ~domBind() override;
    void readAttributes(const char** attributes) override;

    daeStringAttribute symbol;
    daeStringAttribute semanticName;
    daeStringAttribute target;
    domParam* param = nullptr;
    daeElementList<domExtra> extra;
};

// The semantic of a parameter, as its text.
class domSemantic final : public daeElementWithStringContent
{
    RUVIV_DAE_IDENTITY(Semantic)

public:
    using daeElementWithStringContent::daeElementWithStringContent;
    ~domSemantic() override;
};

} // namespace Ruviv
