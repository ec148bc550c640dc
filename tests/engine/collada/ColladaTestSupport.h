#pragma once

#include "base/PError.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Ruviv {
class PColladaLoaderExpat;
class PDatabase;
class PStream;
class daeElement;
} // namespace Ruviv

namespace ColladaTest {

// Engine initialised with the COLLADA import utility and the modules the application registers, for
// each test.
class ColladaFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new database of that name.
    Ruviv::PDatabase* makeDatabase(const char* name);
};

// What one parse gave: its result, what it printed, and the tree as dumpTree writes it (empty when
// the tree was not handed on).
struct Parsed
{
    Ruviv::PResult result = Ruviv::PE_RESULT_NO_ERROR;
    std::string printed;
    std::string tree;
};

// Parses the document from a buffer stream; `inspect` (when given) sees the parse context before
// the tree is freed.
Parsed parseDocument(const std::string& document,
                     const std::function<void(Ruviv::PColladaLoaderExpat&)>& inspect = nullptr);
Parsed parseStream(Ruviv::PStream* stream,
                   const std::function<void(Ruviv::PColladaLoaderExpat&)>& inspect = nullptr);

// The tree as text: one line per element, indented by depth, with its class's kept values and
// where its typed members and links point.
std::string dumpTree(Ruviv::daeElement* root);

// A document: the XML declaration, a COLLADA 1.4.1 root and the body.
std::string colladaDocument(const std::string& body);

// The bytes of a file, empty when it cannot be read.
std::string readFile(const std::string& path);

} // namespace ColladaTest
