/*
 * Loads assets by name and shares them through caches and four engine databases. Starting up
 * creates the databases and turns the manifests into one preload list, which is then worked off an
 * entry at a time through the same getters the game calls later. A getter answers from what it
 * holds or loads on demand, and can log a load that comes after preloading. Engine objects are
 * made under an exclusive lock on their database, while documents, sprite fonts, animation
 * descriptions and shaders are kept in maps of the manager. Shader requests are also counted, so
 * that the first user of a shader can be told apart.
 */
#include "Presentation/ContentManager.h"

#include "Presentation/AnimationController.h"
#include "Presentation/AnimationData.h"
#include "Presentation/PaletteShader.h"
#include "Presentation/Shader.h"
#include "Presentation/SpriteFont.h"

#include "Foundation/BinaryFile.h"
#include "Foundation/Constants.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/Localization.h"
#include "Foundation/Log.h"
#include "Foundation/NodeClones.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/StringUtils.h"
#include "Foundation/TextFileReader.h"

#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "core/PDatabaseRegistry.h"
#include "core/PFileReader.h"
#include "core/PUniqueName.h"
#include "framework/PFont.h"
#include "framework/PPNGReader.h"
#include "render/PCgProfile.h"
#include "render/PRenderInterface.h"
#include "render/PShader.h"
#include "render/PShaderGroup.h"
#include "render/PTexture.h"

namespace {

// Lets the render interface make its shader for the group and compile and link the group's programs
// for it now, while the catalogue loads, instead of at the group's first draw.
void prepareShaderGroup(Ruviv::PShaderGroup* group, Ruviv::PRenderInterface* renderInterface)
{
    // Without a render interface, or when it gives no shader for the group, preparation is skipped
    // silently; the group itself stays usable by the caller.
    if (renderInterface == nullptr || renderInterface->getShaderInterface(group) == nullptr) {
        return;
    }
    for (Ruviv::PShader* shader = group->getFirstShader(); shader != nullptr; shader = shader->getNextShader()) {
        // A failure is logged and the loop goes on, so one pass over the group reports every
        // shader whose bindings fail.
        if (shader->createBindings(renderInterface) != Ruviv::PE_RESULT_NO_ERROR) {
            Log::write(std::string("SHADER: the programs of ") + (group->getName() != nullptr ? group->getName() : "") +
                       " do not compile or link for the render interface");
        }
    }
}

// Indexed by DatabaseSlot, so the names must stay in the order of that enum; kCreationOrder
// differs from it, with shaders before models.
constexpr const char* kDatabaseNames[4] = {"FontDatabase", "TextureDatabase", "ModelDatabase",
                                           "ShaderDatabase"};
// Font database, texture database, shader database, model database: the order they are created in.
constexpr ContentManager::DatabaseSlot kCreationOrder[4] = {
    ContentManager::kFontDatabase, ContentManager::kTextureDatabase, ContentManager::kShaderDatabase,
    ContentManager::kModelDatabase};
constexpr uint32_t kFontSize = 45;
// Texels of images without alpha read as alpha 0.
constexpr uint32_t kImageDefaultAlpha = 0xFFFFFF00u;
// The engine's program stages.
constexpr uint32_t kVertexStage = 1;
constexpr uint32_t kFragmentStage = 2;

// A name from outside text that would make an unsafe path: logged, and the request skipped.
bool checkName(const char* what, const std::string& name)
{
    if (isSafeContentName(name)) {
        return true;
    }
    Log::write(std::string("CONTENT: skipped the ") + what + " name \"" + name + "\"");
    return false;
}

// One program of a shader group, from the source and, when there, the compiled file.
Ruviv::PShaderProgram* createProgram(Ruviv::PDatabase* database, const std::string& program, const char* base,
                                     const char* compiledExtension, uint32_t stage)
{
    // Programs are all made from the bases "vp" and "fp", so each needs a name that is unique in
    // the database. c_str() can be null, in which case no program is attempted.
    Ruviv::PUniqueName name(database, "%s", base);
    const std::string source = getShaderPath(program, ".cg");
    const std::string compiled = getShaderPath(program, compiledExtension);
    Ruviv::PResult result = Ruviv::PE_RESULT_NO_ERROR;
    Ruviv::PShaderProgram* created =
        name.c_str() != nullptr ? Ruviv::createShaderProgramFromFiles(database, name.c_str(), source.c_str(),
                                                                      compiled.c_str(), stage, &result)
                                : nullptr;
    if (created == nullptr) {
        Log::write("SHADER: cannot create the program " + source + ": " + std::to_string(result));
    }
    return created;
}

} // namespace

