#pragma once

#include "Presentation/ContentManifest.h"

#include "Foundation/Singleton.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Ruviv {
class PAnimation;
class PAnimationSet;
class PDatabase;
class PFont;
class PNode;
class PRenderInterface;
class PShaderGroup;
class PTexture;
} // namespace Ruviv

class AnimationController;
class AnimationData;
class LevelmanSettings;
class ScriptFile;
class Shader;
class SpriteFont;
class TotemSettings;

// The documents of kinds the libraries above read: each library registers the loader of its kind
// (the document loaders' seam). While a kind has none, a request answers null and logs the kind once.
template <typename T> struct DocumentLoader
{
    // Reads the document of that name (its class finds its own file); never null.
    T* (*load)(const std::string& name) = nullptr;
    void (*destroy)(T* document) = nullptr;
};

// The single owner of the game's shared assets: loads each once, keeps it under its name and hands it
// (or a copy in the caller's database) to every later user. It keeps four engine databases of its own
// for fonts, textures, shaders and models; the loading and splash states preload the assets of the
// seven manifests one per frame. Names that become paths must pass isSafeContentName; others are
// logged and skipped. Main thread only; every access to one of its databases holds it.
class ContentManager : public Singleton<ContentManager>
{
public:
    // The slots of databaseIds.
    enum DatabaseSlot { kFontDatabase = 0, kTextureDatabase = 1, kModelDatabase = 2, kShaderDatabase = 3 };

    // Creates the four databases in the game's root directory and reads the manifests. Once, after the
    // constants are loaded.
    void init() override;
    // The render interface that prepares the programs of each shader group as it is made (compiles
    // and links them), so that no first draw waits for them; null (the default) leaves them to the
    // first draw. Not owned.
    void setRenderInterface(Ruviv::PRenderInterface* preparer) { renderInterface = preparer; }
    // Empty; init fills it. Defined beside the destructor, where the shaders are complete.
    ContentManager();
    ~ContentManager() override;

    // Reads the seven manifests into the preload list, in kind order.
    void buildCatalogue();
    // Appends the lines of the manifest name + ".txt" under the root directory; a missing one adds none.
    void readAssetList(std::vector<PreloadEntry>& list, int32_t kind, const std::string& name);
    // Loads the front entry of the preload list and removes it; nothing while paused.
    void preloadStep();
    bool isPreloadFinished() const { return preloadList.empty(); }
    void pausePreloading() { preloadPaused = true; }
    void resumePreloading() { preloadPaused = false; }
    const std::vector<PreloadEntry>& getPreloadList() const { return preloadList; }

    // The documents of the kinds the libraries above register; null while a kind has no loader.
    ScriptFile* getScript(const std::string& name);
    LevelmanSettings* getLevelManSettings(const std::string& name);
    TotemSettings* getTotemSettings(const std::string& name);
    void setScriptLoader(DocumentLoader<ScriptFile> loader) { scripts.loader = loader; }
    void setLevelManSettingsLoader(DocumentLoader<LevelmanSettings> loader)
    {
        levelManSettings.loader = loader;
    }
    void setTotemSettingsLoader(DocumentLoader<TotemSettings> loader) { totemSettings.loader = loader; }

    // The sprite font of that name with the current language's suffix ("_pl", "_tu", "_ru", "_ch", "_ko",
    // "_ja"; none for the others), made on its first request and kept for the run; a name that cannot
    // become a path gives null.
    SpriteFont* getSpriteFont(const std::string& name);
    // The animation description of that name ("content/animations/<name>.xml"), read once and kept.
    AnimationData* getAnimationData(const std::string& name);
    // A copy of the model at path in the target database (written to node, null when the model cannot
    // be loaded) and a new controller of its animation (owned by the caller). The clips of a model path
    // are cut once, in the model database, and every controller of the path shares them.
    AnimationController* getAnimatedModel(const std::string& path, uint32_t targetDatabaseId,
                                           const std::string& descriptionName, Ruviv::PNode*& node);
    // The clips kept for a model path; empty when none were cut.
    std::vector<Ruviv::PAnimation*> getAnimatedModelClips(const std::string& path) const;

