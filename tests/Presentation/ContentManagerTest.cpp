/*
 * Checks how content lists are parsed and how the catalogue turns them into loaded assets. The
 * first tests feed lines and names straight to the parsing functions; the fixture tests write
 * manifests into a temporary root, let init read them into a preload list and drain it with
 * preloadStep. Global debug switches, the root directory and the list of read scripts are shared
 * between tests, so the fixture resets them. Each fixture test releases its catalogue's databases
 * at its end, since their names are common to all catalogues. The last test uses the process-wide
 * catalogue, because shaders are made through it.
 */
#include "Presentation/ContentManager.h"
#include "Presentation/ContentManifest.h"
#include "Presentation/PaletteShader.h"
#include "Presentation/Shader.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/Log.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/TextFileReader.h"

#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "framework/PFont.h"
#include "render/PTexture.h"
#include "scene/PNode.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The script documents of this test program: each records the name it was read for.
class ScriptFile
{
public:
    std::string name;
};

namespace {

// One line with what both parsers should make of it, since the same text may be valid for the one
// and not for the other. The expected fields are read only where the matching parsed flag is true.
struct ManifestLineCase
{
    const char* line;
    bool shaderParsed;
    ShaderLine shader;
    bool animatedParsed;
    const char* model;
    const char* animation;
};

TEST(ContentManifest, ManifestLinesGiveTheirFieldsAndMalformedOnesAreSkipped)
{
    // The separator is a comma followed by a space: "crow, crow_animations" splits, while
    // "crow,crow_animations" does not. The animated model parser splits at the first separator
    // only, so "palette, water, mesh_vert" gives "palette" and "water, mesh_vert". The shader
    // parser needs four fields and takes the first as a kind, where "palette" sets the flag and
    // "regular" does not. "a,b,c,d" pins an edge case: it is accepted, but with empty names.
    const ManifestLineCase cases[] = {
        {"palette, water, mesh_vert, water_frag",
         true,
         {true, "water", "mesh_vert", "water_frag"},
         true,
         "palette",
         "water, mesh_vert, water_frag"},
        {"regular, font, mesh_vert, font_frag",
         true,
         {false, "font", "mesh_vert", "font_frag"},
         true,
         "regular",
         "font, mesh_vert, font_frag"},
        {"crow, crow_animations", false, {}, true, "crow", "crow_animations"},
        {"crow,crow_animations", false, {}, false, "", ""},
        {"crow", false, {}, false, "", ""},
        {"crow,", false, {}, false, "", ""},
        {"palette, water, mesh_vert", false, {}, true, "palette", "water, mesh_vert"},
        {",,,,", false, {}, false, "", ""},
        {"a,b,c,d", true, {false, "", "", ""}, false, "", ""},
    };
    for (const ManifestLineCase& c : cases) {
        SCOPED_TRACE(c.line);
        ShaderLine shader;
        // A wrong parse result ends the test here, because comparing fields after it would say
        // nothing.
        ASSERT_EQ(parseShaderLine(c.line, shader), c.shaderParsed);
        if (c.shaderParsed) {
            EXPECT_EQ(shader.palette, c.shader.palette);
            EXPECT_EQ(shader.name, c.shader.name);
            EXPECT_EQ(shader.vertexProgram, c.shader.vertexProgram);
            EXPECT_EQ(shader.fragmentProgram, c.shader.fragmentProgram);
        }
        std::string model;
        std::string animation;
        ASSERT_EQ(parseAnimatedModelLine(c.line, model, animation), c.animatedParsed);
        if (c.animatedParsed) {
            EXPECT_EQ(model, c.model);
            EXPECT_EQ(animation, c.animation);
        }
    }
}

TEST(ContentManifest, OnlyRelativeNamesOfPlainComponentsMayBecomePaths)
{
    const struct
    {
        const char* name;
        bool safe;
    } cases[] = {
        {"crow", true},         {"content/models/crow.ruvv", true},
        {"my model-2_b", true}, {"", false},
        {"/etc/passwd", false}, {"a//b", false},
        {"../secret", false},   {"a/../b", false},
        {"a/", false},          {"a\\b", false},
        {"%s%n", false},        {"bad\nname", false},
    };
    // A name passes only if each part between slashes is non-empty, is not ".." and has plain
    // characters. So "content/models/crow.ruvv" passes, while "/etc/passwd", "a//b" and "a/" fail
    // for an empty part, and backslash, percent and newline fail as characters. Spaces, dashes and
    // underscores inside a name are allowed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSafeContentName(c.name), c.safe);
    }
}