ContentManager::ContentManager() = default;

// Documents are raw pointers made by registered loaders, so the loaders' destroy functions must
// still be callable when the manager goes.
ContentManager::~ContentManager()
{
    destroyDocuments(scripts);
    destroyDocuments(levelManSettings);
    destroyDocuments(totemSettings);
}

template <typename T> void ContentManager::destroyDocuments(DocumentCache<T>& cache)
{
    for (auto& entry : cache.documents) {
        // Without a destroy function the documents are dropped from the map but not freed.
        // getDocument also caches the null of a failed load, so destroy has to accept null.
        if (cache.loader.destroy != nullptr) {
            cache.loader.destroy(entry.second);
        }
    }
    cache.documents.clear();
}

void ContentManager::init()
{
    const std::string root = getRootDirectory();
    for (DatabaseSlot slot : kCreationOrder) {
        uint32_t id = 0;
        if (Ruviv::PDatabase::createDatabase(kDatabaseNames[slot], root.c_str(), id) !=
            Ruviv::PE_RESULT_NO_ERROR) {
            Log::write(std::string("CONTENT: cannot create the database ") + kDatabaseNames[slot]);
        } else {
            // Nothing loads into the catalogue's databases from a file: they are ready at once. They
            // live until the process ends, whatever database released later depended on them.
            Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
            database->setLoaded();
            database->setHeldByApplication(true);
        }
        // Stored after a failure as well. The getters that load into a slot test the locked
        // database for null, so a missing database costs the assets of that slot and not the whole
        // start.
        databaseIds[slot] = id;
    }
    buildCatalogue();
    // Comes last, since from here on preloadStep may load and needs both the databases and the
    // list.
    preloadPaused = false;
}

void ContentManager::buildCatalogue()
{
    // Entries are appended kind by kind and preloadStep takes them from the front, so all assets
    // of one kind are loaded before the next kind begins.
    for (int32_t kind = 0; kind < kAssetKindCount; ++kind) {
        readAssetList(preloadList, kind, getManifestName(kind));
    }
}

void ContentManager::readAssetList(std::vector<PreloadEntry>& list, int32_t kind, const std::string& name)
{
    TextFileReader reader(name + ".txt");
    appendAssetLines(list, kind, reader);
}

// Loads at most one entry per call, so the caller can draw frames between the loads. It does
// nothing while paused or once the list is empty.
void ContentManager::preloadStep()
{
    if (preloadPaused) {
        return;
    }
    if (DEBUGGING_DISABLE_PRELOADING && !DEBUGGING_DISABLE_ALL_DEBUG_STUFF) {
        // Emptying the list, rather than just returning, means nothing is left to wait for; the
        // assets are then loaded when first asked for.
        preloadList.clear();
    }
    if (preloadList.empty()) {
        return;
    }
    // A copy, so the entry does not refer into the vector that is changed below.
    const PreloadEntry entry = preloadList.front();
    preload(entry);
    // The entry goes whatever the load gave; a load never adds to the list.
    preloadList.erase(preloadList.begin());
}

