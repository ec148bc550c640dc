/*
 * Binds target names to the nodes of one scene subtree by nickname, and names that begin with "#"
 * through the database. The root node decides which nodes are candidates, so changing it forgets
 * the resolved set and the next prepare binds anew. A batch of names is indexed first and matched
 * in one walk of the subtree, while a single name is matched by its own walk. The root is linked
 * through link handlers and is loaded, saved, cloned and released alongside the base's part.
 */
#include "animation/PAnimationNetworkInstanceSimpleHierarchy.h"

#include "animation/detail/PTargetNameIndex.h"
#include "base/PArray.h"
#include "base/PPrint.h"
#include "core/PLinkHandler.h"
#include "core/PLinkRequest.h"
#include "core/PParser.h"
#include "scene/PNode.h"

#include <cstring>

namespace Ruviv {

namespace {

uint32_t rootAttributeId = 0;
const PAttributeDescriptor kHierarchyAttributes[] = {
    {"rootOfTarget", &rootAttributeId, PAttributeType::String},
};

// Length of the part before the first "#": 4 for both "Head" and "Head#2", and 0 for "#Box".
size_t prefixLength(const char* name)
{
    const char* hash = std::strchr(name, '#');
    return hash != nullptr ? size_t(hash - name) : std::strlen(name);
}

// The length check comes first because strncmp alone would accept a longer nickname: "Header"
// would match "Head#2" over its first 4 characters.
bool nicknameMatches(const PNode* node, const char* name)
{
    const char* nickname = node->getNickname();
    const size_t length = prefixLength(name);
    return nickname != nullptr && std::strlen(nickname) == length &&
           std::strncmp(nickname, name, length) == 0;
}

// The nickname index of the names that do not begin with "#", keyed by their part before any "#":
// the prefixes are copied into one buffer, since the index keeps pointers to its keys.
class PrefixIndex
{
public:
    // Two passes: the first adds up the space, the second copies and indexes. The buffer gets its
    // full size before the first key is added, so the keys do not move afterwards. Each key
    // carries the position of its name, which find returns.
    [[nodiscard]] PResult build(const char* const* names, uint32_t count)
    {
        size_t total = 0;
        for (uint32_t i = 0; i < count; ++i) {
            total += names[i] != nullptr ? prefixLength(names[i]) + 1 : 0;
        }
        if (total > UINT32_MAX || text.setCount(static_cast<uint32_t>(total)) != PE_RESULT_NO_ERROR) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        char* next = text.getData();
        for (uint32_t i = 0; i < count; ++i) {
            if (names[i] == nullptr) {
                continue;
            }
            const size_t length = prefixLength(names[i]);
            std::memcpy(next, names[i], length);
            next[length] = '\0';
            // Names beginning with "#" stay out of the index but still take their terminator byte,
            // which keeps this pass in step with the size computed above.
            if (names[i][0] != '#') {
                const PResult result = index.add(next, i);
                if (result != PE_RESULT_NO_ERROR) {
                    return result;
                }
            }
            next += length + 1;
        }
        return PE_RESULT_NO_ERROR;
    }
    int32_t find(const char* nickname) const { return index.find(nickname); }

private:
    PArray<char> text;
    detail::PTargetNameIndex index;
};

} // namespace

PClassDescriptor PAnimationNetworkInstanceSimpleHierarchy::classDescriptor(
    "ANIMATIONNETWORKINSTANCESIMPLEHIERARCHY", &createInstance<PAnimationNetworkInstanceSimpleHierarchy>,
    &PAnimationNetworkInstance::classDescriptor, kHierarchyAttributes,
    sizeof(kHierarchyAttributes) / sizeof(kHierarchyAttributes[0]));

PAnimationNetworkInstanceSimpleHierarchy::PAnimationNetworkInstanceSimpleHierarchy(PDatabase* database,
                                                                                   const char* name)
    : PAnimationNetworkInstance(database, name)
{
}

// The wait comes first because a running job may still be using this instance and its bound
// objects.
PAnimationNetworkInstanceSimpleHierarchy::~PAnimationNetworkInstanceSimpleHierarchy()
{
    (void)waitForJob();
    (void)releaseLink(this, root);
}

// The root is set before prepare because findTargets refuses to run without one. The first error
// stops the sequence.
PResult PAnimationNetworkInstanceSimpleHierarchy::bind(PAnimationTargetBlenderController* blender,
                                                       PNode* node)
{
    PResult result = setRoot(node);
    if (result == PE_RESULT_NO_ERROR) {
        result = setTarget(blender, getDefaultLinkHandler());
    }
    return result == PE_RESULT_NO_ERROR ? prepare() : result;
}

PResult PAnimationNetworkInstanceSimpleHierarchy::setRoot(PNode* node)
{
    // Compared before the link changes root; setting the same node again keeps the existing
    // bindings.
    if (node != root) {
        forgetResolvedSet();
    }
    if (node == nullptr) {
        (void)releaseLink(this, root);
        return PE_RESULT_NO_ERROR;
    }
    return Ruviv::setLink(getDefaultLinkHandler(), this, node, root);
}

PResult PAnimationNetworkInstanceSimpleHierarchy::findTargets(const char* const* names,
                                                              PAnimationTargetBinding* bindings,
                                                              uint32_t count)
{
    if (root == nullptr) {
        return PE_RESULT_NOT_INITIALIZED;
    }
    if (names == nullptr || bindings == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    for (uint32_t i = 0; i < count; ++i) {
        bindings[i] = PAnimationTargetBinding{};
    }
    PrefixIndex index;
    PResult result = index.build(names, count);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // One walk serves all names. The root itself is a candidate, and when nicknames repeat, the
    // node reached first keeps the binding.
    for (PNode* node = root; node != nullptr; node = PNode::nextInSubtree(node, root)) {
        const char* nickname = node->getNickname();
        // An empty target name is indexed under an empty key, which a node with an empty nickname
        // would otherwise match.
        if (nickname == nullptr || nickname[0] == '\0') {
            continue;
        }
        const int32_t found = index.find(nickname);
        if (found >= 0 && bindings[found].object == nullptr) {
            bindings[found].object = node;
        }
    }
    // The database lookups fill entries the walk left null. A name with no match stays null, and
    // the result is still 0.
    for (uint32_t i = 0; i < count; ++i) {
        if (bindings[i].object == nullptr && names[i] != nullptr && names[i][0] == '#') {
            findTargetInDatabase(names[i], bindings[i]);
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Success is judged by binding.object, and the nickname walk writes it only on a match, so the
// binding has to come in cleared.
PResult PAnimationNetworkInstanceSimpleHierarchy::findTarget(const char* name,
                                                             PAnimationTargetBinding& binding)
{
    if (name == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (name[0] == '#') {
        findTargetInDatabase(name, binding);
    } else {
        for (PNode* node = root; node != nullptr; node = PNode::nextInSubtree(node, root)) {
            if (nicknameMatches(node, name)) {
                binding.object = node;
                break;
            }
        }
    }
    return binding.object != nullptr ? PE_RESULT_NO_ERROR : PE_RESULT_NOT_FOUND;
}

// The root is requested by name before the base reads its part; a missing attribute or a refused
// request ends the load there.
PResult PAnimationNetworkInstanceSimpleHierarchy::load(PParser& parser)
{
    const char* text = nullptr;
    if (!parser.readStringAttribute(rootAttributeId, text)) {
        printf("PAnimationNetworkInstanceSimpleHierarchy::load : element without \"rootOfTarget\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    const PResult result = requestLink(this, text, root);
    return result != PE_RESULT_NO_ERROR ? result : PAnimationNetworkInstance::load(parser);
}

PResult PAnimationNetworkInstanceSimpleHierarchy::save(PParser& parser)
{
    const PResult result =
        parser.writeLinkAttribute(rootAttributeId, PAttributeType::Link, PConstLinkProxy<PNode>(&root));
    return result != PE_RESULT_NO_ERROR ? result : PAnimationNetworkInstance::save(parser);
}

// The copy forgets its resolved set whatever the base returned, so its targets are looked up below
// its own root. That root is linked through the caller's handler, and only if the base part
// succeeded and there is a root to copy.
PResult PAnimationNetworkInstanceSimpleHierarchy::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PAnimationNetworkInstance::cloneUserData(clone, handler);
    auto* copy = static_cast<PAnimationNetworkInstanceSimpleHierarchy*>(clone);
    copy->forgetResolvedSet();
    if (result == PE_RESULT_NO_ERROR && root != nullptr) {
        result = Ruviv::setLink(handler, copy, root, copy->root);
    }
    return result;
}

void PAnimationNetworkInstanceSimpleHierarchy::releaseLinks()
{
    (void)releaseLink(this, root);
    PAnimationNetworkInstance::releaseLinks();
}

} // namespace Ruviv
