/*
 * Builds one database in memory and saves it as binary and XML seed files. main registers the
 * modules and classes, starts the engine, and calls buildDatabase, which makes the basic objects
 * and then runs the add functions in a fixed order. Those functions share only the database: a
 * later one finds the objects of an earlier one by name, so both the names and the order matter. A
 * failed step makes buildDatabase return null, and then no seed is written. Otherwise the saved
 * bytes go through FileStream to a file that writeFile opens and closes.
 */
#include "Presentation/PAnimationTransitionController.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationAdditiveBlenderController.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "animation/PAnimationController.h"
#include "animation/PAnimationControllerPerlinNoise.h"
#include "animation/PAnimationEventController.h"
#include "animation/PAnimationEventList.h"
#include "animation/PAnimationModule.h"
#include "animation/PAnimationNetworkInstanceMorphTarget.h"
#include "animation/PAnimationNetworkInstanceSimpleHierarchy.h"
#include "animation/PAnimationPackedTargetBlenderController.h"
#include "animation/PAnimationSet.h"
#include "animation/PAnimationSlotFilter.h"
#include "animation/PAnimationTargetBlenderController.h"
#include "animation/PAnimationTargetBlenderMorphTarget.h"
#include "animation/PAnimationWeightedBlenderController.h"
#include "animation/PModifier.h"
#include "animation/PModifierNetwork.h"
#include "animation/PModifierNetworkInstance.h"
#include "animation/PModifierNetworkMultiInstance.h"
#include "animation/PTimeIntervalController.h"
#include "animation/PTimeScaleOffsetController.h"
#include "core/PAnimationChannelType.h"
#include "core/PBinaryObject.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PLinkHandler.h"
#include "core/PRuviv.h"
#include "core/PStream.h"
#include "core/PUserAttribute.h"
#include "framework/PFont.h"
#include "framework/PFrameworkModule.h"
#include "framework/PSkyBoxNode.h"
#include "framework/PText.h"
#include "render/PCompileNode.h"
#include "render/PCubeMapTexture.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderNode.h"
#include "render/PRenderStream.h"
#include "render/PRenderStreamInstance.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PShaderParameterObject.h"
#include "render/PSkinNode.h"
#include "render/PTexture.h"
#include "render/PVisiblePortalNode.h"
#include "render/gl/PCoreGLFixedFunctionState.h"
#include "render/gl/PCoreGLShader.h"
#include "render/gl/PUtilityCoreGL.h"
#include "scene/PBundleNode.h"
#include "scene/PCameraNode.h"
#include "scene/PJointNode.h"
#include "scene/PLightInfluenceBehavior.h"
#include "scene/PLightInfluenceNode.h"
#include "scene/PLightNode.h"
#include "scene/PPlaceHolder.h"
#include "scene/PRootNode.h"
#include "scene/PSceneModule.h"
#include "scene/PSkeleton.h"

#include <cstdio>
#include <cstring>
#include <string>