TEST(ContentManifest, LinesAreKeptAsReadAndBlankOnesDropped)
{
    std::vector<PreloadEntry> list;
    // The text mixes both line endings, has two blank lines and ends without a newline. Carriage
    // returns are dropped with the line end, but the spaces around "c" stay, so trimming is not
    // part of reading. Three of the five lines remain.
    TextFileReader reader = TextFileReader::fromText("a, b\r\n\r\n\n  c \nlast");
    appendAssetLines(list, 2, reader);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "a, b");
    EXPECT_EQ(list[1].name, "  c ");
    EXPECT_EQ(list[2].name, "last");
    // The kind passed to appendAssetLines is stored in each entry it adds; the preload later
    // relies on it to tell scripts from models.
    EXPECT_EQ(list[2].kind, 2);
}

TEST(ContentManager, ModelPathsTakeRuvvUnlessTheNameEndsInDae)
{
    const struct
    {
        const char* name;
        const char* path;
    } cases[] = {
        {"crow", "content/models/crow.ruvv"},
        {"crow.ruvv", "content/models/crow.ruvv"},
        {"crow.dae", "content/models/crow.dae"},
        {"crow.DAE", "content/models/crow.DAE.dae"},
    };
    // No init is needed, as paths are built from the name alone. An extension already there is not
    // doubled, but the comparison is exact in its letters: "crow.DAE" is not taken as ending in
    // ".dae" and gets ".dae" added after it.
    ContentManager catalogue;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(catalogue.getModelPath(c.name), c.path);
    }
}

// A game root of its own with the seven manifests (those not given are missing) and a catalogue over
// it; scripts are read by a loader that records what it read.
class CatalogueRoot : public testing::Test
{
protected:
    void SetUp() override
    {
        previousRoot = getRootDirectory();
        setRootDirectory("file:" + folder.path().string());
        // The list is a static that outlives each test, so names left by an earlier test would be
        // counted in this one.
        readScripts().clear();
    }

    void TearDown() override
    {
        // The root and both switches are global to the process; a test may change them freely
        // because they are put back here even after a failed assertion.
        setRootDirectory(previousRoot);
        DEBUGGING_DISABLE_PRELOADING = false;
        DEBUGGING_DISABLE_ALL_DEBUG_STUFF = true;
    }

    void writeManifest(const std::string& name, const std::string& text)
    {
        // Binary mode writes the line ends exactly as the test gives them on every platform.
        std::ofstream(folder.path() / (name + ".txt"), std::ios::binary) << text;
    }

    // Kept in a static function because the loader's functions capture nothing and so cannot reach
    // the fixture object.
    static std::vector<std::string>& readScripts()
    {
        static std::vector<std::string> names;
        return names;
    }

    // Load and destroy are a pair: what load makes with new is given back through destroy with
    // delete. A name enters readScripts only when load really runs, which lets tests tell a fresh
    // read from a document handed out again.
    static DocumentLoader<ScriptFile> scriptLoader()
    {
        DocumentLoader<ScriptFile> loader;
        loader.load = [](const std::string& name) {
            readScripts().push_back(name);
            return new ScriptFile{name};
        };
        loader.destroy = [](ScriptFile* script) { delete script; };
        return loader;
    }

    // The catalogue's databases share their names with those of the process's catalogue: each test
    // releases its own.
    static void release(const ContentManager& catalogue)
    {
        // For each slot the application's hold must still be set; it is cleared first and the
        // database is released after that. Call this last in a test, since assets obtained from
        // the catalogue live in these databases.
        for (ContentManager::DatabaseSlot slot :
             {ContentManager::kFontDatabase, ContentManager::kTextureDatabase, ContentManager::kModelDatabase,
              ContentManager::kShaderDatabase}) {
            Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(catalogue.getDatabaseId(slot));
            ASSERT_NE(database, nullptr);
            EXPECT_TRUE(database->isHeldByApplication());
            database->setHeldByApplication(false);
            releaseDatabase(catalogue.getDatabaseId(slot));
        }
    }

