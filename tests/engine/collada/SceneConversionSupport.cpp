/*
 * Gives the scene tests two ways into the engine and builds the XML they feed it. load() goes
 * through the database's own stream loading, while convert() parses and runs the loader directly,
 * so that a test can inspect it before it is destroyed. Both work on the database member, which
 * SetUp() creates and a test may replace between calls, and both leave the captured text in
 * `printed` for failure messages.
 */
#include "SceneConversionSupport.h"

#include "collada/dom/domDocument.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "core/PBufferStream.h"
#include "core/PDatabaseIterator.h"
#include "scene/PNode.h"
#include "support/PrintCapture.h"

namespace ColladaTest {

using namespace Ruviv;

void SceneFixture::SetUp()
{
    ColladaFixture::SetUp();
    database = makeDatabase("scene");
}

PResult SceneFixture::load(const std::string& document)
{
    TestSupport::PrintCapture capture;
    PBufferStream stream(reinterpret_cast<const uint8_t*>(document.data()), document.size());
    database->getLock().lockExclusive();
    // The result is kept, not asserted, so a failed load still reaches the unlock and the copy of
    // the printed text.
    const PResult result = database->loadFromStream(&stream);
    database->getLock().unlockExclusive();
    printed = capture.text();
    return result;
}

void SceneFixture::convert(const std::string& document, const std::function<void(PColladaLoader1_4&)>& check)
{
    const Parsed parsed = parseDocument(document, [&](PColladaLoaderExpat& context) {
        PColladaLoader1_4 loader(database, &context);
        // A failed assertion returns from this lambda only: check is skipped, and convert() goes
        // on once the parse returns.
        ASSERT_EQ(loader.processDocument(*daeCast<domCOLLADA>(context.getRoot())), PE_RESULT_NO_ERROR);
        // The loader is local to this lambda, so check must not keep a reference to it. `printed`
        // still holds the earlier text at this point.
        check(loader);
    });
    printed = parsed.printed;
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR) << parsed.printed;
}

std::vector<std::string> SceneFixture::childNames(const PNode* node)
{
    std::vector<std::string> names;
    for (const PNode* child = node != nullptr ? node->getFirstChild() : nullptr; child != nullptr;
         child = child->getNextSibling()) {
        // An unnamed child adds an empty string, so list positions still match the order of the
        // children.
        names.emplace_back(child->getName() != nullptr ? child->getName() : "");
    }
    return names;
}

uint32_t SceneFixture::countOf(const PClassDescriptor* descriptor) const
{
    uint32_t n = 0;
    for (PDatabaseListableIterator<PObject> it(database); it.isValid(); it.next()) {
        // Compares the class itself, so objects of derived classes are not counted, whereas find()
        // accepts them through isA().
        n += it.getCurrent()->getType() == descriptor ? 1 : 0;
    }
    return n;
}

std::string triangleGeometry(const std::string& id, const std::string& material, bool normals, bool texcoords)
{
    std::string body =
        "<geometry id='" + id +
        "'><mesh>"
        "<source id='" +
        id + "-p'><float_array id='" + id +
        "-pa' count='9'>0 0 0 1 0 0 0 1 0"
        "</float_array><technique_common><accessor source='#" +
        id +
        "-pa' count='3' stride='3'>"
        "<param name='X' type='float'/><param name='Y' type='float'/><param name='Z' type='float'/>"
        "</accessor></technique_common></source>";
    if (normals) {
        body += "<source id='" + id + "-n'><float_array id='" + id +
                "-na' count='9'>0 0 1 0 0 1 0 0 1"
                "</float_array><technique_common><accessor source='#" +
                id +
                "-na' count='3' stride='3'>"
                "<param name='X' type='float'/><param name='Y' type='float'/><param name='Z' type='float'/>"
                "</accessor></technique_common></source>";
    }
    if (texcoords) {
        body += "<source id='" + id + "-t'><float_array id='" + id +
                "-ta' count='6'>0 0 1 0 0 1"
                "</float_array><technique_common><accessor source='#" +
                id +
                "-ta' count='3' stride='2'>"
                "<param name='S' type='float'/><param name='T' "
                "type='float'/></accessor></technique_common></source>";
    }
    // The inputs all share offset 0, so one index per corner picks position, normal and texture
    // coordinate together, and the indices 0 1 2 serve whichever inputs are present. Each source
    // therefore needs three entries: 9 floats at stride 3, or 6 at stride 2.
    body += "<vertices id='" + id + "-v'><input semantic='POSITION' source='#" + id +
            "-p'/></vertices><triangles" +
            (material.empty() ? std::string() : " material='" + material + "'") +
            " count='1'><input semantic='VERTEX' source='#" + id + "-v' offset='0'/>";
    if (normals) {
        body += "<input semantic='NORMAL' source='#" + id + "-n' offset='0'/>";
    }
    if (texcoords) {
        body += "<input semantic='TEXCOORD' source='#" + id + "-t' offset='0' set='0'/>";
    }
    return body + "<p>0 1 2</p></triangles></mesh></geometry>";
}

std::string sceneDocument(const std::string& libraries, const std::string& nodes)
{
    return colladaDocument(libraries + "<library_visual_scenes><visual_scene id='scene'>" + nodes +
                           "</visual_scene></library_visual_scenes>");
}

} // namespace ColladaTest