// fuzz_seeds BINARY_DIR XML_DIR LOAD_DIR: writes a small database that uses every engine class in
// both forms (the render data classes too) into the corpus folders, so the fuzzers start from files that hold
// together.
namespace {

using Ruviv::PDatabase;

// Geometry and textures: a segment set of one data source with an index source, packets and
// streams on an interleaved data block, and textures of a plain, a DXT and a cube-map layout.
bool addRenderData(PDatabase* database)
{
    using namespace Ruviv;
    // These names are part of the contract between the add functions: addMaterials looks up
    // "texture", and addRenderInstances looks up "source". Renaming either object here makes the
    // lookup there come back without it.
    PSegmentSet* set = nullptr;
    PRenderDataSource* source = nullptr;
    PRenderIndexSource* indices = nullptr;
    PTexture* texture = nullptr;
    PTexture* compressed = nullptr;
    PCubeMapTexture* cube = nullptr;
    if (database->createObject("segments", set) != PE_RESULT_NO_ERROR ||
        database->createObject("source", source) != PE_RESULT_NO_ERROR ||
        database->createObject("indices", indices) != PE_RESULT_NO_ERROR ||
        database->createObject("texture", texture) != PE_RESULT_NO_ERROR ||
        database->createObject("compressed", compressed) != PE_RESULT_NO_ERROR ||
        database->createObject("cube", cube) != PE_RESULT_NO_ERROR) {
        return false;
    }
    const PDataBlockStreamType types[] = {{kDataTypeFloat3, &PRenderType::vertex},
                                          {kDataTypeUshort2, &PRenderType::st}};
    // Packet sizes for the four vertices of the data block: the first packet takes three and the
    // second takes one, so together they cover the block exactly.
    const uint32_t sizes[] = {3, 1};
    // The chain stops at the first call that fails, so a later call can rely on the earlier ones.
    // The two packets and their one packet list are allocated before list 0 is filled, and stream
    // 1 is tied to that list only after that. The plain texture is 3 by 2 texels, so its width is
    // neither a power of two nor a multiple of four, while the DXT texture's 8 by 4 size divides
    // evenly into 4 by 4 blocks.
    bool built = source->setInterleavedStreams(2, types, 4) == PE_RESULT_NO_ERROR &&
                 indices->setIndexFormat(getRenderDataType(kDataTypeUshort), 6, kPrimitiveTriangles) ==
                     PE_RESULT_NO_ERROR &&
                 source->allocatePackets(2, 1) == PE_RESULT_NO_ERROR &&
                 source->setPacketList(0, sizes) == PE_RESULT_NO_ERROR &&
                 source->setStreamPacketList(1, 0) == PE_RESULT_NO_ERROR &&
                 set->setSegmentCount(1) == PE_RESULT_NO_ERROR &&
                 set->setRenderDataSource(0, source) == PE_RESULT_NO_ERROR &&
                 texture->initialise2D(3, 2, kTexelFormatU565, 1) == PE_RESULT_NO_ERROR &&
                 compressed->initialise2D(8, 4, kTexelFormatDxt5, 0) == PE_RESULT_NO_ERROR &&
                 cube->initialise2D(2, 2, kTexelFormatF16, 1) == PE_RESULT_NO_ERROR;
    if (!built) {
        return false;
    }
    // The six indices match the count given to setIndexFormat, so the copy fills the index buffer
    // exactly. They form two triangles that share the edge between vertices 1 and 2, and the
    // highest index, 3, is the last of the four vertices. The index range is computed only after
    // the copy, when the real indices are in place, and the source gets the index source last.
    const uint16_t triangles[] = {0, 1, 2, 2, 1, 3};
    std::memcpy(indices->getIndices(), triangles, sizeof(triangles));
    (void)indices->computeIndexRange();
    source->setIndexSource(indices);
    auto* block = source->getStream(0)->getDataBlock();
    // The cast keeps the low eight bits: byte 36 becomes 252, and byte 37 would be 259 and becomes
    // 3. The block holds floats as well as integers, so the positions are just whatever floats
    // these bytes spell, but they are the same on every run.
    for (uint32_t i = 0; i < block->getSize(); ++i) {
        block->getData()[i] = static_cast<uint8_t>(i * 7);
    }
    // The cast gives the three list entries one common type, without which the braced list could
    // not be deduced. Image block 0 is filled with 0x40, block 1 with 0x41 and so on, so
    // neighbouring blocks of a texture can be told apart in the saved file.
    for (PTexture* each : {texture, compressed, static_cast<PTexture*>(cube)}) {
        for (uint32_t i = 0; i < each->getImageBlockCount(); ++i) {
            std::memset(each->getImageBlock(i)->data, 0x40 + static_cast<int>(i),
                        each->getImageBlock(i)->size);
        }
    }
    return true;
}

// A channel with rotation keys, an animation with it and a constant channel, a set and events.
bool addAnimation(PDatabase* database)
{
    // Later functions look up "walk", "moves" and "steps", so this has to run before
    // addEvaluationNetwork. The key blocks, the channel, the animation and the set are separate
    // objects joined only by the calls below.
    Ruviv::PAnimationChannelDataBlock* times = nullptr;
    Ruviv::PAnimationChannelDataBlock* values = nullptr;
    Ruviv::PAnimationChannel* channel = nullptr;
    Ruviv::PAnimation* animation = nullptr;
    Ruviv::PAnimationSet* set = nullptr;
    Ruviv::PAnimationEventList* events = nullptr;
    if (database->createObject("times", times) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject("rotations", values) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject("channel", channel) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject("walk", animation) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject("moves", set) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject("steps", events) != Ruviv::PE_RESULT_NO_ERROR) {
        return false;
    }
    const float value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // The parts are put together from the bottom up: the key blocks get their size before the
    // channel takes them, the channel has both blocks before the animation takes it, and the
    // animation is finished before the set does. Both blocks hold three keys, one value for each
    // time. The two events, at 0.5 and 1.5, lie inside the explicit time range of 0 to 2.
    const bool built =
        times->setKeyCount(Ruviv::PAnimationChannelType::find("Time"), 3) == Ruviv::PE_RESULT_NO_ERROR &&
        values->setKeyCount(Ruviv::PAnimationChannelType::find("Rotation"), 3) == Ruviv::PE_RESULT_NO_ERROR &&
        channel->setTimeBlock(times) == Ruviv::PE_RESULT_NO_ERROR &&
        channel->setValueBlock(values) == Ruviv::PE_RESULT_NO_ERROR &&
        animation->addChannel(channel, "hips") == Ruviv::PE_RESULT_NO_ERROR &&
        animation->setConstantChannelCount(1) == Ruviv::PE_RESULT_NO_ERROR &&
        animation->setConstantChannelValue(0, value) == Ruviv::PE_RESULT_NO_ERROR &&
        animation->setConstantChannelTarget(0, "#camera") == Ruviv::PE_RESULT_NO_ERROR &&
        animation->setConstantChannelKeyType(0, Ruviv::PAnimationChannelType::find("CameraFov")) ==
            Ruviv::PE_RESULT_NO_ERROR &&
        animation->setExplicitTimeRange(0.0f, 2.0f) == Ruviv::PE_RESULT_NO_ERROR &&
        set->addAnimation(animation) == Ruviv::PE_RESULT_NO_ERROR &&
        events->insertEvent({0.5f, 7}) == Ruviv::PE_RESULT_NO_ERROR &&
        events->insertEvent({1.5f, 8}) == Ruviv::PE_RESULT_NO_ERROR;
    // Testing built in the loop condition keeps the key arrays untouched when their sizing failed.
    // The times become 0, 1 and 2, which spans the explicit range. A rotation takes four floats,
    // so the writes go to indices 3, 7 and 11, the w of each quaternion; x, y and z stay as
    // setKeyCount left them.
    for (uint32_t k = 0; built && k < 3; ++k) {
        times->getKeys()[k] = static_cast<float>(k);
        values->getKeys()[k * 4 + 3] = 1.0f;
    }
    return built;
}

// One node of every evaluation class on the set "moves": a clock chain, a controller playing
// "walk", noise over it, a slot filter with one block, an event controller and two blenders.
bool addEvaluationNetwork(PDatabase* database)
{
    // The three lookups need addAnimation to have run. In turn "clock", "player" and "layers" are
    // found by name in later functions, so these objects cannot be renamed here alone.
    Ruviv::PLinkHandler& links = Ruviv::getDefaultLinkHandler();
    auto* set = Ruviv::linkCast<Ruviv::PAnimationSet>(database->findObject("moves"));
    auto* walk = Ruviv::linkCast<Ruviv::PAnimation>(database->findObject("walk"));
    auto* steps = Ruviv::linkCast<Ruviv::PAnimationEventList>(database->findObject("steps"));
    Ruviv::PTimeScaleOffsetController* clock = nullptr;
    Ruviv::PTimeIntervalController* window = nullptr;
    Ruviv::PAnimationController* controller = nullptr;
    Ruviv::PAnimationControllerPerlinNoise* noise = nullptr;
    Ruviv::PAnimationSlotFilter* filter = nullptr;
    Ruviv::PAnimationEventController* events = nullptr;
    Ruviv::PAnimationWeightedBlenderController* weighted = nullptr;
    Ruviv::PAnimationAdditiveBlenderController* additive = nullptr;
    // The null tests come first because the next operand already calls a method on set. The
    // targets are rebuilt before the table is counted, and an empty table is refused here, because
    // entry 0 is read further down without another test.
    if (set == nullptr || walk == nullptr || steps == nullptr ||
        set->rebuildTargets() != Ruviv::PE_RESULT_NO_ERROR || set->getTargetTableCount() == 0 ||
        database->createObject("clock", clock) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject("window", window) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject("player", controller) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject("shake", noise) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject("upper", filter) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject("cues", events) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject("mix", weighted) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject("layers", additive) != Ruviv::PE_RESULT_NO_ERROR) {
        return false;
    }
    clock->setScale(0.5f);
    window->setLocalRange(2.0f);
    // The list type is written out because the six pointers have different classes and only their
    // common base fits them all. The two time controllers are left out: they supply time and take
    // no animation set.
    for (Ruviv::PAnimationDataSource* source : std::initializer_list<Ruviv::PAnimationDataSource*>{
             controller, noise, filter, events, weighted, additive}) {
        if (source->setAnimationSet(set, links) != Ruviv::PE_RESULT_NO_ERROR) {
            return false;
        }
    }
    // Taking the blocked target from the set's own table means the filter is given a key type and
    // a name index that belong together and exist in that set.
    const Ruviv::PAnimationTargetEntry& entry = set->getTargetTable()[0];
    // Time runs from the clock to the window and on to the player, which plays "walk". The player
    // feeds the noise, the noise feeds the slot filter, and the weighted blender mixes the filter
    // with the player itself. The additive blender then layers the event controller on that mix.
    // The player, the window and the clock thus have more than one user, so the saved file holds
    // objects that several links share. The blenders get their input count before their inputs and
    // weights, because the slots must exist first.
    return window->setParent(clock, links) == Ruviv::PE_RESULT_NO_ERROR &&
           controller->setInput(0, window) == Ruviv::PE_RESULT_NO_ERROR &&
           controller->setInput(1, walk) == Ruviv::PE_RESULT_NO_ERROR &&
           noise->setInput(0, controller) == Ruviv::PE_RESULT_NO_ERROR &&
           noise->setInput(1, clock) == Ruviv::PE_RESULT_NO_ERROR &&
           filter->setInput(0, noise) == Ruviv::PE_RESULT_NO_ERROR &&
           filter->blockTarget(entry.keyType, entry.targetNameIndex) == Ruviv::PE_RESULT_NO_ERROR &&
           events->setEventList(steps, links) == Ruviv::PE_RESULT_NO_ERROR &&
           events->setInput(0, window) == Ruviv::PE_RESULT_NO_ERROR &&
           weighted->setInputCount(2) == Ruviv::PE_RESULT_NO_ERROR &&
           weighted->setInput(0, filter) == Ruviv::PE_RESULT_NO_ERROR &&
           weighted->setInput(1, controller) == Ruviv::PE_RESULT_NO_ERROR &&
           weighted->setWeight(1, 0.5f) == Ruviv::PE_RESULT_NO_ERROR &&
           additive->setInputCount(2) == Ruviv::PE_RESULT_NO_ERROR &&
           additive->setInput(0, weighted) == Ruviv::PE_RESULT_NO_ERROR &&
           additive->setInput(1, events) == Ruviv::PE_RESULT_NO_ERROR &&
           additive->setWeight(1, 0.25f) == Ruviv::PE_RESULT_NO_ERROR;
}

// The game's transition blender over the player, faded on the clock.
bool addTransitionBlender(PDatabase* database)
{
    // The set comes from addAnimation, and the clock and the player come from
    // addEvaluationNetwork. If one of them is missing, the chain below stops before "fade" is
    // created.
    auto* set = Ruviv::linkCast<Ruviv::PAnimationSet>(database->findObject("moves"));
    auto* clock = Ruviv::linkCast<Ruviv::PTimeController>(database->findObject("clock"));
    auto* player = Ruviv::linkCast<Ruviv::PAnimationController>(database->findObject("player"));
    PAnimationTransitionController* transition = nullptr;
    // Input 0 is the clock, so the one blended source sits at input 1, while its weight has index
    // 0. That is why an input count of 1 goes with two setInput calls: the count covers the
    // blended sources and not the clock.
    return set != nullptr && clock != nullptr && player != nullptr &&
           database->createObject("fade", transition) == Ruviv::PE_RESULT_NO_ERROR &&
           transition->setAnimationSet(set, Ruviv::getDefaultLinkHandler()) == Ruviv::PE_RESULT_NO_ERROR &&
           transition->setInputCount(1) == Ruviv::PE_RESULT_NO_ERROR &&
           transition->setInput(0, clock) == Ruviv::PE_RESULT_NO_ERROR &&
           transition->setInput(1, player) == Ruviv::PE_RESULT_NO_ERROR &&
           transition->setWeight(0, 1.0f) == Ruviv::PE_RESULT_NO_ERROR;
}

// A GL shader of two passes for the group: one with fixed-function units, lights and mappings.
bool addGLShader(Ruviv::PShaderGroup* group)
{
    using namespace Ruviv;
    if (PCoreGLShader::createFixedFunctionShader(group) != PE_RESULT_NO_ERROR) {
        return false;
    }
    // A static_cast does no check at run time, so the group's first shader has to be the
    // fixed-function shader made just above.
    auto* shader = static_cast<PCoreGLShader*>(group->getFirstShader());
    const float colour[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    constexpr uint32_t kEnvMode = 0x2200;
    constexpr uint32_t kEnvColor = 0x2201;
    constexpr uint32_t kAdd = 0x0104;
    constexpr uint32_t kS = 0x2000;
    constexpr uint32_t kSphereMap = 0x2402;
    // The passes are created before pass 0 is filled. Only units 1 and 3 of that pass are set,
    // which leaves gaps at units 0 and 2, and pass 1 gets no settings at all. The file therefore
    // holds both a configured pass and one as setPassCount made it.
    const bool built = shader->setPassCount(2) == PE_RESULT_NO_ERROR &&
                       shader->setPassTextureEnvColor(0, 1, kEnvColor, colour) == PE_RESULT_NO_ERROR &&
                       shader->setPassTextureEnvMode(0, 1, kEnvMode, kAdd) == PE_RESULT_NO_ERROR &&
                       shader->setPassTexGenMode(0, 3, kS, kSphereMap) == PE_RESULT_NO_ERROR &&
                       shader->setPassTexGenEnabled(0, 3, true) == PE_RESULT_NO_ERROR;
    // The pass and its fixed state are touched only after the whole chain succeeded, so a failed
    // setPassCount can never lead to a read of a missing pass.
    if (built) {
        shader->getPass(0)->fixedState->setLightCount(2);
    }
    return built;
}

// The target blenders over the network and a simple-hierarchy instance bound to the scene, whose
// "#camera" target is bound to an object of another name, so that it saves a rename table.
bool addNetworkInstance(PDatabase* database)
{
    // This needs objects from three places: "moves" from addAnimation, "layers" from
    // addEvaluationNetwork, and "scene" and "blob" from buildDatabase itself.
    Ruviv::PLinkHandler& links = Ruviv::getDefaultLinkHandler();
    auto* set = Ruviv::linkCast<Ruviv::PAnimationSet>(database->findObject("moves"));
    auto* layers = Ruviv::linkCast<Ruviv::PAnimationDataSource>(database->findObject("layers"));
    auto* scene = Ruviv::linkCast<Ruviv::PNode>(database->findObject("scene"));
    Ruviv::PAnimationTargetBlenderController* blender = nullptr;
    Ruviv::PAnimationPackedTargetBlenderController* packed = nullptr;
    Ruviv::PAnimationNetworkInstanceSimpleHierarchy* instance = nullptr;
    // The data flows from "layers" through the packed blender into the blender "apply", which is
    // the root that the instance is bound with. Both blenders get the same set as the network
    // below them, and they are connected before bind is called on the finished chain.
    if (set == nullptr || layers == nullptr || scene == nullptr ||
        database->createObject("apply", blender) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject("packed", packed) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject("animator", instance) != Ruviv::PE_RESULT_NO_ERROR ||
        blender->setAnimationSet(set, links) != Ruviv::PE_RESULT_NO_ERROR ||
        packed->setAnimationSet(set, links) != Ruviv::PE_RESULT_NO_ERROR ||
        packed->setDataSource(layers, links) != Ruviv::PE_RESULT_NO_ERROR ||
        blender->setDataSource(packed, links) != Ruviv::PE_RESULT_NO_ERROR ||
        instance->bind(blender, scene) != Ruviv::PE_RESULT_NO_ERROR) {
        return false;
    }
    // The name comes from the constant channel in addAnimation and is known to the set because
    // addEvaluationNetwork rebuilt its targets. A negative index means it was not found, so the
    // test must come before the cast, which would turn -1 into 4294967295. The override follows
    // bind, since it replaces one target of an instance that is already bound.
    const int32_t camera = set->findTargetName("#camera");
    return camera >= 0 && instance->setTargetObject(uint32_t(camera), database->findObject("blob")) ==
                              Ruviv::PE_RESULT_NO_ERROR;
}

// Materials: two programs (text and binary code with streams and parameters), a group of two
// passes with render state, targets and layers, values of every kind and an instance.
bool addMaterials(PDatabase* database)
{
    using namespace Ruviv;
    PLinkHandler& handler = getDefaultLinkHandler();
    PResult made = PE_RESULT_NO_ERROR;
    // The source text is passed with a size of 0, while the binary program below passes its real
    // size.
    PShaderProgram* vertex =
        createShaderProgram(database, "vertexProgram", "void main() {}", "main", kCgProfileUnknown,
                            kShaderProfileTypeVertex, &PShaderProgramCodeType::cgSource, &made, 0);
    // The third byte is zero, so read as a C string this code would end after two bytes. The
    // explicit size of 4 is what carries the whole array, including the 0xFF behind the zero.
    const uint8_t binary[] = {0x7F, 'B', 0x00, 0xFF};
    PShaderProgram* fragment = createShaderProgram(
        database, "fragmentProgram", reinterpret_cast<const char*>(binary), nullptr, 7,
        kShaderProfileTypeFragment, &PShaderProgramCodeType::cgPlatformBinary, &made, sizeof(binary));
    PShaderParameterObject* shared = nullptr;
    if (vertex == nullptr || fragment == nullptr ||
        database->createObject("sharedTint", shared) != PE_RESULT_NO_ERROR) {
        return false;
    }
    // The counts are set before the entries, so the slots exist when they are filled. The
    // parameter indices matter beyond this block: 0 is "tint", 1 is "map" and 2 is "fade", and the
    // group and the shader instance below address their values by the same numbers.
    PShaderProgramCode* code = vertex->getCode(0);
    bool built =
        code->setStreamCount(1) == PE_RESULT_NO_ERROR &&
        code->setStream(0, "IN.position", &PRenderType::vertex, kDataTypeFloat3) == PE_RESULT_NO_ERROR &&
        code->setParameterCount(3) == PE_RESULT_NO_ERROR &&
        code->setParameter(0, "tint", kShaderParameterColor, kDataTypeFloat4) == PE_RESULT_NO_ERROR &&
        code->setParameter(1, "map", kShaderParameterTexture, kShaderParameterNoFormat) ==
            PE_RESULT_NO_ERROR &&
        code->setParameter(2, "fade", kShaderParameterConstant, kDataTypeHalf2) == PE_RESULT_NO_ERROR;
    // The group is created only after the program's parameters are declared. If a declaration
    // failed, group stays null and the function ends here.
    PShaderGroup* group = built ? createShaderGroup(vertex, fragment, database, "material", &made) : nullptr;
    if (group == nullptr) {
        return false;
    }
    shared->setVector4(Vectormath::Aos::Vector4(0.5f), kShaderParameterColor, kDataTypeFloat4);
    // The cast does not check the class, so "texture" must be the PTexture that addRenderData
    // created earlier.
    auto* texture = static_cast<PTexture*>(database->findObject("texture"));
    // The three parameters get three kinds of value: a vector stored in the group, a link to a
    // texture, and a link to the separate parameter object filled just above. The pass count comes
    // last in the chain, and pass 1 may be used only once it has succeeded.
    built = group->setParameterVector4(0, Vectormath::Aos::Vector4(1.0f, 0.5f, 0.25f, 1.0f)) ==
                PE_RESULT_NO_ERROR &&
            group->setParameterTexture(1, group, texture, handler) == PE_RESULT_NO_ERROR &&
            group->setParameterObjectLink(2, group, shared, handler) == PE_RESULT_NO_ERROR &&
            group->addLayerByName("opaque") == PE_RESULT_NO_ERROR &&
            group->setPassCount(2) == PE_RESULT_NO_ERROR;
    if (!built) {
        return false;
    }
    // The reference is valid because setPassCount(2) succeeded above. Only pass 1 is changed, so
    // the file holds one pass with default state next to one with blending, depth test, stencil
    // and line width set.
    PShaderGroupPass& pass = *group->getPass(1);
    pass.setBlendState(true, 6, 7);
    pass.setBlendColor(0.0f, 0.5f, 1.0f, 1.0f);
    pass.setDepthTestState(true, kCompareLequal);
    pass.setTwoSidedStencilState(true, {kCompareEqual, 1, 0xFF, 0, 1, 2, 0xFF},
                                 {kCompareAlways, 0, 0xFF, 3, 4, 5, 0xFF});
    pass.setLineWidth(2.0f);
    // The instance is made once the group has its values, and it then sets its own values for
    // parameters 0 and 1, while parameter 2 is left to the group. The result is tested for null
    // before its first use in the chain below. The texture now has several roles: group parameter,
    // instance parameter and render target. addGLShader runs last, on a finished group.
    PShaderInstance* instance = group->createShaderInstance(database, "instance", &made);
    return pass.setRenderTarget(group, 0, texture, 0, 1, handler) == PE_RESULT_NO_ERROR &&
           instance != nullptr && instance->setParameterFloat(0, 0.25f) == PE_RESULT_NO_ERROR &&
           instance->setParameterObject(1, texture, handler) == PE_RESULT_NO_ERROR && addGLShader(group);
}

// Render instances over the geometry and the material: a stream instance mapped by hand onto the
// packet source, and a multi-instance mapped automatically onto a point source, both with layers.
bool addRenderInstances(PDatabase* database)
{
    using namespace Ruviv;
    // "instance" is the shader instance from addMaterials and "source" the packet source from
    // addRenderData, so both functions have to run first. The casts are unchecked, and the null
    // tests below catch only a missing object, not one of another class.
    PLinkHandler& handler = getDefaultLinkHandler();
    auto* material = static_cast<PShaderInstance*>(database->findObject("instance"));
    auto* source = static_cast<PRenderDataSource*>(database->findObject("source"));
    PRenderDataSource* points = nullptr;
    PRenderStreamInstance* drawn = nullptr;
    PRenderStreamMultiInstance* repeated = nullptr;
    if (material == nullptr || source == nullptr ||
        database->createObject("points", points) != PE_RESULT_NO_ERROR ||
        database->createObject("drawn", drawn) != PE_RESULT_NO_ERROR ||
        database->createObject("repeated", repeated) != PE_RESULT_NO_ERROR) {
        return false;
    }
    const PDataBlockStreamType types[] = {{kDataTypeFloat3, &PRenderType::vertex}};
    // The point source has three vertices and no index source, unlike "source", so the primitive
    // type is set on the data source directly.
    points->setPrimitive(kPrimitivePoints);
    repeated->setInstanceCount(3);
    // A source is added before the shader instance, so that there are streams to map. For "drawn"
    // the false flag leaves the mapping to the explicit setStreamMapEntry call, and the stream
    // count is tested first because entry 0 must exist. For "repeated" the true flag asks for the
    // automatic mapping, so no entry is set by hand. The layer names differ too, which puts two
    // layers into the file.
    return points->setInterleavedStreams(1, types, 3) == PE_RESULT_NO_ERROR &&
           drawn->addSource(source, handler) == PE_RESULT_NO_ERROR &&
           drawn->setIndices(source, handler) == PE_RESULT_NO_ERROR &&
           drawn->setShaderInstance(material, false) == PE_RESULT_NO_ERROR && drawn->getStreamCount() != 0 &&
           drawn->setStreamMapEntry(0, 0, 0) == PE_RESULT_NO_ERROR &&
           drawn->addLayerByName("opaque") == PE_RESULT_NO_ERROR &&
           repeated->addSource(points, handler) == PE_RESULT_NO_ERROR &&
           repeated->setIndices(points, handler) == PE_RESULT_NO_ERROR &&
           repeated->setShaderInstance(material, true) == PE_RESULT_NO_ERROR &&
           repeated->addLayerByName("translucent") == PE_RESULT_NO_ERROR;
}

// Lights and render nodes below the scene: a spot light, a render node that stops the walk, with a
// child node and a render instance of the material, and a disabled visible render node.
bool addSceneNodes(PDatabase* database, Ruviv::PRootNode* scene)
{
    using namespace Ruviv;
    PLightNode* light = nullptr;
    PRenderNode* culled = nullptr;
    PVisibleRenderNode* always = nullptr;
    PNode* child = nullptr;
    PRenderStreamInstance* geometry = nullptr;
    // The material comes from addMaterials. The light made here is looked up again as "lamp" by
    // addNodeKinds, which therefore has to run after this function.
    auto* shader = static_cast<PShaderInstance*>(database->findObject("instance"));
    if (shader == nullptr || database->createObject("lamp", light) != PE_RESULT_NO_ERROR ||
        database->createObject("culledNode", culled) != PE_RESULT_NO_ERROR ||
        database->createObject("alwaysNode", always) != PE_RESULT_NO_ERROR ||
        database->createObject("childNode", child) != PE_RESULT_NO_ERROR ||
        database->createObject("nodeGeometry", geometry) != PE_RESULT_NO_ERROR) {
        return false;
    }
    (void)light->setType(PLightType::Spot);
    light->setColor(Vectormath::Aos::Vector4(1.0f, 0.5f, 0.25f, 1.0f));
    light->setOuterConeAngle(30.0f);
    // The bounds form a cube from -1 to 1 on the three axes, so the node has a real extent.
    culled->setBounds(Vectormath::Aos::Point3(-1.0f), Vectormath::Aos::Point3(1.0f));
    culled->setStopTraversal(true);
    always->setEnabled(false);
    // The light and both render nodes hang directly below the scene, and the child hangs below the
    // node that stops the walk. The geometry gets its shader instance before the node takes it,
    // and it has no data source, so the file also holds a render instance without geometry.
    return scene->addChild(light) == PE_RESULT_NO_ERROR && scene->addChild(culled) == PE_RESULT_NO_ERROR &&
           scene->addChild(always) == PE_RESULT_NO_ERROR && culled->addChild(child) == PE_RESULT_NO_ERROR &&
           geometry->setShaderInstance(shader, false) == PE_RESULT_NO_ERROR &&
           culled->addRenderInstance(geometry) == PE_RESULT_NO_ERROR;
}

// Skinning, compiled subtrees, portals, light influence and placeholders: a bundle of two joints with
// a skin node and its skeleton, a compile node over a render node, a pair of portals, a light
// influence node that adds the spot light, and a cube placeholder.
bool addNodeKinds(PDatabase* database, Ruviv::PRootNode* scene)
{
    using namespace Ruviv;
    PBundleNode* bundle = nullptr;
    // Two joints are enough for the skin node to need an index for each. The empty braces set both
    // pointers to null before createObject fills them.
    PJointNode* joints[2] = {};
    PSkinNode* skin = nullptr;
    PSkeleton* skeleton = nullptr;
    PCompileNode* compiled = nullptr;
    PRenderNode* compiledChild = nullptr;
    PPortalNode* door = nullptr;
    PVisiblePortalNode* window = nullptr;
    PLightInfluenceNode* influence = nullptr;
    PPlaceHolderCube* marker = nullptr;
    // The light influence links to the spot light from addSceneNodes. The cast is unchecked, so
    // the object of that name must be a light node.
    auto* light = static_cast<PLightNode*>(database->findObject("lamp"));
    PLinkHandler& handler = getDefaultLinkHandler();
    if (light == nullptr || database->createObject("bundle", bundle) != PE_RESULT_NO_ERROR ||
        database->createObject("joint0", joints[0]) != PE_RESULT_NO_ERROR ||
        database->createObject("joint1", joints[1]) != PE_RESULT_NO_ERROR ||
        database->createObject("skin", skin) != PE_RESULT_NO_ERROR ||
        database->createObject("skeleton", skeleton) != PE_RESULT_NO_ERROR ||
        database->createObject("compiled", compiled) != PE_RESULT_NO_ERROR ||
        database->createObject("compiledChild", compiledChild) != PE_RESULT_NO_ERROR ||
        database->createObject("door", door) != PE_RESULT_NO_ERROR ||
        database->createObject("windowPortal", window) != PE_RESULT_NO_ERROR ||
        database->createObject("influence", influence) != PE_RESULT_NO_ERROR ||
        database->createObject("marker", marker) != PE_RESULT_NO_ERROR) {
        return false;
    }
    // The placeholder is never added to the scene, so it is reached through the database alone.
    marker->setSizeX(2.0f);
    marker->setTransform(Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(1.0f, 2.0f, 3.0f)));
    influence->setBehavior(&PLightInfluenceBehavior::add());
    // The skin gets its joint count before joints 0 and 1 are set, and the skeleton's two matrices
    // match that count. The skin and both joints are siblings under the bundle, so the skin's
    // links run beside the tree and not down it. The two portals name each other as their other
    // side: whichever is read first from the saved file refers to one that comes later, so a
    // loader has to resolve links after the objects. The same goes for the light, which belongs to
    // the scene but is linked from the influence node.
    return scene->addChild(bundle) == PE_RESULT_NO_ERROR &&
           bundle->addChild(joints[0]) == PE_RESULT_NO_ERROR &&
           bundle->addChild(joints[1]) == PE_RESULT_NO_ERROR &&
           bundle->addChild(skin) == PE_RESULT_NO_ERROR && skin->setJointCount(2) == PE_RESULT_NO_ERROR &&
           skin->setJoint(0, joints[0], handler) == PE_RESULT_NO_ERROR &&
           skin->setJoint(1, joints[1], handler) == PE_RESULT_NO_ERROR &&
           skeleton->setMatrixCount(2) == PE_RESULT_NO_ERROR &&
           skin->setSkeleton(skeleton, handler) == PE_RESULT_NO_ERROR &&
           scene->addChild(compiled) == PE_RESULT_NO_ERROR &&
           compiled->addChild(compiledChild) == PE_RESULT_NO_ERROR &&
           scene->addChild(door) == PE_RESULT_NO_ERROR && scene->addChild(window) == PE_RESULT_NO_ERROR &&
           door->setTarget(compiled, handler) == PE_RESULT_NO_ERROR &&
           door->setOther(window, handler) == PE_RESULT_NO_ERROR &&
           window->setOther(door, handler) == PE_RESULT_NO_ERROR &&
           scene->addChild(influence) == PE_RESULT_NO_ERROR &&
           influence->addInfluence(light, handler) == PE_RESULT_NO_ERROR;
}

// A built modifier network instance (its compile element) and a multi-instance of the built-in
// transform network over a source of their own.
bool addModifierInstances(PDatabase* database)
{
    using namespace Ruviv;
    PRenderDataSource* source = nullptr;
    PShaderGroup* group = nullptr;
    PShaderInstance* shader = nullptr;
    PModifierNetworkInstance* instance = nullptr;
    PModifierNetworkMultiInstance* multi = nullptr;
    PLinkHandler& handler = getDefaultLinkHandler();
    if (database->createObject("meshSource", source) != PE_RESULT_NO_ERROR ||
        database->createObject("meshGroup", group) != PE_RESULT_NO_ERROR ||
        database->createObject("meshShader", shader) != PE_RESULT_NO_ERROR ||
        database->createObject("mesh", instance) != PE_RESULT_NO_ERROR ||
        database->createObject("meshes", multi) != PE_RESULT_NO_ERROR) {
        return false;
    }
    const PDataBlockStreamType types[] = {{kDataTypeFloat3, &PRenderType::vertex},
                                          {kDataTypeFloat2, &PRenderType::st}};
    // The repeat count is set before the loop below attaches the source, the network and the
    // shader.
    multi->setInstanceCount(3);
    // Stream 0 holds the positions and stream 1 gets a block of its own for the texture
    // coordinates, both with four elements, so the file has separate blocks instead of one shared
    // block. The shader group asks for screen positions and not for the source's plain vertices,
    // which is the part the network has to supply; "uv" matches the source's second stream
    // directly.
    bool built = source->setInterleavedStreams(1, types, 4) == PE_RESULT_NO_ERROR &&
                 source->setStreamCount(2, true) == PE_RESULT_NO_ERROR &&
                 source->getStream(1)->getDataBlock()->initSingleStream(
                     4, getRenderDataType(kDataTypeFloat2), &PRenderType::st) == PE_RESULT_NO_ERROR &&
                 group->setStreamInputCount(2) == PE_RESULT_NO_ERROR &&
                 group->setStreamInput(0, "position", &PRenderType::screenVertex) == PE_RESULT_NO_ERROR &&
                 group->setStreamInput(1, "uv", &PRenderType::st) == PE_RESULT_NO_ERROR &&
                 shader->setShaderGroup(group, handler) == PE_RESULT_NO_ERROR;
    // The plain instance and the multi-instance take the same steps, and the cast gives the list
    // one element type. Because built is tested first, a failure in the first instance skips the
    // second one as well. The network is set before the shader instance, so that its output is
    // there when the shader's inputs are mapped.
    for (PModifierNetworkInstance* each : {instance, static_cast<PModifierNetworkInstance*>(multi)}) {
        built = built && each->addSource(source, handler) == PE_RESULT_NO_ERROR &&
                each->setIndices(source, handler) == PE_RESULT_NO_ERROR &&
                each->setNetwork(getBuiltInModifierNetwork(0), true) == PE_RESULT_NO_ERROR &&
                each->setShaderInstance(shader, true) == PE_RESULT_NO_ERROR;
    }
    // A successful return from the calls is not enough: the stream map has to be valid too, or the
    // saved instance would not show a working mapping.
    return built && instance->isStreamMapValid();
}

// A built packet instance (its compile element with the packet plan): two packets of a quad and a
// triangle culled and transformed by CullTriUShortLSTex -> ScreenTransform.
bool addPacketInstance(PDatabase* database)
{
    using namespace Ruviv;
    PRenderDataSource* source = nullptr;
    PModifierNetwork* network = nullptr;
    PShaderGroup* group = nullptr;
    PShaderInstance* shader = nullptr;
    PModifierNetworkInstance* instance = nullptr;
    PLinkHandler& handler = getDefaultLinkHandler();
    if (database->createObject("packetMesh", source) != PE_RESULT_NO_ERROR ||
        database->createObject("cullNetwork", network) != PE_RESULT_NO_ERROR ||
        database->createObject("culledGroup", group) != PE_RESULT_NO_ERROR ||
        database->createObject("culledShader", shader) != PE_RESULT_NO_ERROR ||
        database->createObject("culledMesh", instance) != PE_RESULT_NO_ERROR) {
        return false;
    }
    // Seven vertices of three floats: the first four are the corners of a unit square, and the
    // last three form a triangle that starts at x = 2.
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 0, 0, 3, 0, 0, 2, 1, 0};
    // Indices count from the start of their own packet. The first six draw the square from
    // vertices 0 to 3, and the last three start again at 0, which means vertices 4, 5 and 6 of the
    // whole array.
    const uint16_t triangles[] = {0, 1, 2, 1, 2, 3, 0, 1, 2};
    // The vertex counts 4 and 3 add up to the 7 elements of the vertex streams, and the index
    // counts 6 and 3 add up to the 9 elements of the index stream. Changing one of these numbers
    // means changing the matching array and the table below as well.
    const uint32_t vertexCounts[] = {4, 3};
    const uint32_t indexCounts[] = {6, 3};
    // The row number is the stream number, so the order is fixed: the code below copies the
    // positions into stream 0 and the triangles into stream 3, and it picks the packet list by the
    // same number.
    const struct
    {
        const PRenderType* renderType;
        uint32_t dataTypeId;
        uint32_t count;
    } streams[] = {{&PRenderType::vertex, kDataTypeFloat3, 7},
                   {&PRenderType::normal, kDataTypeFloat3, 7},
                   {&PRenderType::st, kDataTypeFloat2, 7},
                   {&PRenderType::triangleVertexIndex, kDataTypeUshort, 9}};
    // Two packets are allocated with two lists, one for the sizes in vertices and one for the
    // sizes in indices, because the index stream is cut at other places than the vertex streams.
    bool built = source->setStreamCount(4, false) == PE_RESULT_NO_ERROR &&
                 source->allocatePackets(2, 2) == PE_RESULT_NO_ERROR &&
                 source->setPacketList(0, vertexCounts) == PE_RESULT_NO_ERROR &&
                 source->setPacketList(1, indexCounts) == PE_RESULT_NO_ERROR;
    // The loop ends at the first failure because built is part of its condition. Streams 0 to 2
    // use packet list 0, and stream 3 uses list 1. Clearing the block matters for the normals and
    // the texture coordinates, which nothing fills later: without it, their content would not be
    // defined here and could differ between runs.
    for (uint32_t s = 0; s < 4 && built; ++s) {
        PDataBlock* block = source->getStream(s)->getDataBlock();
        built = block->initSingleStream(streams[s].count, getRenderDataType(streams[s].dataTypeId),
                                        streams[s].renderType) == PE_RESULT_NO_ERROR &&
                source->setStreamPacketList(s, s == 3 ? 1 : 0) == PE_RESULT_NO_ERROR;
        if (built) {
            std::memset(block->getData(), 0, block->getSize());
        }
    }
    if (!built) {
        return false;
    }
    // The copies fit their streams exactly: 21 floats are 84 bytes, which is 7 vertices of 12
    // bytes, and 9 indices of 2 bytes are 18.
    std::memcpy(source->getStream(0)->getData(), positions, sizeof(positions));
    std::memcpy(source->getStream(3)->getData(), triangles, sizeof(triangles));
    source->setPrimitive(4);
    // The two modifiers are set before they are connected, and prepare runs on the connected
    // network before the instance takes it. The connection lets ScreenTransform read what the
    // culling modifier gives out. The shader group has a single input, the screen position, so
    // that is all the network must deliver to it. As in addModifierInstances, the source and the
    // network are in place before the shader instance is mapped.
    built = network->setModifierCount(2) == PE_RESULT_NO_ERROR &&
            network->setModifier(0, PModifier::findModifier("CullTriUShortLSTex")) == PE_RESULT_NO_ERROR &&
            network->setModifier(1, PModifier::findModifier("ScreenTransform")) == PE_RESULT_NO_ERROR &&
            network->connectInput(1, 0, 0, 0) == PE_RESULT_NO_ERROR &&
            network->prepare() == PE_RESULT_NO_ERROR && group->setStreamInputCount(1) == PE_RESULT_NO_ERROR &&
            group->setStreamInput(0, "position", &PRenderType::screenVertex) == PE_RESULT_NO_ERROR &&
            shader->setShaderGroup(group, handler) == PE_RESULT_NO_ERROR &&
            instance->addSource(source, handler) == PE_RESULT_NO_ERROR &&
            instance->setIndices(source, handler) == PE_RESULT_NO_ERROR &&
            instance->setNetwork(network, true) == PE_RESULT_NO_ERROR &&
            instance->setShaderInstance(shader, true) == PE_RESULT_NO_ERROR;
    // The packet count is tested as well as the stream map, since an instance that ignored the
    // packets would miss the very case this seed is for. The expected 2 is the number of packets
    // allocated above.
    return built && instance->isStreamMapValid() && instance->getPacketCount() == 2;
}

