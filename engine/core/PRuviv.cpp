/*
 * Starts and stops the engine through one fixed sequence of steps. runInitialise marks steps in
 * the shared setUp record as they succeed, and tearDown reads that record to undo them, so a
 * failed start and a normal terminate take the same way down. The initialised flag makes a
 * repeated initialise or terminate return at once, and an exit handler covers a program that ends
 * without calling terminate. None of this state is locked, so start and stop must stay on one
 * thread.
 */
#include "core/PRuviv.h"

#include "base/PFrameAllocator.h"
#include "base/PMemory.h"
#include "base/PMutex.h"
#include "base/PPrint.h"
#include "base/PScratchHeap.h"
#include "base/PSmallBlockPool.h"
#include "base/PThreadPool.h"
#include "base/PTimer.h"
#include "core/detail/PEngineModules.h"
#include "core/PAnimationChannelType.h"
#include "core/PClassDescriptor.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PElementClasses.h"
#include "core/PEngineModule.h"
#include "core/PFileStream.h"
#include "core/PLinkRequest.h"
#include "core/PLinkResolver.h"
#include "core/PObject.h"
#include "core/PSearchPath.h"
#include "core/PStream.h"
#include "core/PUserAttribute.h"
#include "core/PUtility.h"

#include <cstdlib>

namespace Ruviv {

namespace {

constexpr uint32_t kSmallBlockGrowthSize = 10240;
constexpr size_t kFrameChunkSize = 16384;

bool initialised = false;
bool terminateRegistered = false;

// What initialise has set up so far. Terminate tears down exactly this, and so does a failing
// initialise: the engine then returns to its static state and can be initialised again.
struct SetUp
{
    bool smallBlockPool = false;
    bool linkRequestFreelists = false;
    bool linkResolver = false;
    bool databaseRegistry = false;
    bool engineLocks = false;
    bool userDataFreelist = false;
    bool frameAllocator = false;
    bool classSetUp = false;
    // Utilities from the head of the list up to (not including) this one have initialised; null
    // when all of them have, or when none was started (see utilitiesStarted).
    PUtility* firstUninitialisedUtility = nullptr;
    bool utilitiesStarted = false;
};
SetUp setUp;

// Step 12 of initialise, run again after the utilities.
PResult setUpClasses()
{
    // Each stage runs only if the one before it succeeded, so the caller gets the first failure
    // and the later tables are not built on top of it.
    PResult result = PClassDescriptor::assignClassIds();
    if (result == PE_RESULT_NO_ERROR) {
        result = PClassDescriptor::buildListableClasses();
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PClassDescriptor::buildAttributeIndex();
    }
    return result;
}

// Every class is registered before the first class set-up; a class registered later (by a
// utility) would move the class slots of databases that exist already.
bool listingOrderUnchanged(const PClassDescriptor* const* before, uint32_t count)
{
    if (before == nullptr || count != PClassDescriptor::getListableClassCount()) {
        return false;
    }
    const PListableClass* now = PClassDescriptor::getListableClasses();
    for (uint32_t i = 0; i < count; ++i) {
        // Equal counts are not enough: descriptors listed before as A, B and now as B, A already
        // differ at index 0.
        if (now[i].descriptor != before[i]) {
            return false;
        }
    }
    return true;
}

// Copies the descriptor order aside, runs the class set-up a second time and asserts that the
// order came out the same. The copy is needed because the set-up builds the listing anew. The
// result reports a failed allocation or set-up; a changed order shows up only through the
// assertion.
PResult repeatClassSetUp()
{
    uint32_t count = PClassDescriptor::getListableClassCount();
    auto** before = static_cast<const PClassDescriptor**>(PMemory::allocate(size_t{count} * sizeof(void*)));
    if (before == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    for (uint32_t i = 0; i < count; ++i) {
        before[i] = PClassDescriptor::getListableClasses()[i].descriptor;
    }
    PResult result = setUpClasses();
    if (result == PE_RESULT_NO_ERROR) {
        RUVIV_ASSERT(listingOrderUnchanged(before, count),
                     "a class was registered after the class set-up; register every class before initialise");
    }
    PMemory::freeAligned(before);
    return result;
}

// Also runs at exit after an explicit terminate; the cleared initialised flag then makes the call
// return at once.
void terminateAtExit()
{
    terminate();
}

// Serves both terminate and a start that failed part-way. Steps with a flag in setUp are undone
// only if the flag is set; the others run regardless of how far the start got. Flags are reset
// along the way, so the next initialise begins with an empty record.
void tearDown()
{
    // The loading threads go first, so nothing torn down below is still in use by one of them.
    PLinkResolver::stopLoadingThreads();
    if (setUp.utilitiesStarted) {
        // Stops at the utility whose initialise failed. With A, B and C in the list and B failing,
        // only A is terminated; with a null marker the loop runs to the end of the list.
        for (PUtility* utility = PUtility::getFirst();
             utility != nullptr && utility != setUp.firstUninitialisedUtility; utility = utility->getNext()) {
            (void)utility->terminate();
        }
        setUp.utilitiesStarted = false;
        setUp.firstUninitialisedUtility = nullptr;
    }
    (void)PStream::unregisterOpener(PFileStream::getFileOpener());
    if (setUp.databaseRegistry) {
        // The engine's own database is removed first, so that it is not among the leftovers the
        // resolver's terminate deals with. An id of 0 means there is none.
        if (uint32_t internalId = PDatabase::findInternalDatabase()) {
            (void)PDatabaseRegistry::removeDatabase(internalId);
        }
    }
    detail::runModuleTerminateStep(PTerminateStep::ReleaseNamedRecords);
    PUserAttributeSemantic::terminate();
    PClassDescriptor::freeAttributeIndex();
    // The resolver's terminate removes or reports the databases left, then the links left.
    if (setUp.linkResolver) {
        PLinkResolver::terminate();
        setUp.linkResolver = false;
    } else if (setUp.databaseRegistry) {
        PDatabaseRegistry::terminate();
    }
    setUp.databaseRegistry = false;
    // The databases pointed into the interned directories; they are gone now.
    PSearchPath::terminate();
    if (setUp.engineLocks) {
        terminateEngineLocks();
        setUp.engineLocks = false;
    }
    detail::runModuleTerminateStep(PTerminateStep::ReleaseAllocators);
    if (setUp.userDataFreelist) {
        terminateUserDataFreelist();
        setUp.userDataFreelist = false;
    }
    if (setUp.linkRequestFreelists) {
        releaseLinkRequestFreelists();
        setUp.linkRequestFreelists = false;
    }
    PAnimationChannelType::terminateList();
    PClassDescriptor::freeListableClasses();
    setUp.classSetUp = false;
    // The pool must outlive PSearchPath::terminate above, which gives its directory strings back
    // to it.
    if (setUp.smallBlockPool) {
        PSmallBlockPool::terminate();
        setUp.smallBlockPool = false;
    }
    if (setUp.frameAllocator) {
        terminateFrameAllocator();
        setUp.frameAllocator = false;
    }
    getGlobalScratchHeap().destroy();
}

// Returns at the first failing step and leaves the undoing to initialise. A flag is set only after
// its step has succeeded: if initialiseEngineLocks fails, the four flags before it are set and
// engineLocks is not, so tearDown skips terminateEngineLocks. A new step that needs undoing needs
// a flag here and a matching branch in tearDown, unless its undo can run at any time.
PResult runInitialise()
{
    registerElementClasses();
    PResult result = detail::runModuleInitialiseStep(PInitialiseStep::RegisterClasses);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }

    PAnimationChannelType::registerBuiltInTypes();
    (void)detail::runModuleInitialiseStep(PInitialiseStep::RegisterNamedRecords);

    result = PSmallBlockPool::initialise(kSmallBlockGrowthSize);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    setUp.smallBlockPool = true;

    result = initLinkRequestFreelists();
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    setUp.linkRequestFreelists = true;

    result = PLinkResolver::initialise();
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    setUp.linkResolver = true;

    result = PDatabaseRegistry::initialise();
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    setUp.databaseRegistry = true;

    result = initialiseEngineLocks();
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    setUp.engineLocks = true;

    // Has no flag in setUp, because tearDown calls terminateList unconditionally.
    result = PAnimationChannelType::initialiseList();
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }

