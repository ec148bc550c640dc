/*
 * Defines the destructors of the value, parameter, pass and shader elements, and reads the
 * attributes that two of them add before handing the same attribute array to the base class.
 */
#include "collada/dom/domParams.h"

namespace Ruviv {

// Only Kind and shape form the name, as in domFloat4x4; V and n are there to fit the shared list.
#define RUVIV_DAE_VALUE_DESTRUCTOR(Kind, V, shape, n) dom##Kind##shape::~dom##Kind##shape() = default;
RUVIV_DAE_VALUE_TYPES(RUVIV_DAE_VALUE_DESTRUCTOR)
#undef RUVIV_DAE_VALUE_DESTRUCTOR
domNewParam::~domNewParam() = default;
domSetParam::~domSetParam() = default;
domPass::~domPass() = default;
domShader::~domShader() = default;

void domSetParam::readAttributes(const char** attributes)
{
    readStringAttribute(attributes, "ref", "", ref);
    readStringAttribute(attributes, "program", "", program);
    daeElement::readAttributes(attributes);
}

void domShader::readAttributes(const char** attributes)
{
    readStringAttribute(attributes, "stage", "", stage);
    daeElement::readAttributes(attributes);
}

} // namespace Ruviv
