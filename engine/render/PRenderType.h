#pragma once

#include "base/PError.h"
#include "base/PSimpleList.h"

namespace Ruviv {

// What a vertex or index stream means (its semantic): "Vertex", "Normal", the index streams, the
// per-frame streams of the modifier networks. Render types are global objects compared by identity;
// files name them by text, found through the name registry (one list, newest registration first).
// Registration happens at engine initialise and on the main thread while no load runs; lookups may
// run on any thread.
class PRenderType : public PSimpleListElement<PRenderType>
{
public:
    // notVertexData: streams of the type are not counted as vertices and not used to check index
    // ranges. perInstance: the stream advances once per drawn instance instead of once per vertex.
    // Both are clear for every built-in type.
    constexpr explicit PRenderType(const char* name, bool notVertexData = false, bool perInstance = false)
        : name(name), notVertexData(notVertexData), perInstance(perInstance)
    {
    }
    // A registered type leaves the registry when it is destroyed.
    ~PRenderType();
    PRenderType(const PRenderType&) = delete;
    PRenderType& operator=(const PRenderType&) = delete;

    const char* getName() const { return name; }
    bool isNotVertexData() const { return notVertexData; }
    bool isPerInstance() const { return perInstance; }

    // Enters a type into the registry: PE_RESULT_NULL_POINTER_ARGUMENT for a null type,
    // PE_RESULT_INSUFFICIENT_DATA when it has no name, PE_RESULT_NAME_ALREADY_EXISTS when a registered type
    // has the same name (the type itself included), else PE_RESULT_NO_ERROR.
    static PResult registerRenderType(PRenderType* type);
    // Removes a type from the registry; 0, also when it was not registered.
    static PResult unregisterRenderType(PRenderType* type);
    // The registered type of exactly that name; null for a null or unknown name.
    static PRenderType* findRenderType(const char* name);
    // The registered types, newest first; getNext walks on.
    static PRenderType* getFirst();

    // Enters the built-in types in the engine's order ("ScreenVertex" first, "NULL" last, so "NULL"
    // heads the list); "VertexIndexWithRestart" is left out and cannot be found by name. Types that
    // are registered already are skipped, so a second call changes nothing. Returns 0, or the first
    // failure (PE_RESULT_NAME_ALREADY_EXISTS when another type holds a built-in name); the other types are
    // entered regardless.
    static PResult registerBuiltInRenderTypes();

    // The built-in types. Vertex attributes:
    static PRenderType vertex;
    static PRenderType normal;
    static PRenderType st;
    static PRenderType lightMapST;
    static PRenderType color;
    static PRenderType tangent;
    static PRenderType binormal;
    // Index streams:
    static PRenderType triangleVertexIndex;
    static PRenderType triangleEdgeIndex;
    static PRenderType edgeVertexIndex;
    static PRenderType edgeFaceIndex;
    static PRenderType boundaryTriangleVertexIndex;
    static PRenderType vertexIndex;
    // Index stream that switches primitive restart on; never registered, used by identity only.
    static PRenderType vertexIndexWithRestart;
    // Streams the modifier networks produce and consume:
    static PRenderType worldVertex;
    static PRenderType worldNormal;
    static PRenderType screenVertex;
    static PRenderType skinnableVertex;
    static PRenderType skinnableNormal;
    static PRenderType skinnableTangent;
    static PRenderType skinnableBinormal;
    static PRenderType skinWeights;
    static PRenderType skinIndices;
    // "NULL": no semantic; the type of unset stream definitions.
    static PRenderType null;

private:
    const char* name;
    bool notVertexData;
    bool perInstance;
};

} // namespace Ruviv