// The framework's element classes: a font, a text in 3D mode with coloured corners under a visible
// render node, and a sky box node with a child below the scene.
bool addFrameworkNodes(PDatabase* database, Ruviv::PRootNode* scene)
{
    using namespace Ruviv;
    PFont* font = nullptr;
    PText* text = nullptr;
    PVisibleRenderNode* holder = nullptr;
    Extra::PSkyBoxNode* sky = nullptr;
    PNode* skyChild = nullptr;
    if (database->createObject("seedFont", font) != PE_RESULT_NO_ERROR ||
        database->createObject("seedText", text) != PE_RESULT_NO_ERROR ||
        database->createObject("seedTextNode", holder) != PE_RESULT_NO_ERROR ||
        database->createObject("seedSkyBox", sky) != PE_RESULT_NO_ERROR ||
        database->createObject("seedSkyChild", skyChild) != PE_RESULT_NO_ERROR) {
        return false;
    }
    // Without the text utility no face opens: the font and the text are stored all the same.
    (void)font->setTypeFace("LiberationSans-Regular.ttf", 12);
    (void)text->setFont(font);
    (void)text->setText("seed \xC3\xA9");
    // The text set just before ends in a two-byte UTF-8 character, so it is seven bytes long but
    // shows six characters, and a reader that mixes up the two lengths meets that case in the
    // seed.
    text->setColours(4, 255, 0, 0, 255);
    text->set3d(true, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    text->setRelativeXY(false, 0.1f, -0.2f);
    sky->setLocalMatrix(Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(0.0f, 1.0f, 0.0f)));
    // The text is a render instance and not a node, so it enters the scene through the render node
    // "seedTextNode", while the sky box is a node and is added directly with its own child.
    return scene->addChild(holder) == PE_RESULT_NO_ERROR &&
           holder->addRenderInstance(text) == PE_RESULT_NO_ERROR &&
           scene->addChild(sky) == PE_RESULT_NO_ERROR && sky->addChild(skyChild) == PE_RESULT_NO_ERROR;
}

