/*
 * Keeps the table of shader profiles and the per-profile lists of compiler options, and turns both
 * into what a Cg compilation needs. A profile is looked up in the fixed table first, then in the
 * registered handlers, and ends at the unknown row, so the two find functions do not return null.
 * Options and handlers are chained through their own link fields, so nothing is allocated for them
 * and each can sit in one list only. For a compilation, the arguments are counted first and then
 * written into an array of that size, with the option list unchanged in between. The last function
 * reads source and compiled files and makes a program from them. The lists are file-wide state
 * with no lock.
 */
#include "render/PCgProfile.h"

#include "base/PMemory.h"
#include "core/PSearchPath.h"
#include "core/PStream.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

namespace Ruviv {

namespace {

constexpr uint32_t kVertex = kShaderProfileTypeVertex;
constexpr uint32_t kFragment = kShaderProfileTypeFragment;

// Row order matters: row 0 is the answer for anything unknown, and a search by number takes the
// first row with that number. For example, 7001 stands in both VP40 and VP40_BIN and finds VP40,
// while 7005 finds VP10_VIZ, whose GL profile is 7001. The later rows of a shared number are
// reached by name only.
const PCgProfileInfo kProfiles[] = {
    {"UNKNOWN", kCgProfileUnknown, kCgProfileUnknown, kCgProfileUnknown, kShaderProfileTypeNone},
    {"VP20", kCgProfileVP20, kCgProfileVP20, kCgProfileConsoleVertex, kVertex},
    {"VP30", kCgProfileVP30, kCgProfileVP30, kCgProfileConsoleVertex, kVertex},
    {"ARBVP1", kCgProfileARBVP1, kCgProfileARBVP1, kCgProfileConsoleVertex, kVertex},
    {"FP20", kCgProfileFP20, kCgProfileFP20, kCgProfileConsoleFragment, kFragment},
    {"FP30", kCgProfileFP30, kCgProfileFP30, kCgProfileConsoleFragment, kFragment},
    {"ARBFP1", kCgProfileARBFP1, kCgProfileARBFP1, kCgProfileConsoleFragment, kFragment},
    {"VP10", kCgProfileVP30, kCgProfileVP30, kCgProfileConsoleVertex, kVertex},
    {"FP10", kCgProfileFP30, kCgProfileFP30, kCgProfileConsoleFragment, kFragment},
    {"VP40", kCgProfileVP40, kCgProfileVP40, kCgProfileConsoleVertex, kVertex},
    {"FP40", kCgProfileFP40, kCgProfileFP40, kCgProfileConsoleFragment, kFragment},
    {"VP40_BIN", kCgProfileVP40, kCgProfileVP40, kCgProfileConsoleVertex, kVertex},
    {"FP40_BIN", kCgProfileFP40, kCgProfileFP40, kCgProfileConsoleFragment, kFragment},
    {"VP10_VIZ", kCgProfileConsoleVertex, kCgProfileVP40, kCgProfileConsoleVertex, kVertex},
    {"FP10_VIZ", kCgProfileConsoleFragment, kCgProfileFP40, kCgProfileConsoleFragment, kFragment},
    {"VP10B_VIZ", kCgProfileConsoleVertex, kCgProfileVP40, kCgProfileConsoleVertex, kVertex},
    {"FP10B_VIZ", kCgProfileConsoleFragment, kCgProfileFP40, kCgProfileConsoleFragment, kFragment},
    {"VP10C_VIZ", kCgProfileConsoleVertex, kCgProfileVP40, kCgProfileConsoleVertex, kVertex},
    {"FP10C_VIZ", kCgProfileConsoleFragment, kCgProfileFP40, kCgProfileConsoleFragment, kFragment},
};
constexpr uint32_t kProfileCount = sizeof kProfiles / sizeof kProfiles[0];

// The profiles that keep an option list, in the order of the lists.
constexpr uint32_t kOptionProfiles[] = {kCgProfileVP20,  kCgProfileVP30,          kCgProfileARBVP1,
                                        kCgProfileFP20,  kCgProfileFP30,          kCgProfileARBFP1,
                                        kCgProfileConsoleVertex, kCgProfileConsoleFragment};
constexpr uint32_t kOptionListCount = sizeof kOptionProfiles / sizeof kOptionProfiles[0];
// Heads of the lists, matched by index to kOptionProfiles; null is an empty list.
PCgCompilerOption* optionLists[kOptionListCount] = {};

// Head of the handler chain, which runs through nextResolver; the handlers are not owned here.
PCgHandler* resolvers = nullptr;

// The defines every compilation gets, as they stand in the argument array from the front.
constexpr const char* kDefines[] = {"-DtexDepth2Dproj_precise=tex2Dproj", "-DtexDepth2D_precise=tex2D",
                                    "-DtexDepth2Dproj=tex2Dproj", "-DtexDepth2D=tex2D"};
// Must equal the number of entries in kDefines, because the counting and the filling of the
// argument array both use it.
constexpr uint32_t kDefineCount = 4;

// Source files are text for a compiler; anything larger than this is not a program.
constexpr size_t kMaximumProgramFileBytes = 16u << 20;

// Returns the address of the head rather than the head itself, so that callers can link and unlink
// at the front without a special case. Null means that the profile keeps no list, which differs
// from an empty one.
PCgCompilerOption** findOptionList(uint32_t profile)
{
    for (uint32_t i = 0; i < kOptionListCount; ++i) {
        if (kOptionProfiles[i] == profile) {
            return &optionLists[i];
        }
    }
    return nullptr;
}

// Reads a whole file: 0 with the bytes, 10 when it does not open, 13 when it cannot be read.
PResult readWholeFile(PDatabase* database, const char* url, bool addTerminator, void*& bytes, size_t& size)
{
    // Cleared before the open, so that a file that does not open leaves a null pointer for the
    // caller to test.
    bytes = nullptr;
    size = 0;
    PStream* stream = openFileStreamForReading(url, database);
    if (stream == nullptr) {
        return PE_RESULT_FILE_NOT_FOUND;
    }
    const PResult result = stream->readAllAtMost(kMaximumProgramFileBytes, addTerminator, bytes, size);
    (void)stream->close();
    delete stream;
    // Any read failure is reported as 13, whatever the stream returned.
    return result == PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
}

} // namespace

// Puts the handler at the front, so the latest one pushed is asked first. It must not be listed
// already: pushing the head again would make its link point to itself and the walk would not end.
void PCgHandler::pushProfileResolver(PCgHandler& handler)
{
    handler.nextResolver = resolvers;
    resolvers = &handler;
}

void PCgHandler::removeProfileResolver(PCgHandler& handler)
{
    // Walks the links rather than the handlers, so removing the head updates resolvers by the same
    // assignment as any other removal.
    for (PCgHandler** link = &resolvers; *link != nullptr; link = &(*link)->nextResolver) {
        if (*link == &handler) {
            *link = handler.nextResolver;
            handler.nextResolver = nullptr;
            return;
        }
    }
}

uint32_t getCgProfileCount()
{
    return kProfileCount;
}

const PCgProfileInfo* getUnknownCgProfileInfo()
{
    return &kProfiles[0];
}

const char* getCgProfileName(uint32_t row)
{
    return row < kProfileCount ? kProfiles[row].name : nullptr;
}

const PCgProfileInfo* findCgProfileInfoByName(const char* name)
{
    if (name == nullptr) {
        return &kProfiles[0];
    }
    // This prefix test is case-sensitive, unlike the comparison below: "CgVP40" becomes "VP40" and
    // matches, while "cgVP40" stays whole and gives row 0.
    if (std::strncmp(name, "Cg", 2) == 0) {
        name += 2;
    }
    for (const PCgProfileInfo& row : kProfiles) {
        if (strcasecmp(row.name, name) == 0) {
            return &row;
        }
    }
    return &kProfiles[0];
}

const PCgProfileInfo* findCgProfileInfo(uint32_t profile)
{
    // The table comes first, so a handler cannot replace a row whose number is already here.
    for (const PCgProfileInfo& row : kProfiles) {
        if (row.profile == profile) {
            return &row;
        }
    }
    const PCgProfileInfo* resolved = resolveCgProfileFromHandlers(profile);
    return resolved != nullptr ? resolved : &kProfiles[0];
}

const PCgProfileInfo* resolveCgProfileFromHandlers(uint32_t profile)
{
    for (PCgHandler* handler = resolvers; handler != nullptr; handler = handler->nextResolver) {
        if (const PCgProfileInfo* info = handler->resolveProfile(profile)) {
            return info;
        }
    }
    return nullptr;
}

PResult addCgCompilerOption(uint32_t profile, PCgCompilerOption* option)
{
    // The profile is checked before the option, so an unlisted profile gives 19 even with a null
    // option.
    PCgCompilerOption** link = findOptionList(profile);
    if (link == nullptr) {
        return PE_RESULT_NOT_FOUND;
    }
    if (option == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // Goes to the tail to keep the order of registration. The option must not be in a list
    // already, since its only link is overwritten below.
    while (*link != nullptr) {
        link = &(*link)->next;
    }
    option->next = nullptr;
    *link = option;
    return PE_RESULT_NO_ERROR;
}

PResult removeCgCompilerOption(uint32_t profile, PCgCompilerOption* option)
{
    PCgCompilerOption** link = findOptionList(profile);
    if (link == nullptr) {
        return PE_RESULT_NOT_FOUND;
    }
    for (; *link != nullptr; link = &(*link)->next) {
        if (*link == option) {
            *link = option->next;
            option->next = nullptr;
            break;
        }
    }
    // An option that is not in the list, or a null one, also ends here with success.
    return PE_RESULT_NO_ERROR;
}

PCgCompilerOption* getCgCompilerOptions(uint32_t profile)
{
    PCgCompilerOption** link = findOptionList(profile);
    return link != nullptr ? *link : nullptr;
}

PResult setCgCompilerOptionsEnabled(uint32_t profile, bool enabled)
{
    PCgCompilerOption** link = findOptionList(profile);
    if (link == nullptr) {
        return PE_RESULT_NOT_FOUND;
    }
    // Overwrites the flag of every option now in the list, so earlier individual settings are
    // lost; options added later keep their own flag.
    for (PCgCompilerOption* option = *link; option != nullptr; option = option->next) {
        option->enabled = enabled ? 1 : 0;
    }
    return PE_RESULT_NO_ERROR;
}

uint32_t countCgCompilerArguments(uint32_t profile)
{
    uint32_t enabled = 0;
    bool profileOptions = false;
    for (PCgCompilerOption* option = getCgCompilerOptions(profile); option != nullptr; option = option->next) {
        if (option->enabled != 0) {
            ++enabled;
            profileOptions = profileOptions || option->profileOption != 0;
        }
    }
    // Four defines, the enabled options, the closing null and, if an enabled option needs it, one
    // "-profileopts". Two plain options and one profile option give 4 + 3 + 1 + 1 = 9; a profile
    // without options gives 5.
    return kDefineCount + enabled + 1 + (profileOptions ? 1 : 0);
}

PResult buildCgCompilerArguments(uint32_t profile, const char** arguments, uint32_t count)
{
    if (arguments == nullptr || count < kDefineCount + 1) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    // With count 9 the null goes to 8 and the defines to 4 to 7, which leaves 0 to 3 for the
    // options.
    arguments[count - 1] = nullptr;
    for (uint32_t i = 0; i < kDefineCount; ++i) {
        arguments[count - kDefineCount - 1 + i] = kDefines[i];
    }
    // Plain options fill downwards from just before the defines, profile options upwards from 0.
    int64_t back = static_cast<int64_t>(count) - kDefineCount - 2;
    // Both cursors are signed because back starts at -1 when count is 5. The free slots are front
    // to back inclusive, so front > back means full. With count 9, "-profileopts" and its option
    // take 0 and 1, and two plain options take 3 and then 2, in reverse list order. A larger count
    // than needed would leave unwritten entries in the middle.
    int64_t front = 0;
    bool profileOptsWritten = false;
    for (PCgCompilerOption* option = getCgCompilerOptions(profile); option != nullptr; option = option->next) {
        if (option->enabled == 0) {
            continue;
        }
        if (option->profileOption != 0) {
            if (!profileOptsWritten) {
                // The switch takes a slot of its own, so space is checked here and again for the
                // option text.
                if (front > back) {
                    return PE_RESULT_INSUFFICIENT_DATA;
                }
                arguments[front++] = "-profileopts";
                profileOptsWritten = true;
            }
            if (front > back) {
                return PE_RESULT_INSUFFICIENT_DATA;
            }
            arguments[front++] = option->text;
        } else {
            if (back < front) {
                return PE_RESULT_INSUFFICIENT_DATA;
            }
            arguments[back--] = option->text;
        }
    }
    return PE_RESULT_NO_ERROR;
}

PShaderProgram* createShaderProgramFromFiles(PDatabase* database, const char* name, const char* sourceUrl,
                                             const char* compiledUrl, uint32_t stage, PResult* result)
{
    PResult local = PE_RESULT_NO_ERROR;
    // Lets every path below store its result without testing for a null result pointer.
    PResult& outcome = result != nullptr ? *result : local;
    if (sourceUrl == nullptr || name == nullptr) {
        outcome = PE_RESULT_NULL_POINTER_ARGUMENT;
        return nullptr;
    }
    void* source = nullptr;
    size_t sourceSize = 0;
    const PResult sourceRead = readWholeFile(database, sourceUrl, true, source, sourceSize);
    void* compiled = nullptr;
    size_t compiledSize = 0;
    // Starting as not found makes an absent compiled URL count like a file that does not open.
    PResult compiledRead = PE_RESULT_FILE_NOT_FOUND;
    if (compiledUrl != nullptr) {
        compiledRead = readWholeFile(database, compiledUrl, false, compiled, compiledSize);
        // An empty compiled file, or one whose size does not fit the 32-bit parameter, is treated
        // as unreadable. The pointer is cleared because the choice below goes by the pointers, so
        // the source alone can still make the program.
        if (compiledRead == PE_RESULT_NO_ERROR && (compiledSize == 0 || compiledSize > UINT32_MAX)) {
            PMemory::freeAligned(compiled);
            compiled = nullptr;
            compiledRead = PE_RESULT_OUT_OF_MEMORY;
        }
    }
    PShaderProgram* program = nullptr;
    if (source == nullptr && compiled == nullptr) {
        // Gives 10 only if both reads ended as not found; one file that opened but could not be
        // used makes it 13.
        outcome = sourceRead == PE_RESULT_FILE_NOT_FOUND && compiledRead == PE_RESULT_FILE_NOT_FOUND
                      ? PE_RESULT_FILE_NOT_FOUND
                      : PE_RESULT_OUT_OF_MEMORY;
    } else if (compiled == nullptr) {
        // The size counts the terminator readAll added, so the code keeps it.
        program = createShaderProgram(database, name, static_cast<const char*>(source), nullptr,
                                      kCgProfileUnknown, stage, &PShaderProgramCodeType::cgSource, &outcome,
                                      static_cast<uint32_t>(sourceSize));
    } else {
        // The compiled code creates the program and so comes first; the source follows as a second
        // code, and its result replaces that of the creation.
        program = createShaderProgram(database, name, static_cast<const char*>(compiled), nullptr,
                                      kCgProfileUnknown, stage, &PShaderProgramCodeType::cgPlatformBinary,
                                      &outcome, static_cast<uint32_t>(compiledSize));
        if (program != nullptr && source != nullptr) {
            outcome = program->addProgramCode(static_cast<const char*>(source), nullptr, kCgProfileUnknown, stage,
                                              &PShaderProgramCodeType::cgSource,
                                              static_cast<uint32_t>(sourceSize));
        }
    }
    // Both buffers belong to this function and are released whether or not a program was made.
    PMemory::freeAligned(source);
    PMemory::freeAligned(compiled);
    return program;
}

} // namespace Ruviv
