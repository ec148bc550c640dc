/*
 * Tests the table that a PCompileNode keeps of its subtree: one entry per node, level by level,
 * beginning with the compile node itself. Parents, render ancestors and render nodes are given as
 * entry indices, so a node that shifts the entries after it changes those lists too. The tests
 * build and change trees and compare the lists, then cover subtrees too large for a table, a walk
 * without a worker pool, and nodes that come from a file or a clone.
 */
#include "render/PCompileNode.h"

#include "RenderNodeTestSupport.h"

#include "render/PVisibleTraversalRender.h"
#include "support/DatabaseFileTestSupport.h"
#include "support/PrintCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace RenderNodeTest;
using Ruviv::PCompiledTable;
using Ruviv::PCompileNode;
using Ruviv::PNode;
using Vectormath::Aos::Vector3;

using PCompileNodeTest = RenderNodeFixture;

std::vector<std::string> entryNames(const PCompiledTable* table)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < table->nodeCount; ++i) {
        names.emplace_back(table->entries[i].node->getName());
    }
    return names;
}

// Entry 0, the compile node, gives itself as its parent.
std::vector<uint32_t> parentIndices(const PCompiledTable* table)
{
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < table->nodeCount; ++i) {
        indices.push_back(table->entries[i].parentIndex);
    }
    return indices;
}

// An index of 0 means that no render node lies between the node and the compile node, which is
// entry 0.
std::vector<uint32_t> ancestorIndices(const PCompiledTable* table)
{
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < table->nodeCount; ++i) {
        indices.push_back(table->entries[i].renderAncestorIndex);
    }
    return indices;
}

std::vector<uint32_t> renderList(const PCompiledTable* table)
{
    return std::vector<uint32_t>(table->renderNodes, table->renderNodes + table->renderNodeCount);
}

