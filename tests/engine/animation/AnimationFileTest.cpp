/*
 * Builds databases of animation objects from a seeded random sequence, saves them to memory as
 * binary or XML, and loads them again. A database is turned into sorted text that holds names in
 * place of pointers, so two databases can be compared as strings. One test goes through both forms
 * and back, one loads cut files, and one loads damaged XML. The draws share one running state, so
 * adding or moving a draw changes what is generated after it.
 */
#include "AnimationTestSupport.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "animation/PAnimationEventList.h"
#include "animation/PAnimationSet.h"
#include "core/PAnimationChannelType.h"
#include "core/PDatabaseIterator.h"
#include "core/PDatabaseRegistry.h"
#include "support/PrintCapture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;

// Linear congruential step: the unsigned state wraps modulo 2^32, and bits 16 to 30 are returned,
// giving 0 to 32767. From state 1 the new state is 2745024 and the result is 41.
uint32_t nextRandom(uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
}

// Value blocks pick from all six names by remainder, so the 6 in generate must match this length.
// Constant channels index it directly with 0 and 1, so the first two entries are also their key
// types.
const char* const kTypes[] = {"Rotation",  "Translation",        "Scale",
                              "CameraFov", "MorphTargetWeight3", "LightColor"};
// The remainder 5 used in generate must match this length. The entries cover plain node names as
// well as targets that start with or contain #.
const char* const kTargets[] = {"hips", "#camera", "#light#2", "#mesh#attr:glow", "spine"};

