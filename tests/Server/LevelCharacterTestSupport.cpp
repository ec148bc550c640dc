#include "LevelCharacterTestSupport.h"

#include "ScriptTestObjects.h"

#include "Menus/ScreenFader.h"

#include "Application/StateManager.h"

#include "Foundation/Constants.h"

#include "Server/ObjectData.h"

LevelManClient::LevelManClient()
{
    setClientServices(this);
}

LevelManClient::~LevelManClient()
{
    setClientServices(nullptr);
}

// Settings and record name are joined into one key, such as "family_1/levelman_1_1". Adding the
// same pair again replaces the record.
void LevelManClient::addRecord(const std::string& settingsName, const std::string& recordName,
                               const Vector2& size, float mass, float horizontalOffset)
{
    LevelManRecord record;
    record.size = size;
    record.mass = mass;
    record.horizontalOffset = horizontalOffset;
    for (size_t i = 0; i < record.eyeShape.size(); ++i) {
        // Each entry gets a different value, so swapped or shifted entries can be noticed.
        record.eyeShape[i] = float(i + 1);
    }
    records[settingsName + "/" + recordName] = record;
}

bool LevelManClient::findLevelManRecord(const std::string& settingsName, const std::string& recordName,
                                        LevelManRecord& record)
{
    const auto found = records.find(settingsName + "/" + recordName);
    if (found == records.end()) {
        // A miss also resets the caller's record, so no values from an earlier lookup remain in
        // it.
        record = LevelManRecord();
        return false;
    }
    record = found->second;
    return true;
}

void LevelManClient::showLevelManScoreboard(int32_t runtimeId, int32_t done, int32_t total, int32_t danceStep)
{
    calls.push_back("board " + std::to_string(runtimeId) + " " + std::to_string(done) + " " +
                    std::to_string(total) + " " + std::to_string(danceStep));
}

void LevelManClient::startLevelManScoreTransform(int32_t runtimeId)
{
    calls.push_back("transform " + std::to_string(runtimeId));
}

LevelListDouble::LevelListDouble()
{
    setSaveServices(this);
}

LevelListDouble::~LevelListDouble()
{
    setSaveServices(nullptr);
}

void LevelListDouble::addLevel(const std::string& name, const std::string& code, int32_t number)
{
    codes[name] = code;
    numbers[name] = number;
}

std::string LevelListDouble::getLevelCode(const std::string& levelName) const
{
    const auto found = codes.find(levelName);
    return found != codes.end() ? found->second : std::string();
}

// An unlisted level gives 0, so a test that must tell the two apart should number its levels from
// 1.
int32_t LevelListDouble::getLevelNumber(const std::string& levelName) const
{
    const auto found = numbers.find(levelName);
    return found != numbers.end() ? found->second : 0;
}

StartedGame::StartedGame(int32_t startKind) : game(std::vector<uint32_t>{})
{
    StateManager::getInstance().registerState(kGameStateId, &game);
    // Comes after the registration, so the state can already be found through the manager when the
    // level is asked for.
    game.setLevel("w0_limbo", startKind);
    // A level asked for from the hub fades out before it loads: a few frames take it there, with the
    // state's fader run through its fade as the popup stack would run it.
    for (int frame = 0; frame < 10 && game.getStartKind() != startKind; ++frame) {
        // The state updates first and the fader then runs a whole fade in one step, so the next
        // update can see it finished. The loop gives up after ten frames without reporting it.
        game.update(0.1f);
        game.getScreenFader().update(LEVEL_FADE_TIME);
    }
}

// The body runs before the game member is destroyed, so the manager never keeps a pointer to a
// dead state.
StartedGame::~StartedGame()
{
    StateManager::getInstance().registerState(kGameStateId, nullptr);
}

std::unique_ptr<LevelManData> levelManRecord(const LevelManSetup& setup)
{
    // Provided on every call, whichever script the setup names; a test that uses another script
    // has to provide that one itself.
    provideScript("levelmanwaits", "movement\nwait, 1000\n");
    if (!setup.limbo.empty()) {
        // The limbo code is an extra argument just before the parameters; otherwise both calls
        // pass the same values.
        return std::make_unique<LevelManData>(setup.position, 0.0f, setup.member, 0, setup.member,
                                              setup.foundRange, setup.script, setup.scoreman, setup.flip,
                                              false, setup.limbo, setup.parameters);
    }
    return std::make_unique<LevelManData>(setup.position, 0.0f, setup.member, 0, setup.member,
                                          setup.foundRange, setup.script, setup.scoreman, setup.flip, false,
                                          setup.parameters);
}
