/*
 * Builds a vertex and a fragment shader program in the database from one "program" element.
 * DAEProgram::read loads parameters, entries and codes first, because createPrograms then pairs
 * the entry and the code of each stage by their semantic. A code brings its source from inline
 * text or a file, with a compiled binary where one is found, and the entry brings the function
 * name. Once a program exists, the semantics of the document's parameters are copied onto its
 * uniforms by name. Many strings here point into the XML document, and the entry and parameter
 * pointers refer to objects this program or its entries hold.
 */
#include "collada/older/DAEProgram.h"

#include "base/PMemory.h"
#include "collada/loader/PColladaLoader.h"
#include "collada/loader/PColladaPaths.h"
#include "core/PStream.h"
#include "render/PCgProfile.h"
#include "render/PShaderProgram.h"

#include <cstring>
#include <tinyxml.h>

namespace Ruviv::PCollada {

PClassDescriptor DAEEntry::classDescriptor(&DAEParameterGroup::classDescriptor);
PClassDescriptor DAECode::classDescriptor(&DAEBase::classDescriptor);
PClassDescriptor DAEProgram::classDescriptor(&DAEParameterGroup::classDescriptor);

namespace {

// The four characters XML counts as white space, tested without regard to the locale.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

enum class FileRead { kRead, kMissing, kTooLarge };

// The whole file the path names, through the document path rule.
FileRead readFile(const char* path, const PDatabase* database, std::string& contents)
{
    std::unique_ptr<PStream> stream(openColladaFile(path, database, nullptr));
    if (!stream || !stream->isOpen()) {
        return FileRead::kMissing;
    }
    void* bytes = nullptr;
    size_t size = 0;
    const PResult result = stream->readAllAtMost(DAECode::kMaxFileBytes, false, bytes, size);
    (void)stream->close();
    // The stream is closed before the result is looked at, so success and failure both pass
    // through the close.
    if (result != PE_RESULT_NO_ERROR) {
        // Failures other than the size limit count as a missing file. The callers here only ask
        // whether the result is kRead.
        return result == PE_RESULT_OUT_OF_RANGE ? FileRead::kTooLarge : FileRead::kMissing;
    }
    contents.assign(static_cast<const char*>(bytes), size);
    // The buffer from the stream is this function's to release once the string has its copy.
    PMemory::freeAligned(bytes);
    return FileRead::kRead;
}

// Reads the direct children of that name in document order and stops at the first failure. An
// object enters the list before it is read, so the failing one stays there as the last element.
// Holding objects by unique_ptr keeps their addresses stable while the list grows, which lets
// other members point at them.
template <typename T>
PResult readChildren(const TiXmlElement* element, const char* name, PDatabase* database,
                     PColladaLoader* loader, std::vector<std::unique_ptr<T>>& objects)
{
    for (const TiXmlElement* child = element->FirstChildElement(name); child != nullptr;
         child = child->NextSiblingElement(name)) {
        objects.push_back(std::make_unique<T>());
        const PResult result = objects.back()->read(child, database, loader);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Exact comparison, letter case included; a missing semantic matches no stage.
bool hasSemantic(const char* semantic, const char* stage)
{
    return semantic != nullptr && std::strcmp(semantic, stage) == 0;
}

} // namespace

PResult DAEEntry::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    const PResult result = DAEParameterGroup::read(element, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    semantic = element->Attribute("semantic");
    function = element->Attribute("function");
    // Both are needed later: the semantic chooses the stage and the function is the entry point
    // handed to createShaderProgram.
    return semantic != nullptr && function != nullptr ? PE_RESULT_NO_ERROR : PE_RESULT_CORRUPT_DATA;
}

PResult DAECode::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    const PResult result = DAEBase::read(element, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    url = element->Attribute("url");
    profile = element->Attribute("profile");
    // Splits the profile attribute into words: " arbvp1  vp30 " gives "arbvp1" and "vp30". A
    // missing attribute gives an empty list.
    for (const char* p = profile; p != nullptr && *p != '\0';) {
        while (*p != '\0' && isSpace(*p)) {
            ++p;
        }
        const char* start = p;
        while (*p != '\0' && !isSpace(*p)) {
            ++p;
        }
        // Trailing white space leaves an empty word at the end of the text, which is not stored.
        if (p != start) {
            profiles.emplace_back(start, p);
        }
    }
    semantic = element->Attribute("semantic");
    if (semantic == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    if (url == nullptr) {
        // Without a url the first text child is the source, and the pointer stays in the XML node.
        // An element without text still reads successfully, with a null source.
        for (const TiXmlNode* child = element->FirstChild(); child != nullptr && source == nullptr;
             child = child->NextSibling()) {
            if (child->ToText() != nullptr) {
                source = child->Value();
            }
        }
        return PE_RESULT_NO_ERROR;
    }
    const FileRead read = readFile(url, database, fileSource);
    if (read != FileRead::kRead) {
        return PE_RESULT_CORRUPT_DATA;
    }
    // Set only once the file is loaded, since it makes getSource return the file's text instead of
    // the element's.
    fromFile = true;
    const std::string named(url);
    // The last ".cg" decides. In "x.cg" it sits at 1 and 1 + 3 equals the length 4, so the file is
    // source. In "x.cgvpo" 4 is less than 7, so the file is a compiled object and its source is
    // the first 4 characters, "x.cg". A name without ".cg" is taken as source alone.
    const size_t cg = named.rfind(".cg");
    if (cg == std::string::npos) {
        return PE_RESULT_NO_ERROR;
    }
    if (cg + 3 == named.size()) {
        // A source file: its compiled form may lie beside it.
        const char* suffix = isVertexProgram() ? "vpo" : isFragmentProgram() ? "fpo" : nullptr;
        // A semantic of neither stage has no suffix to try. A companion file that cannot be read
        // is no failure; hasBinary just stays false.
        if (suffix != nullptr) {
            hasBinary = readFile((named + suffix).c_str(), database, binary) == FileRead::kRead;
        }
        return PE_RESULT_NO_ERROR;
    }
    // A compiled object: the source is the file named up to ".cg", when there is one.
    std::string sourceText;
    if (readFile(named.substr(0, cg + 3).c_str(), database, sourceText) == FileRead::kRead) {
        // The compiled bytes were read into fileSource, so they must move to binary before the
        // source text takes their place.
        binary = std::move(fileSource);
        fileSource = std::move(sourceText);
        hasBinary = true;
    }
    return PE_RESULT_NO_ERROR;
}

PResult DAECode::findCgProfile(uint32_t start, uint32_t& found) const
{
    for (size_t i = start; i < profiles.size(); ++i) {
        const PCgProfileInfo* info = findCgProfileInfoByName(profiles[i].c_str());
        // Words the table lacks, or lists as unknown, are passed over, so a later word can still
        // supply the profile. The output is written only on success.
        if (info != nullptr && info->profile != kCgProfileUnknown) {
            found = info->profile;
            return PE_RESULT_NO_ERROR;
        }
    }
    return PE_RESULT_INSUFFICIENT_INFORMATION;
}

bool DAECode::isVertexProgram() const
{
    return hasSemantic(semantic, "VERTEX_PROGRAM");
}

bool DAECode::isFragmentProgram() const
{
    return hasSemantic(semantic, "FRAGMENT_PROGRAM");
}

PResult DAEProgram::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    PResult result = DAEParameterGroup::read(element, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    if (const TiXmlElement* child = element->FirstChildElement("asset")) {
        // The asset's result is ignored, so a faulty "asset" does not fail the program.
        asset = std::make_unique<DAEAsset>();
        (void)asset->read(child, database, loader);
    }
    url = element->Attribute("url");
    result = readChildren(element, "entry", database, loader, entries);
    if (result == PE_RESULT_NO_ERROR) {
        result = readChildren(element, "code", database, loader, codes);
    }
    // Program creation comes last because it needs the complete lists of entries and codes.
    return result != PE_RESULT_NO_ERROR ? result : createPrograms(database, loader);
}

void DAEProgram::gatherParameters()
{
    // assign starts the list afresh. The pointers stay owned by the parameter groups, and a name
    // declared both by the program and by an entry appears twice.
    parameterList.assign(getParameters().begin(), getParameters().end());
    for (const auto& entry : entries) {
        for (const DAEParameter* parameter : entry->getParameters()) {
            // A parameter without a qualifier is not "VARYING" and so is kept.
            if (!hasSemantic(parameter->qualifier, "VARYING")) {
                parameterList.push_back(parameter);
            }
        }
    }
}

// Makes one stage's program from its source, adds the binary as a further code and then binds
// semantics. The program pointer is set before the later steps, so it can be non-null even when a
// failure is returned.
PResult DAEProgram::createProgram(PDatabase* database, const char* name, const DAECode& code,
                                  const DAEEntry& entry, uint32_t kind, PShaderProgram*& program) const
{
    uint32_t profileNumber = kCgProfileUnknown;
    PResult result = code.findCgProfile(0, profileNumber);
    if (result != PE_RESULT_NO_ERROR) {
        return PE_RESULT_CORRUPT_DATA;
    }
    program = createShaderProgram(database, name, code.getSource(), entry.function, profileNumber, kind,
                                  &PShaderProgramCodeType::cgSource, &result, 0);
    if (program == nullptr) {
        return result;
    }
    if (code.hasBinary) {
        PShaderProgramCode* compiled = program->appendCode(&result);
        if (compiled == nullptr) {
            return result;
        }
        // The binary is stored under the same stage and profile as the source, and only its code
        // type tells them apart.
        result = compiled->setCode(code.binary.data(), static_cast<uint32_t>(code.binary.size()),
                                   &PShaderProgramCodeType::cgPlatformBinary, kind, profileNumber);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    // Semantics go to code 0, not to the binary's code. The entry's group is bound after the
    // program's, so for a name in both the entry's semantic is the one set last.
    PShaderProgramCode* first = program->getCode(0);
    if (first != nullptr) {
        (void)bindParameterSemantics(*first, this);
        (void)bindParameterSemantics(*first, &entry);
    }
    return PE_RESULT_NO_ERROR;
}

PResult DAEProgram::createPrograms(PDatabase* database, PColladaLoader* loader)
{
    // The loop does not stop at a match, so with several entries of a stage the last one is used;
    // codes below are chosen the same way. Other semantics are ignored.
    for (const auto& entry : entries) {
        if (hasSemantic(entry->semantic, "VERTEX_PROGRAM")) {
            vertexEntry = entry.get();
        } else if (hasSemantic(entry->semantic, "FRAGMENT_PROGRAM")) {
            fragmentEntry = entry.get();
        }
    }
    // Both stages are required, and this is checked before anything is made in the database.
    if (vertexEntry == nullptr || fragmentEntry == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    gatherParameters();
    const DAECode* vertexCode = nullptr;
    const DAECode* fragmentCode = nullptr;
    for (const auto& code : codes) {
        if (code->isVertexProgram()) {
            vertexCode = code.get();
        } else if (code->isFragmentProgram()) {
            fragmentCode = code.get();
        }
    }
    if (vertexCode == nullptr || fragmentCode == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    const char* identifier = loader->getObjectIdentifier(this);
    const std::string base = identifier != nullptr ? identifier : "";
    // An identifier "water" gives "water-vertexProgram" and "water-fragmentProgram". The fragment
    // program is attempted only after the vertex program succeeds, and its failure does not undo
    // the vertex program.
    PResult result = createProgram(database, (base + "-vertexProgram").c_str(), *vertexCode, *vertexEntry,
                                   kShaderProfileTypeVertex, vertexProgram);
    if (result == PE_RESULT_NO_ERROR) {
        result = createProgram(database, (base + "-fragmentProgram").c_str(), *fragmentCode, *fragmentEntry,
                               kShaderProfileTypeFragment, fragmentProgram);
    }
    return result;
}

PResult bindParameterSemantics(PShaderProgramCode& code, const DAEParameterGroup* group)
{
    if (group == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    for (uint32_t i = 0; i < code.getParameterCount(); ++i) {
        const PShaderParameterDefinition* uniform = code.getParameter(i);
        // Uniforms are matched by name. One without a name, a matching parameter or a semantic is
        // left as it was.
        const DAEParameter* parameter =
            uniform->name != nullptr ? group->findParameter(uniform->name) : nullptr;
        // The name and format are passed back unchanged, so only the semantic differs afterwards.
        if (parameter != nullptr && parameter->semantic != nullptr) {
            (void)code.setParameter(i, uniform->name, colladaSemanticCode(parameter->semantic),
                                    uniform->format);
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv::PCollada