    result = initialiseUserDataFreelist();
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    setUp.userDataFreelist = true;

    result = initialiseFrameAllocator(kFrameChunkSize);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    setUp.frameAllocator = true;

    result = setUpClasses();
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    setUp.classSetUp = true;

    // Set before the loop, so that when a later utility fails, tearDown still terminates the ones
    // that had already initialised.
    setUp.utilitiesStarted = true;
    for (PUtility* utility = PUtility::getFirst(); utility != nullptr; utility = utility->getNext()) {
        result = utility->initialise();
        if (result != PE_RESULT_NO_ERROR) {
            setUp.firstUninitialisedUtility = utility;
            return result;
        }
    }

    // Runs after the last utility and before the modules create their engine objects, so those
    // objects meet the final class tables.
    result = repeatClassSetUp();
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // A failure from here on finds firstUninitialisedUtility null, so tearDown terminates the
    // whole list of utilities.
    result = detail::runModuleInitialiseStep(PInitialiseStep::CreateEngineObjects);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }

    (void)initTimer();
    (void)PStream::registerOpener(PFileStream::getFileOpener());
    setWorkerPoolSettings(262144, 10240, 2048);

    if (!terminateRegistered) {
        // The flag outlives tearDown, so stopping and restarting the engine does not stack up exit
        // handlers. If atexit reports failure the flag stays false and the next successful start
        // tries again.
        terminateRegistered = std::atexit(&terminateAtExit) == 0;
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace

// On failure the initialised flag is still false after tearDown, so a later terminate does nothing
// and initialise may be called again.
PResult initialise()
{
    if (initialised) {
        return PE_RESULT_NO_ERROR;
    }
    PResult result = runInitialise();
    if (result != PE_RESULT_NO_ERROR) {
        tearDown();
        return result;
    }
    initialised = true;
    return PE_RESULT_NO_ERROR;
}

void terminate()
{
    if (!initialised) {
        return;
    }
    tearDown();
    initialised = false;
}

// Stays false while the start-up steps run, so a utility asking from its own initialise gets
// false, and stays true until tearDown has finished.
bool isInitialised()
{
    return initialised;
}

} // namespace Ruviv