// A morph network over the modifier network instance "mesh": a constant four-weight channel on
// its own set, played by a controller on the clock, applied by a morph-target blender and bound
// by a morph-target instance.
bool addMorphNetwork(PDatabase* database)
{
    Ruviv::PLinkHandler& links = Ruviv::getDefaultLinkHandler();
    // The clock is the one from addEvaluationNetwork, so two separate networks in the file depend
    // on the same time controller.
    auto* clock = Ruviv::linkCast<Ruviv::PTimeController>(database->findObject("clock"));
    Ruviv::PAnimation* frown = nullptr;
    Ruviv::PAnimationSet* set = nullptr;
    Ruviv::PAnimationController* player = nullptr;
    Ruviv::PAnimationTargetBlenderMorphTarget* blender = nullptr;
    Ruviv::PAnimationNetworkInstanceMorphTarget* instance = nullptr;
    // The key type MorphTargetWeight4 takes four weights in one value. They include both ends, 0
    // and 1.
    const float weights[4] = {0.25f, 0.5f, 0.0f, 1.0f};
    // The chain is ordered by need. The animation is complete before the set takes it, the targets
    // are rebuilt before they are counted, and the player has its set, animation and clock before
    // the blender reads from it. A single constant channel gives exactly one target. Its name,
    // "mesh", is also the name of the object from addModifierInstances, and the last comparison
    // confirms that setting the root controller bound target 0 to that object by its name.
    return clock != nullptr && database->createObject("frown", frown) == Ruviv::PE_RESULT_NO_ERROR &&
           database->createObject("morphSet", set) == Ruviv::PE_RESULT_NO_ERROR &&
           database->createObject("morphPlayer", player) == Ruviv::PE_RESULT_NO_ERROR &&
           database->createObject("morphApply", blender) == Ruviv::PE_RESULT_NO_ERROR &&
           database->createObject("morphAnimator", instance) == Ruviv::PE_RESULT_NO_ERROR &&
           frown->setConstantChannelCount(1) == Ruviv::PE_RESULT_NO_ERROR &&
           frown->setConstantChannelValue(0, weights) == Ruviv::PE_RESULT_NO_ERROR &&
           frown->setConstantChannelTarget(0, "mesh") == Ruviv::PE_RESULT_NO_ERROR &&
           frown->setConstantChannelKeyType(0, Ruviv::PAnimationChannelType::find("MorphTargetWeight4")) ==
               Ruviv::PE_RESULT_NO_ERROR &&
           frown->setExplicitTimeRange(0.0f, 1.0f) == Ruviv::PE_RESULT_NO_ERROR &&
           set->addAnimation(frown) == Ruviv::PE_RESULT_NO_ERROR &&
           set->rebuildTargets() == Ruviv::PE_RESULT_NO_ERROR && set->getTargetTableCount() == 1 &&
           player->setAnimationSet(set, links) == Ruviv::PE_RESULT_NO_ERROR &&
           player->setAnimation(frown, links) == Ruviv::PE_RESULT_NO_ERROR &&
           player->setTimeController(clock, links) == Ruviv::PE_RESULT_NO_ERROR &&
           blender->setAnimationSet(set, links) == Ruviv::PE_RESULT_NO_ERROR &&
           blender->setDataSource(player, links) == Ruviv::PE_RESULT_NO_ERROR &&
           instance->setRootController(blender) == Ruviv::PE_RESULT_NO_ERROR &&
           instance->getTargetObject(0) == database->findObject("mesh");
}

