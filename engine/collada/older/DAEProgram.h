#pragma once

#include "collada/loader/PColladaDocumentObjects.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ruviv {
class PShaderProgram;
struct PShaderProgramCode;
} // namespace Ruviv

namespace Ruviv::PCollada {

// An "entry": a program's entry point, its stage ("VERTEX_PROGRAM" or "FRAGMENT_PROGRAM") and the
// parameters it declares.
class DAEEntry final : public DAEParameterGroup
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // 6 without "semantic" or "function".
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    const char* semantic = nullptr;
    const char* function = nullptr;
};

// A "code": Cg source in the element's text or in the file its "url" names, and, beside a source
// file, its compiled binary.
class DAECode final : public DAEBase
{
public:
    // Largest file a code reads.
    static constexpr size_t kMaxFileBytes = 16u << 20;

    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // 6 without "semantic", or for a url that does not open or is larger than kMaxFileBytes.
    // A url ending in ".cg" also reads the ".cgvpo" or ".cgfpo" file of the same name, when there is
    // one, as the binary; a url that continues after ".cg" is the binary, and the file named up to
    // ".cg" the source, when that opens.
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    // The first profile word, from the position on, that the engine's Cg profile table knows:
    // 0 with it, 7 when none is.
    PResult findCgProfile(uint32_t start, uint32_t& profile) const;
    bool isVertexProgram() const;
    bool isFragmentProgram() const;
    // The source text, the document's or the file's; null without one.
    const char* getSource() const { return fromFile ? fileSource.c_str() : source; }

    const char* url = nullptr;
    const char* semantic = nullptr;
    const char* profile = nullptr;
    std::vector<std::string> profiles;
    bool fromFile = false;
    bool hasBinary = false;
    std::string binary;

private:
    const char* source = nullptr;
    std::string fileSource;
};

// A "program": the vertex and fragment programs of its entries and codes, made in the database
// when it is read, and the parameters a material fills.
class DAEProgram final : public DAEParameterGroup
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // An entry's or code's failure; 6 without a vertex or fragment entry or code, or for a code
    // without a known profile; the program creation's failure (18 for a name in use).
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    const char* url = nullptr;
    std::unique_ptr<DAEAsset> asset;
    std::vector<std::unique_ptr<DAEEntry>> entries;
    std::vector<std::unique_ptr<DAECode>> codes;
    // The database's.
    PShaderProgram* vertexProgram = nullptr;
    PShaderProgram* fragmentProgram = nullptr;
    // The last entries of each stage.
    const DAEEntry* vertexEntry = nullptr;
    const DAEEntry* fragmentEntry = nullptr;
    // The program's own parameters, then those of each entry that are not "VARYING".
    std::vector<const DAEParameter*> parameterList;

private:
    PResult createPrograms(PDatabase* database, PColladaLoader* loader);
    PResult createProgram(PDatabase* database, const char* name, const DAECode& code, const DAEEntry& entry,
                          uint32_t kind, PShaderProgram*& program) const;
    void gatherParameters();
};

// Gives each named uniform of the code whose parameter in the group has a semantic the engine's
// code of that semantic. 1 for a null group.
PResult bindParameterSemantics(PShaderProgramCode& code, const DAEParameterGroup* group);

} // namespace Ruviv::PCollada