// Runs an entry through the ordinary getter of its kind and ignores the result: what matters is
// the filled cache. A line that does not parse is dropped without a message.
void ContentManager::preload(const PreloadEntry& entry)
{
    switch (static_cast<AssetKind>(entry.kind)) {
    case AssetKind::AnimatedModel: {
        std::string model;
        std::string animation;
        if (parseAnimatedModelLine(entry.name, model, animation)) {
            // Caches only the model and its clips. The controller and the cloned node are made for
            // each user in getAnimatedModel.
            cacheAnimatedModelClips(getModelPath(model), animation);
        }
        break;
    }
    case AssetKind::Model:
        (void)getModel(getModelPath(entry.name));
        break;
    case AssetKind::Shader: {
        ShaderLine line;
        if (!parseShaderLine(entry.name, line)) {
            break;
        }
        // Both calls pass true for fromPreload, which keeps them out of the reference counts.
        // Otherwise the first real user would be counted as the second and would not be recognised
        // as first.
        if (line.palette) {
            (void)getPaletteShader(line.name, line.vertexProgram, line.fragmentProgram, true);
        } else {
            (void)getShader(line.name, line.vertexProgram, line.fragmentProgram, true);
        }
        break;
    }
    case AssetKind::Script:
        (void)getScript(entry.name);
        break;
    case AssetKind::Texture:
        (void)getTexture(entry.name);
        break;
    case AssetKind::TotemSettings:
        (void)getTotemSettings(entry.name);
        break;
    case AssetKind::LevelManSettings:
        (void)getLevelManSettings(entry.name);
        break;
    }
}

// Writes only when the switch of the kind is on, debugging is not disabled as a whole and
// preloading is over, so loads made during preloading stay out of the log.
void ContentManager::logLateLoad(bool logSwitch, const std::string& line) const
{
    if (logSwitch && !DEBUGGING_DISABLE_ALL_DEBUG_STUFF && isPreloadFinished()) {
        Log::write(line);
    }
}

// Looks in the cache, then for a loader, then at the name, and only then loads. The cache keeps
// whatever the loader returned, so a failed load answers null from then on and is not tried again.
template <typename T>
T* ContentManager::getDocument(DocumentCache<T>& cache, const std::string& name, const char* kindWord,
                               bool logSwitch)
{
    auto found = cache.documents.find(name);
    if (found != cache.documents.end()) {
        return found->second;
    }
    if (cache.loader.load == nullptr) {
        // The flag belongs to the cache, so a missing loader is reported once for each document
        // kind. Nothing is cached for the name, so the document can still load after a loader is
        // registered.
        if (!cache.missingLogged) {
            cache.missingLogged = true;
            Log::write(std::string("CONTENT: no loader for ") + kindWord);
        }
        return nullptr;
    }
    // A refused name is not cached either, so it is logged again on every request.
    if (!checkName(kindWord, name)) {
        return nullptr;
    }
    logLateLoad(logSwitch, std::string(kindWord) + ": " + name);
    T* document = cache.loader.load(name);
    cache.documents[name] = document;
    return document;
}

ScriptFile* ContentManager::getScript(const std::string& name)
{
    return getDocument(scripts, name, "SCRIPT", DEBUGGING_LOG_SCRIPT_LOADS);
}

LevelmanSettings* ContentManager::getLevelManSettings(const std::string& name)
{
    // Passes false as log switch, so a late load of this kind is never logged; only scripts have a
    // switch.
    return getDocument(levelManSettings, name, "LEVELMANSETTINGS", false);
}

TotemSettings* ContentManager::getTotemSettings(const std::string& name)
{
    return getDocument(totemSettings, name, "TOTEMSETTINGS", false);
}