// `count` objects of every class: key blocks (typed and untyped, also without keys), channels,
// animations with channels, constant channels and explicit ranges, sets and event lists.
void generate(PDatabase* database, uint32_t seed, uint32_t count)
{
    // An ASSERT that fails here returns from generate only. The calling test goes on with a partly
    // filled database, and the failure stays recorded.
    uint32_t state = seed;
    std::vector<PAnimationChannel*> channels;
    std::vector<PAnimation*> animations;
    // Three channels per requested animation, so a count of 12 gives 36. Animations pick from them
    // at random, which lets one channel be shared and another stay unused.
    for (uint32_t i = 0; i < count * 3; ++i) {
        const std::string tag = std::to_string(i);
        PAnimationChannelDataBlock* times = nullptr;
        PAnimationChannelDataBlock* values = nullptr;
        PAnimationChannel* channel = nullptr;
        ASSERT_EQ(database->createObject(("t" + tag).c_str(), times), PE_RESULT_NO_ERROR);
        ASSERT_EQ(database->createObject(("v" + tag).c_str(), values), PE_RESULT_NO_ERROR);
        ASSERT_EQ(database->createObject(("c" + tag).c_str(), channel), PE_RESULT_NO_ERROR);
        // The range is 0 to 39, so a typed block without keys can occur. Time and value blocks get
        // the same count, which keeps one value per key time.
        const uint32_t keys = nextRandom(state) % 40;
        // The key count is set before getKeys is written to, because the loops below fill exactly
        // that many entries.
        ASSERT_EQ(times->setKeyCount(PAnimationChannelType::find("Time"), keys), PE_RESULT_NO_ERROR);
        ASSERT_EQ(values->setKeyCount(PAnimationChannelType::find(kTypes[nextRandom(state) % 6]), keys),
                  PE_RESULT_NO_ERROR);
        for (uint32_t k = 0; k < keys; ++k) {
            // Steps of a quarter are exact in binary and strictly rising: 0, 0.25, 0.5 and so on.
            times->getKeys()[k] = static_cast<float>(k) * 0.25f;
        }
        // The number of floats depends on the key type drawn above, so the component count is read
        // from the block and not assumed.
        for (uint32_t k = 0; k < keys * values->getComponentCount(); ++k) {
            // The cast to signed comes before the subtraction, since an unsigned result below
            // 16000 would wrap to a huge number. Values run from about -207.8 to 217.8, and
            // dividing by 77 gives mostly long fractions, which a text form must write with enough
            // digits to read back exactly.
            values->getKeys()[k] =
                static_cast<float>(static_cast<int32_t>(nextRandom(state)) - 16000) / 77.0f;
        }
        ASSERT_EQ(channel->setTimeBlock(times), PE_RESULT_NO_ERROR);
        ASSERT_EQ(channel->setValueBlock(values), PE_RESULT_NO_ERROR);
        channels.push_back(channel);
    }
    PAnimationChannelDataBlock* untyped = nullptr;
    // No key count or type is set on this block. It exercises the branch in describe that prints a
    // dash for a null key type.
    ASSERT_EQ(database->createObject("untyped", untyped), PE_RESULT_NO_ERROR);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string tag = std::to_string(i);
        PAnimation* animation = nullptr;
        ASSERT_EQ(database->createObject(("animation" + tag).c_str(), animation), PE_RESULT_NO_ERROR);
        // Zero to four channels. The draws are independent, so one animation may hold the same
        // channel more than once, even with the same target.
        const uint32_t n = nextRandom(state) % 5;
        for (uint32_t c = 0; c < n; ++c) {
            ASSERT_EQ(animation->addChannel(channels[nextRandom(state) % channels.size()],
                                            kTargets[nextRandom(state) % 5]),
                      PE_RESULT_NO_ERROR);
        }
        // Zero to two constant channels. The count is set first because the setters below address
        // channels by index.
        const uint32_t k = nextRandom(state) % 3;
        ASSERT_EQ(animation->setConstantChannelCount(k), PE_RESULT_NO_ERROR);
        for (uint32_t c = 0; c < k; ++c) {
            // Four floats are given whatever the key type is, and describe prints all four. The
            // index in the third place tells the channels apart.
            const float value[4] = {1.5f, -2.0f, static_cast<float>(c), 0.125f};
            ASSERT_EQ(animation->setConstantChannelValue(c, value), PE_RESULT_NO_ERROR);
            ASSERT_EQ(animation->setConstantChannelTarget(c, kTargets[nextRandom(state) % 5]),
                      PE_RESULT_NO_ERROR);
            ASSERT_EQ(animation->setConstantChannelKeyType(c, PAnimationChannelType::find(kTypes[c])),
                      PE_RESULT_NO_ERROR);
        }
        // An odd draw leaves the animation without an explicit range, so both cases can appear in
        // one database.
        if (nextRandom(state) % 2 == 0) {
            ASSERT_EQ(animation->setExplicitTimeRange(0.5f, 3.75f), PE_RESULT_NO_ERROR);
        }
        animations.push_back(animation);

        PAnimationSet* set = nullptr;
        ASSERT_EQ(database->createObject(("set" + tag).c_str(), set), PE_RESULT_NO_ERROR);
        // Adds up to the three newest animations, newest first: set 0 holds animation 0, and set 4
        // holds 4, 3 and 2. The test a <= i keeps the index from going below zero, as the list has
        // i + 1 entries here. Neighbouring sets share animations.
        for (uint32_t a = 0; a <= i && a < 3; ++a) {
            ASSERT_EQ(set->addAnimation(animations[animations.size() - 1 - a]), PE_RESULT_NO_ERROR);
        }
        // Runs after the last addAnimation, so the target names and table that describe prints
        // reflect the animations just added.
        ASSERT_EQ(set->rebuildTargets(), PE_RESULT_NO_ERROR);

        PAnimationEventList* events = nullptr;
        ASSERT_EQ(database->createObject(("events" + tag).c_str(), events), PE_RESULT_NO_ERROR);
        // The bound is drawn afresh before each pass, so the list ends at the first draw whose
        // remainder is not above e. At e = 5 no remainder is large enough, which limits a list to
        // five events.
        for (uint32_t e = 0; e < nextRandom(state) % 6; ++e) {
            // Times are tenths from 0 to 9.9 and may arrive out of order or repeat. Ids run from
            // -100 to 32667, so negative ids are covered as well.
            ASSERT_EQ(events->insertEvent({static_cast<float>(nextRandom(state) % 100) / 10.0f,
                                           static_cast<int32_t>(nextRandom(state)) - 100}),
                      PE_RESULT_NO_ERROR);
        }
    }
}

