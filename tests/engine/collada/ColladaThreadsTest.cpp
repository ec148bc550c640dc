#include "ColladaTestSupport.h"

#include "collada/import14/PUtilityColladaImport.h"
#include "core/PBufferStream.h"

#include <pthread.h>

#include <string>
#include <thread>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// The tests that start threads, in a suite of their own.
class ColladaThreads : public ColladaFixture
{
};

std::string fixture(const char* name)
{
    return readFile(std::string(PIMLOX_SOURCE_DIR) + "/tests/data/collada/" + name + ".dae");
}

// Parses on two threads at once take turns and give the trees a serial run gives.
TEST_F(ColladaThreads, ParsesOnTwoThreadsGiveTheSerialTrees)
{
    const std::vector<std::string> documents = {fixture("scene"), fixture("primitives"),
                                                fixture("controllers"), fixture("libraries")};
    std::vector<std::string> serial;
    for (const std::string& document : documents) {
        serial.push_back(parseDocument(document).tree);
        ASSERT_FALSE(serial.back().empty());
    }
    std::vector<std::string> trees[2];
    auto run = [&](int which) {
        for (int round = 0; round < 20; ++round) {
            for (size_t i = 0; i < documents.size(); ++i) {
                trees[which].push_back(
                    parseDocument(documents[(i + static_cast<size_t>(which)) % documents.size()]).tree);
            }
        }
    };
    std::thread first(run, 0);
    std::thread second(run, 1);
    first.join();
    second.join();
    for (int which = 0; which < 2; ++which) {
        ASSERT_EQ(trees[which].size(), 20 * documents.size());
        for (size_t k = 0; k < trees[which].size(); ++k) {
            EXPECT_EQ(trees[which][k], serial[(k + static_cast<size_t>(which)) % documents.size()])
                << which << " " << k;
        }
    }
}

struct DeepParse
{
    std::string document;
    PResult result = PE_RESULT_UNKNOWN_ERROR;
};

void* parseDeep(void* argument)
{
    auto* deep = static_cast<DeepParse*>(argument);
    PBufferStream stream(reinterpret_cast<const uint8_t*>(deep->document.data()), deep->document.size());
    deep->result = colladaImportParse(&stream, nullptr);
    return nullptr;
}

// A document nested as deep as allowed loads on a thread with a loader thread's 256 KiB stack.
TEST_F(ColladaThreads, TheDeepestDocumentLoadsOnALoaderThreadStack)
{
    DeepParse deep;
    std::string open;
    std::string close;
    // The root, 254 nodes and the innermost node's translate: 256 levels.
    for (int i = 0; i < 254; ++i) {
        open += "<node><translate>1 2 3</translate>";
        close += "</node>";
    }
    deep.document = "<?xml version=\"1.0\"?><COLLADA version=\"1.4.1\">" + open + close + "</COLLADA>";
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, &parseDeep, &deep), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(deep.result, PE_RESULT_NO_ERROR);
}

} // namespace
} // namespace ColladaTest