SpriteFont* ContentManager::getSpriteFont(const std::string& name)
{
    // Languages with characters of their own have a font variant each; a variant that is not there
    // gives way to the base font (logged once per variant), whose letters the English texts use.
    std::string variant = name;
    // The current language equals at most one code, so at most one suffix is added: "title"
    // becomes "title_pl" under "pl" and stays "title" for a language not listed.
    for (const char* code : {"pl", "tu", "ru", "ch", "ko", "ja"}) {
        if (getCurrentLanguage() == code) {
            variant += std::string("_") + code;
        }
    }
    // The order of the tests matters: a variant already loaded skips the file lookup, and an
    // unsafe name never reaches it but is refused by checkName further down.
    if (variant != name && spriteFonts.count(variant) == 0 && isSafeContentName(variant) &&
        !BinaryFile::exists(getFontDataPath(variant), "")) {
        // insert reports true only the first time, which limits the log line to one per variant.
        // The set does not stop the lookup: the file is looked for again on the next request.
        if (missingFontVariants.insert(variant).second) {
            Log::write("CONTENT: no sprite font " + variant + "; " + name + " stands in");
        }
        variant = name;
    }
    auto found = spriteFonts.find(variant);
    if (found != spriteFonts.end()) {
        return found->second.get();
    }
    if (!checkName("sprite font", variant)) {
        return nullptr;
    }
    logLateLoad(DEBUGGING_LOG_GLYPHSET_LOADS, "TEXTURE: " + variant);
    // The map owns the font, so callers must neither delete the pointer nor use it after the
    // manager is gone.
    return spriteFonts.emplace(variant, std::make_unique<SpriteFont>(variant)).first->second.get();
}

AnimationData* ContentManager::getAnimationData(const std::string& name)
{
    auto found = animationData.find(name);
    if (found != animationData.end()) {
        return found->second.get();
    }
    if (!checkName("ANIMATIONDATA", name)) {
        return nullptr;
    }
    logLateLoad(DEBUGGING_LOG_ANIMATED_MODEL_LOADS, "ANIMATIONDATA: " + name);
    // The object is cached as constructed, with no test of whether its data could be read, so null
    // from this method means a refused name.
    auto& data = animationData[name];
    data = std::make_unique<AnimationData>(name);
    return data.get();
}

void ContentManager::cacheAnimatedModelClips(const std::string& path, const std::string& descriptionName)
{
    // The key is the model's path alone: the first description that yields clips decides them for
    // this model, and later calls with another description change nothing.
    if (animatedModelBindings.count(path) != 0) {
        return;
    }
    Ruviv::PNode* model = getModel(path);
    AnimationData* description = getAnimationData(descriptionName);
    if (model == nullptr || description == nullptr) {
        return;
    }
    // The clips live in the model database, which lasts as long as the catalogue, so that no scene's
    // database takes the shared clips with it; the temporary controller's network goes with it.
    const AnimationController first(model, descriptionName, description);
    const std::vector<Ruviv::PAnimation*> clips = first.getClips();
    // An empty result is not stored, so a later call tries again. Both maps are filled together,
    // which is why getAnimatedModel can test one and read the other.
    if (!clips.empty()) {
        animatedModelBindings[path] = clips;
        animatedModelSets[path] = first.getClipSet();
    }
}

// Gives each user a node of its own in the target database and a new controller that works on the
// shared clips. The controller comes from new and belongs to the caller. A missing model leaves
// node null, and the controller is still made.
AnimationController* ContentManager::getAnimatedModel(const std::string& path, uint32_t targetDatabaseId,
                                                      const std::string& descriptionName, Ruviv::PNode*& node)
{
    node = cloneModel(path, targetDatabaseId);
    AnimationData* description = getAnimationData(descriptionName);
    // Normally preloading has filled the cache; otherwise the clips are built here, at the cost of
    // a temporary controller during play.
    if (animatedModelBindings.count(path) == 0) {
        logLateLoad(DEBUGGING_LOG_ANIMATED_MODEL_LOADS, "ANIMATED MODEL: " + path + ", " + descriptionName);
        cacheAnimatedModelClips(path, descriptionName);
    }
    const auto set = animatedModelSets.find(path);
    return new AnimationController(node, descriptionName, description, getAnimatedModelClips(path),
                                   set != animatedModelSets.end() ? set->second : nullptr);
}

// Returns a copy of the list, empty for an unknown path. The clips it points to remain shared.
std::vector<Ruviv::PAnimation*> ContentManager::getAnimatedModelClips(const std::string& path) const
{
    const auto found = animatedModelBindings.find(path);
    return found != animatedModelBindings.end() ? found->second : std::vector<Ruviv::PAnimation*>();
}