    // The font of the file at path (size 45) in the font database.
    Ruviv::PFont* getFont(const std::string& path);
    // The shader of that name, made from the two programs on its first request (a name stays bound to
    // the first shader made under it). Unless fromPreload, the request is counted.
    Shader* getShader(const std::string& name, const std::string& vertexProgram,
                      const std::string& fragmentProgram, bool fromPreload);
    // The same map's entry, made as a PaletteShader when new.
    Shader* getPaletteShader(const std::string& name, const std::string& vertexProgram,
                             const std::string& fragmentProgram, bool fromPreload);
    // True when the game asked for the shader exactly once: its first user sets it up.
    bool isFirstShaderReference(const Shader* shader) const;
    bool isFirstShaderReferenceByName(const std::string& name);
    // The group of the program pair "content/shaders/<program>.cg" (with ".cgvpo"/".cgfpo" when there),
    // compiled once; null when either program cannot be made.
    Ruviv::PShaderGroup* getShaderGroup(const std::string& vertexProgram, const std::string& fragmentProgram,
                                        const std::string& shaderName);

    // The model's root node in the model database; null (and tried again next time) when it cannot be
    // loaded.
    Ruviv::PNode* getModel(const std::string& path);
    // "content/models/<name>.ruvv", or ".dae" for a name ending in ".dae" in any letter case.
    std::string getModelPath(const std::string& name) const;
    // A copy of the model in the target database, with shader instances of its own; null without model.
    Ruviv::PNode* cloneModel(const std::string& path, uint32_t targetDatabaseId);

    // The texture "<name>.png" in the texture database, loaded from "content/textures/<name>.png"
    // on first use; null (tried again next time) when it cannot be loaded.
    Ruviv::PTexture* getTexture(const std::string& name);
    // The texture of the database whose object name is name + ".png" (the last one walked), or null.
    Ruviv::PTexture* findTexture(const std::string& name, Ruviv::PDatabase* database) const;
    // The texture in the database, or a copy of the catalogue's; null when it cannot be loaded. The
    // caller holds the database exclusively.
    Ruviv::PTexture* getTextureInDatabase(const std::string& name, Ruviv::PDatabase* database);

    uint32_t getDatabaseId(DatabaseSlot slot) const { return databaseIds[slot]; }

private:
    template <typename T> struct DocumentCache
    {
        DocumentLoader<T> loader;
        std::map<std::string, T*> documents;
        bool missingLogged = false;
    };
    template <typename T>
    T* getDocument(DocumentCache<T>& cache, const std::string& name, const char* kindWord, bool logSwitch);
    template <typename T> static void destroyDocuments(DocumentCache<T>& cache);
    template <typename T>
    Shader* findOrMakeShader(const std::string& name, const std::string& vertexProgram,
                             const std::string& fragmentProgram, bool fromPreload, const char* logPrefix);
    // Writes the line to the log when the switch allows and preloading has finished.
    void logLateLoad(bool logSwitch, const std::string& line) const;
    void preload(const PreloadEntry& entry);
    // Cuts the clips of the model path from its description in the model database, once.
    void cacheAnimatedModelClips(const std::string& path, const std::string& descriptionName);

    DocumentCache<ScriptFile> scripts;
    DocumentCache<LevelmanSettings> levelManSettings;
    DocumentCache<TotemSettings> totemSettings;
    std::map<std::string, std::unique_ptr<Shader>> shaders;
    std::map<std::string, Ruviv::PNode*> models;
    std::map<std::string, std::unique_ptr<AnimationData>> animationData;
    // The clip list of every animated model path, in its description's clip-list order.
    std::map<std::string, std::vector<Ruviv::PAnimation*>> animatedModelBindings;
    // The set each model path's clips were cut from: models sharing a description each have their own.
    std::map<std::string, Ruviv::PAnimationSet*> animatedModelSets;
    std::map<std::string, Ruviv::PShaderGroup*> shaderGroups;
    std::map<std::string, Ruviv::PFont*> fonts;
    std::map<std::string, std::unique_ptr<SpriteFont>> spriteFonts;
    // The language variants of sprite fonts found missing, each logged once.
    std::set<std::string> missingFontVariants;
    // The textures whose file was missing or damaged, each named in the log once.
    std::set<std::string> reportedTextures;
    std::map<const Shader*, int32_t> shaderReferenceCounts;
    std::array<uint32_t, 4> databaseIds{};
    std::vector<PreloadEntry> preloadList;
    Ruviv::PRenderInterface* renderInterface = nullptr;
    bool preloadPaused = false;
};
