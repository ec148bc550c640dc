#pragma once

#include "base/PError.h"
#include "render/PShaderProgram.h"

#include <cstdint>

namespace Ruviv {

class PDatabase;

// Program profile numbers (the program runtime's, plus 7005 and 7006 for the console rows).
constexpr uint32_t kCgProfileVP20 = 6146;
constexpr uint32_t kCgProfileFP20 = 6147;
constexpr uint32_t kCgProfileVP30 = 6148;
constexpr uint32_t kCgProfileFP30 = 6149;
constexpr uint32_t kCgProfileARBVP1 = 6150;
constexpr uint32_t kCgProfileFP40 = 6151;
constexpr uint32_t kCgProfileARBFP1 = 7000;
constexpr uint32_t kCgProfileVP40 = 7001;
constexpr uint32_t kCgProfileConsoleVertex = 7005;
constexpr uint32_t kCgProfileConsoleFragment = 7006;

// One row of the profile table: name, profile, the GL profile it runs as, the stage profile and
// the stage (0 none, 1 vertex, 2 fragment).
struct PCgProfileInfo
{
    const char* name;
    uint32_t profile;
    uint32_t glProfile;
    uint32_t stageProfile;
    uint32_t stage;
};

// A program-code handler of program source that can also name profiles the table does not know.
// Registered on the main thread by the GL utility.
class PCgHandler : public PShaderProgramCodeHandler
{
public:
    explicit PCgHandler(const char* name) : PShaderProgramCodeHandler(name) {}

    // The profile's row, or null when this handler does not know it.
    virtual const PCgProfileInfo* resolveProfile(uint32_t profile) = 0;

    // The profile-resolver list, consulted in list order by findCgProfileInfo.
    static void pushProfileResolver(PCgHandler& handler);
    // Nothing when the handler is not listed.
    static void removeProfileResolver(PCgHandler& handler);

    PCgHandler* nextResolver = nullptr;
};

// One compiler option for a profile's compilations; the option text is not owned. Whoever
// registers an option owns it and keeps it alive while it is registered.
struct PCgCompilerOption
{
    PCgCompilerOption* next = nullptr;
    const char* text = nullptr;
    // Set for options that go after "-profileopts".
    uint8_t profileOption = 0;
    uint8_t enabled = 1;
};

// The profile table: 19 rows.
uint32_t getCgProfileCount();
const PCgProfileInfo* getUnknownCgProfileInfo();
// Null for a row of 19 or more.
const char* getCgProfileName(uint32_t row);
// By name, a leading "Cg" skipped, letter case otherwise ignored; row 0 for null or no match.
const PCgProfileInfo* findCgProfileInfoByName(const char* name);
// The first row of the profile, else the resolvers' answer, else row 0.
const PCgProfileInfo* findCgProfileInfo(uint32_t profile);
const PCgProfileInfo* resolveCgProfileFromHandlers(uint32_t profile);

// Compiler option lists, one per profile of 6146, 6148, 6150, 6147, 6149, 7000, 7005 and 7006;
// 19 for any other profile. Main thread.
[[nodiscard]] PResult addCgCompilerOption(uint32_t profile, PCgCompilerOption* option);
[[nodiscard]] PResult removeCgCompilerOption(uint32_t profile, PCgCompilerOption* option);
PCgCompilerOption* getCgCompilerOptions(uint32_t profile);
[[nodiscard]] PResult setCgCompilerOptionsEnabled(uint32_t profile, bool enabled);
// Entries the argument array of a compilation for the profile takes, its terminating null included.
uint32_t countCgCompilerArguments(uint32_t profile);
// Fills count entries (count from countCgCompilerArguments): profile options after "-profileopts"
// from the front, the other enabled options and four depth-texture defines from the back, a null
// last. 17 when count is below 5 or the options do not fit.
[[nodiscard]] PResult buildCgCompilerArguments(uint32_t profile, const char** arguments, uint32_t count);

// A program of one "CgSource" code read from sourceUrl, or with a "CgPlatformBinary" code read
// from compiledUrl first and the source as a second code. stage is the profile type. Null on
// failure: 1 without name or source URL, 10 when neither file opens, 13 when neither can be read,
// else the program creation's result. result may be null.
PShaderProgram* createShaderProgramFromFiles(PDatabase* database, const char* name, const char* sourceUrl,
                                             const char* compiledUrl, uint32_t stage, PResult* result);

} // namespace Ruviv
