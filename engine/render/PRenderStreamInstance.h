#pragma once

#include "base/PCompactArray.h"
#include "base/PError.h"
#include "render/PRenderInstance.h"

#include <cstdint>

namespace Ruviv {

class PRenderDataSource;

// Which stream of which source feeds one shader input; all bits set in both means unmapped.
struct PRenderStreamMapEntry
{
    static constexpr uint32_t kUnmapped = 0xFFFFFFFFu;

    uint32_t sourceIndex = kUnmapped;
    uint32_t streamIndex = kUnmapped;
};

// The render instance that draws geometry held in render data sources ("RENDERSTREAMINSTANCE"): a
// list of linked sources, a stream map saying for each vertex input of the shader group which
// stream of which source feeds it, and one linked source (the "indices") whose index source or
// primitive kind decides how to draw. The instance is checked once when its links complete: one
// whose indices reach past its vertices is never drawn, and says so once. Main thread, under the
// database's lock.
class PRenderStreamInstance : public PRenderInstance
{
public:
    static PClassDescriptor classDescriptor;
    // File elements of one source link ("source") and one stream-map entry ("sourceID", "streamID").
    static PClassDescriptor sourceClass;
    static PClassDescriptor streamMapClass;

    PRenderStreamInstance(PDatabase* database, const char* name);
    // Releases the links and frees the stream map and the source array.
    ~PRenderStreamInstance() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    uint32_t getSourceCount() const { return sources.getCount(); }
    // Source i; null when unset or out of range.
    PRenderDataSource* getSource(uint32_t i) const;
    PRenderDataSource* getIndices() const { return indices; }
    // Map entry k (an unmapped one for k out of range).
    PRenderStreamMapEntry getStreamMapEntry(uint32_t k) const;

    // Shrinking releases the links that drop out (all of them without keep); growing moves the
    // kept links to their new places and adds empty entries (13 without memory, nothing changed).
    [[nodiscard]] PResult resizeSources(uint32_t n, bool keep);
    // Adds a source at the end through setSource; on failure the count goes back and the failure
    // is returned.
    [[nodiscard]] PResult addSource(PRenderDataSource* source, PLinkHandler& handler);
    // 3 when k is not below the stream count or the source index not below the source count.
    [[nodiscard]] PResult setStreamMapEntry(uint32_t k, uint32_t sourceIndex, uint32_t streamIndex);
    // The element count of the first linked vertex-data stream that has elements; 0 when none.
    uint32_t getVertexCount() const;
    // Maps each shader input to the first stream of its render type among the sources without
    // packets that no input has taken yet, or when all are taken to the one given to the lowest
    // input. 21 without a shader instance, 17 when no source without packets has streams, 7 with
    // requireAll when an input finds no stream of its type (entries before it are already set).
    [[nodiscard]] PResult autoMapStreams(bool requireAll);
    // Unmaps every entry fed by source i and unlinks its input's stream.
    void unmapSource(uint32_t i);
    // Whether the indices stay within the vertices the streams supply; prints why not.
    bool validate() const;
    // The result of the check made when the links completed (true before it ran).
    bool isDrawable() const { return !validationFailed; }

    // 6 for missing attributes or elements, else a link request's or the base's failure.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;
    // The base's completion, then validate once: an invalid instance is reported once and not drawn.
    [[nodiscard]] PResult onCloneComplete() override;

    // Grows the stream map (new entries unmapped) or frees it at 0, then the base version.
    [[nodiscard]] PResult setStreamCount(uint32_t n) override;
    bool prepareHook(uintptr_t a, uintptr_t b, uintptr_t c) override;
    bool finishHook(uintptr_t a) override;
    // The index source's draw of the indices source when it has one, else the non-indexed draw of
    // its primitive kind from vertex 0; false without an indices link, without a kind, or when the
    // instance failed its check.
    bool draw(PRenderInterface& renderInterface) override;
    // The base behaviour; a new group with remap maps the streams again (autoMapStreams(true), then
    // clearStreamMap and buildStreamMap).
    [[nodiscard]] PResult setShaderInstance(PShaderInstance* instance, bool remap) override;
    // Resolves the map against the links: linked streams give their entries, mapped entries give
    // their streams (17 when a mapped stream no longer exists; the map stays invalid).
    [[nodiscard]] PResult buildStreamMap() override;
    // When valid: clears the flag and unlinks every stream.
    void clearStreamMap() override;
    // 3 out of range; 5 for a source whose first stream's element count or packet count differs
    // from another source's; unmaps source i, then sets the link through the handler.
    [[nodiscard]] virtual PResult setSource(uint32_t i, PRenderDataSource* source, PLinkHandler& handler);
    [[nodiscard]] virtual PResult setIndices(PRenderDataSource* source, PLinkHandler& handler);

protected:
    // The non-instanced draw; draw of a multi-instance falls back on it.
    bool drawStreams(PRenderInterface& renderInterface);
    [[nodiscard]] PResult unmapAndLinkSource(uint32_t i, PRenderDataSource* source, PLinkHandler& handler);

private:
    void releaseSourceLinks();
    [[nodiscard]] PResult loadSources(PParser& parser);
    [[nodiscard]] PResult loadStreamMap(PParser& parser);
    [[nodiscard]] PResult resizeStreamMap(uint32_t n);

    PCompactArray<PRenderDataSource*> sources;
    PRenderDataSource* indices = nullptr;
    PRenderStreamMapEntry* streamMap = nullptr;
    uint32_t streamMapCount = 0;
    bool validated = false;
    bool validationFailed = false;
};

// A render stream instance drawn several times in one call ("RENDERSTREAMMULTIINSTANCE", attribute
// "instanceCount"); its sources must not have packets.
class PRenderStreamMultiInstance : public PRenderStreamInstance
{
public:
    static PClassDescriptor classDescriptor;

    PRenderStreamMultiInstance(PDatabase* database, const char* name);

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    uint32_t getInstanceCount() const { return instanceCount; }
    void setInstanceCount(uint32_t n) { instanceCount = n; }

    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    // The instanced indexed or non-indexed draw with the instance count; else the plain draw.
    bool draw(PRenderInterface& renderInterface) override;
    // 3 out of range, 5 for a source with packets; then unmaps and links as the base does.
    [[nodiscard]] PResult setSource(uint32_t i, PRenderDataSource* source, PLinkHandler& handler) override;

private:
    uint32_t instanceCount = 0;
};

} // namespace Ruviv