    // Reduces the preload list to its kind numbers, in list order, so a test can compare the order
    // in one expression.
    std::vector<int32_t> kinds(const ContentManager& catalogue) const
    {
        std::vector<int32_t> result;
        for (const PreloadEntry& entry : catalogue.getPreloadList()) {
            result.push_back(entry.kind);
        }
        return result;
    }

    TestSupport::TempDir folder;
    std::string previousRoot;
};

TEST_F(CatalogueRoot, PreloadsInKindOrderOneAssetPerStep)
{
    writeManifest("assets_scripts", "walk\nhop\n");
    writeManifest("assets_models", "crow\n");
    writeManifest("assets_animatedmodels", "crow, crow_animations\nbird\n");
    writeManifest("assets_textures", "\n\n");
    ContentManager catalogue;
    catalogue.setScriptLoader(scriptLoader());
    catalogue.init();
    // Two scripts give 0, 0, the model gives 1 and the two animated lines give 3, 3. The texture
    // manifest holds only blank lines and adds nothing, and the absent manifests add nothing
    // either.
    EXPECT_EQ(kinds(catalogue), (std::vector<int32_t>{0, 0, 1, 3, 3}));
    EXPECT_FALSE(catalogue.isPreloadFinished());

    // Five entries, one fewer after each step. Entries whose files do not exist also leave the
    // list, so a failed load cannot hold up the preload.
    const std::vector<size_t> left = {4, 3, 2, 1, 0};
    for (size_t step = 0; step < left.size(); ++step) {
        SCOPED_TRACE(step);
        catalogue.preloadStep();
        EXPECT_EQ(catalogue.getPreloadList().size(), left[step]);
    }
    EXPECT_TRUE(catalogue.isPreloadFinished());
    EXPECT_EQ(readScripts(), (std::vector<std::string>{"walk", "hop"}));
    // The models are missing: each request tries again and answers null.
    EXPECT_EQ(catalogue.getModel("content/models/crow.ruvv"), nullptr);
    // A second request of a loaded document reads nothing.
    ASSERT_NE(catalogue.getScript("walk"), nullptr);
    EXPECT_EQ(catalogue.getScript("walk")->name, "walk");
    // Still two: both getScript calls above were answered from what preloading had read.
    EXPECT_EQ(readScripts().size(), 2u);
    // A further step on the empty list must do nothing and leave the preload finished.
    catalogue.preloadStep();
    EXPECT_TRUE(catalogue.isPreloadFinished());
    release(catalogue);
}

TEST_F(CatalogueRoot, MissingManifestsReadAsEmpty)
{
    ContentManager catalogue;
    catalogue.init();
    EXPECT_TRUE(catalogue.isPreloadFinished());
    for (ContentManager::DatabaseSlot slot :
         {ContentManager::kFontDatabase, ContentManager::kTextureDatabase, ContentManager::kModelDatabase,
          ContentManager::kShaderDatabase}) {
        EXPECT_NE(catalogue.getDatabaseId(slot), 0u);
    }
    release(catalogue);
}

