/*
 * Tests three things: the table of Cg profiles, the compiler arguments kept per profile, and
 * shader programs built from files. A profile value without a row in the table is put to the
 * registered resolvers before the "UNKNOWN" row is given. Resolvers and compiler options are
 * registered outside the test objects, so the tests take theirs out again before they end. The
 * file tests write small files and check which codes a program gets and in what order.
 */
#include "ShaderTestSupport.h"
#include "support/TempDir.h"

#include "render/PCgProfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;

// The row is the table index whose name the lookup must give. Row 0 is "UNKNOWN", so a 0 here
// means that the name has no match.
struct ProfileNameCase
{
    const char* name;
    uint32_t row;
};

// An exact "Cg" is dropped and the rest is compared without regard to case: "Cgvp40" finds row 9,
// while "cgVP40" keeps its prefix and finds nothing. "VP4" shows that the beginning of a name is
// not enough.
constexpr ProfileNameCase kProfileNames[] = {
    {"VP40", 9},    {"vp40", 9}, {"CgVP40", 9}, {"Cgvp40", 9}, {"cgVP40", 0}, {"FP10C_VIZ", 18},
    {"UNKNOWN", 0}, {"", 0},     {"VP4", 0},    {nullptr, 0},  {"Cg", 0},     {"arbfp1", 6},
};

TEST(CgProfiles, FindsRowsByNameWithTheCgPrefixCaseSensitive)
{
    for (const ProfileNameCase& c : kProfileNames) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        // The result is dereferenced unchecked, so the lookup must give a row even for a null
        // name.
        EXPECT_STREQ(findCgProfileInfoByName(c.name)->name, getCgProfileName(c.row));
    }
}

// A resolver answering one profile the table does not have.
class ResolvingHandler final : public PCgHandler
{
public:
    ResolvingHandler() : PCgHandler("resolving") {}
    bool canHandle(const PShaderProgramCode&) override { return false; }
    PResult analyse(PShaderProgramCode&) override { return PE_RESULT_UNSUPPORTED; }
    const PCgProfileInfo* resolveProfile(uint32_t profile) override
    {
        // The pointer leads into this object, so the row is usable only while the handler lives.
        return profile == 9000 ? &row : nullptr;
    }
    PCgProfileInfo row{"EXTRA", 9000, 9000, 9000, 1};
};

TEST(CgProfiles, FindsTheFirstRowOfAValueThenAsksTheResolvers)
{
    EXPECT_EQ(getCgProfileCount(), 19u);
    EXPECT_EQ(getCgProfileName(19), nullptr);
    EXPECT_STREQ(getCgProfileName(0), "UNKNOWN");
    EXPECT_EQ(getUnknownCgProfileInfo()->profile, kCgProfileUnknown);
    EXPECT_STREQ(findCgProfileInfo(kCgProfileVP40)->name, "VP40");
    EXPECT_STREQ(findCgProfileInfo(kCgProfileVP30)->name, "VP30");
    EXPECT_STREQ(findCgProfileInfo(kCgProfileConsoleFragment)->name, "FP10_VIZ");
    EXPECT_EQ(findCgProfileInfo(kCgProfileConsoleFragment)->glProfile, kCgProfileFP40);
    EXPECT_STREQ(findCgProfileInfo(9000)->name, "UNKNOWN");
    ResolvingHandler resolver;
    PCgHandler::pushProfileResolver(resolver);
    EXPECT_STREQ(findCgProfileInfo(9000)->name, "EXTRA");
    // Asking the handlers directly gives null when none answers; findCgProfileInfo turns that into
    // the "UNKNOWN" row.
    EXPECT_EQ(resolveCgProfileFromHandlers(9001), nullptr);
    // The resolver is a local object, so it is taken out before it is destroyed. The second call
    // checks that removing an absent one does no harm.
    PCgHandler::removeProfileResolver(resolver);
    PCgHandler::removeProfileResolver(resolver);
    EXPECT_STREQ(findCgProfileInfo(9000)->name, "UNKNOWN");
}