// The %a format writes a float exactly in hexadecimal, so equal text means equal value, and even
// -0 differs from 0. The longest finite float needs 17 characters with its comma, well within the
// buffer. With n = 0 the pointer is not read.
std::string hexFloats(const float* f, size_t n)
{
    std::string text;
    char buffer[32];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buffer, sizeof(buffer), "%a,", static_cast<double>(f[i]));
        text += buffer;
    }
    return text;
}

// A null link prints as a dash, so a link lost in a load shows up as a text difference.
const char* nameOf(const PObject* object)
{
    return object != nullptr ? object->getName() : "-";
}

// Every object's class, name and content, one line each in name order.
std::string describe(PDatabase* database)
{
    std::vector<std::string> lines;
    for (PDatabaseListableIterator<PObject> it(database); it.isValid(); it.next()) {
        PObject* object = it.getCurrent();
        std::string line = std::string(object->getType()->getElementName()) + " " + object->getName() + ":";
        // The first cast that succeeds decides what is printed. An object of another class still
        // adds its class and name, so a missing or extra object is noticed.
        if (auto* block = linkCast<PAnimationChannelDataBlock>(object)) {
            // Widening to size_t before multiplying keeps the product from wrapping at 32 bits.
            line += std::string(block->getKeyType() != nullptr ? block->getKeyType()->getName() : "-") + "/" +
                    std::to_string(block->getKeyCount()) + "/" +
                    hexFloats(block->getKeys(), size_t(block->getKeyCount()) * block->getComponentCount());
        } else if (auto* channel = linkCast<PAnimationChannel>(object)) {
            // Links are written by name because the loaded objects live at other addresses than
            // the generated ones.
            line += std::string(nameOf(channel->getTimeBlock())) + "," + nameOf(channel->getValueBlock());
        } else if (auto* animation = linkCast<PAnimation>(object)) {
            for (uint32_t i = 0; i < animation->getChannelCount(); ++i) {
                line += std::string(nameOf(animation->getChannel(i))) + ">" + animation->getChannelTarget(i) +
                        ";";
            }
            for (uint32_t i = 0; i < animation->getConstantChannelCount(); ++i) {
                line += hexFloats(animation->getConstantChannel(i)->value, 4) +
                        animation->getConstantChannelTarget(i) + "/" +
                        animation->getConstantChannelKeyType(i)->getName() + ";";
            }
            float start = 0;
            float end = 0;
            // The range is printed only when the getter succeeds, so having no range differs from
            // having a range of 0 to 0.
            if (animation->getExplicitTimeRange(start, end) == PE_RESULT_NO_ERROR) {
                line += "range " + hexFloats(&start, 1) + hexFloats(&end, 1);
            }
        } else if (auto* set = linkCast<PAnimationSet>(object)) {
            for (uint32_t i = 0; i < set->getAnimationCount(); ++i) {
                line += std::string(nameOf(set->getAnimation(i))) + ";";
            }
            for (uint32_t i = 0; i < set->getTargetNameCount(); ++i) {
                line += std::string(set->getTargetName(i)) + ";";
            }
            // Entries are printed in table order with their name index and slot, so a load that
            // rebuilds the table in another order fails the comparison.
            for (uint32_t i = 0; i < set->getTargetTableCount(); ++i) {
                const PAnimationTargetEntry& e = set->getTargetTable()[i];
                line += std::to_string(e.keyType->getId()) + "/" + std::to_string(e.targetNameIndex) + "/" +
                        std::to_string(e.slot) + ";";
            }
        } else if (auto* events = linkCast<PAnimationEventList>(object)) {
            for (uint32_t i = 0; i < events->getEventCount(); ++i) {
                line +=
                    hexFloats(&events->getEvent(i)->time, 1) + std::to_string(events->getEvent(i)->id) + ";";
            }
        }
        lines.push_back(line);
    }
    // Sorting removes the iteration order of the database from the result. The order inside a
    // line, such as that of channels or events, still counts.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

using AnimationFile = AnimationTest::AnimationFixture;

// binary -> load -> XML -> load -> binary: every load gives the generated objects, and the second
// binary file is the first one byte for byte; the XML files of the first and third load agree.
TEST_F(AnimationFile, BinaryToXMLToBinaryKeepsEveryClassAndTheBytes)
{
    // The number serves as both seed and count, so each pass has different content as well as a
    // different size.
    for (const uint32_t count : {1u, 4u, 12u}) {
        SCOPED_TRACE(testing::Message() << count << " of each");
        const std::string tag = std::to_string(count);
        // The databases of earlier passes are still registered, so each pass puts its count in the
        // names.
        PDatabase* generated = makeDatabase(("generated" + tag).c_str());
        generate(generated, count, count);
        const std::string graph = describe(generated);

        const std::vector<uint8_t> binary = AnimationTest::save(generated, true);
        PDatabase* first = makeDatabase(("first" + tag).c_str());
        ASSERT_EQ(AnimationTest::load(first, binary), PE_RESULT_NO_ERROR);
        EXPECT_EQ(describe(first), graph);

        const std::vector<uint8_t> xml = AnimationTest::save(first, false);
        PDatabase* second = makeDatabase(("second" + tag).c_str());
        ASSERT_EQ(AnimationTest::load(second, xml), PE_RESULT_NO_ERROR);
        EXPECT_EQ(describe(second), graph);
        // Equal bytes show that the passage through XML lost nothing, and also that the order of
        // objects in the file did not change.
        EXPECT_EQ(AnimationTest::save(second, true), binary);

        PDatabase* third = makeDatabase(("third" + tag).c_str());
        // Loading binary a second time makes this database comparable with the first one, which
        // was also loaded from binary, so their XML must agree byte for byte.
        ASSERT_EQ(AnimationTest::load(third, AnimationTest::save(second, true)), PE_RESULT_NO_ERROR);
        EXPECT_EQ(AnimationTest::save(third, false), xml);
    }
}

// Every prefix of a small file in both forms loads to a result, never a crash; none but the whole
// file gives every object.
TEST_F(AnimationFile, TruncatedFilesFailWithAResult)
{
    // Two of each keeps the file small, which matters because the binary form is loaded once per
    // byte of its length.
    PDatabase* generated = makeDatabase("generated");
    generate(generated, 7, 2);
    const std::string graph = describe(generated);
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        const std::vector<uint8_t> bytes = AnimationTest::save(generated, binary);
        TestSupport::PrintCapture quiet;
        uint32_t failed = 0;
        // Binary files are cut at each byte, XML files at each seventh: 0, 7, 14 and so on.
        const size_t step = binary ? 1 : 7;
        // Starts with an empty file and stops before the full size, so the complete file is not
        // among the inputs.
        for (size_t n = 0; n < bytes.size(); n += step) {
            PDatabase* loaded = makeDatabase("truncated");
            const PResult result =
                AnimationTest::load(loaded, std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
            if (result != PE_RESULT_NO_ERROR) {
                ++failed;
            } else {
                // A prefix may load without an error, for instance if the cut removes nothing the
                // loader requires, but the result must then differ from the full graph.
                EXPECT_NE(describe(loaded), graph) << n;
            }
            (void)PDatabaseRegistry::removeDatabase(loaded->getId());
        }
        // Guards against a loader that accepts each prefix, which the check inside the loop alone
        // would let pass.
        EXPECT_GT(failed, 0u);
    }
}

// One edit of the XML text and the result its load must give.
struct CorruptCase
{
    const char* name;
    // Text to look for. It must occur in the generated XML, or the test stops with a failure.
    const char* from;
    // Replacement for the first match. Null selects the prepared text with the huge key count,
    // which is then used unchanged.
    const char* to;
    PResult result;
};

// Damaged XML elements: each fails its load with 6 (after one diagnostic), never a crash.
TEST_F(AnimationFile, CorruptElementsFailTheLoad)
{
    PDatabase* generated = makeDatabase("generated");
    // The seed and count must yield each text searched for below, including at least one event, so
    // a change here can break the search and not the loader.
    generate(generated, 3, 2);
    const std::vector<uint8_t> bytes = AnimationTest::save(generated, false);
    const std::string xml(bytes.begin(), bytes.end());
    // Most cases rename an attribute, so the loader finds the required one absent. The event case
    // puts a 9 before the existing digits: a count of 2 becomes 92, more than the list holds.
    const CorruptCase kCases[] = {
        {"unknown key type", "keyType=\"Time\"", "keyType=\"Spin\"", PE_RESULT_CORRUPT_DATA},
        {"block without key count",
         "<ANIMATIONCHANNELDATABLOCK keyCount=", "<ANIMATIONCHANNELDATABLOCK kc=", PE_RESULT_CORRUPT_DATA},
        {"channel without time block",
         "<ANIMATIONCHANNEL timeBlock=", "<ANIMATIONCHANNEL tb=", PE_RESULT_CORRUPT_DATA},
        {"animation without channel count",
         "<ANIMATION channelCount=", "<ANIMATION cc=", PE_RESULT_CORRUPT_DATA},
        {"set without animation count",
         "<ANIMATIONSET animationCount=", "<ANIMATIONSET ac=", PE_RESULT_CORRUPT_DATA},
        {"event without id", "animationEventId=", "animationEventIdent=", PE_RESULT_CORRUPT_DATA},
        {"more events than given", "<ANIMATIONEVENTLIST eventCount=\"", "<ANIMATIONEVENTLIST eventCount=\"9",
         PE_RESULT_CORRUPT_DATA},
        {"huge key count", "keyCount=\"2100000000\" keyType=\"Time\"", nullptr, PE_RESULT_CORRUPT_DATA},
        {"missing keys", "<KEYS >", "<KEYSX >", PE_RESULT_CORRUPT_DATA},
    };
    // A key count that claims far more keys than the file holds: the load reads what is there and
    // fails without reserving memory for the claim.
    std::string huge = xml;
    // The leading space belongs to the match, so this position is the end of the keyCount
    // attribute before it.
    const size_t time = huge.find(" keyType=\"Time\"");
    ASSERT_NE(time, std::string::npos);
    // Searching backwards from there finds the key count of the same element. Replacing the
    // characters between the two positions swaps the whole attribute and leaves keyType in place.
    const size_t count = huge.rfind("keyCount=\"", time);
    huge.replace(count, time - count, "keyCount=\"2100000000\"");
    for (const CorruptCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string damaged = c.to == nullptr ? huge : xml;
        // For the huge case this search confirms that the edit above produced the expected text.
        const size_t at = damaged.find(c.from);
        ASSERT_NE(at, std::string::npos);
        if (c.to != nullptr) {
            damaged.replace(at, std::strlen(c.from), c.to);
        }
        // The name can be used again in each pass because the database is removed at the end of
        // the loop body.
        PDatabase* loaded = makeDatabase("damaged");
        TestSupport::PrintCapture capture;
        EXPECT_EQ(AnimationTest::load(loaded, std::vector<uint8_t>(damaged.begin(), damaged.end())),
                  c.result);
        EXPECT_FALSE(capture.text().empty());
        (void)PDatabaseRegistry::removeDatabase(loaded->getId());
    }
}

} // namespace
