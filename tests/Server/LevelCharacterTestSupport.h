#pragma once

#include "Play/GameState.h"
#include "Presentation/ClientServices.h"
#include "Presentation/LevelManRecord.h"
#include "../Foundation/QuietSaveServices.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Camera;

// The client side a level man and a secret man see: the settings records the test gives (any other
// is missing), and a line for each score board ("board <id> <done> <total> <step>") and score
// transformation ("transform <id>") its twins were asked for. Installed as the client services while
// it lives.
class LevelManClient : public ClientServices
{
public:
    LevelManClient();
    ~LevelManClient() override;

    // A record of that box size, mass and horizontal offset, with eye-shape values 1 to 18.
    void addRecord(const std::string& settingsName, const std::string& recordName, const Vector2& size,
                   float mass = 1.0f, float horizontalOffset = 0.0f);

    void init(const std::vector<uint32_t>&, int32_t) override {}
    void hideDatabase(uint32_t) override {}
    bool isDatabaseHidden(uint32_t) override { return false; }
    bool getPlayerPosition(int32_t, Vector2&) override { return false; }
    bool findLevelManRecord(const std::string& settingsName, const std::string& recordName,
                            LevelManRecord& record) override;
    void showLevelManScoreboard(int32_t runtimeId, int32_t done, int32_t total, int32_t danceStep) override;
    void startLevelManScoreTransform(int32_t runtimeId) override;

    std::map<std::string, LevelManRecord> records;
    std::vector<std::string> calls;
};

// A level list of the names given, each with its short code and overall number, and the codes some
// player has unlocked. Installed as the save services while it lives.
class LevelListDouble : public FoundationTest::QuietSaveServices
{
public:
    LevelListDouble();
    ~LevelListDouble() override;

    void addLevel(const std::string& name, const std::string& code, int32_t number);

    bool hasLevel(const std::string& levelName) const override { return codes.count(levelName) != 0; }
    std::string getLevelCode(const std::string& levelName) const override;
    int32_t getLevelNumber(const std::string& levelName) const override;
    bool isLevelUnlocked(const std::string& code) const override { return unlocked.count(code) != 0; }

    std::map<std::string, std::string> codes;
    std::map<std::string, int32_t> numbers;
    std::set<std::string> unlocked;
};

// The in-game state with a level started under the start kind (the level itself does not load),
// registered with the state manager while it lives.
class StartedGame
{
public:
    explicit StartedGame(int32_t startKind);
    ~StartedGame();

    GameState game;
};

class LevelManData;

// What a test's level man is made from; the rest of the record is family 0 with no delay, no
// juggling and fixed eyes off.
struct LevelManSetup
{
    Vector2 position;
    int32_t member = 0;
    int32_t flip = 1;
    float foundRange = 10.0f;
    std::string script = "levelmanwaits";
    bool scoreman = false;
    std::string limbo;
    std::map<std::string, float> parameters;
};

// The record; a setup with a limbo code makes the record with the map's limbo. The script
// "levelmanwaits" is one long wait.
std::unique_ptr<LevelManData> levelManRecord(const LevelManSetup& setup);
