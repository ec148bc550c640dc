/*
 * Tests saving and loading of the nodes that evaluate animations: time controllers, data sources,
 * filters and blenders. One fixed graph is built with them, described as sorted text, and sent
 * through binary and XML and back, with text and bytes compared on the way. The same graph written
 * as XML is then damaged in one place per case, and the load must report the expected result and
 * print something. Names, counts and values in the graph are tied to texts the tests search for,
 * so they have to change together.
 */
#include "AnimationTestSupport.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationAdditiveBlenderController.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationController.h"
#include "animation/PAnimationControllerPerlinNoise.h"
#include "animation/PAnimationEventController.h"
#include "animation/PAnimationEventList.h"
#include "animation/PAnimationSet.h"
#include "animation/PAnimationSlotFilter.h"
#include "animation/PAnimationWeightedBlenderController.h"
#include "animation/PTimeIntervalController.h"
#include "animation/PTimeScaleOffsetController.h"
#include "core/PAnimationChannelType.h"
#include "core/PDatabaseIterator.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkHandler.h"
#include "support/PrintCapture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;

// The dash keeps an empty input visible in the text, so its position among the inputs is still
// compared.
const char* nameOf(const PObject* object)
{
    return object != nullptr ? object->getName() : "-";
}

// Every evaluation node's class, links and values, one line each in name order.
std::string describe(PDatabase* database)
{
    std::vector<std::string> lines;
    for (PDatabaseListableIterator<PObject> it(database); it.isValid(); it.next()) {
        PObject* object = it.getCurrent();
        auto* node = linkCast<PAnimationHierarchyNode>(object);
        // Sets, channels, key blocks and event lists are left out, so this text covers the
        // evaluation nodes and not the content they work on.
        if (node == nullptr || linkCast<PAnimationSet>(object) != nullptr) {
            continue;
        }
        std::string line = std::string(object->getType()->getElementName()) + " " + object->getName() + ":";
        for (uint32_t i = 0; i < node->getInputCount(); ++i) {
            line += std::string(nameOf(node->getInput(i))) + ",";
        }
        // Stands apart from the chain below because a data source prints its set in addition to
        // the values of its own class.
        if (auto* source = linkCast<PAnimationDataSource>(object)) {
            line += std::string(" set ") + nameOf(source->getAnimationSet());
        }
        if (auto* interval = linkCast<PTimeIntervalController>(object)) {
            // to_string keeps six decimals. The values chosen in generate, such as 0.5 and -3, fit
            // in that without loss.
            line += " " + std::to_string(interval->getLocalBase()) + "/" +
                    std::to_string(interval->getLocalRange());
        } else if (auto* scale = linkCast<PTimeScaleOffsetController>(object)) {
            line += " " + std::to_string(scale->getScale()) + "/" + std::to_string(scale->getOffset());
        } else if (auto* weighted = linkCast<PAnimationWeightedBlenderController>(object)) {
            // Weights are printed for unconnected inputs too, so the weight of an empty input is
            // compared as well.
            for (uint32_t i = 0; i < weighted->getInputCount(); ++i) {
                line += " " + std::to_string(weighted->getWeight(i));
            }
        } else if (auto* additive = linkCast<PAnimationAdditiveBlenderController>(object)) {
            for (uint32_t i = 0; i < additive->getInputCount(); ++i) {
                line += " " + std::to_string(additive->getWeight(i));
            }
        } else if (auto* events = linkCast<PAnimationEventController>(object)) {
            line += std::string(" events ") + nameOf(events->getEventList());
        } else if (auto* filter = linkCast<PAnimationSlotFilter>(object)) {
            const PAnimationSet* set = filter->getAnimationSet();
            // Blocked positions are indexes into the target table of the set. They are turned into
            // target and key type names to make the text readable, and without a set there is no
            // table to look in, so nothing is printed.
            for (uint32_t i = 0; set != nullptr && i < filter->getBlockedCount(); ++i) {
                const PAnimationTargetEntry& entry = set->getTargetTable()[filter->getBlockedPositions()[i]];
                line += std::string(" ") + set->getTargetName(entry.targetNameIndex) + "/" +
                        entry.keyType->getName();
            }
        }
        lines.push_back(line);
    }
    // Makes the text independent of the order in which the database lists its objects.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// One node of every class on one set.
void generate(PDatabase* database)
{
    // The class to create is deduced from the pointer passed in, so one lambda serves all the
    // classes below.
    auto make = [&](auto*& object, const char* name) {
        ASSERT_EQ(database->createObject(name, object), PE_RESULT_NO_ERROR);
    };
    PAnimationSet* set = nullptr;
    PAnimation* walk = nullptr;
    PAnimationEventList* steps = nullptr;
    make(set, "set");
    make(walk, "walk");
    make(steps, "steps");
    // Two keys at times 0 and 1 with four floats each, (0, 0, 0, 1) and (0, 1, 0, 0). The
    // translation channel below has the same target, so hips is driven by two key types.
    ASSERT_EQ(walk->addChannel(
                  AnimationTest::makeChannel(database, "hipsR", "Rotation", {0, 1}, {0, 0, 0, 1, 0, 1, 0, 0}),
                  "hips"),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(
        walk->addChannel(
            AnimationTest::makeChannel(database, "hipsT", "Translation", {0, 1}, {0, 0, 0, 1, 2, 3}), "hips"),
        PE_RESULT_NO_ERROR);
    ASSERT_EQ(set->addAnimation(walk), PE_RESULT_NO_ERROR);
    // Must come before the target table is read further down, since the filter blocks one of its
    // entries.
    ASSERT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);
    ASSERT_EQ(steps->insertEvent({0.5f, 3}), PE_RESULT_NO_ERROR);

    PTimeController* clock = nullptr;
    PTimeScaleOffsetController* scale = nullptr;
    PTimeIntervalController* window = nullptr;
    make(clock, "clock");
    make(scale, "scale");
    make(window, "window");
    // The scale, offset, base and range all differ from one another, so two values swapped by a
    // save or load would show.
    scale->setScale(0.5f);
    scale->setOffset(-2.0f);
    window->setLocalBase(1.0f);
    window->setLocalRange(-3.0f);
    // The window takes its time from the scale controller, which makes a chain of time controllers
    // that loading has to link again.
    ASSERT_EQ(window->setParent(scale, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);

    PAnimationController* controller = nullptr;
    PAnimationControllerPerlinNoise* noise = nullptr;
    PAnimationSlotFilter* filter = nullptr;
    PAnimationEventController* events = nullptr;
    PAnimationWeightedBlenderController* weighted = nullptr;
    PAnimationAdditiveBlenderController* additive = nullptr;
    make(controller, "controller");
    make(noise, "noise");
    make(filter, "filter");
    make(events, "events");
    make(weighted, "weighted");
    make(additive, "additive");
    // The element type is spelled out because the six pointers have different classes and no
    // common type could be deduced. The set is assigned before the filter blocks a target, as
    // blocked positions refer to that set.
    for (PAnimationDataSource* source : std::initializer_list<PAnimationDataSource*>{
             controller, noise, filter, events, weighted, additive}) {
        ASSERT_EQ(source->setAnimationSet(set, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    }
    // Input 0 is the source of time and input 1 the animation to play.
    ASSERT_EQ(controller->setInput(0, window), PE_RESULT_NO_ERROR);
    ASSERT_EQ(controller->setInput(1, walk), PE_RESULT_NO_ERROR);
    ASSERT_EQ(noise->setInput(0, controller), PE_RESULT_NO_ERROR);
    ASSERT_EQ(noise->setInput(1, clock), PE_RESULT_NO_ERROR);
    ASSERT_EQ(filter->setInput(0, noise), PE_RESULT_NO_ERROR);
    // Entry 1 has to be the hips rotation, because the round trip test looks for hips/Rotation in
    // the text and the damaged XML cases look for a blocked Rotation.
    const PAnimationTargetEntry& first = set->getTargetTable()[1];
    ASSERT_EQ(filter->blockTarget(first.keyType, first.targetNameIndex), PE_RESULT_NO_ERROR);
    ASSERT_EQ(events->setEventList(steps, getDefaultLinkHandler()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(events->setInput(0, scale), PE_RESULT_NO_ERROR);
    // Room for three inputs is made before they are set. Input 1 stays unconnected on purpose of
    // coverage: an empty link between two set ones has to survive the round trip together with its
    // weight of 4.
    ASSERT_EQ(weighted->setInputCount(3), PE_RESULT_NO_ERROR);
    ASSERT_EQ(weighted->setInput(0, filter), PE_RESULT_NO_ERROR);
    // The controller already feeds the noise node, so the graph has a node with two users and is
    // not a plain tree.
    ASSERT_EQ(weighted->setInput(2, controller), PE_RESULT_NO_ERROR);
    ASSERT_EQ(weighted->setWeight(0, 0.25f), PE_RESULT_NO_ERROR);
    ASSERT_EQ(weighted->setWeight(1, 4.0f), PE_RESULT_NO_ERROR);
    ASSERT_EQ(additive->setInputCount(2), PE_RESULT_NO_ERROR);
    // The blenders are chained, with the weighted one as input 0 of the additive one. Weight 0 is
    // left as created and only weight 1 is set.
    ASSERT_EQ(additive->setInput(0, weighted), PE_RESULT_NO_ERROR);
    ASSERT_EQ(additive->setInput(1, events), PE_RESULT_NO_ERROR);
    ASSERT_EQ(additive->setWeight(1, 0.75f), PE_RESULT_NO_ERROR);
}

using EvaluationFile = AnimationTest::AnimationFixture;

// binary -> load -> XML -> load -> binary keeps every node, link and value, and the bytes.
TEST_F(EvaluationFile, EveryClassRoundTripsThroughBothForms)
{
    PDatabase* generated = makeDatabase("generated");
    generate(generated);
    const std::string graph = describe(generated);
    // Checks the description itself first. If the blocked target were missing from the text, the
    // comparisons below could agree without testing it. The expected part reads as input noise,
    // then the set named set, then the blocked entry.
    ASSERT_NE(graph.find("ANIMATIONSLOTFILTER filter:noise, set set hips/Rotation"), std::string::npos)
        << graph;

    const std::vector<uint8_t> binary = AnimationTest::save(generated, true);
    PDatabase* first = makeDatabase("first");
    ASSERT_EQ(AnimationTest::load(first, binary), PE_RESULT_NO_ERROR);
    EXPECT_EQ(describe(first), graph);
    const std::vector<uint8_t> xml = AnimationTest::save(first, false);
    PDatabase* second = makeDatabase("second");
    ASSERT_EQ(AnimationTest::load(second, xml), PE_RESULT_NO_ERROR);
    EXPECT_EQ(describe(second), graph);
    // Saving the database that came from XML must give the first binary file again, so neither
    // form may drop or reorder anything.
    EXPECT_EQ(AnimationTest::save(second, true), binary);

    // A clone into another database keeps the blocks once its links are set.
    PDatabase* target = makeDatabase("target");
    PObject* clone = nullptr;
    // Only the blender is cloned. The nodes it links to stay in the source database.
    ASSERT_EQ(generated->findObject("weighted")->clone(target, clone), PE_RESULT_NO_ERROR);
    auto* weighted = linkCast<PAnimationWeightedBlenderController>(clone);
    ASSERT_NE(weighted, nullptr);
    // Three includes the unconnected input, and the weight of 4 checked next belongs to it.
    EXPECT_EQ(weighted->getInputCount(), 3u);
    EXPECT_FLOAT_EQ(weighted->getWeight(1), 4.0f);
    // The link of the clone still points at the filter in the source database, as no filter was
    // created in the target.
    EXPECT_EQ(weighted->getInput(0), generated->findObject("filter"));
}

// One edit of the XML text with the load result it must lead to.
struct CorruptCase
{
    const char* name;
    // Must occur in the saved XML, as a missing text ends the test with a failure.
    const char* from;
    // Set in each case here, so the replacement needs no null check.
    const char* to;
    PResult result;
};

// Damaged XML elements fail their load with a result and one diagnostic, never a crash.
TEST_F(EvaluationFile, CorruptElementsFailTheLoad)
{
    PDatabase* generated = makeDatabase("generated");
    generate(generated);
    const std::vector<uint8_t> bytes = AnimationTest::save(generated, false);
    const std::string xml(bytes.begin(), bytes.end());
    // Several texts contain counts from generate: the weighted blender has 3 inputs and the
    // additive one 2. Raising 3 to 40 must be refused as unsupported, while raising 2 to 5 is
    // corrupt data because only two child elements follow. The space after an element name matters
    // too: it keeps ANIMATIONCONTROLLER from matching the longer name of the noise controller.
    const CorruptCase kCases[] = {
        {"data source without set", "animationSet=", "animationSetX=", PE_RESULT_CORRUPT_DATA},
        {"interval without range", "localRange=", "localRangeX=", PE_RESULT_CORRUPT_DATA},
        {"scale controller without parent",
         "<TIMESCALEOFFSETCONTROLLER parent=", "<TIMESCALEOFFSETCONTROLLER p=", PE_RESULT_CORRUPT_DATA},
        {"controller without animation",
         "<ANIMATIONCONTROLLER animation=", "<ANIMATIONCONTROLLER a=", PE_RESULT_CORRUPT_DATA},
        {"blender without input count", "<ANIMATIONWEIGHTEDBLENDERCONTROLLER inputCount=",
         "<ANIMATIONWEIGHTEDBLENDERCONTROLLER ic=", PE_RESULT_CORRUPT_DATA},
        {"blender with 40 inputs", "<ANIMATIONWEIGHTEDBLENDERCONTROLLER inputCount=\"3\"",
         "<ANIMATIONWEIGHTEDBLENDERCONTROLLER inputCount=\"40\"", PE_RESULT_UNSUPPORTED},
        {"blender with more inputs than children", "<ANIMATIONADDITIVEBLENDERCONTROLLER inputCount=\"2\"",
         "<ANIMATIONADDITIVEBLENDERCONTROLLER inputCount=\"5\"", PE_RESULT_CORRUPT_DATA},
        {"weight without value", "<BLENDERWEIGHT weight=", "<BLENDERWEIGHT w=", PE_RESULT_CORRUPT_DATA},
        {"event controller without list",
         "animationEventlist=", "animationEventlistX=", PE_RESULT_CORRUPT_DATA},
        {"noise without input", "<ANIMATIONCONTROLLERPERLINNOISE animDataSource=",
         "<ANIMATIONCONTROLLERPERLINNOISE a=", PE_RESULT_CORRUPT_DATA},
        {"block of an unknown key type", "blockKeyType=\"Rotation\"", "blockKeyType=\"Slide\"",
         PE_RESULT_CORRUPT_DATA},
        {"block without name", "blockNodeName=", "blockNodeNameX=", PE_RESULT_CORRUPT_DATA},
    };
    for (const CorruptCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string damaged = xml;
        // Only the first match is edited, so for an attribute shared by several elements the one
        // that comes first in the file is damaged.
        const size_t at = damaged.find(c.from);
        ASSERT_NE(at, std::string::npos);
        damaged.replace(at, std::strlen(c.from), c.to);
        // The database is removed at the end of each pass, which frees the name for the next case.
        PDatabase* loaded = makeDatabase("damaged");
        TestSupport::PrintCapture capture;
        EXPECT_EQ(AnimationTest::load(loaded, std::vector<uint8_t>(damaged.begin(), damaged.end())),
                  c.result);
        // A failed load must also print a message, so returning an error silently is not enough.
        EXPECT_FALSE(capture.text().empty());
        (void)PDatabaseRegistry::removeDatabase(loaded->getId());
    }
}

} // namespace
