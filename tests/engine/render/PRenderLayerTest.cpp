/*
 * Exercises the mask helpers, the registry of named layers and the layer sets objects carry.
 * PLayer::getLayer with create true enters a new layer and gives it the next bit; PLayerUser
 * collects the bits of its layers into one mask, and the tests compare masks, results and the
 * names read back through registryNames. The fixture empties the registry of engine-created layers
 * after each test, but the bits those layers held stay spent. Expected masks are therefore
 * relative to the first layer a test creates. The test that spends the last bits runs itself again
 * in a child process.
 */
#include "render/PRenderLayer.h"

#include "support/ChildProcess.h"
#include "support/PrintCapture.h"
#include "support/ScopedEnvironment.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// The layer bit counter is process-wide and never runs backwards, so every test holds wherever the
// counter stands: in a process of its own or after the other tests of the program.

namespace {

using namespace Ruviv;

// Lists the registry from its head, so the newest layer comes first. The walk gives up at 201
// names: a list accidentally linked into a ring then fails the comparison and does not hang the
// run.
std::vector<std::string> registryNames()
{
    std::vector<std::string> names;
    for (const PLayer* layer = PLayer::getFirstLayer(); layer != nullptr; layer = layer->getNext()) {
        names.push_back(layer->getName());
        if (names.size() > 200) {
            break;
        }
    }
    return names;
}

// Every test ends like engine terminate: the layers created by name lookup are deleted.
class PLayerTest : public testing::Test
{
protected:
    // Runs after the test body has ended, also when an ASSERT cut it short. Layers declared inside
    // the body have been destroyed by then, and pointers obtained from getLayer must not be used
    // past this call.
    void TearDown() override { PLayer::deleteEngineCreatedLayers(); }
};

// Containment means that no bit of b is missing from a. With a 0x5 and b 0x6 the common bits are
// 0x4, not 0x6, so the answer is false. An empty b is contained in any mask, 0 included.
TEST(LayerMask, ContainsNeedsEveryBitOnBothHalves)
{
    struct Case
    {
        uint64_t a;
        uint64_t b;
        bool contains;
    };
    // Bit 40 lies in the upper 32 bits, so the pairs with kHigh on one side fail a test that looks
    // at one half of the mask.
    constexpr uint64_t kHigh = uint64_t{1} << 40;
    constexpr Case kCases[] = {
        {0, 0, true},
        {~uint64_t{0}, 0, true},
        {0x5, 0x4, true},
        {0x5, 0x6, false},
        {0, 1, false},
        {kHigh | 1, kHigh, true},
        {kHigh | 1, kHigh | 1, true},
        {1, kHigh | 1, false},
        {kHigh, kHigh | 1, false},
        {~uint64_t{0}, ~uint64_t{0}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "a " << c.a << " b " << c.b);
        EXPECT_EQ(layerMaskContains(c.a, c.b), c.contains);
    }
}

// An add succeeds when it brings at least one new bit: 0x6 onto 0x3 shares bit 1 but adds bit 2,
// giving 0x7. It is refused when nothing would change, as with 0x2 or 0 onto 0x3, and the mask
// then keeps its value.
TEST(LayerMask, AddRefusesBitsAlreadySet)
{
    struct Case
    {
        uint64_t mask;
        uint64_t bits;
        PResult result;
        uint64_t after;
    };
    constexpr uint64_t kHigh = uint64_t{1} << 63;
    constexpr Case kCases[] = {
        {0, 1, PE_RESULT_NO_ERROR, 1},
        {0x1, 0x6, PE_RESULT_NO_ERROR, 0x7},
        {0x3, 0x6, PE_RESULT_NO_ERROR, 0x7},
        {0x3, 0x2, PE_RESULT_INVALID_ARGUMENT, 0x3},
        {0x3, 0, PE_RESULT_INVALID_ARGUMENT, 0x3},
        {0x1, kHigh, PE_RESULT_NO_ERROR, kHigh | 1},
        {kHigh, kHigh, PE_RESULT_INVALID_ARGUMENT, kHigh},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "mask " << c.mask << " bits " << c.bits);
        // layerMaskAdd changes its first argument in place, so it works on a copy of the constant
        // case.
        uint64_t mask = c.mask;
        EXPECT_EQ(layerMaskAdd(mask, c.bits), c.result);
        EXPECT_EQ(mask, c.after);
    }
}