// Counts first, then builds into an array of that size. The count includes the closing null, so a
// count of 5 yields four texts.
std::vector<std::string> argumentsOf(uint32_t profile)
{
    const uint32_t count = countCgCompilerArguments(profile);
    std::vector<const char*> arguments(count, "unset");
    EXPECT_EQ(buildCgCompilerArguments(profile, arguments.data(), count), PE_RESULT_NO_ERROR);
    EXPECT_EQ(arguments.back(), nullptr);
    std::vector<std::string> texts;
    for (uint32_t i = 0; i + 1 < count; ++i) {
        texts.emplace_back(arguments[i]);
    }
    return texts;
}

const std::vector<std::string> kDefines = {"-DtexDepth2Dproj_precise=tex2Dproj", "-DtexDepth2D_precise=tex2D",
                                           "-DtexDepth2Dproj=tex2Dproj", "-DtexDepth2D=tex2D"};

TEST(CgCompilerOptions, ProfileOptionsComeFirstPlainOnesReversedBeforeTheDefines)
{
    EXPECT_EQ(argumentsOf(kCgProfileFP40), kDefines) << "a profile without list gets the defines";
    // The third field sorts the options: those with 1 go behind "-profileopts", those with 0 are
    // plain arguments. They are locals registered by address, so all four are removed below.
    PCgCompilerOption profileA{nullptr, "A=1", 1, 1};
    PCgCompilerOption plainB{nullptr, "-b", 0, 1};
    PCgCompilerOption plainC{nullptr, "-c", 0, 1};
    PCgCompilerOption profileD{nullptr, "D=2", 1, 1};
    for (PCgCompilerOption* option : {&profileA, &plainB, &plainC, &profileD}) {
        ASSERT_EQ(addCgCompilerOption(kCgProfileARBFP1, option), PE_RESULT_NO_ERROR);
    }
    // Added as A, b, c, D: the profile options keep that order, and the plain ones come out last
    // added first.
    std::vector<std::string> expected = {"-profileopts", "A=1", "D=2", "-c", "-b"};
    expected.insert(expected.end(), kDefines.begin(), kDefines.end());
    EXPECT_EQ(argumentsOf(kCgProfileARBFP1), expected);
    // Five option texts, four defines and the closing null make 10.
    EXPECT_EQ(countCgCompilerArguments(kCgProfileARBFP1), 10u);
    // Too small an array is refused, whether below five or below what the options need.
    const char* small[10];
    EXPECT_EQ(buildCgCompilerArguments(kCgProfileARBFP1, small, 4), PE_RESULT_INSUFFICIENT_DATA);
    EXPECT_EQ(buildCgCompilerArguments(kCgProfileARBFP1, small, 9), PE_RESULT_INSUFFICIENT_DATA);
    // Disabling hides the options without dropping them: "-c" and "-b" are still there after
    // enabling.
    ASSERT_EQ(setCgCompilerOptionsEnabled(kCgProfileARBFP1, false), PE_RESULT_NO_ERROR);
    EXPECT_EQ(argumentsOf(kCgProfileARBFP1), kDefines);
    ASSERT_EQ(setCgCompilerOptionsEnabled(kCgProfileARBFP1, true), PE_RESULT_NO_ERROR);
    ASSERT_EQ(removeCgCompilerOption(kCgProfileARBFP1, &profileA), PE_RESULT_NO_ERROR);
    ASSERT_EQ(removeCgCompilerOption(kCgProfileARBFP1, &profileD), PE_RESULT_NO_ERROR);
    expected = {"-c", "-b"};
    expected.insert(expected.end(), kDefines.begin(), kDefines.end());
    EXPECT_EQ(argumentsOf(kCgProfileARBFP1), expected) << "no \"-profileopts\" without profile options";
    ASSERT_EQ(removeCgCompilerOption(kCgProfileARBFP1, &plainB), PE_RESULT_NO_ERROR);
    ASSERT_EQ(removeCgCompilerOption(kCgProfileARBFP1, &plainC), PE_RESULT_NO_ERROR);
    // Null stands for an emptied list here and for a profile without a list below; adding an
    // option tells the two apart.
    EXPECT_EQ(getCgCompilerOptions(kCgProfileARBFP1), nullptr);
    // Profiles without a list.
    EXPECT_EQ(addCgCompilerOption(kCgProfileFP40, &plainB), PE_RESULT_NOT_FOUND);
    EXPECT_EQ(removeCgCompilerOption(kCgProfileVP40, &plainB), PE_RESULT_NOT_FOUND);
    EXPECT_EQ(setCgCompilerOptionsEnabled(kCgProfileUnknown, true), PE_RESULT_NOT_FOUND);
    EXPECT_EQ(getCgCompilerOptions(kCgProfileFP40), nullptr);
}

