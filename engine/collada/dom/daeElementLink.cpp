/*
 * Turns link texts into stored references: attribute values go through the string pool and enter
 * the element's link list here, while content text grows piece by piece in a block its link owns.
 */
#include "collada/dom/daeElementLink.h"

#include "base/PSmallBlockPool.h"
#include "collada/dom/daeContent.h"
#include "collada/dom/daeElement.h"
#include "collada/import14/daeStringPool.h"

namespace Ruviv {

daeElementLinkContent::~daeElementLinkContent()
{
    // Unlike an attribute link's pooled text, this block belongs to the link alone.
    PSmallBlockPool::free(text);
}

bool daeElementLinkContent::append(const char* piece, size_t n)
{
    return appendText(text, length, capacity, piece, n);
}

void readLinkAttribute(daeElement* element, bool& present, daeElementLink& link, const char* name,
                       const char** attributes)
{
    const char* value = daeElement::findAttribute(attributes, name);
    present = value != nullptr;
    if (value != nullptr) {
        // Copied, since expat's attribute strings do not outlast the start tag's callback.
        link.setText(daeStringPool::copyString(value));
        // Only null means absent, so an empty value is listed too.
        element->pushLink(&link);
    }
}

} // namespace Ruviv