TEST_F(PLayerTest, FirstLayersTakeBitsInCreationOrder)
{
    PLayer* water = PLayer::getLayer("Water", true);
    PLayer* glass = PLayer::getLayer("Glass", true);
    ASSERT_NE(water, nullptr);
    ASSERT_NE(glass, nullptr);
    // Asking again must hand back the same layer without spending a bit. If it spent one, the mask
    // of Hud below would be two places above that of Glass, not one.
    EXPECT_EQ(PLayer::getLayer("Water", true), water);
    PLayer* hud = PLayer::getLayer("Hud", true);
    ASSERT_NE(hud, nullptr);

    // The first takes the next free bit (bit 0 in a fresh process), the others the bits after it.
    EXPECT_EQ(std::popcount(water->getMask()), 1);
    EXPECT_EQ(glass->getMask(), water->getMask() << 1);
    EXPECT_EQ(hud->getMask(), glass->getMask() << 1);
    EXPECT_TRUE(water->isEngineCreated());
    // New layers are linked in at the head, hence the reverse of the creation order.
    EXPECT_EQ(registryNames(), (std::vector<std::string>{"Hud", "Glass", "Water"}));
}

TEST_F(PLayerTest, LookupFindsOnlyExactRegisteredNames)
{
    // A writable array, so that the text can be changed once the layer is registered.
    char name[] = "Shadow";
    PLayer* shadow = PLayer::getLayer(name, true);
    ASSERT_NE(shadow, nullptr);
    // The layer must hold its own copy of the name. Had it kept this pointer, it would now be
    // called "Other" and the lookups of "Shadow" would fail.
    std::strcpy(name, "Other");
    // The empty string is a name like others and gets its own layer; a null pointer is no name,
    // even with create true.
    PLayer* empty = PLayer::getLayer("", true);
    ASSERT_NE(empty, nullptr);
    struct Case
    {
        const char* name;
        bool create;
        const PLayer* found;
    };
    const Case kCases[] = {
        {"Shadow", false, shadow}, {"shadow", false, nullptr},  {"Shadow ", false, nullptr},
        {"", false, empty},        {"Unknown", false, nullptr}, {nullptr, false, nullptr},
        {nullptr, true, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message()
                     << "name " << (c.name != nullptr ? c.name : "(null)") << " create " << c.create);
        EXPECT_EQ(PLayer::getLayer(c.name, c.create), c.found);
        // Asked after getLayer, so for "Unknown" it also shows that a lookup with create false
        // registers nothing.
        EXPECT_EQ(PLayer::findLayer(c.name), c.found);
    }
    EXPECT_STREQ(shadow->getName(), "Shadow");
    EXPECT_NE(shadow->getMask(), empty->getMask());
}

