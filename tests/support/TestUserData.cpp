#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Points XDG_DATA_HOME at a fresh folder for the whole test program, so the game's log and other user
// data written by the code under test never land in the real user data folder. A death test's child
// process inherits the folder of the process that started it and leaves its removal to that process.
class UserDataEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (const char* inherited = std::getenv(kOwnerVariable)) {
            setenv("XDG_DATA_HOME", inherited, 1);
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "pimlox-userdata-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "cannot create a user data folder for the tests from %s\n", pattern.c_str());
            std::abort();
        }
        folder = pattern;
        setenv(kOwnerVariable, folder.c_str(), 1);
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }

    void TearDown() override
    {
        if (folder.empty()) {
            return;
        }
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        unsetenv(kOwnerVariable);
    }

private:
    static constexpr const char* kOwnerVariable = "PIMLOX_TEST_USER_DATA";
    std::string folder;
};

testing::Environment* const userDataEnvironment = testing::AddGlobalTestEnvironment(new UserDataEnvironment);

} // namespace
