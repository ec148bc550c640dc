#include "Play/GameState.h"
#include "Play/ScriptCommands.h"

#include "Application/InGameState.h"
#include "Application/PimLoxApp.h"
#include "Application/SFXSystem.h"
#include "Client/Client.h"
#include "Client/ClientSeams.h"
#include "Client/ClientTuk.h"
#include "Client/GameEventHandler.h"
#include "Client/SettingsDocumentLoaders.h"
#include "Leaderboards/LeaderboardServices.h"
#include "Levels/GameLevelServices.h"
#include "Levels/ProcessChunkCompiler.h"
#include "Menus/FrontEndServices.h"
#include "Menus/MenuSounds.h"
#include "Menus/PlatformSaveServices.h"
#include "Menus/PopupServices.h"
#include "Menus/SystemVoiceServices.h"
#include "Networking/NetworkManager.h"
#include "Networking/PhotonClient.h"
#include "Networking/Steam/SteamNetClient.h"
#include "Particles/LevelParticleDispatch.h"
#include "Particles/ParticlePacketDispatch.h"
#include "Presentation/PAnimationTransitionController.h"
#include "Saves/ProgressServices.h"
#include "Server/CollectableMakers.h"
#include "Server/EnemyMakers.h"
#include "Server/LevelCharacterMakers.h"
#include "Server/MechanismMakers.h"
#include "Server/ScriptFile.h"
#include "Server/ServerSeams.h"
#include "Server/SimulationDigest.h"

#include "Foundation/CheatDetector.h"
#include "Foundation/Log.h"

#include "collada/import14/PUtilityColladaImport.h"
#include "framework/FWMain.h"
#include "framework/PCoreGLRenderBackEnd.h"

#include <cstdlib>
#include <string_view>

namespace {

// Saves and online play refuse once the shipped data files were found changed.
bool shippedDataModified()
{
    return CheatDetector::getInstance().isDataModified();
}

} // namespace

int main(int argc, char** argv)
{
    // Built first: its construction installs the crash handler and reads the user settings the window
    // is created with.
    // What the engine prints about files it cannot read reaches the log.
    Log::takeEnginePrints();
    PimLoxApp application;
    CheatDetector::getInstance().setTable(shippedIntegrityTable());
    registerProgressServices();
    // Online play runs over the Steam client, or over the Photon cloud's client when
    // PIMLOX_NET_BACKEND=photon; the manager makes it when it is first used.
    const char* backEnd = std::getenv("PIMLOX_NET_BACKEND");
    setNetClientMaker(backEnd != nullptr && std::string_view(backEnd) == "photon" ? makePhotonClient
                                                                                  : makeSteamNetClient);
    registerNetworkManager();
    NetworkManager::getInstance().setDataModifiedCheck(shippedDataModified);
    registerServerSeams();
    // Scripted objects read their movement scripts through the content catalogue, each file once.
    registerScriptLoader();
    // Level men, secret men and totems read their settings documents the same way.
    registerSettingsDocumentLoaders();
    // The object factory makes the bouncers, walkers and crows of the level records.
    registerEnemyMakers();
    // And the diamond rains and trinks.
    registerCollectableMakers();
    // And the level men, totems and secret men of the level-select world.
    registerLevelCharacterMakers();
    // And the gravity leak spawners, machine parts and valves.
    registerMechanismMakers();
    // The client world puts its palette and particle managers behind their seams when it starts.
    registerClientSeams();
    // Applied event messages and the in-game state's delayed events reach the game event handler.
    registerGameEventHandler();
    // The menus' interface sounds play through the client world's sound-effect system once it runs.
    setMenuSoundPlayer([](int32_t kind) {
        if (SFXSystem* sounds = Client::getInstance().getSFXSystem()) {
            sounds->playMenuSound(kind);
        }
    });
    // Particle messages become effects through the client world's particle factory once it runs.
    registerParticlePacketDispatch([] { return Client::getInstance().getParticleFactory(); });
    // The level's fireworks burst in the same factory.
    registerLevelParticles([] { return Client::getInstance().getParticleFactory(); });
    registerLeaderboardServices();
    // The menu state joins the application's states when its set-up registers them.
    registerFrontEndServices();
    // The platform's start-up, update, listeners and questions come from the system services.
    registerPlatformSaveServices();
    // The network manager's voice chat is the system services' voice chat manager.
    registerSystemVoiceServices();
    // The dialog popup, the level transition and the in-game state's screen fader, over the menu
    // state's services.
    registerPopupServices();
    // Chunk loads compile a missing or stale companion file with the level-chunk compiler program.
    ProcessChunkCompiler chunkCompiler(getDefaultChunkCompilerTool(), true);
    setChunkCompiler(&chunkCompiler);
    // The in-game state plays its level through the level services.
    registerLevelServices();
    // The application's set-up makes the in-game state over its render databases.
    setInGameStateMaker(makeGameState);
    Ruviv::installCoreGLRenderBackEnd();
    // Models named with ".dae" are COLLADA documents, which the database load hands to these readers.
    Ruviv::registerColladaUtilities();
    // The game's engine classes join before the framework initialises the engine and numbers them.
    PAnimationTransitionController::registerClass();
    // A command script can drive a virtual pad and wait for a level's chunks.
    registerScriptCommands();
    // Their frame hashes digest the server's simulation.
    setSimulationDigest(digestSimulation);
    // A report lists the server's objects, then where the player characters are drawn.
    setObjectListing([] { return listSimulationObjects() + ClientTuk::listShownCharacters(); });
    return Ruviv::FWMain(argc, argv);
}
