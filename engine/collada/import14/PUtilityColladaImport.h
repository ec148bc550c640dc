#pragma once

#include "base/PError.h"
#include "core/PUtility.h"

namespace Ruviv {

class PColladaLoaderExpat;
class PDatabase;
class PStream;

// The COLLADA 1.4 import plug-in ("ColladaImport", utility priority 255): its initialise lists the
// 1.4 parse function in the COLLADA parser list at priority 128 (once per process) and fills the
// element factory map; its terminate empties the map.
class PUtilityColladaImport final : public PUtility
{
public:
    static constexpr uint32_t kParserPriority = 128;

    PUtilityColladaImport();
    PResult initialise() override;
    PResult terminate() override;
};

// What a parse hands its tree to before the tree and its texts are freed (the conversion into the
// database); its result becomes the parse's result.
using PColladaTreeConsumer = PResult (*)(PColladaLoaderExpat& context, PDatabase* database, void* user);

// Parses a COLLADA 1.4 document from the stream into an element tree, which goes to the consumer
// (when given) only when the whole document was read. 0 read; 6 declined (not COLLADA 1.4: the
// next parser may read it) or nested too deep; 9 not well-formed XML; 13 no memory for the XML
// parser. One parse at a time in the process: callers on other threads wait.
PResult colladaImportParseWith(PStream* stream, PDatabase* database, PColladaTreeConsumer consumer,
                               void* user);
// The parse function listed in the COLLADA parser list.
PResult colladaImportParse(PStream* stream, PDatabase* database);

// Constructs the COLLADA utilities (once), so engine initialise starts them, and lists the older
// reader's parse function; the program calls it before Ruviv::initialise, as it does for the
// framework's utilities.
void registerColladaUtilities();

} // namespace Ruviv
