/*
 * Makes a test's folder with mkdtemp and removes it again unless the test failed.
 */
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace TestSupport {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pimlox-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so it needs the string's own writable
    // buffer.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot create a temporary folder from " << pattern;
    }
    root = pattern;
}

TempDir::~TempDir()
{
    if (testing::Test::HasFailure()) {
        std::fprintf(stderr, "keeping test folder %s\n", root.c_str());
        return;
    }
    // With an error_code, a failed removal does not throw out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(root, error);
}

} // namespace TestSupport
