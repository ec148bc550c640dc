#pragma once

#include <cstddef>

namespace Ruviv {

class daeElement;

// A reference from one element to another by identifier ("#geom1"). The parse resolves it when its
// element ends or, for an element further on, at the end of the document; the target stays null
// when nothing has that identifier. Links are members of their elements.
class daeElementLinkBase
{
public:
    daeElementLinkBase() = default;
    virtual ~daeElementLinkBase() = default;
    daeElementLinkBase(const daeElementLinkBase&) = delete;
    daeElementLinkBase& operator=(const daeElementLinkBase&) = delete;

    // The reference text, or the empty text.
    virtual const char* getText() const = 0;

    daeElement* getTarget() const { return target; }
    void setTarget(daeElement* element) { target = element; }

    // The next link of the parse's list of unresolved links.
    daeElementLinkBase* pendingNext = nullptr;
    // The next link the same element holds.
    daeElementLinkBase* elementNext = nullptr;

private:
    daeElement* target = nullptr;
};

// A reference held in an attribute ("url", "source", "target"); its text lives in the string pool.
class daeElementLink final : public daeElementLinkBase
{
public:
    const char* getText() const override { return text != nullptr ? text : ""; }
    void setText(const char* poolText) { text = poolText; }

private:
    const char* text = nullptr;
};

// A reference that is an element's character content; its text grows as the content arrives.
class daeElementLinkContent final : public daeElementLinkBase
{
public:
    daeElementLinkContent() = default;
    ~daeElementLinkContent() override;

    const char* getText() const override { return text != nullptr ? text : ""; }
    // Appends a piece; false (the piece dropped) without memory.
    bool append(const char* piece, size_t n);
    bool isRegistered() const { return registered; }
    void setRegistered() { registered = true; }

private:
    char* text = nullptr;
    size_t length = 0;
    size_t capacity = 0;
    bool registered = false;
};

// Reads a link attribute: when it occurs, a string-pool copy of its value becomes the link's text
// and the link is entered in the element's link list. The present flag says whether it occurred.
void readLinkAttribute(daeElement* element, bool& present, daeElementLink& link, const char* name,
                       const char** attributes);

} // namespace Ruviv
