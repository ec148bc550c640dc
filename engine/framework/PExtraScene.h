#pragma once

#include "base/PError.h"
#include "core/PDatabaseTraversal.h"
#include "math/Vectormath.h"
#include "scene/PTraversal.h"

#include <cstdint>

namespace Ruviv {

class PDatabase;
class PLightNode;
class PNode;
class PRenderInstance;
class PRenderInterface;
class PRenderType;
class PSegmentSet;

// Adds one light to every light influence node below the start node, stopping at the first node
// that refuses it (its result is kept in `result`).
class PTraversalAddLight : public PTraversal
{
public:
    explicit PTraversalAddLight(PLightNode* light) : PTraversal(0), light(light) {}

    PTraversalResult preVisit(PNode* node, PTraversalContext* context) override;

    // Not owned.
    PLightNode* light;
    PResult result = PE_RESULT_NO_ERROR;
};

namespace Extra {

// Scene preparation and queries of the convenience library. Main thread, with the databases held
// (for writing where the scene changes) when loading threads may run.

// Gathers the world-space box of every render node below the start node; run it after the world
// matrices are current. Without render nodes hasBounds stays 0 and the box (0, 0, 0) twice.
class PTraversalGetSceneBounds : public PTraversal
{
public:
    explicit PTraversalGetSceneBounds(uint32_t flags) : PTraversal(flags) {}

    PTraversalResult preVisit(PNode* node, PTraversalContext* context) override;

    Vectormath::Aos::Vector3 minimum{0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Vector3 maximum{0.0f, 0.0f, 0.0f};
    uint32_t hasBounds = 0;
};

// Prepares the back-end shaders of every shader group for a render interface.
class PDatabaseTraversalBindShader : public PDatabaseTraversal
{
public:
    explicit PDatabaseTraversalBindShader(PRenderInterface* renderInterface)
        : renderInterface(renderInterface)
    {
    }

    bool visit(PObject* object) override;

    // Not owned.
    PRenderInterface* renderInterface;
};

// Computes the index range of every render data source without packets and binds its index source
// and data blocks to a render interface.
class PDatabaseTraversalBindSource : public PDatabaseTraversal
{
public:
    explicit PDatabaseTraversalBindSource(PRenderInterface* renderInterface)
        : renderInterface(renderInterface)
    {
    }

    bool visit(PObject* object) override;

    // Not owned.
    PRenderInterface* renderInterface;
};

// Binds the data sources, then the shaders, of every database (or of one) to the render interface;
// the single preparations' results are not collected, so 0 (1 for a null argument). The id form
// holds the database exclusively meanwhile and answers 14 when it cannot be had.
[[nodiscard]] PResult bindForRenderInterface(PRenderInterface* renderInterface);
[[nodiscard]] PResult bindDatabaseForRenderInterface(PDatabase* database, PRenderInterface* renderInterface);
[[nodiscard]] PResult bindDatabaseIdForRenderInterface(uint32_t databaseId,
                                                       PRenderInterface* renderInterface);

// Brings the world matrices below root up to date and gives the world-space axis-aligned box
// around every render node's box; (0, 0, 0) twice without render nodes. 0 (1 for a null root).
[[nodiscard]] PResult getSceneBounds(PNode* root, Vectormath::Aos::Vector3& minimum,
                                     Vectormath::Aos::Vector3& maximum);
// Adds the light to every light influence node below root (the light's scene root when root is
// null). The first refusal ends the walk and is returned: 23 for a node that has the light
// already, 13 without memory, else a link failure; 1 for a null light.
[[nodiscard]] PResult addLightToInfluenceNodes(PLightNode* light, PNode* root);
// The topmost ancestor (the node itself without parent); null for null.
PNode* getSceneRoot(PNode* node);
// The first non-null scene root of the database; null when it has none.
PNode* getFirstScene(const PDatabase* database);
// True when the node's render stream instances draw exactly the set: each of the set's data
// sources feeds one of them, and each of them has a source of the set. Other render instances are
// ignored.
bool nodeRendersSegmentSet(const PSegmentSet* segmentSet, const PNode* node);
// The segment set the node's render stream instances were made from, whose data sources all have a
// stream of renderType when it is given; null when there is none.
PSegmentSet* findSegmentSetOfNode(const PNode* node, const PRenderType* renderType);
// Prints the instance's sources and their streams' render and data types.
void printRenderInstanceSources(const PRenderInstance* renderInstance);
// Formats into a buffer of 16,384 characters (longer text is cut) and hands the text to the
// engine's print callback.
void printFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Extra

} // namespace Ruviv
