/*
 * Exercises the Extra helpers that work on whole databases: search paths built from environment
 * variables, saving and loading files, deleting with dependencies, importing scenes, adding simple
 * lights and cameras, and waiting for links. A typical test builds its databases with makeDatabase
 * and make, calls a helper, then checks the PResult and what PDatabaseRegistry, findObject or the
 * node tree shows afterwards. Some state reaches beyond a test's locals: environment variables
 * belong to the process, and search paths and link requests are handled through static calls. The
 * order of steps inside a test therefore matters, and the link test releases its requests before
 * its local fields go.
 */
#include "framework/PDatabaseConveniences.h"

#include "base/PPointerList.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkProxy.h"
#include "core/PLinkResolver.h"
#include "core/PSearchPath.h"
#include "framework/PLinkResolutionWait.h"
#include "framework/PSimpleSceneNodes.h"
#include "FrameworkTestSupport.h"
#include "scene/PCameraNode.h"
#include "scene/PLightNode.h"
#include "scene/PRootNode.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

class PDatabaseConveniencesTest : public FrameworkTest::FrameworkFixture
{
protected:
    // Creates the database, then fetches the pointer from the registry, because createDatabase
    // hands back only an id. The check is an EXPECT because gtest's ASSERT macros return without a
    // value and so cannot be used in a function that returns a pointer.
    PDatabase* makeDatabase(const char* name, const char* directory = nullptr)
    {
        uint32_t id = 0;
        EXPECT_EQ(PDatabase::createDatabase(name, directory, id), PE_RESULT_NO_ERROR) << name;
        return PDatabaseRegistry::getDatabase(id);
    }

    // T appears only in the return type and the local pointer, so callers must name it, as in
    // make<PNode>(database, "child"). The name is printed on failure to show which of several
    // objects could not be made.
    template <typename T> T* make(PDatabase* database, const char* name)
    {
        T* object = nullptr;
        EXPECT_EQ(database->createObject(name, object), PE_RESULT_NO_ERROR) << name;
        return object;
    }

    // The last entry of the normal-priority search directories; empty when there is none.
    static std::string lastSearchPath()
    {
        std::string last;
        const PPointerList* list = PSearchPath::getSearchPathList(PSearchPath::kNormalPriority);
        // Walks the list from front to end and overwrites the string at each entry, so the final
        // one remains. The text is copied, which lets a caller keep it for comparison after later
        // calls have touched the list.
        for (PPointerList::Iterator entry(*list); entry.isValid(); entry.next()) {
            last = static_cast<const char*>(entry.get());
        }
        return last;
    }
};

// One row of the table: name labels the failure trace, value is the content of the variable, and a
// null value means that no variable name is passed at all. The expected text is the complete
// entry, with its "file:" prefix.
struct SearchPathCase
{
    const char* name;
    const char* value;
    const char* relativePath;
    const char* expected;
};

