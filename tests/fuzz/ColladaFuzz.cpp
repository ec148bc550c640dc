/*
 * Parses the input as COLLADA through a callback that first walks the element tree and then
 * converts it into a database. The walk reads what the parser built; the conversion runs the
 * loader on the same tree. Errors from parsing and converting are normal results here, so only a
 * crash, a sanitizer report or an abort counts as a finding.
 */
#include "ColladaFuzzEngine.h"
#include "collada/dom/daeElementLink.h"
#include "collada/dom/domAnimations.h"
#include "collada/dom/domTransforms.h"
#include "collada/dom/domDocument.h"
#include "collada/import14/PColladaAnimationTargets.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "core/PBufferStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace Ruviv;

// Visits every element without recursion: its texts, its links' targets and its transform matrix,
// so a dangling link or a bad text shows under the sanitizers.
PResult walkTree(PColladaLoaderExpat& context, PDatabase*, void*)
{
    size_t sum = 0;
    // An explicit stack keeps deep nesting in the input from using up the call stack. The last
    // child pushed is the next one visited, so siblings are walked from last to first.
    std::vector<daeElement*> pending;
    if (context.getRoot() != nullptr) {
        pending.push_back(context.getRoot());
    }
    while (!pending.empty()) {
        daeElement* element = pending.back();
        pending.pop_back();
        sum += std::strlen(element->getId()) + std::strlen(element->getName()) +
               std::strlen(element->getElementName());
        for (daeElementLinkBase* link = element->getFirstLink(); link != nullptr; link = link->elementNext) {
            sum += std::strlen(link->getText());
            if (link->getTarget() != nullptr) {
                sum += link->getTarget()->getTypeId();
            }
        }
        if (auto* transform = dynamic_cast<daeElementTransform*>(element)) {
            transform->refresh();
            Vectormath::Aos::Matrix4 matrix;
            transform->getMatrix(matrix);
        }
        // Every channel's samplers at times before, between and after any keys.
        if (auto* channel = daeCast<domChannel>(element)) {
            PDaeBindingSamplerFreelist freelist;
            PDaeAnimationOverrideBinding binding;
            if (addSamplerBindings(freelist, binding, *channel, daeElementTransform::kMaxValueCount, 4) ==
                PE_RESULT_NO_ERROR) {
                for (const float time : {-1.0f, 0.5f, 1.0e30f}) {
                    for (auto* entry = binding.samplers; entry != nullptr; entry = entry->next) {
                        // The comparison adds 0 or 1, so a huge or NaN result is never converted
                        // to an integer, which would be undefined; a NaN counts as 1.
                        sum += evaluateBinding(&binding, entry->targetComponent, 0.0f, time) != 0.0f;
                    }
                }
            }
        }
        for (uint32_t i = 0; i < element->getChildCount(); ++i) {
            pending.push_back(element->getChild(i));
        }
    }
    // Returning a value that depends on sum gives the reads above a use.
    return sum == SIZE_MAX ? PE_RESULT_UNKNOWN_ERROR : PE_RESULT_NO_ERROR;
}

// Walks the tree, then converts it into the database as a load would.
PResult walkAndConvert(PColladaLoaderExpat& context, PDatabase* database, void* user)
{
    // The walk comes first so that it sees the tree before the loader works on it. Its result is
    // returned even when the conversion fails.
    const PResult walked = walkTree(context, database, user);
    if (auto* root = daeCast<domCOLLADA>(context.getRoot())) {
        PColladaLoader1_4 loader(database, &context);
        (void)loader.processDocument(*root);
    }
    return walked;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ColladaFuzz::startEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // withDatabase holds the exclusive lock during the parse and destroys the database afterwards,
    // so no input sees objects of an earlier one.
    ColladaFuzz::withDatabase([&](PDatabase* database) {
        PBufferStream stream(data, size);
        (void)colladaImportParseWith(&stream, database, &walkAndConvert, nullptr);
    });
    return 0;
}