TEST_F(PCompileNodeTest, TablesListChildrenBeforeTheirChildrenWithParentAndRenderAncestor)
{
    auto* compiled = make<PCompileNode>("compiled");
    // Without children there is no table.
    EXPECT_EQ(compiled->getTable(), nullptr);
    Ruviv::PRenderNode* a = node("A", compiled, Vector3(0.0f, 0.0f, -5.0f));
    PNode* b = node<PNode>("B", compiled, Vector3(0.0f, 0.0f, 0.0f));
    node("C", b, Vector3(0.0f, 0.0f, -5.0f));
    const PCompiledTable* table = compiled->getTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(entryNames(table), (std::vector<std::string>{"compiled", "A", "B", "C"}));
    EXPECT_EQ(parentIndices(table), (std::vector<uint32_t>{0, 0, 0, 2}));
    // C hangs below B, but B is a plain node, so C has no render ancestor and gets 0.
    EXPECT_EQ(ancestorIndices(table), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(renderList(table), (std::vector<uint32_t>{1, 3}));

    // A render node below a render node has it as its render ancestor; adding anywhere below
    // rebuilds the table.
    node("D", a, Vector3(0.0f, 0.0f, -5.0f));
    // The table is fetched again because the earlier pointer belongs to the table before the
    // change. D joins C's level ahead of it, as A comes before B, and pushes C from entry 3 to 4.
    table = compiled->getTable();
    EXPECT_EQ(entryNames(table), (std::vector<std::string>{"compiled", "A", "B", "D", "C"}));
    EXPECT_EQ(parentIndices(table), (std::vector<uint32_t>{0, 0, 0, 1, 2}));
    EXPECT_EQ(ancestorIndices(table), (std::vector<uint32_t>{0, 0, 0, 1, 0}));
    EXPECT_EQ(renderList(table), (std::vector<uint32_t>{1, 3, 4}));

    // C is B's only child; removing it changes the table just as adding does.
    ASSERT_TRUE(b->removeChild(b->getFirstChild()));
    EXPECT_EQ(entryNames(compiled->getTable()), (std::vector<std::string>{"compiled", "A", "B", "D"}));
}

TEST_F(PCompileNodeTest, SubtreesTooLargeForTheTableAreWalkedNormally)
{
    struct Case
    {
        const char* name;
        uint32_t nodes;
        uint32_t scratchSize;
        bool table;
    };
    // The last two rows test one limit: 64 nodes fill 256 bytes, which is 4 bytes a node, so 65
    // nodes would need 260.
    const Case cases[] = {
        {"the largest table", PCompileNode::kMaxTableNodes, 262144, true},
        {"one node beyond the index width", PCompileNode::kMaxTableNodes + 1, 262144, false},
        {"a map that fills the scratch", 64, 256, true},
        {"a map beyond the scratch", 65, 256, false},
    };
    // The settings apply beyond this test, so they are put back at the end.
    const Ruviv::PWorkerPoolSettings saved = Ruviv::getWorkerPoolSettings();
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ruviv::setWorkerPoolSettings(c.scratchSize, saved.stackSize, saved.jobCapacity);
        const std::string prefix = "c" + std::to_string(++round) + "_";
        // Built below a plain node and moved in whole, so the table is built once.
        auto* group = make<PNode>((prefix + "group").c_str());
        PNode* last = group;
        // The group and the compile node count too, so the loop adds two fewer than the case asks
        // for: for 64 it runs from 2 to 63. Even ones go below the group, odd ones below the node
        // made just before.
        for (uint32_t i = 2; i < c.nodes; ++i) {
            auto* n = make<PNode>((prefix + std::to_string(i)).c_str());
            ASSERT_EQ((i % 2 == 0 ? group : last)->linkChild(n), Ruviv::PE_RESULT_NO_ERROR);
            last = n;
        }
        auto* compiled = make<PCompileNode>((prefix + "compiled").c_str());
        TestSupport::PrintCapture capture;
        // A subtree too large for a table is not an error; the child is added all the same.
        ASSERT_EQ(compiled->addChild(group), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(compiled->getTable() != nullptr, c.table);
        if (c.table) {
            EXPECT_EQ(compiled->getTable()->nodeCount, c.nodes);
        }
    }
    Ruviv::setWorkerPoolSettings(saved.scratchSize, saved.stackSize, saved.jobCapacity);
}

TEST_F(PCompileNodeTest, WithoutAWorkerPoolTheChildrenAreWalked)
{
    ASSERT_FALSE(PCompileNode::hasWorkerPool());
    auto* top = make<PNode>("top");
    auto* compiled = make<PCompileNode>("compiled");
    ASSERT_EQ(top->appendChild(compiled), Ruviv::PE_RESULT_NO_ERROR);
    Ruviv::PShaderInstance* shader = material("m", false);
    node("A", compiled, Vector3(0.0f, 0.0f, -5.0f), {instance("a", shader)});
    PNode* b = node<PNode>("B", compiled, Vector3(0.0f, 0.0f, 0.0f));
    node("C", b, Vector3(0.0f, 0.0f, -6.0f), {instance("c", shader)});
    Ruviv::PVisibleTraversalRender traversal(camera, Ruviv::PVisibleTraversalRender::kAllPasses);
    traversal.traverse(top, nullptr);
    EXPECT_EQ(TestRenderInstance::log, (std::vector<std::string>{"a", "c"}));
    // No job was queued and the walk was not stopped, which is why it reached the instances
    // itself.
    EXPECT_EQ(compiled->getJob(), nullptr);
    EXPECT_FALSE(compiled->getStopTraversal());
}

TEST_F(PCompileNodeTest, LoadedAndClonedNodesCompile)
{
    auto* compiled = make<PCompileNode>("compiled");
    node("A", compiled, Vector3(0.0f, 0.0f, -5.0f));
    node<PNode>("B", compiled, Vector3(0.0f, 0.0f, 0.0f));
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        Ruviv::PDatabase* to = makeDatabase(binary ? "binary" : "xml");
        ASSERT_EQ(DatabaseFileTest::load(to, DatabaseFileTest::save(database, binary)),
                  Ruviv::PE_RESULT_NO_ERROR);
        auto* loaded = Ruviv::linkCast<PCompileNode>(to->findObject("compiled"));
        ASSERT_NE(loaded, nullptr);
        // The test adds nothing after loading, so the table must come from the loaded links.
        ASSERT_NE(loaded->getTable(), nullptr);
        // Loaded children stand in the reverse of their file order.
        EXPECT_EQ(entryNames(loaded->getTable()), (std::vector<std::string>{"compiled", "B", "A"}));
    }
    Ruviv::PObject* copy = nullptr;
    ASSERT_EQ(compiled->clone(nullptr, copy), Ruviv::PE_RESULT_NO_ERROR);
    auto* cloned = Ruviv::linkCast<PCompileNode>(copy);
    ASSERT_NE(cloned, nullptr);
    ASSERT_NE(cloned->getTable(), nullptr);
    EXPECT_EQ(cloned->getTable()->nodeCount, 3u);
    // The clone's table must refer to the cloned children, not to those of the node it was made
    // from.
    EXPECT_NE(cloned->getTable()->entries[1].node, compiled->getTable()->entries[1].node);
}

} // namespace
