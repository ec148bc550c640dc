/*
 * Holds an ordered list of lights and a behaviour that merges them with the lights inherited from
 * above. During a traversal both transform callbacks go through childContext, which copies the
 * incoming context and lets the behaviour fill in the copy. The list grows through addInfluence or
 * load, and its entries are owned by the node, while the lights are referred to through links.
 * Those links must be released before the entries are freed, because the link fields live inside
 * the entries.
 */
#include "scene/PLightInfluenceNode.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PLinkHandler.h"
#include "core/PLinkResolver.h"
#include "core/PParser.h"
#include "scene/PLightInfluenceBehavior.h"
#include "scene/PLightNode.h"
#include "scene/PTraversalContext.h"
#include "scene/detail/PElementSteps.h"

#include <new>

namespace Ruviv {

namespace {

uint32_t lightCountAttributeId = 0;
uint32_t behaviorAttributeId = 0;
uint32_t influenceAttributeId = 0;

const PAttributeDescriptor kNodeAttributes[] = {
    {"lightCount", &lightCountAttributeId, PAttributeType::Integer},
    {"behavior", &behaviorAttributeId, PAttributeType::String},
};
const PAttributeDescriptor kInfluenceAttributes[] = {
    {"influence", &influenceAttributeId, PAttributeType::String},
};

} // namespace

PClassDescriptor PLightInfluenceNode::classDescriptor("LIGHTINFLUENCENODE",
                                                      &createInstance<PLightInfluenceNode>,
                                                      &PNode::classDescriptor, kNodeAttributes,
                                                      sizeof(kNodeAttributes) / sizeof(kNodeAttributes[0]));
// Has neither a create function nor a base class: the element describes a list entry, which load
// makes with appendEntry, and not an object of its own.
PClassDescriptor PLightInfluenceNode::influenceClass("LIGHTINFLUENCE", nullptr, nullptr, kInfluenceAttributes,
                                                     sizeof(kInfluenceAttributes) /
                                                         sizeof(kInfluenceAttributes[0]));

PLightInfluenceNode::PLightInfluenceNode(PDatabase* database, const char* name)
    : PNode(database, name), behavior(&PLightInfluenceBehavior::replace())
{
}

PLightInfluenceNode::~PLightInfluenceNode()
{
    // The qualified name makes it explicit that this class's version runs, as a virtual call from
    // a destructor would. It has to precede freeEntries, which destroys the fields the links are
    // stored in.
    PLightInfluenceNode::releaseLinks();
    freeEntries();
}

// Appends at the tail, so the order of insertion is the order in which save writes the entries and
// the behaviours visit them. Returns null, with the list unchanged, when memory runs out.
PLightInfluenceEntry* PLightInfluenceNode::appendEntry()
{
    void* memory = PMemory::allocate(sizeof(PLightInfluenceEntry));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* entry = new (memory) PLightInfluenceEntry();
    PLightInfluenceEntry** link = &influences;
    while (*link != nullptr) {
        link = &(*link)->next;
    }
    *link = entry;
    return entry;
}

// Does not release the entry's link, so it suits an entry whose link was not set. An entry that is
// not in the list is ignored.
void PLightInfluenceNode::removeEntry(PLightInfluenceEntry* entry)
{
    for (PLightInfluenceEntry** link = &influences; *link != nullptr; link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            PMemory::freeAligned(entry);
            return;
        }
    }
}

void PLightInfluenceNode::freeEntries()
{
    while (influences != nullptr) {
        // Read before the entry is freed, since the pointer is stored inside it.
        PLightInfluenceEntry* next = influences->next;
        PMemory::freeAligned(influences);
        influences = next;
    }
}

