#pragma once

#include "../render/RenderInstanceTestSupport.h"

#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"

#include <cstdint>
#include <vector>

namespace Ruviv {
class PRenderDataSource;
class PRenderInstance;
class PSegmentSet;
class PVisibleRenderNode;
} // namespace Ruviv

namespace ExtraTest {

// The engine with the framework's modules (render and animation classes), one database "render"
// and the render instance builders.
class ExtraFixture : public RenderTest::RenderInstanceFixture
{
protected:
    void SetUp() override;

    // A render node in the fixture's database.
    Ruviv::PVisibleRenderNode* makeNode(const char* name);
    // A set of three segments, a and b first and last with a null entry between them; the set owns
    // them.
    Ruviv::PSegmentSet* makeSet(const char* name, Ruviv::PRenderDataSource* a, Ruviv::PRenderDataSource* b);
    // The node's render instances, in list order (newest first).
    static std::vector<Ruviv::PRenderInstance*> instancesOf(const Ruviv::PVisibleRenderNode* node);
};

// Whether text begins with prefix; false for null text.
bool startsWith(const char* text, const char* prefix);

// Objects of class T (and its subclasses) in a database.
template <typename T> uint32_t countObjects(Ruviv::PDatabase* database)
{
    uint32_t n = 0;
    for (Ruviv::PDatabaseListableIterator<T> it(database); it.isValid(); it.next()) {
        ++n;
    }
    return n;
}

} // namespace ExtraTest