TEST_F(PDatabaseConveniencesTest, SearchPathsAreBuiltFromTheEnvironment)
{
    // The rows fix how the two parts are joined: exactly one forward slash stands between them,
    // whichever side brings a separator. "C:/media/" and "/Scenes/Examples" bring two and keep
    // one, while "/srv" and "\fonts" become "/srv/fonts". Without a variable the relative path is
    // placed directly below "/".
    const SearchPathCase kCases[] = {
        {"value with a trailing separator", "C:/media/", "/Scenes/Examples", "file:C:/media/Scenes/Examples"},
        {"value with a trailing backslash", "/srv/media\\", "textures", "file:/srv/media/textures"},
        {"leading backslash", "/srv", "\\fonts", "file:/srv/fonts"},
        {"no variable", nullptr, "content", "file:/content"},
        {"no variable, leading separator", nullptr, "/content", "file:/content"},
    };
    for (const SearchPathCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The last argument of setenv replaces the value left by the row before. Rows without a
        // value skip this, and the old value cannot disturb them because they pass null as the
        // variable name.
        if (c.value != nullptr) {
            ASSERT_EQ(setenv("PIMLOX_TEST_MEDIA", c.value, 1), 0);
        }
        EXPECT_EQ(Extra::addSearchPathFromEnvironment(c.value != nullptr ? "PIMLOX_TEST_MEDIA" : nullptr,
                                                      c.relativePath, false),
                  PE_RESULT_NO_ERROR);
        EXPECT_EQ(lastSearchPath(), c.expected);
    }

    // Remembers the end of the list before the refused calls. Comparing it again after them shows
    // that a refusal adds no entry there.
    const std::string before = lastSearchPath();
    // Clears the variable explicitly, so a value inherited from the surrounding environment cannot
    // turn the expected failure into a success.
    ASSERT_EQ(unsetenv("PIMLOX_TEST_UNSET"), 0);
    EXPECT_EQ(Extra::addSearchPathFromEnvironment("PIMLOX_TEST_UNSET", "content", false),
              PE_RESULT_INSUFFICIENT_INFORMATION);
    // A value of 1100 characters is refused rather than shortened, with the same result code as an
    // unset variable. A caller cannot tell the two cases apart by that code.
    ASSERT_EQ(setenv("PIMLOX_TEST_MEDIA", std::string(1100, 'a').c_str(), 1), 0);
    EXPECT_EQ(Extra::addSearchPathFromEnvironment("PIMLOX_TEST_MEDIA", "content", false),
              PE_RESULT_INSUFFICIENT_INFORMATION);
    // A null variable name is valid, as the table shows, so the error here comes from the null
    // relative path.
    EXPECT_EQ(Extra::addSearchPathFromEnvironment(nullptr, nullptr, false), PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(lastSearchPath(), before);
}

TEST_F(PDatabaseConveniencesTest, TheExamplesDatabaseLivesBelowTheExampleMedia)
{
    // The value ends in a separator on purpose: the directory checked below must still have a
    // single slash before "Scenes".
    ASSERT_EQ(setenv("VED_UDAD", "/opt/media/", 1), 0);
    PResult result = PE_RESULT_UNKNOWN_ERROR;
    const uint32_t id = Extra::createExamplesDatabase("examples", &result);
    EXPECT_EQ(result, PE_RESULT_NO_ERROR);
    ASSERT_NE(id, 0u);
    EXPECT_STREQ(PDatabaseRegistry::getDatabase(id)->getDirectory(), "file:/opt/media/Scenes/Examples");

    // The name is still held by the database made above, so the second call is refused. An id of 0
    // stands for failure, and only the result tells the reason.
    EXPECT_EQ(Extra::createExamplesDatabase("examples", &result), 0u);
    EXPECT_EQ(result, PE_RESULT_NAME_ALREADY_EXISTS);
    EXPECT_EQ(Extra::createExamplesDatabase(nullptr, &result), 0u);
    EXPECT_EQ(result, PE_RESULT_NULL_POINTER_ARGUMENT);
    ASSERT_EQ(unsetenv("VED_UDAD"), 0);
    // Uses a name that is still free, which leaves the missing variable as the cause of the
    // failure.
    EXPECT_EQ(Extra::createExamplesDatabase("other", &result), 0u);
    EXPECT_EQ(result, PE_RESULT_INSUFFICIENT_INFORMATION);
}

TEST_F(PDatabaseConveniencesTest, ASavedDatabaseLoadsBackFromItsFile)
{
    TestSupport::TempDir folder;
    const std::string directory = "file:" + folder.path().string();
    // The database name also serves as the file name: saving writes "saved.ruvv" into the
    // directory given here. That directory carries the "file:" prefix, while the load below takes
    // the plain path.
    PDatabase* database = makeDatabase("saved.ruvv", directory.c_str());
    auto* root = make<PRootNode>(database, "root");
    ASSERT_EQ(database->addScene(root), PE_RESULT_NO_ERROR);
    ASSERT_EQ(root->addChild(make<PNode>(database, "child")), PE_RESULT_NO_ERROR);
    EXPECT_EQ(Extra::saveDatabaseToFile(database->getId(), true), PE_RESULT_NO_ERROR);
    ASSERT_TRUE(std::filesystem::exists(folder.file("saved.ruvv")));
    // The original must leave the registry before the load. Otherwise its name would still be
    // taken, and finding "child" would not prove that it came from the file.
    ASSERT_EQ(PDatabaseRegistry::removeDatabase(database->getId()), PE_RESULT_NO_ERROR);

    uint32_t id = 77;
    Extra::loadDatabaseFile(folder.file("saved.ruvv").c_str(), &id, false, true);
    // The id is how the load reports its outcome, with 0 meaning failure. The check has to stop
    // the test here because the looked-up pointer is dereferenced next.
    ASSERT_NE(id, 0u);
    PDatabase* loaded = PDatabaseRegistry::getDatabase(id);
    EXPECT_STREQ(loaded->getName(), "saved.ruvv");
    EXPECT_NE(loaded->findObject("child"), nullptr);

    // An XML save replaces the file as a whole.
    EXPECT_EQ(Extra::saveDatabaseToFile(id, false), PE_RESULT_NO_ERROR);
    // Removed once more, so that the "root" found below can only come from the file just
    // rewritten.
    ASSERT_EQ(PDatabaseRegistry::removeDatabase(id), PE_RESULT_NO_ERROR);
    Extra::loadDatabaseFile(folder.file("saved.ruvv").c_str(), &id, false, false);
    ASSERT_NE(id, 0u);
    EXPECT_NE(PDatabaseRegistry::getDatabase(id)->findObject("root"), nullptr);
}

TEST_F(PDatabaseConveniencesTest, SavingAndLoadingReportWhatIsMissing)
{
    // This database was created without a directory, so there is no place to derive a file path
    // from.
    EXPECT_EQ(Extra::saveDatabaseToFile(makeDatabase("noDirectory")->getId(), true),
              PE_RESULT_INSUFFICIENT_INFORMATION);
    EXPECT_EQ(Extra::saveDatabaseToFile(999999, true), PE_RESULT_RESOURCE_UNAVAILABLE);
    TestSupport::TempDir folder;
    const std::string missing = "file:" + folder.file("no-such-folder");
    // The directory lies in the temporary folder but is never created. The test accepts any error
    // code here, and the check after it shows that saving does not create the folder itself.
    EXPECT_NE(Extra::saveDatabaseToFile(makeDatabase("unwritable", missing.c_str())->getId(), true),
              PE_RESULT_NO_ERROR);
    EXPECT_FALSE(std::filesystem::exists(folder.file("no-such-folder")));

    // Starts at a nonzero value, here and before the next load, so that a 0 afterwards proves that
    // the failed load wrote it.
    uint32_t id = 5;
    Extra::loadDatabaseFile(nullptr, &id, false, true);
    EXPECT_EQ(id, 0u);
    id = 5;
    Extra::loadDatabaseFile(folder.file("absent.ruvv").c_str(), &id, false, true);
    EXPECT_EQ(id, 0u);
    // The id pointer is optional even when the load fails. Nothing is asserted: the call passes by
    // returning.
    Extra::loadDatabaseFile("absent-bare-name.ruvv", nullptr, false, true);
}

// a -> shared <- c, a -> own: deleting a takes own along and leaves shared to c; deleting c then
// takes shared too.
TEST_F(PDatabaseConveniencesTest, DeletingADatabaseKeepsADependencyOthersStillUse)
{
    PDatabase* a = makeDatabase("a");
    PDatabase* c = makeDatabase("c");
    PDatabase* shared = makeDatabase("shared");
    PDatabase* own = makeDatabase("own");
    PObject* sharedThing = make<PNode>(shared, "thing");
    // User data from another database is what creates a dependency: "user" in a now refers to
    // "thing" in shared.
    ASSERT_EQ(make<PNode>(a, "user")->addUserData(sharedThing), PE_RESULT_NO_ERROR);
    ASSERT_EQ(a->findObject("user")->addUserData(make<PNode>(own, "mine")), PE_RESULT_NO_ERROR);
    ASSERT_EQ(make<PNode>(c, "user")->addUserData(sharedThing), PE_RESULT_NO_ERROR);
    // The ids are taken while all four databases exist, because the pointers must not be used once
    // their databases are deleted. The order is a, c, shared, own.
    const uint32_t ids[4] = {a->getId(), c->getId(), shared->getId(), own->getId()};

    // Still linked into by a and c: nothing goes.
    EXPECT_EQ(Extra::deleteDatabaseAndDependencies(ids[2]), PE_RESULT_INSUFFICIENT_INFORMATION);
    EXPECT_NE(PDatabaseRegistry::getDatabase(ids[2]), nullptr);

    EXPECT_EQ(Extra::deleteDatabaseAndDependencies(ids[0]), PE_RESULT_NO_ERROR);
    EXPECT_EQ(PDatabaseRegistry::getDatabase(ids[0]), nullptr);
    EXPECT_EQ(PDatabaseRegistry::getDatabase(ids[3]), nullptr);
    EXPECT_NE(PDatabaseRegistry::getDatabase(ids[2]), nullptr);

    EXPECT_EQ(Extra::deleteDatabaseAndDependencies(ids[1]), PE_RESULT_NO_ERROR);
    EXPECT_EQ(PDatabaseRegistry::getDatabase(ids[1]), nullptr);
    EXPECT_EQ(PDatabaseRegistry::getDatabase(ids[2]), nullptr);

    // Deleting is not repeatable: the id no longer names a database, so the second call reports an
    // error instead of quiet success.
    EXPECT_EQ(Extra::deleteDatabaseAndDependencies(ids[0]), PE_RESULT_RESOURCE_UNAVAILABLE);
    // The internal database exists, yet it is rejected as an argument and must still be registered
    // afterwards.
    EXPECT_EQ(Extra::deleteDatabaseAndDependencies(PDatabase::getInternalDatabase()),
              PE_RESULT_INVALID_ARGUMENT);
    EXPECT_NE(PDatabaseRegistry::getDatabase(PDatabase::getInternalDatabase()), nullptr);
}

TEST_F(PDatabaseConveniencesTest, ImportedScenesBecomeChildrenOfTheTarget)
{
    PDatabase* source = makeDatabase("source");
    PDatabase* target = makeDatabase("target");
    for (const char* name : {"first", "second"}) {
        auto* root = make<PRootNode>(source, name);
        ASSERT_EQ(source->addScene(root), PE_RESULT_NO_ERROR);
        auto* child = make<PNode>(source, (std::string(name) + "Child").c_str());
        // The translation marks the child, so the loop below can tell that the import carried the
        // transform along with the node.
        child->setLocalMatrix(Matrix4::translation(Vector3(1.0f, 2.0f, 3.0f)));
        ASSERT_EQ(root->addChild(child), PE_RESULT_NO_ERROR);
    }
    auto* holder = make<PNode>(target, "holder");
    // The target's own database is refused as a source. After this and the two other refusals the
    // holder must still have no child, so a failed import attaches nothing.
    EXPECT_EQ(Extra::importScenes(holder, target->getId()), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(Extra::importScenes(holder, 999999), PE_RESULT_RESOURCE_UNAVAILABLE);
    EXPECT_EQ(Extra::importScenes(nullptr, source->getId()), PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(holder->getFirstChild(), nullptr);

    ASSERT_EQ(Extra::importScenes(holder, source->getId()), PE_RESULT_NO_ERROR);
    std::vector<std::string> children;
    // Visits the imported roots, which now hang directly below the holder. Each must belong to the
    // target database, so the import brings objects of its own instead of linking to nodes in the
    // source. The child is checked for null before its matrix is read.
    for (PNode* child = holder->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        EXPECT_EQ(child->getDatabase(), target);
        ASSERT_NE(child->getFirstChild(), nullptr);
        EXPECT_TRUE(
            child->getFirstChild()->getLocalMatrix().getTranslation().equals(Vector3(1.0f, 2.0f, 3.0f)));
        children.push_back(child->getName());
    }
    EXPECT_EQ(children.size(), 2u);
    EXPECT_NE(target->findObject("firstChild"), nullptr);
    EXPECT_NE(target->findObject("secondChild"), nullptr);
    // The sources are untouched.
    EXPECT_EQ(source->findObject("first")->getDatabase(), source);
}

TEST_F(PDatabaseConveniencesTest, SimpleLightsAndCamerasStandUnderTheirParent)
{
    PDatabase* database = makeDatabase("simple");
    auto* parent = make<PNode>(database, "parent");
    // Moves the parent so that local and world positions differ. The light is given (1, 2, 3),
    // which below this parent is (1, 2, 4) in world space. The check on the local matrix thus
    // proves that the arguments are relative to the parent.
    parent->setLocalMatrix(Matrix4::translation(Vector3(0.0f, 0.0f, 1.0f)));

    PLightNode* light = Extra::createSimpleLight(parent, 1.0f, 2.0f, 3.0f, 0.25f, 0.5f, 0.75f);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->getParent(), parent);
    EXPECT_STREQ(light->getName(), "simpleLight");
    EXPECT_TRUE(light->getLocalMatrix().getTranslation().equals(Vector3(1.0f, 2.0f, 3.0f)));
    // The caller passes three colour values; the fourth component, 0.5, is supplied by the helper.
    EXPECT_TRUE(light->getColor().equals(Vector4(0.25f, 0.5f, 0.75f, 0.5f)));
    // A second one gets a name of its own.
    PLightNode* another = Extra::createSimpleLight(parent, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    ASSERT_NE(another, nullptr);
    EXPECT_STRNE(another->getName(), "simpleLight");

    PCameraNode* camera = Extra::createSimpleCamera(parent, -1.0f, 0.5f, 8.0f);
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(camera->getName(), "simpleCamera");
    EXPECT_TRUE(camera->isPerspective());
    EXPECT_TRUE(camera->getLocalMatrix().getTranslation().equals(Vector3(-1.0f, 0.5f, 8.0f)));

    PCameraNode* screen = Extra::createSimpleFullScreenCamera(parent);
    ASSERT_NE(screen, nullptr);
    EXPECT_STREQ(screen->getName(), "simpleFullScreenCamera");
    // This camera is orthographic, and its volume runs from -1 to 1 on all three axes. The values
    // are compared exactly, which works because -1 and 1 have exact float representations.
    EXPECT_FALSE(screen->isPerspective());
    EXPECT_EQ(screen->getNearPlane(), -1.0f);
    EXPECT_EQ(screen->getFarPlane(), 1.0f);
    const float corners[4] = {screen->getLeft(), screen->getRight(), screen->getBottom(), screen->getTop()};
    EXPECT_EQ(std::vector<float>(corners, corners + 4), (std::vector<float>{-1.0f, 1.0f, -1.0f, 1.0f}));

    EXPECT_EQ(Extra::createSimpleLight(nullptr, 0, 0, 0, 1, 1, 1), nullptr);
    EXPECT_EQ(Extra::createSimpleCamera(nullptr, 0, 0, 0), nullptr);
    PResult result = PE_RESULT_NO_ERROR;
    // Unlike createSimpleLight, this call does not look for a free name: "simpleLight" is taken,
    // so it fails. The result starts as success, so an error there must have been written by the
    // call.
    EXPECT_EQ(Extra::createChildLightNode(parent, "simpleLight", &result), nullptr);
    EXPECT_NE(result, PE_RESULT_NO_ERROR);
}

// Counts what the wait reports while it resolves on this thread.
class ProgressLog final : public Extra::PLinkResolutionProgress
{
public:
    void onProgress(uint32_t pending, uint32_t failed, uint32_t inProgress, uint32_t resolved) override
    {
        rounds.push_back({pending, failed, inProgress, resolved});
    }

    // One inner vector per callback, in the order pending, failed, in progress, resolved. The test
    // reads the entries by index, so this order must match onProgress.
    std::vector<std::vector<uint32_t>> rounds;
};

TEST_F(PDatabaseConveniencesTest, WaitingOnThisThreadResolvesAndReportsFailedLinks)
{
    // Starts as true so that the check for false proves the wait wrote it. With no links waiting,
    // the progress object is never called.
    bool failed = true;
    ProgressLog nothing;
    EXPECT_EQ(Extra::waitForLinkResolution(&failed, false, &nothing), PE_RESULT_NO_ERROR);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(nothing.rounds.empty());

    PDatabase* owners = makeDatabase("owners");
    PDatabase* targets = makeDatabase("targets");
    PObject* thing = make<PNode>(targets, "thing");
    PObject* owner = make<PNode>(owners, "owner");
    PObject* good = nullptr;
    PObject* bad = nullptr;
    // The text before "#" names the database and the text after it the object. Both requests have
    // the same owner, but only "thing" exists in targets. Each proxy carries the address of the
    // local pointer that a successful link fills.
    ASSERT_EQ(PLinkResolver::requestLink(owner, "targets#thing", PLinkProxy<PObject>(&good)),
              PE_RESULT_NO_ERROR);
    ASSERT_EQ(PLinkResolver::requestLink(owner, "targets#nothing", PLinkProxy<PObject>(&bad)),
              PE_RESULT_NO_ERROR);
    targets->setLoaded();

    ProgressLog progress;
    // A single failed link makes the whole wait report an error, although the good link is
    // resolved and its pointer filled.
    EXPECT_EQ(Extra::waitForLinkResolution(&failed, false, &progress), PE_RESULT_UNKNOWN_ERROR);
    EXPECT_TRUE(failed);
    EXPECT_EQ(good, thing);
    EXPECT_EQ(bad, nullptr);
    // The round count must hold before back() is used, since calling that on an empty vector is
    // undefined.
    ASSERT_EQ(progress.rounds.size(), 2u);
    // After both rounds nothing is pending or in progress, and the bad link sits with the failed.
    EXPECT_EQ(progress.rounds.back()[0], 0u);
    EXPECT_EQ(progress.rounds.back()[1], 1u);
    EXPECT_EQ(progress.rounds.back()[2], 0u);
    // The earlier failure is not reported again: this wait succeeds although the bad link was
    // never resolved. It also shows that both pointer arguments may be null.
    EXPECT_EQ(Extra::waitForLinkResolution(nullptr, false, nullptr), PE_RESULT_NO_ERROR);
    // The fields live on this stack: no request may outlive the test.
    PLinkResolver::retryFailedLinks();
    (void)PLinkResolver::releaseLink(owner, PLinkProxy<PObject>(&good));
    (void)PLinkResolver::releaseLink(owner, PLinkProxy<PObject>(&bad));
}

} // namespace