// A light can be added once; a second attempt gives PE_RESULT_SET_ONCE and changes nothing.
PResult PLightInfluenceNode::addInfluence(PLightNode* light, PLinkHandler& handler)
{
    if (light == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (hasInfluence(light)) {
        return PE_RESULT_SET_ONCE;
    }
    PLightInfluenceEntry* entry = appendEntry();
    if (entry == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // The entry has to exist first because the link is made to its light field. If linking fails
    // the entry is taken out again, so the count does not include it.
    PResult result = Ruviv::setLink(handler, this, light, entry->light);
    if (result != PE_RESULT_NO_ERROR) {
        removeEntry(entry);
    }
    return result;
}

// Counts by walking the list, including entries without a light, so the combine functions can use
// it as an upper bound for their arrays.
uint32_t PLightInfluenceNode::getInfluenceCount() const
{
    uint32_t count = 0;
    for (const PLightInfluenceEntry* e = influences; e != nullptr; e = e->next) {
        ++count;
    }
    return count;
}

// Compares pointers only. A null argument matches an entry whose light is unset, so callers test
// for null first where that matters.
bool PLightInfluenceNode::hasInfluence(const PLightNode* light) const
{
    for (const PLightInfluenceEntry* e = influences; e != nullptr; e = e->next) {
        if (e->light == light) {
            return true;
        }
    }
    return false;
}

PResult PLightInfluenceNode::load(PParser& parser)
{
    int32_t count = 0;
    if (!parser.getAttributeValue(lightCountAttributeId, &count) || count < 0) {
        printf("PLightInfluenceNode::load : %s needs a \"lightCount\" of 0 or more\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    const char* name = nullptr;
    // Set before the attribute is looked at, so a missing or unregistered name gives Replace and
    // not whatever behaviour the node had earlier.
    behavior = &PLightInfluenceBehavior::replace();
    if (parser.readStringAttribute(behaviorAttributeId, name)) {
        if (PLightInfluenceBehavior* found = PLightInfluenceBehavior::find(name)) {
            behavior = found;
        }
    }
    // The node's own attributes are read above because this call moves the parser on, to where the
    // influence elements are expected.
    PResult result = PNode::load(parser);
    // Expects exactly as many elements as lightCount announced: 0 reads none, while 3 with only
    // two present ends in PE_RESULT_CORRUPT_DATA.
    for (int32_t i = 0; i < count && result == PE_RESULT_NO_ERROR; ++i) {
        if (parser.getStatus() != PE_RESULT_NO_ERROR) {
            return parser.getStatus();
        }
        if (!parser.isCurrentElement(&influenceClass)) {
            printf("PLightInfluenceNode::load : %s: expected LIGHTINFLUENCE %d of %d\n", getName(), i, count);
            return PE_RESULT_CORRUPT_DATA;
        }
        PLightInfluenceEntry* entry = appendEntry();
        if (entry == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        const char* text = nullptr;
        if (!parser.readStringAttribute(influenceAttributeId, text)) {
            printf("PLightInfluenceNode::load : %s: a LIGHTINFLUENCE needs \"influence\"\n", getName());
            return PE_RESULT_CORRUPT_DATA;
        }
        // Passes the field inside the list entry, so the entry must stay at its address; entries
        // are allocated singly and are not moved when the list grows.
        result = requestLink(this, text, entry->light);
        if (result == PE_RESULT_NO_ERROR) {
            // Moves past this influence so that the next pass finds the following one as the
            // current element.
            result = detail::stepElements(parser, 2, "PLightInfluenceNode::load", getName());
        }
    }
    return result;
}

PResult PLightInfluenceNode::save(PParser& parser)
{
    // Includes entries without a light. The loop below writes an element for those too, which
    // keeps the number in step with what load will expect.
    const auto count = static_cast<int32_t>(getInfluenceCount());
    PResult result = parser.setAttributeValue(lightCountAttributeId, PAttributeType::Integer, &count);
    if (result == PE_RESULT_NO_ERROR && behavior != nullptr) {
        result = parser.setAttributeValue(behaviorAttributeId, PAttributeType::String, behavior->getName());
    }
    if (result == PE_RESULT_NO_ERROR) {
        // The base part goes between the attributes and the influence elements, the same order in
        // which load consumes them.
        result = PNode::save(parser);
    }
    for (PLightInfluenceEntry* e = influences; e != nullptr && result == PE_RESULT_NO_ERROR; e = e->next) {
        result = parser.beginElement(&influenceClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.writeLinkAttribute(influenceAttributeId, PAttributeType::Link,
                                               PLinkProxy<PLightNode>(&e->light));
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    return result;
}

// The clone must be a PLightInfluenceNode, as the cast is unchecked. The behaviour object is
// shared, not duplicated.
PResult PLightInfluenceNode::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PNode::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    auto* copy = static_cast<PLightInfluenceNode*>(clone);
    for (const PLightInfluenceEntry* e = influences; e != nullptr; e = e->next) {
        // Entries without a light are left out, so a node with three entries, one of them unset,
        // gives a copy with at most two.
        if (e->light != nullptr) {
            (void)copy->addInfluence(e->light, handler);
        }
    }
    copy->behavior = behavior;
    return PE_RESULT_NO_ERROR;
}

// Gives up the links but keeps the entries, which freeEntries removes separately.
void PLightInfluenceNode::releaseLinks()
{
    PNode::releaseLinks();
    for (PLightInfluenceEntry* e = influences; e != nullptr; e = e->next) {
        (void)releaseLink(this, e->light);
    }
}

PTraversalContext* PLightInfluenceNode::onVisibleTransform(PTraversalContext* context, PVisibleTraversal*)
{
    return childContext(context, 0);
}

PTraversalContext* PLightInfluenceNode::onForcedVisibleTransform(PTraversalContext* context,
                                                                 PVisibleTraversal*)
{
    return childContext(context, 0);
}

// A disabled node, or one without a behaviour, is transparent: its subtree gets the same context
// object that came in.
PTraversalContext* PLightInfluenceNode::childContext(PTraversalContext* context, uint32_t)
{
    if (context == nullptr || behavior == nullptr || !isEnabled()) {
        return context;
    }
    // Combining into a copy leaves the incoming context untouched for nodes outside this subtree,
    // and gives the behaviour a result that already holds the inherited lights. If no copy can be
    // had, null is returned and nothing is combined.
    PTraversalContext* result = context->copyTo(nullptr);
    if (result != nullptr) {
        behavior->combine(result, context, this);
    }
    return result;
}

} // namespace Ruviv