TEST_F(CatalogueRoot, APausedOrDisabledPreloadLeavesOrEmptiesTheList)
{
    writeManifest("assets_scripts", "walk\nhop\nrun\n");
    // Each row runs three steps over three scripts, with resumePreloading before the third. "left"
    // is what remains in the list and "read" what the loader was asked for. When disabled, the
    // list is emptied without reading, giving 0 and 0. With the master switch also set, the
    // preloading switch has no effect, so all three scripts are read.
    const struct
    {
        const char* name;
        bool paused;
        bool disablePreloading;
        bool disableAllDebug;
        size_t left;
        size_t read;
    } cases[] = {
        // Two steps while paused change nothing, the step after resuming loads one.
        {"paused", true, false, false, 2, 1},
        {"disabled", false, true, false, 0, 0},
        {"disabled under the master switch", false, true, true, 0, 3},
        {"running", false, false, false, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        readScripts().clear();
        // Both switches are set on every row, so no row inherits them from the one before;
        // TearDown restores them after the last.
        DEBUGGING_DISABLE_PRELOADING = c.disablePreloading;
        DEBUGGING_DISABLE_ALL_DEBUG_STUFF = c.disableAllDebug;
        ContentManager catalogue;
        catalogue.setScriptLoader(scriptLoader());
        catalogue.init();
        if (c.paused) {
            catalogue.pausePreloading();
        }
        catalogue.preloadStep();
        catalogue.preloadStep();
        catalogue.resumePreloading();
        // The only step that can act in the paused row: it reads one of three scripts and leaves
        // two. In the running row it is the third and empties the list.
        catalogue.preloadStep();
        EXPECT_EQ(catalogue.getPreloadList().size(), c.left);
        EXPECT_EQ(readScripts().size(), c.read);
        release(catalogue);
    }
}

TEST_F(CatalogueRoot, DocumentsWithoutLoaderAnswerNull)
{
    writeManifest("assets_scripts", "walk\n");
    ContentManager catalogue;
    catalogue.init();
    catalogue.preloadStep();
    // The entry is used up although nobody can load it, so a missing loader does not keep the
    // preload from finishing.
    EXPECT_TRUE(catalogue.isPreloadFinished());
    EXPECT_EQ(catalogue.getScript("walk"), nullptr);
    EXPECT_EQ(catalogue.getTotemSettings("totem"), nullptr);
    release(catalogue);
}

TEST_F(CatalogueRoot, UnsafeNamesAreSkipped)
{
    ContentManager catalogue;
    catalogue.setScriptLoader(scriptLoader());
    catalogue.init();
    EXPECT_EQ(catalogue.getScript("../escape"), nullptr);
    EXPECT_EQ(catalogue.getTexture("/etc/hostname"), nullptr);
    EXPECT_EQ(catalogue.getModel("content/models/../../x.ruvv"), nullptr);
    EXPECT_EQ(catalogue.getShaderGroup("../v", "f", "s"), nullptr);
    // The script loader was set, so an empty list shows the name was refused before the loader was
    // asked.
    EXPECT_TRUE(readScripts().empty());
    release(catalogue);
}

// The shipped manifests over the build tree's staged root: every listed model and texture the tools
// made loads during preloading, and the game then finds them without loading again.
TEST_F(CatalogueRoot, TheShippedManifestsPreloadTheGeneratedContent)
{
    // Replaces the empty temporary root from SetUp; it has to happen before init, which reads the
    // manifests from the current root.
    setRootDirectory(std::string("file:") + PIMLOX_STAGED_ROOT);
    ContentManager catalogue;
    catalogue.init();
    EXPECT_FALSE(catalogue.isPreloadFinished());
    size_t steps = 0;
    // The limit turns a preload that never finishes into a failed expectation instead of an
    // endless loop.
    while (!catalogue.isPreloadFinished() && steps < 100) {
        catalogue.preloadStep();
        ++steps;
    }
    EXPECT_TRUE(catalogue.isPreloadFinished());
    Ruviv::PNode* demo = catalogue.getModel(catalogue.getModelPath("demo"));
    ASSERT_NE(demo, nullptr);
    EXPECT_STREQ(demo->getName(), "RootNode");
    EXPECT_EQ(demo->getDatabase()->getId(), catalogue.getDatabaseId(ContentManager::kModelDatabase));
    for (const char* texture : {"color-base", "demo"}) {
        SCOPED_TRACE(texture);
        Ruviv::PTexture* loaded = catalogue.getTexture(texture);
        ASSERT_NE(loaded, nullptr);
        // findTexture looks in the given database, so getting the same pointer shows that the
        // texture is registered there under its plain name.
        EXPECT_EQ(catalogue.findTexture(texture, loaded->getDatabase()), loaded);
    }
    EXPECT_EQ(catalogue.getTexture("missing"), nullptr);
    release(catalogue);
}

// Reads the log file from disk and counts lines equal to the given one as a whole, so a longer
// line that merely contains the text does not count.
size_t countLogLines(const std::string& line)
{
    std::ifstream in(Log::getInstance().getPath(), std::ios::binary);
    size_t count = 0;
    for (std::string read; std::getline(in, read);) {
        count += read == line ? 1 : 0;
    }
    return count;
}

// After preloading, a load the game asks for late is logged when its switch allows; a texture loaded
// already is handed out without a line, and a missing one is tried and logged on every request.
TEST_F(CatalogueRoot, LateLoadsAreLoggedAndMissingTexturesTriedAgain)
{
    setRootDirectory(std::string("file:") + PIMLOX_STAGED_ROOT);
    ContentManager catalogue;
    catalogue.init();
    // The master switch must be off for the texture switch to have any effect.
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = false;
    DEBUGGING_LOG_TEXTURE_LOADS = true;
    while (!catalogue.isPreloadFinished()) {
        catalogue.preloadStep();
    }
    // Counted after preloading and compared as differences, because the log may already hold such
    // lines from preloading or from earlier tests.
    const size_t loaded = countLogLines("TEXTURE: color-base");
    const size_t missing = countLogLines("TEXTURE: missing");
    EXPECT_NE(catalogue.getTexture("color-base"), nullptr);
    EXPECT_EQ(catalogue.getTexture("missing"), nullptr);
    EXPECT_EQ(catalogue.getTexture("missing"), nullptr);
    EXPECT_EQ(countLogLines("TEXTURE: color-base"), loaded);
    // Each of the two requests for the missing texture adds one line, as no failure is remembered.
    EXPECT_EQ(countLogLines("TEXTURE: missing"), missing + 2);
    // TearDown does not cover this switch, so it is turned off here.
    DEBUGGING_LOG_TEXTURE_LOADS = false;
    release(catalogue);
}

TEST_F(CatalogueRoot, AFontIsMadeOncePerPathInTheFontDatabase)
{
    ContentManager catalogue;
    catalogue.init();
    // The temporary root holds no font files, yet a font object is expected: one is made per path,
    // and the same path gives the same object again.
    Ruviv::PFont* font = catalogue.getFont("content/fonts/menusemibold.otf");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getDatabase()->getId(), catalogue.getDatabaseId(ContentManager::kFontDatabase));
    EXPECT_EQ(catalogue.getFont("content/fonts/menusemibold.otf"), font);
    EXPECT_NE(catalogue.getFont("content/fonts/other.otf"), font);
    EXPECT_EQ(catalogue.getFont("../fonts/escape.otf"), nullptr);
    release(catalogue);
}

