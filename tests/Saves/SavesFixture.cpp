/*
 * Gives a test its own user data folder by overriding XDG_DATA_HOME, and supplies the level texts
 * and bytes it reads. The catalogue writer goes through writeLevelText, which hands the text to
 * the base fixture's writeBytes. Hex fixtures are read as text and decoded by fromHex.
 */
#include "SavesFixture.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace SavesTest {

void SavesFixture::SetUp()
{
    EngineFilesTest::SetUp();
    // The variable gets the parent folder "user"; userFolder() is the pimlox folder below it.
    dataHome = std::make_unique<TestSupport::ScopedEnvironment>("XDG_DATA_HOME", pathOf("user").c_str());
    std::filesystem::create_directories(userFolder());
}

void SavesFixture::TearDown()
{
    // The override is dropped before the base teardown, the reverse of the order in SetUp.
    dataHome.reset();
    EngineFilesTest::TearDown();
}

void SavesFixture::writeLevelText(const std::string& name, const std::string& text) const
{
    writeBytes("content/levels/" + name + ".txt", std::vector<uint8_t>(text.begin(), text.end()));
}

void SavesFixture::writeCatalogue(const std::vector<std::string>& normal,
                                  const std::vector<std::string>& secret) const
{
    std::string list = "Normal:\n";
    for (const std::string& name : normal) {
        list += name + "\n";
    }
    list += "Secret:\n";
    for (const std::string& name : secret) {
        list += name + "\n";
    }
    writeLevelText("test_list", list);
    for (const auto* names : {&normal, &secret}) {
        for (const std::string& name : *names) {
            // Names must carry a four-character ending: "cave.txt" makes content/levels/cave.txt
            // holding "cave_a.tmx".
            writeLevelText(name.substr(0, name.size() - 4), name.substr(0, name.size() - 4) + "_a.tmx");
        }
    }
}

std::vector<uint8_t> fromHex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::string digits;
    bool comment = false;
    for (char c : text) {
        if (c == '#' || c == '\n') {
            // A "#" also starts a comment in mid-line; the line break ends it.
            comment = c == '#';
            continue;
        }
        if (comment) {
            continue;
        }
        // Other characters are skipped while a single digit waits for its partner, so "0 8" gives
        // 08. An odd last digit is dropped.
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
            if (digits.size() == 2) {
                bytes.push_back(static_cast<uint8_t>(std::stoi(digits, nullptr, 16)));
                digits.clear();
            }
        }
    }
    return bytes;
}

} // namespace SavesTest

namespace SavesTest {

std::vector<uint8_t> readHexFixture(const std::string& name)
{
    // A file that can't be opened reads as empty text and gives no bytes.
    std::ifstream in(std::string(PIMLOX_TEST_DATA_DIR) + "/saves/" + name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return fromHex(text);
}

} // namespace SavesTest