Ruviv::PFont* ContentManager::getFont(const std::string& path)
{
    auto found = fonts.find(path);
    if (found != fonts.end()) {
        return found->second;
    }
    if (!checkName("font", path)) {
        return nullptr;
    }
    logLateLoad(true, "FONT: " + path);
    const uint32_t id = databaseIds[kFontDatabase];
    Ruviv::PDatabase* database = lockDatabase(id, kDatabaseExclusive);
    Ruviv::PFont* font = nullptr;
    if (database != nullptr) {
        Ruviv::PUniqueName name(database, "%s", path.c_str());
        // The path serves as the base of the object's name and as the face to look for. If no name
        // or object can be made, font stays null and is cached that way.
        if (name.c_str() != nullptr &&
            database->createObject(name.c_str(), font) == Ruviv::PE_RESULT_NO_ERROR) {
            // A face that cannot be found falls back to the engine's default face.
            (void)font->setTypeFace(path.c_str(), kFontSize);
        }
    }
    unlockDatabase(id);
    // Stored even when null, so a font that could not be created is not tried again on each
    // request.
    fonts[path] = font;
    return font;
}

// The name alone is the key. The first request fixes the programs and whether the shader is a
// plain Shader or a PaletteShader; later requests get that object whatever they pass.
template <typename T>
Shader* ContentManager::findOrMakeShader(const std::string& name, const std::string& vertexProgram,
                                         const std::string& fragmentProgram, bool fromPreload,
                                         const char* logPrefix)
{
    std::unique_ptr<Shader>& entry = shaders[name];
    // Tests the value and not the presence of the key, since isFirstShaderReferenceByName can
    // leave a null entry that still has to be filled.
    if (entry == nullptr) {
        entry = std::make_unique<T>(name, vertexProgram, fragmentProgram);
        logLateLoad(DEBUGGING_LOG_SHADER_CREATION,
                    std::string(logPrefix) + name + ", " + vertexProgram + ", " + fragmentProgram);
    }
    Shader* shader = entry.get();
    if (!fromPreload) {
        // Counts requests by the game only. A preloaded shader has no count, the first controller
        // makes it 1 and the second 2. Nothing in this file lowers it again.
        ++shaderReferenceCounts[shader];
    }
    return shader;
}

Shader* ContentManager::getShader(const std::string& name, const std::string& vertexProgram,
                                  const std::string& fragmentProgram, bool fromPreload)
{
    return findOrMakeShader<Shader>(name, vertexProgram, fragmentProgram, fromPreload, "SHADER: regular, ");
}

Shader* ContentManager::getPaletteShader(const std::string& name, const std::string& vertexProgram,
                                         const std::string& fragmentProgram, bool fromPreload)
{
    return findOrMakeShader<PaletteShader>(name, vertexProgram, fragmentProgram, fromPreload,
                                           "PALETTE SHADER: palette, ");
}

// True only while the count is exactly 1, so a user must ask right after its own request: one more
// request for the same shader turns the answer to false for everyone.
bool ContentManager::isFirstShaderReference(const Shader* shader) const
{
    auto found = shaderReferenceCounts.find(shader);
    return found != shaderReferenceCounts.end() && found->second == 1;
}

// An unknown name leads to a null pointer, for which no count exists, so the answer is false. The
// null entry this leaves behind is filled by the next request for the shader.
bool ContentManager::isFirstShaderReferenceByName(const std::string& name)
{
    // An unknown name is registered without shader, as the request for it was.
    return isFirstShaderReference(shaders[name].get());
}