// The catalogue of the process: shaders are made through it.
TEST(ContentManagerShaders, ANameIsBoundToItsFirstShaderAndCountsGameRequests)
{
    // This catalogue lives as long as the process, so the names used here must not be requested by
    // other tests, or the first-request checks would fail.
    ContentManager& catalogue = ContentManager::getInstance();
    Shader* first = catalogue.getShader("refsA", "none_vert", "none_frag", false);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(catalogue.isFirstShaderReference(first));
    // The second request names other programs, but the bound shader comes back with its old ones.
    // The request is still counted, which ends its state as first reference.
    Shader* again = catalogue.getShader("refsA", "other_vert", "other_frag", false);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->getVertexProgram(), "none_vert");
    EXPECT_FALSE(catalogue.isFirstShaderReference(first));
    EXPECT_FALSE(catalogue.isFirstShaderReferenceByName("refsA"));

    // Preloading does not count: the game's first request is still the first.
    Shader* preloaded = catalogue.getPaletteShader("refsB", "none_vert", "none_frag", true);
    // Made by preloading only, it has no game request yet, so the answer is false; after the one
    // request below it becomes true.
    EXPECT_FALSE(catalogue.isFirstShaderReference(preloaded));
    EXPECT_NE(dynamic_cast<PaletteShader*>(preloaded), nullptr);
    // A plain request for a name bound to a palette shader returns that palette shader, and the
    // programs "x" and "y" are ignored.
    EXPECT_EQ(catalogue.getShader("refsB", "x", "y", false), preloaded);
    EXPECT_TRUE(catalogue.isFirstShaderReferenceByName("refsB"));

    // An unknown name answers false rather than failing.
    EXPECT_FALSE(catalogue.isFirstShaderReferenceByName("refsNever"));
    // Programs that cannot be made leave the shader without group and without instances.
    EXPECT_EQ(first->getGroup(), nullptr);
    EXPECT_EQ(first->createShaderInstance(), nullptr);
    EXPECT_EQ(first->getFirstPass(), nullptr);
}

} // namespace