TEST_F(PLayerTest, NamingAndRegistrationRefuseTakenAndMissingNames)
{
    ASSERT_NE(PLayer::getLayer("Taken", true), nullptr);
    // Starts without a name and outside the registry; setName is what enters it, which is why
    // registerLayer fails both before the naming and after it.
    PLayer own;
    EXPECT_EQ(own.registerLayer(), PE_RESULT_INSUFFICIENT_DATA);
    EXPECT_EQ(own.setName(nullptr), PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(own.setName("Taken"), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(own.getName(), nullptr);

    ASSERT_EQ(own.setName("Own"), PE_RESULT_NO_ERROR);
    EXPECT_EQ(PLayer::findLayer("Own"), &own);
    EXPECT_EQ(own.registerLayer(), PE_RESULT_NAME_ALREADY_EXISTS);
    // A layer's own current name counts as taken too.
    EXPECT_EQ(own.setName("Own"), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(registryNames(), (std::vector<std::string>{"Own", "Taken"}));

    ASSERT_EQ(own.setName("Renamed"), PE_RESULT_NO_ERROR);
    EXPECT_EQ(PLayer::findLayer("Own"), nullptr);
    EXPECT_EQ(PLayer::findLayer("Renamed"), &own);
    // Renaming leaves one entry under the new name, not a second one beside the old.
    EXPECT_EQ(registryNames(), (std::vector<std::string>{"Renamed", "Taken"}));
}

TEST_F(PLayerTest, OwnLayersSurviveTerminateAndLeaveWhenDestroyed)
{
    {
        // The inner scope ends the life of this layer before the last check, which needs its
        // destructor to have run.
        PLayer own;
        ASSERT_EQ(own.allocateMask(), PE_RESULT_NO_ERROR);
        EXPECT_EQ(own.allocateMask(), PE_RESULT_SET_ONCE);
        ASSERT_EQ(own.setName("Overlay"), PE_RESULT_NO_ERROR);
        EXPECT_FALSE(own.isEngineCreated());
        ASSERT_NE(PLayer::getLayer("Loaded", true), nullptr);

        // Must pass over the layer on the stack, since deleting an object that did not come from
        // new is undefined behaviour.
        PLayer::deleteEngineCreatedLayers();
        EXPECT_EQ(PLayer::findLayer("Loaded"), nullptr);
        EXPECT_EQ(PLayer::getLayer("Overlay", true), &own);
        EXPECT_EQ(registryNames(), (std::vector<std::string>{"Overlay"}));
    }
    // The destructor takes the layer out of the list; an entry left behind would point to a dead
    // object.
    EXPECT_EQ(PLayer::getFirstLayer(), nullptr);
}

TEST_F(PLayerTest, LayerSetsHoldEachLayerOnce)
{
    PLayer* water = PLayer::getLayer("Water", true);
    PLayer* glass = PLayer::getLayer("Glass", true);
    ASSERT_NE(water, nullptr);
    ASSERT_NE(glass, nullptr);
    PLayerUser set;
    EXPECT_EQ(set.getLayerMask(), 0u);
    EXPECT_FALSE(set.hasLayer(water));
    EXPECT_FALSE(set.hasLayer(nullptr));
    EXPECT_EQ(set.addLayer(nullptr), PE_RESULT_NULL_POINTER_ARGUMENT);

    EXPECT_EQ(set.addLayer(glass), PE_RESULT_NO_ERROR);
    EXPECT_TRUE(set.hasLayer(glass));
    EXPECT_FALSE(set.hasLayer(water));
    EXPECT_EQ(set.addLayer(glass), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(set.addLayer(water), PE_RESULT_NO_ERROR);
    // The refused second add of Glass left the mask as it was: the union of two bits.
    EXPECT_EQ(set.getLayerMask(), water->getMask() | glass->getMask());
}

// What loading LAYER children does: the second child naming the same layer fails with 5, a new name
// registers its layer once, and another object naming it later reuses the bit.
TEST_F(PLayerTest, LayersNamedByLoadedObjectsAreCreatedOnceAndShared)
{
    PLayerUser first;
    EXPECT_EQ(first.addLayerByName("Reflect"), PE_RESULT_NO_ERROR);
    EXPECT_EQ(first.addLayerByName("Reflect"), PE_RESULT_INVALID_ARGUMENT);
    PLayerUser second;
    EXPECT_EQ(second.addLayerByName("Refract"), PE_RESULT_NO_ERROR);
    EXPECT_EQ(second.addLayerByName("Reflect"), PE_RESULT_NO_ERROR);
    // A missing name counts as bad file data here, whereas addLayer answers a null layer with
    // PE_RESULT_NULL_POINTER_ARGUMENT.
    EXPECT_EQ(second.addLayerByName(nullptr), PE_RESULT_CORRUPT_DATA);

    EXPECT_EQ(registryNames(), (std::vector<std::string>{"Refract", "Reflect"}));
    const PLayer* reflect = PLayer::findLayer("Reflect");
    ASSERT_NE(reflect, nullptr);
    EXPECT_EQ(first.getLayerMask(), reflect->getMask());
    EXPECT_TRUE(second.hasLayer(reflect));
    EXPECT_EQ(std::popcount(second.getLayerMask()), 2);
}

TEST_F(PLayerTest, ThreadsMeetingNewNamesShareOneLayerEach)
{
    constexpr int kThreads = 8;
    constexpr int kNames = 32;
    // Sized before the threads start, and each thread writes to its own row, so the table needs no
    // lock.
    std::vector<std::vector<PLayer*>> seen(kThreads, std::vector<PLayer*>(kNames, nullptr));
    TestSupport::runWithWatchdog([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&seen, t] {
                for (int n = 0; n < kNames; ++n) {
                    // Thread t starts at name t * 5 and wraps: thread 1 at 5, thread 7 at 35 % 32
                    // = 3. The threads thus meet the names in different orders, and creating and
                    // finding overlap.
                    int i = (n + t * 5) % kNames;
                    seen[t][i] = PLayer::getLayer(("shared" + std::to_string(i)).c_str(), true);
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    });
    uint64_t all = 0;
    for (int i = 0; i < kNames; ++i) {
        SCOPED_TRACE(testing::Message() << "name " << i);
        ASSERT_NE(seen[0][i], nullptr);
        for (int t = 1; t < kThreads; ++t) {
            EXPECT_EQ(seen[t][i], seen[0][i]);
        }
        EXPECT_EQ(std::popcount(seen[0][i]->getMask()), 1);
        all |= seen[0][i]->getMask();
    }
    // Two names sharing a bit would bring this below 32. The test spends 32 of the 64 bits of the
    // process for good.
    EXPECT_EQ(std::popcount(all), kNames);
    EXPECT_EQ(registryNames().size(), size_t{kNames});
}

// Runs out of bits from wherever the counter stands, so it also holds in a run of the whole program,
// where earlier tests may already have taken every bit (bits never come back within a process).
TEST_F(PLayerTest, ALayerBeyondTheSixtyFourthBitIsRefused)
{
    // Using up the bits leaves none for a later test of this process: they are used up in a run of
    // this program of its own.
    constexpr const char* kChild = "PIMLOX_LAYER_BITS_CHILD";
    // The variable tells the two roles apart: without it the test starts its own executable,
    // filtered to this test, and returns before touching a layer. The child finds it set and goes
    // on, so no further process is started.
    if (std::getenv(kChild) == nullptr) {
        TestSupport::ScopedEnvironment inChild(kChild, "1");
        const TestSupport::ChildOutcome run =
            TestSupport::runProgram({std::filesystem::read_symlink("/proc/self/exe").string(),
                                     "--gtest_filter=PLayerTest.ALayerBeyondTheSixtyFourthBitIsRefused"});
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        return;
    }
    PLayer* last = nullptr;
    // Sixty-four tries are enough from any starting point. With 10 bits already spent, 54 layers
    // succeed and the next try ends the loop; if none was free, last stays null.
    for (int i = 0; i < 64; ++i) {
        PLayer* layer = PLayer::getLayer(("layer" + std::to_string(i)).c_str(), true);
        if (layer == nullptr) {
            break;
        }
        EXPECT_EQ(std::popcount(layer->getMask()), 1);
        if (last != nullptr) {
            EXPECT_EQ(layer->getMask(), last->getMask() << 1);
        }
        last = layer;
    }
    if (last != nullptr) {
        EXPECT_EQ(last->getMask(), uint64_t{1} << 63);
    }

    TestSupport::PrintCapture capture;
    EXPECT_EQ(PLayer::getLayer("one too many", true), nullptr);
    EXPECT_NE(capture.text().find("all 64 layer bits are in use"), std::string::npos);
    // A refused layer must not remain in the registry without a bit.
    EXPECT_EQ(PLayer::findLayer("one too many"), nullptr);
    PLayerUser set;
    EXPECT_EQ(set.addLayerByName("another"), PE_RESULT_CORRUPT_DATA);
    if (last != nullptr) {
        // Layers that already exist can still be named once the bits have run out.
        EXPECT_EQ(set.addLayerByName(last->getName()), PE_RESULT_NO_ERROR);
        EXPECT_EQ(set.getLayerMask(), uint64_t{1} << 63);
    }
    PLayer own;
    EXPECT_EQ(own.allocateMask(), PE_RESULT_RESOURCE_UNAVAILABLE);
    EXPECT_EQ(own.getMask(), 0u);
}

} // namespace