Ruviv::PShaderGroup* ContentManager::getShaderGroup(const std::string& vertexProgram,
                                                    const std::string& fragmentProgram,
                                                    const std::string& shaderName)
{
    // The shader's name is part of the key, so two materials with the same programs get separate
    // groups and can hold different states. An example is
    // "oneColorPaletteController_color_vert_colorpalette_frag".
    const std::string key = shaderName + "_" + vertexProgram + "_" + fragmentProgram;
    auto found = shaderGroups.find(key);
    if (found != shaderGroups.end()) {
        return found->second;
    }
    if (!checkName("vertex program", vertexProgram) || !checkName("fragment program", fragmentProgram)) {
        return nullptr;
    }
    const uint32_t id = databaseIds[kShaderDatabase];
    Ruviv::PDatabase* database = lockDatabase(id, kDatabaseExclusive);
    Ruviv::PShaderGroup* group = nullptr;
    Ruviv::PShaderProgram* vertex =
        database != nullptr ? createProgram(database, vertexProgram, "vp", ".cgvpo", kVertexStage) : nullptr;
    // Made only when the vertex program exists, so the single test of fragment below covers the
    // database and both programs.
    Ruviv::PShaderProgram* fragment =
        vertex != nullptr ? createProgram(database, fragmentProgram, "fp", ".cgfpo", kFragmentStage)
                          : nullptr;
    if (fragment != nullptr) {
        Ruviv::PUniqueName name(database, "%s", shaderName.c_str());
        group = name.c_str() != nullptr
                    ? Ruviv::createShaderGroup(vertex, fragment, database, name.c_str(), nullptr)
                    : nullptr;
        if (group != nullptr) {
            (void)group->updateFromPrograms();
            // Comes after updateFromPrograms, so that the group has taken over what its programs
            // declare before they are compiled and linked for the render interface.
            prepareShaderGroup(group, renderInterface);
        }
    } else {
        Log::write("SHADER: cannot create the programs " + vertexProgram + ", " + fragmentProgram);
    }
    unlockDatabase(id);
    // Only a group that was made is cached; after a failure the next request tries again, unlike
    // fonts and documents.
    if (group != nullptr) {
        shaderGroups[key] = group;
    }
    return group;
}

// The extension is removed before it is added, so "rock" and "rock.ruvv" give the same path and
// thus the same cache entry. "rock.dae" keeps its own extension.
std::string ContentManager::getModelPath(const std::string& name) const
{
    const std::string folder = PATHS_RESOURCES + "/" + PATHS_MODELS + "/";
    if (endsWith(toLowerCase(name), ".dae")) {
        return folder + eraseAll(name, ".dae") + ".dae";
    }
    return folder + eraseAll(name, ".ruvv") + ".ruvv";
}

// Returns the shared original in the model database. Code that places a model in a scene takes its
// own copy through cloneModel, so that changes to it do not show up in every other user.
Ruviv::PNode* ContentManager::getModel(const std::string& path)
{
    auto found = models.find(path);
    if (found != models.end() && found->second != nullptr) {
        return found->second;
    }
    if (!checkName("model", path)) {
        return nullptr;
    }
    logLateLoad(DEBUGGING_LOG_MODEL_LOADS, "MODEL: " + path);
    const uint32_t id = databaseIds[kModelDatabase];
    Ruviv::PDatabase* database = lockDatabase(id, kDatabaseExclusive);
    Ruviv::PNode* node = database != nullptr ? loadRootNodeClone(path, database) : nullptr;
    if (node == nullptr && database != nullptr) {
        // Said once: the failure is kept, and what would show the model shows nothing.
        Log::write("ContentManager: the model " + path +
                   (BinaryFile::exists(path, std::string()) ? " is damaged: it holds no root node that loads" : " is missing") +
                   "; what uses it is drawn without it");
    }
    models[path] = node;
    unlockDatabase(id);
    return node;
}

Ruviv::PNode* ContentManager::cloneModel(const std::string& path, uint32_t targetDatabaseId)
{
    // getModel takes and releases the exclusive lock on the model database by itself, so it has to
    // finish before the shared lock is taken below.
    Ruviv::PNode* model = getModel(path);
    if (model == nullptr) {
        return nullptr;
    }
    const uint32_t modelId = databaseIds[kModelDatabase];
    (void)lockDatabase(modelId, kDatabaseShared);
    // The model is only read and needs a shared lock, while the target gains objects and needs an
    // exclusive one. Both are held until the clone is complete.
    Ruviv::PDatabase* target = lockDatabase(targetDatabaseId, kDatabaseExclusive);
    Ruviv::PNode* clone = cloneNodeWithShaderInstances(model, target);
    unlockDatabase(modelId);
    unlockDatabase(targetDatabaseId);
    return clone;
}

