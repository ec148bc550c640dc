#pragma once

#include "collada/dom/daeContent.h"
#include "collada/dom/daeElementLink.h"

namespace Ruviv {

// A shader's entry point: the content names the function; "source", when given, names the code or
// include holding it.
class domName final : public daeElementWithStringContent
{
    RUVIV_DAE_IDENTITY(Name)

public:
    using daeElementWithStringContent::daeElementWithStringContent;
    ~domName() override;
    void readAttributes(const char** attributes) override;

    daeStringAttribute source;
};

// Program source given inline, found by its "sid".
class domCode final : public daeElementWithStringContent
{
    RUVIV_DAE_IDENTITY(Code)

public:
    using daeElementWithStringContent::daeElementWithStringContent;
    ~domCode() override;
};

// Program source in a file the "url" names, found by its "sid".
class domInclude final : public daeElement
{
    RUVIV_DAE_IDENTITY(Include)

public:
    using daeElement::daeElement;
    ~domInclude() override;
    void readAttributes(const char** attributes) override;

    daeElementLink url;
    bool hasUrl = false;
};

} // namespace Ruviv
