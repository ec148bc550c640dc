#pragma once

#include "collada/loader/PColladaDocumentObjects.h"

#include <cstdint>
#include <vector>

namespace Ruviv {
class PRenderType;
}

namespace Ruviv::PCollada {

class DAEAccessor;
class DAESource;

// The "input" children of a "vertices", a primitive element or a combiner, as entries of columns:
// the column is the place in a corner's index tuple where an entry's index stands. An input that
// names a "vertices" adds one entry per input of it, all reading the column it opened.
class DAEInputGroup : public DAEBase
{
public:
    struct Entry
    {
        uint32_t column = 0;
        bool fromVertices = false;
        DAESource* source = nullptr;
        // The accessor an input of a skin's groups names in place of a source.
        DAEAccessor* accessor = nullptr;
        // Null for a semantic the engine does not know.
        const PRenderType* renderType = nullptr;
        const char* idx = nullptr;
        const char* semantic = nullptr;
    };

    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // 6 for an input without "source" or "semantic", or whose source names nothing (or a
    // "vertices" whose inputs are not all sources, or an accessor where none is taken).
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;
    // The inputs alone, for the objects that hold a group read from their own element.
    PResult readInputs(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader);

    // Adds an entry that opens the next column.
    void addColumn(const Entry& entry);
    // The first entry of the render type, or -1.
    int32_t findEntry(const PRenderType* renderType) const;
    // The first entry of the semantic, letter case kept, or null.
    const Entry* findSemantic(const char* entrySemantic) const;
    // The accessor an entry reads: the one it names, else its source's first.
    static const DAEAccessor* accessorOf(const Entry& entry);

    // The groups of a skin's sources ("joints", a combiner's inputs) name accessors too.
    bool acceptsAccessors = false;

    std::vector<Entry> entries;
    uint32_t columnCount = 0;
    // The first entry that came from a "vertices", or -1.
    int32_t verticesEntry = -1;
};

// A "vertices": the inputs a primitive's corners read through one column.
class DAEVertices final : public DAEBase
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // 6 without an "input".
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    DAEInputGroup inputs;
};

// A skin's "combiner": its inputs and "v" lists of index tuples.
class DAECombiner final : public DAEBase
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    DAECombiner() { inputs.acceptsAccessors = true; }
    // 6 without "count", for more "v" lists than it, or for a list whose length is no multiple of
    // the column count.
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    std::vector<std::vector<int32_t>> lists;
    uint32_t longestList = 0;
    DAEInputGroup inputs;
};

// The object a reference attribute names: its first character (the "#") skipped, then one more
// leading "#"; null for null or an empty text.
DAEBase* resolveReference(const PColladaLoader* loader, const char* reference);

} // namespace Ruviv::PCollada
