/*
 * Runs a COLLADA import from stream to database and registers it with the loader. Initialising the
 * utility registers colladaImportParse and fills the element factory map. Each import then takes
 * the shared parse mutex, builds the element tree with expat and hands it to a consumer, by
 * default convertDocument, before the string pool is freed.
 */
#include "collada/import14/PUtilityColladaImport.h"

#include "collada/loader/PColladaMadeObjects.h"

#include "collada/dom/daeContent.h"
#include "collada/dom/daeElementFactory.h"
#include "collada/dom/domDocument.h"
#include "collada/import14/PColladaAnimationTargets.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/ColladaParserList.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "collada/import14/colladaPrintf.h"
#include "collada/import14/daeStringPool.h"
#include "collada/loader/PColladaLoader.h"
#include "collada/loader/PColladaMadeObjects.h"
#include "collada/loader/PRenderDataSourceUnique.h"
#include "collada/loader/PUtilityCollada.h"

#include <expat.h>

#include <mutex>

namespace Ruviv {

namespace {

ColladaParserEntry parserEntry;
// Stays true after terminate, so a later initialise refills the factory map without registering
// the parser again.
bool parserRegistered = false;

// Converts the parsed tree into the database; a failed conversion fails the load (6) and leaves
// nothing it made in the database.
PResult convertDocument(PColladaLoaderExpat& context, PDatabase* database, void*)
{
    auto* root = daeCast<domCOLLADA>(context.getRoot());
    // A document whose root is not a domCOLLADA, or a call without a database, converts nothing
    // and still counts as success.
    if (root == nullptr || database == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    PColladaMadeObjects made(database);
    PResult result = PE_RESULT_NO_ERROR;
    {
        // The inner block destroys the loader before removeAll takes away the objects it made.
        PColladaLoader1_4 loader(database, &context);
        result = loader.processDocument(*root);
    }
    if (result == PE_RESULT_NO_ERROR) {
        return PE_RESULT_NO_ERROR;
    }
    colladaPrintf("PCollada Import: the conversion failed; the %zu objects it made are removed\n",
                  made.getCount());
    made.removeAll();
    return PE_RESULT_CORRUPT_DATA;
}

} // namespace

PUtilityColladaImport::PUtilityColladaImport() : PUtility("ColladaImport", 255) {}

PResult PUtilityColladaImport::initialise()
{
    if (!parserRegistered) {
        registerColladaParser(parserEntry, &colladaImportParse, kParserPriority);
        parserRegistered = true;
    }
    fillElementFactoryMap();
    fillColladaMemberLetters();
    return PE_RESULT_NO_ERROR;
}

PResult PUtilityColladaImport::terminate()
{
    elementFactoryMap().clear();
    return PE_RESULT_NO_ERROR;
}

PResult colladaImportParseWith(PStream* stream, PDatabase* database, PColladaTreeConsumer consumer,
                               void* user)
{
    // Held through parsing, consumer and cleanup, since the string pool is shared. The mutex is
    // not recursive, so a consumer must not start another import.
    const std::lock_guard<std::mutex> guard(colladaParseMutex());
    daeStringPool::reset();
    resetDecimalCommaReport();
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PResult result = PE_RESULT_NO_ERROR;
    {
        // The block ends the context, and the tree with it, before the pool is freed. The consumer
        // runs only after a successful parse, when the expat parser is already gone.
        PColladaLoaderExpat context(stream, database, parser);
        result = context.parse();
        XML_ParserFree(parser);
        if (result == PE_RESULT_NO_ERROR && consumer != nullptr) {
            result = consumer(context, database, user);
        }
    }
    daeStringPool::freeAll();
    return result;
}

PResult colladaImportParse(PStream* stream, PDatabase* database)
{
    return colladaImportParseWith(stream, database, &convertDocument, nullptr);
}

void registerColladaUtilities()
{
    registerColladaParse();
    // Function-local statics are constructed on the first call only and live until the program
    // ends.
    static PUtilityColladaImport colladaImport;
    static PUtilityUnique unique;
    static PUtilityCollada collada;
    (void)colladaImport;
    (void)unique;
    (void)collada;
}

} // namespace Ruviv
