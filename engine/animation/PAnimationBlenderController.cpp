/*
 * Manages a node's list of links to its data sources through editing, loading, saving, cloning and
 * release, and supplies the per-target loop in which a blend rule combines the slots of several
 * inputs. The list gets its length first and its links afterwards, in load and cloneUserData as in
 * manual editing, because a link can only go into a field that already exists. Links are made and
 * dropped through the link functions and the array's link policy, not by plain assignment. The
 * loop, blendTargets, is static and works only on the slot arrays, weights and target table passed
 * to it, so it does not touch the link list.
 */
#include "animation/PAnimationBlenderController.h"

#include "animation/detail/PAnimationLoad.h"
#include "animation/PAnimationPacket.h"
#include "animation/PArrayLinkPolicy.h"
#include "base/PPrint.h"
#include "core/PLinkHandler.h"
#include "core/PParser.h"

#include <algorithm>
#include <cstdio>

namespace Ruviv {

namespace {

uint32_t inputCountAttributeId = 0;
const PAttributeDescriptor kBlenderAttributes[] = {
    {"inputCount", &inputCountAttributeId, PAttributeType::Integer},
};
uint32_t inputAttributeId = 0;
const PAttributeDescriptor kBlenderInputAttributes[] = {
    {"input", &inputAttributeId, PAttributeType::String},
};

} // namespace

PClassDescriptor
    PAnimationBlenderController::classDescriptor("ANIMATIONBLENDERCONTROLLER", nullptr,
                                                 &PAnimationDataSource::classDescriptor, kBlenderAttributes,
                                                 sizeof(kBlenderAttributes) / sizeof(kBlenderAttributes[0]));
PClassDescriptor PAnimationBlenderController::inputClass("BLENDERINPUT", nullptr, nullptr,
                                                         kBlenderInputAttributes,
                                                         sizeof(kBlenderInputAttributes) /
                                                             sizeof(kBlenderInputAttributes[0]));

PAnimationBlenderController::PAnimationBlenderController(PDatabase* database, const char* name)
    : PAnimationDataSource(database, name)
{
}

PAnimationBlenderController::~PAnimationBlenderController()
{
    // The links still held go through the same policy as in setInputCount, so shrinking to 0
    // releases them before the array itself is destroyed.
    PArrayLinks<PAnimationDataSource> links(this);
    (void)inputs.setCount(0, links);
}

PResult PAnimationBlenderController::setInputCount(uint32_t n)
{
    // Tested before the array is touched, so a refused count leaves the list as it was: 32 passes,
    // 33 does not. blendTargets gathers its slots in an array of this fixed size.
    if (n > kMaxInputCount) {
        printf("PAnimationBlenderController::setInputCount : %s: %u inputs, at most %u are evaluated\n",
               getName(), n, kMaxInputCount);
        return PE_RESULT_UNSUPPORTED;
    }
    PArrayLinks<PAnimationDataSource> links(this);
    return inputs.setCount(n, links);
}

PResult PAnimationBlenderController::setBlenderInput(uint32_t index, PAnimationDataSource* source,
                                                     PLinkHandler& handler)
{
    // Null skips the set check, so an input can be cleared on a node that has no animation set.
    // For a real source this check comes first, so a source on another set is reported even when
    // the index is bad as well.
    if (source != nullptr) {
        const PResult result = checkSameSet(source);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    PAnimationDataSource** field = inputs.get(index);
    return field == nullptr ? PE_RESULT_OUT_OF_RANGE : linkSource(source, handler, *field);
}

PObject* PAnimationBlenderController::getInput(uint32_t index) const
{
    PAnimationDataSource* const* field = inputs.get(index);
    return field != nullptr ? *field : nullptr;
}

PResult PAnimationBlenderController::setInput(uint32_t index, PObject* object)
{
    // Must precede the static_cast below, which checks nothing at run time. An object of the wrong
    // class gives the same result as a bad index.
    if (object != nullptr && linkCast<PAnimationDataSource>(object) == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    return setBlenderInput(index, static_cast<PAnimationDataSource*>(object), getDefaultLinkHandler());
}

uint32_t PAnimationBlenderController::getInputType(uint32_t index) const
{
    // The answer depends on the index alone, so an input that exists but has no source yet is
    // still a slot array.
    return index < inputs.getCount() ? kAnimationConnectionSlotArray : kAnimationConnectionNone;
}

PResult PAnimationBlenderController::getInputName(uint32_t index, char* buffer, uint32_t size) const
{
    if (index >= inputs.getCount()) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    char name[32];
    const int length = std::snprintf(name, sizeof(name), "Anim Data Source %u", index);
    // snprintf returns the length without the terminator: "Anim Data Source 7" is 18 characters
    // and needs a buffer of 19. Even a ten-digit index gives 27 characters, which fits the local
    // array.
    if (size < uint32_t(length) + 1) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    return copyConnectionName(name, buffer, size);
}

bool PAnimationBlenderController::visit(PAnimationHierarchyVisitContext& context,
                                        PAnimationHierarchyNode* parent)
{
    // False here or from any input ends the walk at once and is handed up through the callers.
    // leave is reached only after the node's inputs have all been visited.
    if (!context.enter(this, parent)) {
        return false;
    }
    for (uint32_t i = 0; i < inputs.getCount(); ++i) {
        PAnimationDataSource* input = *inputs.get(i);
        if (input != nullptr && !input->visit(context, this)) {
            return false;
        }
    }
    context.leave(this, parent);
    return true;
}

PResult PAnimationBlenderController::load(PParser& parser)
{
    int32_t count = 0;
    // Negative counts are refused before the conversion to unsigned, where -1 would become
    // 4294967295.
    if (!parser.getAttributeValue(inputCountAttributeId, &count) || count < 0) {
        printf("PAnimationBlenderController::load : %s: element without a valid \"inputCount\"\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    // The list takes its full length before the loop, which needs an existing field for each link
    // request. The base class loads before the loop turns to the child elements.
    PResult result = setInputCount(static_cast<uint32_t>(count));
    if (result == PE_RESULT_NO_ERROR) {
        result = PAnimationDataSource::load(parser);
    }
    // Child element i fills input i, so a count of 3 needs three BLENDERINPUT elements in order.
    // The result is part of the loop condition, so the first failure ends the loading and is what
    // the caller gets.
    for (uint32_t i = 0; i < inputs.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        result = detail::expectChild(parser, &inputClass, "PAnimationBlenderController", getName());
        const char* text = nullptr;
        if (result == PE_RESULT_NO_ERROR && !parser.readStringAttribute(inputAttributeId, text)) {
            printf("PAnimationBlenderController::load : %s: BLENDERINPUT without \"input\"\n", getName());
            result = PE_RESULT_CORRUPT_DATA;
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = requestLink(this, text, *inputs.get(i));
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = detail::stepPastChild(parser);
        }
    }
    return result;
}

PResult PAnimationBlenderController::save(PParser& parser)
{
    const auto count = static_cast<int32_t>(inputs.getCount());
    PResult result = parser.setAttributeValue(inputCountAttributeId, PAttributeType::Integer, &count);
    if (result == PE_RESULT_NO_ERROR) {
        result = PAnimationDataSource::save(parser);
    }
    // Null inputs get an element too. That keeps the number of elements equal to the saved count,
    // which load insists on, and keeps later inputs at their indices.
    for (uint32_t i = 0; i < inputs.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        result = parser.beginElement(&inputClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.writeLinkAttribute(inputAttributeId, PAttributeType::Link,
                                               PConstLinkProxy<PAnimationDataSource>(inputs.get(i)));
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    return result;
}

PResult PAnimationBlenderController::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PAnimationDataSource::cloneUserData(clone, handler);
    auto* copy = static_cast<PAnimationBlenderController*>(clone);
    if (result == PE_RESULT_NO_ERROR) {
        // The copy needs its fields before links can be set in them. New fields are null, so the
        // loop below can skip the inputs that have no source.
        result = copy->setInputCount(inputs.getCount());
    }
    for (uint32_t i = 0; i < inputs.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        if (PAnimationDataSource* input = *inputs.get(i)) {
            result = setLink(handler, copy, input, *copy->inputs.get(i));
        }
    }
    return result;
}

void PAnimationBlenderController::releaseLinks()
{
    // Only the links go; the list keeps its length.
    for (uint32_t i = 0; i < inputs.getCount(); ++i) {
        (void)releaseLink(this, *inputs.get(i));
    }
    PAnimationDataSource::releaseLinks();
}

void PAnimationBlenderController::blendTargets(PAnimationSlot* output, const PAnimationSlot* const* inputs,
                                               uint32_t inputCount, const void* packet,
                                               const PAnimationEvaluationContext& context, Rule rule)
{
    // Without a packet there are no weights, so the output stays untouched. The parameter `inputs`
    // holds the evaluation's slot arrays and hides the member of the same name.
    if (packet == nullptr) {
        return;
    }
    const auto* weights = static_cast<const float*>(PAnimationPacket::getParameters(packet));
    const uint32_t count = std::min(inputCount, kMaxInputCount);
    const PAnimationSlot* gathered[kMaxInputCount];
    for (uint32_t j = 0; j < context.entryCount; ++j) {
        bool any = false;
        // Slot j of each input array belongs to target entry j. An absent slot is kept as null
        // instead of being closed up, so that position i still matches weights[i]: if only the
        // second input has the target, the rule gets {null, slot} and finds that slot's weight at
        // index 1.
        for (uint32_t i = 0; i < count; ++i) {
            const PAnimationSlot* slot = inputs[i] != nullptr ? inputs[i] + j : nullptr;
            gathered[i] = slot != nullptr && slot->isPresent() ? slot : nullptr;
            any = any || gathered[i] != nullptr;
        }
        // A target that no input has skips the rule. The entry is written only when the rule
        // reports the target as present; otherwise the output slot's entry keeps its former
        // content.
        if (any && rule(output[j].value, context.entries[j], gathered, count, weights)) {
            output[j].entry = context.entries[j];
        }
    }
}

} // namespace Ruviv