// Creates the database "seed" with its basic objects, then lets the add functions extend it. It
// returns null as soon as one creation or one add function fails, so the caller never saves a
// half-built database. The results cast to void are ignored on purpose and do not stop the build.
PDatabase* buildDatabase()
{
    uint32_t id = 0;
    if (PDatabase::createDatabase("seed", nullptr, id) != Ruviv::PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
    Ruviv::PRootNode* scene = nullptr;
    Ruviv::PCameraNode* camera = nullptr;
    Ruviv::PBinaryObject* blob = nullptr;
    Ruviv::PBinaryObject* longBlob = nullptr;
    Ruviv::PUserAttributeList* list = nullptr;
    if (database->createObject("scene", scene) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject("camera", camera) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject("blob", blob) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject("longBlob", longBlob) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject("notes", list) != Ruviv::PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    (void)database->addScene(scene);
    (void)blob->setData(5, nullptr, false);
    // Five bytes are copied, without the string's terminating zero, which matches the size set
    // just before.
    std::memcpy(blob->getData(), "bytes", 5);
    // Enough bytes for several lines of data values, of one and of two hexadecimal digits.
    (void)longBlob->setData(300, nullptr, false);
    // The product is taken modulo 251, so values stay between 0 and 250 and fit a byte: index 6
    // gives 222, and index 7 gives 259 - 251 = 8. The pattern starts again at index 251, so the
    // last 49 bytes repeat the first ones.
    for (uint32_t i = 0; i < 300; ++i) {
        longBlob->getData()[i] = static_cast<uint8_t>(i * 37 % 251);
    }
    (void)list->setCount(8);
    // Attributes 1 to 7 get one value each, and attribute 0 is left as setCount made it, so the
    // file also holds an attribute without a value of its own. Bool, int, float, string, vector
    // and matrix appear, with strings of 5 and of 80 characters to cover a short and a long one.
    list->getAttribute(1).setBool(true);
    list->getAttribute(2).setInt(-3);
    list->getAttribute(3).setFloat(0.5f);
    (void)list->getAttribute(4).setString("short");
    (void)list->getAttribute(5).setString(std::string(80, 'x').c_str());
    list->getAttribute(6).setVector(Vectormath::Aos::Vector4(1.0f, 2.0f, 3.0f, 4.0f));
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    (void)list->getAttribute(7).setMatrix(matrix);
    // Only attribute 4 gets a semantic, so the file has attributes both with and without one.
    // findOrCreate makes the name known if it is not there yet.
    list->getAttribute(4).setSemantic(Ruviv::PUserAttributeSemantic::findOrCreate("SeedSemantic"));
    (void)scene->addUserData(list);
    (void)list->setOwner(scene);
    (void)scene->addUserData(blob);
    (void)scene->addUserData(longBlob);
    (void)camera->addUserData(scene);
    // The scene has the list as user data and the list has the scene as its owner, so these two
    // refer to each other. The order of the calls below follows the lookups: addRenderInstances
    // needs the source and the material, addSceneNodes the material, addNodeKinds the light, and
    // addMorphNetwork the clock and "mesh". A new function belongs after those whose objects it
    // finds.
    return addRenderData(database) && addAnimation(database) && addEvaluationNetwork(database) &&
                   addTransitionBlender(database) &&
                   addNetworkInstance(database) && addMaterials(database) && addRenderInstances(database) &&
                   addSceneNodes(database, scene) && addNodeKinds(database, scene) &&
                   addModifierInstances(database) && addPacketInstance(database) &&
                   addFrameworkNodes(database, scene) && addMorphNetwork(database)
               ? database
               : nullptr;
}

// Lets the database save into a C file through the engine's stream interface. It can only write:
// reading, skipping and opening report failure. It does not own the file, which must stay open for
// as long as the stream exists and is closed by the code that opened it.
class FileStream final : public Ruviv::PStream
{
public:
    explicit FileStream(std::FILE* file) : PStream(nullptr, nullptr, kMinimumBufferSize, 16), file(file)
    {
        // The file is already open when it arrives here, and open always refuses, so the
        // constructor itself has to mark the stream as usable.
        setStatus(Ruviv::PE_RESULT_NO_ERROR);
    }
    size_t readRaw(void*, size_t) override { return 0; }
    bool skipRaw(size_t) override { return false; }
    // With an item size of 1, fwrite returns the number of bytes written, so a short write on a
    // full disk is reported as a failure, while a write of zero bytes succeeds.
    bool writeRaw(const void* buffer, size_t n) override { return std::fwrite(buffer, 1, n, file) == n; }
    // Flushes instead of closing, because writeFile still calls fclose. The flush brings out
    // errors that were hidden in the C library's buffer.
    bool closeRaw() override { return std::fflush(file) == 0; }
    bool isOpen() const override { return true; }
    bool open(const char*, const char*, bool) override { return false; }

private:
    // Borrowed, never closed here.
    std::FILE* file;
};

// Saves the database to path, in binary form or as XML, and replaces a file that is already there.
// It returns true only if the save, the close of the stream and the close of the file all
// succeeded. After a failure a partly written file can remain.
bool writeFile(const std::string& path, PDatabase* database, bool binary)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool written = false;
    {
        // The inner block ends the stream's life before fclose, so its destructor cannot meet a
        // closed file. The stream is closed explicitly because that is the only way to learn
        // whether its last buffered bytes were written; when the save itself failed, close is not
        // called.
        FileStream stream(file);
        written = database->saveToStream(&stream, binary) == Ruviv::PE_RESULT_NO_ERROR && stream.close();
    }
    // fclose stands on the left of the operator so that it runs even when nothing was written; the
    // other way round, a failed save would leave the file open.
    return std::fclose(file) == 0 && written;
}

// Writes the text up to its terminating zero, which is not written, so it cannot carry binary
// data. fputs returns a negative value on failure, and as in writeFile the file is closed in
// either case.
bool writeText(const std::string& path, const char* text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fputs(text, file) >= 0;
    return std::fclose(file) == 0 && written;
}

} // namespace

