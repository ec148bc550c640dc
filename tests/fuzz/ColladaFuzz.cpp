#include "base/PPrint.h"
#include "collada/dom/daeElementFactory.h"
#include "collada/dom/daeElementLink.h"
#include "collada/dom/domTransforms.h"
#include "collada/dom/domDocument.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "collada/import14/PUtilityColladaImport.h"
#include "core/PBufferStream.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "render/PRenderModule.h"
#include "scene/PSceneModule.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace Ruviv;

class Silent final : public PPrintfCallback
{
public:
    void print(const char*) override {}
};

// Visits every element without recursion: its texts, its links' targets and its transform matrix,
// so a dangling link or a bad text shows under the sanitizers.
PResult walkTree(PColladaLoaderExpat& context, PDatabase*, void*)
{
    size_t sum = 0;
    std::vector<daeElement*> pending;
    if (context.getRoot() != nullptr) {
        pending.push_back(context.getRoot());
    }
    while (!pending.empty()) {
        daeElement* element = pending.back();
        pending.pop_back();
        sum += std::strlen(element->getId()) + std::strlen(element->getName()) +
               std::strlen(element->getElementName());
        for (daeElementLinkBase* link = element->getFirstLink(); link != nullptr; link = link->elementNext) {
            sum += std::strlen(link->getText());
            if (link->getTarget() != nullptr) {
                sum += link->getTarget()->getTypeId();
            }
        }
        if (auto* transform = dynamic_cast<daeElementTransform*>(element)) {
            transform->refresh();
            Vectormath::Aos::Matrix4 matrix;
            transform->getMatrix(matrix);
        }
        for (uint32_t i = 0; i < element->getChildCount(); ++i) {
            pending.push_back(element->getChild(i));
        }
    }
    return sum == SIZE_MAX ? PE_RESULT_UNKNOWN_ERROR : PE_RESULT_NO_ERROR;
}

// Walks the tree, then converts it into the database as a load would.
PResult walkAndConvert(PColladaLoaderExpat& context, PDatabase* database, void* user)
{
    const PResult walked = walkTree(context, database, user);
    if (auto* root = daeCast<domCOLLADA>(context.getRoot())) {
        PColladaLoader1_4 loader(database, &context);
        (void)loader.processDocument(*root);
    }
    return walked;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    registerColladaUtilities();
    if (registerEngineModule(getSceneEngineModule()) != PE_RESULT_NO_ERROR ||
        registerEngineModule(getRenderEngineModule()) != PE_RESULT_NO_ERROR || Ruviv::initialise() != PE_RESULT_NO_ERROR) {
        std::abort();
    }
    static Silent silent;
    setPrintCallback(&silent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t id = 0;
    if (PDatabase::createDatabase("fuzz", nullptr, id) != PE_RESULT_NO_ERROR) {
        std::abort();
    }
    PDatabase* database = PDatabaseRegistry::getDatabase(id);
    PBufferStream stream(data, size);
    database->getLock().lockExclusive();
    (void)colladaImportParseWith(&stream, database, &walkAndConvert, nullptr);
    database->getLock().unlockExclusive();
    if (PDatabaseRegistry::removeDatabase(id) != PE_RESULT_NO_ERROR) {
        std::abort();
    }
    return 0;
}