class ProgramFilesTest : public ShaderTest::ShaderFixture
{
protected:
    // Binary mode keeps the bytes as given. The temporary stream closes at the end of its
    // statement, so the file is complete when the path is returned.
    std::string write(const char* name, const std::string& bytes)
    {
        const std::string path = folder.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    TestSupport::TempDir folder;
};

TEST_F(ProgramFilesTest, BuildsProgramsFromASourceAndACompiledFile)
{
    const std::string source = write("shade.vp", "void main() {}");
    // The length is given because the zero in the middle would end a plain C string after one
    // byte.
    const std::string compiled = write("shade.bin", std::string("\x01\x00\x02", 3));
    PResult result = PE_RESULT_UNKNOWN_ERROR;
    PShaderProgram* program = createShaderProgramFromFiles(database, "fromSource", source.c_str(), nullptr,
                                                           kShaderProfileTypeVertex, &result);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(result, PE_RESULT_NO_ERROR);
    ASSERT_EQ(program->getCodeCount(), 1u);
    const PShaderProgramCode* code = program->getCode(0);
    EXPECT_EQ(code->codeType, &PShaderProgramCodeType::cgSource);
    EXPECT_EQ(code->codeSize, 15u) << "the source keeps its added terminator";
    EXPECT_EQ(std::memcmp(code->code, "void main() {}", 15), 0);
    EXPECT_EQ(code->profile, kCgProfileUnknown);
    EXPECT_EQ(code->profileType, kShaderProfileTypeVertex);

    // A compiled file that cannot be found is not an error as long as the source can be read.
    program =
        createShaderProgramFromFiles(database, "missingCompiled", source.c_str(),
                                     folder.file("absent.bin").c_str(), kShaderProfileTypeFragment, &result);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->getCodeCount(), 1u);
    EXPECT_EQ(program->getCode(0)->codeType, &PShaderProgramCodeType::cgSource);

    program = createShaderProgramFromFiles(database, "both", source.c_str(), compiled.c_str(),
                                           kShaderProfileTypeFragment, &result);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->getCodeCount(), 2u);
    // The compiled code stands before the source, and its 3 bytes get no terminator.
    EXPECT_EQ(program->getCode(0)->codeType, &PShaderProgramCodeType::cgPlatformBinary);
    EXPECT_EQ(program->getCode(0)->codeSize, 3u);
    EXPECT_EQ(program->getCode(1)->codeType, &PShaderProgramCodeType::cgSource);

    // An empty compiled file is no code: its size would read as a text to measure.
    const std::string empty = write("empty.bin", "");
    program = createShaderProgramFromFiles(database, "emptyCompiled", source.c_str(), empty.c_str(),
                                           kShaderProfileTypeFragment, &result);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->getCodeCount(), 1u);
    EXPECT_EQ(program->getCode(0)->codeType, &PShaderProgramCodeType::cgSource);
}

TEST_F(ProgramFilesTest, FailsWithoutNameSourceOrReadableFile)
{
    PResult result = PE_RESULT_NO_ERROR;
    EXPECT_EQ(createShaderProgramFromFiles(database, nullptr, "x.vp", nullptr, 1, &result), nullptr);
    EXPECT_EQ(result, PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(createShaderProgramFromFiles(database, "p", nullptr, "x.bin", 1, &result), nullptr);
    EXPECT_EQ(result, PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(createShaderProgramFromFiles(database, "p", folder.file("none.vp").c_str(),
                                           folder.file("none.bin").c_str(), 1, &result),
              nullptr);
    EXPECT_EQ(result, PE_RESULT_FILE_NOT_FOUND);
    // A failed call leaves no program of that name in the database.
    EXPECT_EQ(database->findObject("p"), nullptr);
    EXPECT_EQ(
        createShaderProgramFromFiles(database, "p", folder.file("none.vp").c_str(), nullptr, 1, nullptr),
        nullptr);
}

} // namespace