// Returns 0 when the seeds are written, 1 for a wrong number of arguments, and 2 when the engine
// does not start, the database cannot be built or a file cannot be written. The three folders must
// exist already, because fopen creates files but no folders.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: fuzz_seeds BINARY_DIR XML_DIR LOAD_DIR\n");
        return 1;
    }
    // The render back-end's utility registers the scene and render modules and the GL classes.
    Ruviv::registerCoreGLUtility();
    // The transition class belongs to the game and not to an engine module, so it is registered
    // separately, and before addTransitionBlender creates an object of it.
    PAnimationTransitionController::registerClass();
    if (Ruviv::registerEngineModule(Ruviv::getAnimationEngineModule()) != Ruviv::PE_RESULT_NO_ERROR ||
        Ruviv::registerEngineModule(Ruviv::getFrameworkEngineModule()) != Ruviv::PE_RESULT_NO_ERROR ||
        Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
        return 2;
    }
    PDatabase* database = buildDatabase();
    const std::string binaryDir = argv[1];
    const std::string xmlDir = argv[2];
    const std::string loadDir = argv[3];
    // The null test comes first, so a failed build writes nothing at all, not even the two text
    // files. The load folder gets both forms of the database, since its inputs are not limited to
    // one format, and also a nearly empty COLLADA document and some bytes that match no format.
    // The first failed write ends the chain, and files written before it stay.
    const bool written =
        database != nullptr && writeFile(binaryDir + "/seed.ruvv", database, true) &&
        writeFile(xmlDir + "/seed.xml", database, false) &&
        writeFile(loadDir + "/seed.ruvv", database, true) &&
        writeFile(loadDir + "/seed.xml", database, false) &&
        writeText(loadDir + "/collada.xml", "<?xml version=\"1.0\"?>\n<COLLADA></COLLADA>\n") &&
        writeText(loadDir + "/bytes.bin", "a file of no known form");
    // The engine is shut down before the result is looked at, so both outcomes pass through here.
    // The database pointer must not be used after this line.
    Ruviv::terminate();
    if (!written) {
        std::fprintf(stderr, "fuzz_seeds: the seeds could not be written\n");
        return 2;
    }
    return 0;
}
