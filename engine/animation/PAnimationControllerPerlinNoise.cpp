/*
 * Perturbs or replaces a slot array with deterministic value noise driven by a time. On the main
 * thread, buildPacket copies the controller's time into a one-float packet; evaluateNoise later
 * works from that packet and the input slots alone, so it never touches the node or its links.
 * Noise is built in layers: noise hashes an integer, smoothNoise blends neighbours,
 * interpolatedNoise fills in between integers and noise4 sums octaves. The animation set has to be
 * linked before the noise input, because setNoiseInput compares the two nodes' sets.
 */
#include "animation/PAnimationControllerPerlinNoise.h"

#include "animation/detail/PSlotMath.h"
#include "animation/PAnimationPacket.h"
#include "animation/PTimeController.h"
#include "base/PPrint.h"
#include "core/PLinkHandler.h"
#include "core/PParser.h"

namespace Ruviv {

namespace {

using Vectormath::Aos::Quat;

// The table stores the addresses of these ids, and load and save pass the ids to the parser, so
// each must stay paired with its attribute name.
uint32_t animDataSourceAttributeId = 0;
uint32_t timeControllerAttributeId = 0;
const PAttributeDescriptor kNoiseAttributes[] = {
    {"animDataSource", &animDataSourceAttributeId, PAttributeType::String},
    {"timeController", &timeControllerAttributeId, PAttributeType::String},
};

// Components of one target and targets of one model follow unrelated stretches of the noise.
constexpr float kComponentStep = 100.0f;

float smoothNoise(int32_t n)
{
    // The neighbours wrap like the products do.
    const auto previous = static_cast<int32_t>(static_cast<uint32_t>(n) - 1u);
    const auto next = static_cast<int32_t>(static_cast<uint32_t>(n) + 1u);
    return PAnimationControllerPerlinNoise::noise(n) / 2.0f +
           PAnimationControllerPerlinNoise::noise(previous) / 4.0f +
           PAnimationControllerPerlinNoise::noise(next) / 4.0f;
}

// Truncation toward zero; times beyond the 32-bit range saturate instead of being undefined.
int32_t truncateTime(float x)
{
    // The comparison is negated so that NaN, which fails every ordered comparison, lands here and
    // yields 0 instead of reaching the cast below.
    if (!(x > -2147483648.0f)) {
        return x != x ? 0 : INT32_MIN;
    }
    return x < 2147483648.0f ? static_cast<int32_t>(x) : INT32_MAX;
}

float interpolatedNoise(float x)
{
    const int32_t i = truncateTime(x);
    // The fraction weights the two neighbouring integers: x = 2.25 gives i = 2 and f = 0.25, so
    // the result is 0.75 of smoothNoise(2) plus 0.25 of smoothNoise(3).
    const float f = x - static_cast<float>(i);
    const float a = smoothNoise(i);
    const float b = smoothNoise(static_cast<int32_t>(static_cast<uint32_t>(i) + 1u));
    return a + (b - a) * f;
}

PResult evaluateNoise(PAnimationSlot* output, const PAnimationSlot* const* inputs, uint32_t inputCount,
                      const void* packet, void*, const PAnimationEvaluationContext& context)
{
    const PAnimationSlot* input = inputCount > 0 ? inputs[0] : nullptr;
    // With no input connected the output is left as the caller cleared it, so its slots read as
    // absent, and this is not an error.
    if (input == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    float t = packet != nullptr ? *static_cast<const float*>(PAnimationPacket::getParameters(packet)) : 0.0f;
    for (uint32_t j = 0; j < context.entryCount; ++j) {
        output[j].entry = input[j].entry;
        if (input[j].entry.keyType == detail::rotationKeyType()) {
            const Quat in = detail::loadValue(input[j].value);
            // Noise is added to w only, so normalizing keeps the rotation axis and changes the
            // angle. For (0.6, 0, 0, 0.8) and noise 0.2, w becomes 1.0 and the result is about
            // (0.51, 0, 0, 0.86), a turn of about 62 degrees instead of 74.
            Quat q = normalize(Quat(in.getX(), in.getY(), in.getZ(),
                                    in.getW() + PAnimationControllerPerlinNoise::noise4(t)));
            // x, y and z are still a positive multiple of the input's, so a negative dot product
            // can only come from w. Flipping w alone puts the result in the input's hemisphere and
            // keeps its unit length.
            if (dot(in, q) < 0.0f) {
                q.setW(-q.getW());
            }
            detail::storeValue(q, output[j].value);
            t += kComponentStep;
        } else {
            // The input value is discarded and all four components are written, whatever the key
            // type uses. Starting at t = 2 they read the noise at 2, 102, 202 and 302, and the
            // next target starts at 402.
            for (float& component : output[j].value) {
                component = PAnimationControllerPerlinNoise::noise4(t);
                t += kComponentStep;
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace

PClassDescriptor
    PAnimationControllerPerlinNoise::classDescriptor("ANIMATIONCONTROLLERPERLINNOISE",
                                                     &createInstance<PAnimationControllerPerlinNoise>,
                                                     &PAnimationDataSource::classDescriptor, kNoiseAttributes,
                                                     sizeof(kNoiseAttributes) / sizeof(kNoiseAttributes[0]));

PAnimationControllerPerlinNoise::PAnimationControllerPerlinNoise(PDatabase* database, const char* name)
    : PAnimationDataSource(database, name)
{
}

PAnimationControllerPerlinNoise::~PAnimationControllerPerlinNoise()
{
    (void)releaseLink(this, animDataSource);
    (void)releaseLink(this, timeController);
}

float PAnimationControllerPerlinNoise::noise(int32_t n)
{
    const uint32_t u = static_cast<uint32_t>(n);
    const uint32_t m = (u << 13) ^ u;
    // Unsigned arithmetic wraps modulo 2^32 by definition. The mask keeps l below 2^31, so the
    // quotient below starts at 0 and noise(0) is 1 - 1376312589 / 2^30, about -0.28.
    const uint32_t l = (m * (m * m * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
    return 1.0f - static_cast<float>(static_cast<double>(l) / 1073741824.0);
}

float PAnimationControllerPerlinNoise::noise4(float x)
{
    float total = 0.0f;
    float amplitude = 1.0f;
    float frequency = 1.0f;
    for (int octave = 0; octave < 4; ++octave) {
        // The octaves read x, 2x, 4x and 8x with weights 1, 0.5, 0.25 and 0.125, whose sum 1.875
        // bounds the result.
        total += interpolatedNoise(x * frequency) * amplitude;
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    return total;
}

// A source that fails the set check leaves the existing link as it was, since linkSource returns
// before touching the field.
PResult PAnimationControllerPerlinNoise::setNoiseInput(PAnimationDataSource* source, PLinkHandler& handler)
{
    return linkSource(source, handler, animDataSource);
}

PResult PAnimationControllerPerlinNoise::setTimeController(PTimeController* controller, PLinkHandler& handler)
{
    if (controller == nullptr) {
        (void)releaseLink(this, timeController);
        return PE_RESULT_NO_ERROR;
    }
    return setLink(handler, this, controller, timeController);
}

PObject* PAnimationControllerPerlinNoise::getInput(uint32_t index) const
{
    if (index == 0) {
        return animDataSource;
    }
    return index == 1 ? timeController : nullptr;
}

PResult PAnimationControllerPerlinNoise::setInput(uint32_t index, PObject* object)
{
    // linkCast has to approve the type before the static_cast. Null passes and disconnects the
    // input; a wrong type ends in the same out-of-range result as a bad index.
    if (index == 0 && (object == nullptr || linkCast<PAnimationDataSource>(object) != nullptr)) {
        return setNoiseInput(static_cast<PAnimationDataSource*>(object), getDefaultLinkHandler());
    }
    if (index == 1 && (object == nullptr || linkCast<PTimeController>(object) != nullptr)) {
        return setTimeController(static_cast<PTimeController*>(object), getDefaultLinkHandler());
    }
    return PE_RESULT_OUT_OF_RANGE;
}

uint32_t PAnimationControllerPerlinNoise::getInputType(uint32_t index) const
{
    if (index == 0) {
        return kAnimationConnectionSlotArray;
    }
    return index == 1 ? kAnimationConnectionTime : kAnimationConnectionNone;
}

PResult PAnimationControllerPerlinNoise::getInputName(uint32_t index, char* buffer, uint32_t size) const
{
    if (buffer == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (index == 0) {
        return copyConnectionName("Anim Data Source", buffer, size);
    }
    return index == 1 ? copyConnectionName("Time controller", buffer, size) : PE_RESULT_OUT_OF_RANGE;
}

bool PAnimationControllerPerlinNoise::visit(PAnimationHierarchyVisitContext& context,
                                            PAnimationHierarchyNode* parent)
{
    if (!context.enter(this, parent)) {
        return false;
    }
    // Inputs are visited between enter and leave. A false from either one ends the walk at once,
    // so leave is not called for this node.
    if (animDataSource != nullptr && !animDataSource->visit(context, this)) {
        return false;
    }
    if (timeController != nullptr && !timeController->visit(context, this)) {
        return false;
    }
    context.leave(this, parent);
    return true;
}

uint32_t PAnimationControllerPerlinNoise::getPacketSize() const
{
    return PAnimationPacket::getSize(0, sizeof(float));
}

void* PAnimationControllerPerlinNoise::buildPacket(PAnimationEventHook*, uint32_t& size, void*)
{
    // The size arguments must match getPacketSize, and the single float is what evaluateNoise
    // reads back. If allocation fails, evaluation gets a null packet and uses time 0, as it does
    // without a time controller.
    void* packet = PAnimationPacket::allocate(0, sizeof(float), size);
    if (packet != nullptr) {
        *static_cast<float*>(PAnimationPacket::getParameters(packet)) =
            timeController != nullptr ? timeController->getTime() : 0.0f;
    }
    return packet;
}

PAnimationEvaluateFunction PAnimationControllerPerlinNoise::getEvaluateFunction() const
{
    return &evaluateNoise;
}

PResult PAnimationControllerPerlinNoise::load(PParser& parser)
{
    const char* sourceText = nullptr;
    if (!parser.readStringAttribute(animDataSourceAttributeId, sourceText)) {
        printf("PAnimationControllerPerlinNoise::load : %s: element without \"animDataSource\"\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    // The link is requested directly, without the set comparison of setNoiseInput, because this
    // node's own animation set is requested only by the base load at the end.
    PResult result = requestLink(this, sourceText, animDataSource);
    const char* timeText = nullptr;
    if (result == PE_RESULT_NO_ERROR && !parser.readStringAttribute(timeControllerAttributeId, timeText)) {
        printf("PAnimationControllerPerlinNoise::load : %s: element without \"timeController\"\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = requestLink(this, timeText, timeController);
    }
    return result != PE_RESULT_NO_ERROR ? result : PAnimationDataSource::load(parser);
}

PResult PAnimationControllerPerlinNoise::save(PParser& parser)
{
    PResult result = parser.writeLinkAttribute(animDataSourceAttributeId, PAttributeType::Link,
                                               PConstLinkProxy<PAnimationDataSource>(&animDataSource));
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.writeLinkAttribute(timeControllerAttributeId, PAttributeType::Link,
                                           PConstLinkProxy<PTimeController>(&timeController));
    }
    return result != PE_RESULT_NO_ERROR ? result : PAnimationDataSource::save(parser);
}

PResult PAnimationControllerPerlinNoise::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PAnimationDataSource::cloneUserData(clone, handler);
    auto* copy = static_cast<PAnimationControllerPerlinNoise*>(clone);
    if (result == PE_RESULT_NO_ERROR && animDataSource != nullptr) {
        // This bypasses copy->setNoiseInput, so the copy's set is not compared with the source's.
        // The time controller has no such check and can go through its setter.
        result = setLink(handler, copy, animDataSource, copy->animDataSource);
    }
    if (result == PE_RESULT_NO_ERROR && timeController != nullptr) {
        result = copy->setTimeController(timeController, handler);
    }
    return result;
}

void PAnimationControllerPerlinNoise::releaseLinks()
{
    (void)releaseLink(this, animDataSource);
    (void)releaseLink(this, timeController);
    PAnimationDataSource::releaseLinks();
}

} // namespace Ruviv