Ruviv::PTexture* ContentManager::getTexture(const std::string& name)
{
    if (!checkName("texture", name)) {
        return nullptr;
    }
    const uint32_t id = databaseIds[kTextureDatabase];
    Ruviv::PDatabase* database = lockDatabase(id, kDatabaseExclusive);
    // The texture database is itself the cache: it is searched by object name on each request.
    // Search and load happen under one exclusive lock, so no other holder of the lock can add the
    // same texture in between.
    Ruviv::PTexture* texture = database != nullptr ? findTexture(name, database) : nullptr;
    if (texture == nullptr && database != nullptr) {
        logLateLoad(DEBUGGING_LOG_TEXTURE_LOADS, "TEXTURE: " + name);
        // Set before the file is read, because the fill for images without alpha has to be known
        // while the image is decoded.
        Ruviv::setImageDefaultAlpha(kImageDefaultAlpha);
        const std::string path = getTexturePath(name);
        Ruviv::PResult result = Ruviv::PE_RESULT_NO_ERROR;
        Ruviv::PObject* loaded = Ruviv::loadFileWithReaders(path.c_str(), database, &result);
        // A file can yield an object of another kind, so the type is tested before the cast. A
        // failed load leaves no trace except the name in reportedTextures, which silences the
        // message but does not prevent another attempt.
        if (loaded != nullptr && loaded->getType()->isA(&Ruviv::PTexture::classDescriptor)) {
            texture = static_cast<Ruviv::PTexture*>(loaded);
        } else if (reportedTextures.insert(name).second) {
            // Said once per texture: what it would have coloured is drawn without it.
            Log::write("ContentManager: the texture " + path +
                       (result == Ruviv::PE_RESULT_FILE_NOT_FOUND ? " is missing"
                                                                 : " is damaged: no image reader takes it") +
                       "; what uses it is drawn without it");
        }
    }
    unlockDatabase(id);
    return texture;
}

Ruviv::PTexture* ContentManager::findTexture(const std::string& name, Ruviv::PDatabase* database) const
{
    // Textures are matched by their object name with the extension: a request for "cave" looks for
    // "cave.png".
    const std::string objectName = name + ".png";
    Ruviv::PTexture* match = nullptr;
    for (Ruviv::PDatabaseListableIterator<Ruviv::PTexture> it(database); it.isValid(); it.next()) {
        const char* textureName = it.getCurrent()->getName();
        // Objects without a name are passed over. The loop runs on after a match, so of several
        // textures with the same name the last one listed is returned.
        if (textureName != nullptr && objectName == textureName) {
            match = it.getCurrent();
        }
    }
    return match;
}

// Gives a database its own copy of a catalogue texture and reuses the copy already there. No lock
// is taken on the database passed in, so the caller must hold it for writing, as the clone is
// added to it.
Ruviv::PTexture* ContentManager::getTextureInDatabase(const std::string& name, Ruviv::PDatabase* database)
{
    if (database == nullptr) {
        return nullptr;
    }
    Ruviv::PTexture* texture = findTexture(name, database);
    if (texture != nullptr) {
        return texture;
    }
    // Called before the shared lock below, since getTexture locks and unlocks the same texture
    // database exclusively.
    Ruviv::PTexture* source = getTexture(name);
    if (source == nullptr) {
        return nullptr;
    }
    const uint32_t id = databaseIds[kTextureDatabase];
    (void)lockDatabase(id, kDatabaseShared);
    Ruviv::PObject* clone = nullptr;
    if (source->clone(database, clone) != Ruviv::PE_RESULT_NO_ERROR) {
        // Drops whatever a failed clone may have left in the pointer, so that the caller sees
        // null.
        clone = nullptr;
    }
    unlockDatabase(id);
    // The source is a PTexture and so is its clone, which is why no type test comes before the
    // cast; null passes through unchanged.
    return static_cast<Ruviv::PTexture*>(clone);
}
