/*
 * Tests how a file reference written in a COLLADA document becomes an opened stream or a loaded
 * texture. The tests follow the stages in order: escapes are decoded, the text is cut down to a
 * relative path or refused, the path is looked up in the content root and the document's folder,
 * and a registered reader makes a texture of the stream. The inputs stand in tables, walked under
 * SCOPED_TRACE so that a failure names its text. The last two tests share a fixture whose search
 * path must be added after the engine starts and removed before it ends.
 */
#include "ColladaTestSupport.h"

#include "collada/loader/PColladaPaths.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PFileReader.h"
#include "core/PSearchPath.h"
#include "core/PStream.h"
#include "render/PTexture.h"
#include "support/PrintCapture.h"
#include "support/TempDir.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

struct PathCase
{
    const char* text;
    const char* unescaped;
};

TEST(ColladaPaths, EscapesAreDecodedOnlyWhereTheyAreWhole)
{
    const PathCase cases[] = {
        {"C|/models/a.png", "C:/models/a.png"},
        {"my%20file.png", "my file.png"},
        {"trailing%", "trailing%"},
        {"short%2", "short%2"},
        {"bad%zzhex", "bad%zzhex"},
        {"half%2zhex", "half%2zhex"},
        {"nul%00byte", "nul%00byte"},
        {"%41%62", "Ab"},
        {"file:///C|/a/t.png", "file:///C:/a/t.png"},
        {"..\\t.png", "..\\t.png"},
        {"/etc/x", "/etc/x"},
        {"", ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The input's length plus a terminator is enough room, since decoding turns three
        // characters into one and does not lengthen the text. The 'X' filling shows whether the
        // terminator is written: for the empty text the single 'X' has to be replaced.
        std::vector<char> out(std::strlen(c.text) + 1, 'X');
        // An error has to stop the test here, because the buffer may then hold no terminator for
        // the comparison to end at.
        ASSERT_EQ(unescapeColladaPath(c.text, out.data()), PE_RESULT_NO_ERROR);
        EXPECT_STREQ(out.data(), c.unescaped);
    }
    char out[4];
    EXPECT_EQ(unescapeColladaPath(nullptr, out), PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(unescapeColladaPath("a", nullptr), PE_RESULT_NULL_POINTER_ARGUMENT);
}

struct FilePathCase
{
    const char* text;
    PResult result;
    const char* path;
};

// Text with a scheme, a drive, a leading slash or a backslash is cut to what follows its last
// separator, while a plain relative path keeps its folders. Decoding comes first, so "..%5Ct.png"
// is cut like "..\t.png" and "%2E%2E/t.png" is refused like "../t.png". Dots inside a longer name,
// as in "a..b", are no parent step. Text that leaves no file name, such as "sub/", is refused.
TEST(ColladaPaths, PathsFromOtherMachinesKeepOnlyTheirFileName)
{
    const FilePathCase cases[] = {
        {"t.png", PE_RESULT_NO_ERROR, "t.png"},
        {"sub/t%20x.png", PE_RESULT_NO_ERROR, "sub/t x.png"},
        {"./t.png", PE_RESULT_NO_ERROR, "./t.png"},
        {"a..b/t..png", PE_RESULT_NO_ERROR, "a..b/t..png"},
        {"file:///C|/a/t.png", PE_RESULT_NO_ERROR, "t.png"},
        {"file:t.png", PE_RESULT_NO_ERROR, "t.png"},
        {"C:\\art\\t.png", PE_RESULT_NO_ERROR, "t.png"},
        {"C:t.png", PE_RESULT_NO_ERROR, "t.png"},
        {"..\\t.png", PE_RESULT_NO_ERROR, "t.png"},
        {"..%5Ct.png", PE_RESULT_NO_ERROR, "t.png"},
        {"/etc/x", PE_RESULT_NO_ERROR, "x"},
        {"http://host/a/b.png", PE_RESULT_NO_ERROR, "b.png"},
        {"../t.png", PE_RESULT_FILE_NOT_FOUND, ""},
        {"sub/../../t.png", PE_RESULT_FILE_NOT_FOUND, ""},
        {"sub/..", PE_RESULT_FILE_NOT_FOUND, ""},
        {"%2E%2E/t.png", PE_RESULT_FILE_NOT_FOUND, ""},
        {"/etc/..", PE_RESULT_FILE_NOT_FOUND, ""},
        {"file:///C|/a/", PE_RESULT_FILE_NOT_FOUND, ""},
        {"sub/", PE_RESULT_FILE_NOT_FOUND, ""},
        {"", PE_RESULT_FILE_NOT_FOUND, ""},
    };
    for (const FilePathCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The string starts non-empty so that the refused cases prove that the function clears it.
        std::string path = "stale";
        EXPECT_EQ(makeColladaFilePath(c.text, path), c.result);
        EXPECT_EQ(path, c.path);
    }
    std::string path;
    EXPECT_EQ(makeColladaFilePath(nullptr, path), PE_RESULT_NULL_POINTER_ARGUMENT);
}

// A texture made of files that begin with "texture"; other files are not of its format.
PObject* readTestTexture(PStream* stream, PDatabase* database)
{
    // The array holds the seven letters without a terminator, hence memcmp. A stream shorter than
    // that is turned down by its byte count.
    char head[7] = {};
    if (stream->read(head, sizeof(head)) != sizeof(head) || std::memcmp(head, "texture", sizeof(head)) != 0) {
        return nullptr;
    }
    // The object is made under the name "read"; the texture test expects the file's name instead,
    // so the loader has to rename what a reader returns.
    PTexture* texture = nullptr;
    return database->createObject("read", texture) == PE_RESULT_NO_ERROR ? texture : nullptr;
}

// The content root, the document's folder (the database's) and a folder beside them that no
// document may reach.
class FilesFixture : public ColladaFixture
{
protected:
    void SetUp() override
    {
        ColladaFixture::SetUp();
        for (const char* folder : {"root/sub", "docs", "outside"}) {
            std::filesystem::create_directories(folders.path() / folder);
        }
        // The text of a file tells where it lies, which lets the open test see which folder a
        // stream came from.
        write("root/t.png", "texture in the root");
        write("root/sub/u.png", "texture below the root");
        write("root/plain.txt", "no texture");
        write("docs/d.png", "texture beside the document");
        write("outside/x.png", "texture outside");
        // Kept in a member because TearDown must remove the path with the same text.
        rootUrl = "file:" + folders.file("root");
        ASSERT_EQ(PSearchPath::addSearchPath(rootUrl.c_str(), false), PE_RESULT_NO_ERROR);
        uint32_t id = 0;
        ASSERT_EQ(PDatabase::createDatabase("document", ("file:" + folders.file("docs")).c_str(), id),
                  PE_RESULT_NO_ERROR);
        database = PDatabaseRegistry::getDatabase(id);
    }

    void TearDown() override
    {
        // This comes before the base TearDown, which terminates the engine.
        EXPECT_EQ(PSearchPath::removeSearchPath(rootUrl.c_str()), PE_RESULT_NO_ERROR);
        ColladaFixture::TearDown();
    }

    void write(const std::string& name, const std::string& text) const
    {
        // The temporary stream is destroyed at the end of the statement, so the file is flushed
        // and closed before a test opens it.
        std::ofstream(folders.file(name), std::ios::binary) << text;
    }

    TestSupport::TempDir folders;
    std::string rootUrl;
    PDatabase* database = nullptr;
};

struct OpenCase
{
    std::string text;
    PResult result;
    const char* content;
};

// The full path of "outside/x.png" is cut to "x.png", which exists in neither permitted folder.
// "sub/../t.png" is refused for its parent step although it would end up inside the root.
TEST_F(FilesFixture, DocumentFilesOpenOnlyInTheRootAndTheDocumentsFolder)
{
    const OpenCase cases[] = {
        {"t.png", PE_RESULT_NO_ERROR, "texture in the root"},
        {"sub/u.png", PE_RESULT_NO_ERROR, "texture below the root"},
        {"d.png", PE_RESULT_NO_ERROR, "texture beside the document"},
        {"file:///C|/a/t.png", PE_RESULT_NO_ERROR, "texture in the root"},
        {"..\\d.png", PE_RESULT_NO_ERROR, "texture beside the document"},
        {"/etc/d.png", PE_RESULT_NO_ERROR, "texture beside the document"},
        {folders.file("outside/x.png"), PE_RESULT_FILE_NOT_FOUND, nullptr},
        {"file:" + folders.file("outside/x.png"), PE_RESULT_FILE_NOT_FOUND, nullptr},
        {"../outside/x.png", PE_RESULT_FILE_NOT_FOUND, nullptr},
        {"sub/../t.png", PE_RESULT_FILE_NOT_FOUND, nullptr},
        {"missing.png", PE_RESULT_FILE_NOT_FOUND, nullptr},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.text);
        TestSupport::PrintCapture capture;
        // The starting value is one that no case expects, so a call that leaves the result unset
        // fails.
        PResult result = PE_RESULT_UNKNOWN_ERROR;
        const std::unique_ptr<PStream> stream(openColladaFile(c.text.c_str(), database, &result));
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(stream != nullptr, c.content != nullptr);
        if (stream != nullptr) {
            // At most 63 of the 64 zeroed bytes are filled, so the text stays terminated whatever
            // the read returns.
            char text[64] = {};
            (void)stream->read(text, sizeof(text) - 1);
            EXPECT_STREQ(text, c.content);
            stream->close();
        }
    }
    TestSupport::PrintCapture capture;
    PResult result = PE_RESULT_UNKNOWN_ERROR;
    EXPECT_EQ(openColladaFile("../t.png", database, &result), nullptr);
    EXPECT_EQ(
        capture.text(),
        "Ruviv::openColladaFile: \"../t.png\" names no file inside the content or the document's folder\n");
    EXPECT_EQ(openColladaFile(nullptr, database, &result), nullptr);
    EXPECT_EQ(result, PE_RESULT_NULL_POINTER_ARGUMENT);
}

struct TextureCase
{
    const char* text;
    PResult result;
    const char* name;
};

TEST_F(FilesFixture, TexturesLoadThroughTheFileReaders)
{
    PResult result = PE_RESULT_UNKNOWN_ERROR;
    // The first check needs an empty reader list: without a reader even an existing file gives
    // PE_RESULT_NOT_INITIALIZED.
    ASSERT_EQ(getFirstFileReader(), nullptr);
    EXPECT_EQ(loadTextureFromColladaPath("t.png", database, &result), nullptr);
    EXPECT_EQ(result, PE_RESULT_NOT_INITIALIZED);

    PFileReader reader("test texture", &readTestTexture, 128);
    ASSERT_EQ(registerFileReader(&reader), PE_RESULT_NO_ERROR);
    // "plain.txt" is found but the reader declines it, which gives a different result from a file
    // that is not found.
    const TextureCase cases[] = {
        {"file:///C|/art/t.png", PE_RESULT_NO_ERROR, "t.png"},
        {"d%2Epng", PE_RESULT_NO_ERROR, "d.png"},
        {"plain.txt", PE_RESULT_INSUFFICIENT_INFORMATION, nullptr},
        {"../outside/x.png", PE_RESULT_FILE_NOT_FOUND, nullptr},
        {"x.png", PE_RESULT_FILE_NOT_FOUND, nullptr},
        {nullptr, PE_RESULT_NULL_POINTER_ARGUMENT, nullptr},
    };
    for (const TextureCase& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "null");
        result = PE_RESULT_UNKNOWN_ERROR;
        TestSupport::PrintCapture capture;
        PTexture* texture = loadTextureFromColladaPath(c.text, database, &result);
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(texture != nullptr, c.name != nullptr);
        if (texture != nullptr) {
            EXPECT_STREQ(texture->getName(), c.name);
            EXPECT_EQ(database->findObject(c.name), texture);
        }
    }
    // The reader is a local object registered by its address, so it has to leave the list before
    // it goes out of scope.
    EXPECT_EQ(unregisterFileReader(&reader), PE_RESULT_NO_ERROR);
}

} // namespace
} // namespace ColladaTest
