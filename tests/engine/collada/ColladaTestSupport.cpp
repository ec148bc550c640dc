/*
 * Starts and stops the engine around a COLLADA test and turns a parsed document into text that a
 * test can compare. parseDocument puts the text in a memory stream for parseStream, which runs the
 * import with inspectTree as its callback. The callback lets the test look at the loader's context
 * first and then dumps the element tree, while the context is still there. The dump walks the tree
 * depth first and adds to each element the values its class keeps. The tree text, the result code
 * and the captured output come back together in a Parsed.
 */
#include "ColladaTestSupport.h"

#include "animation/PAnimationModule.h"
#include "collada/dom/domAny.h"
#include "collada/dom/domDocument.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domIdentityElements.h"
#include "collada/dom/domLibraries.h"
#include "collada/dom/domPrimitives.h"
#include "collada/dom/domTransforms.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "collada/import14/PUtilityColladaImport.h"
#include "core/PBufferStream.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "render/PRenderModule.h"
#include "scene/PSceneModule.h"
#include "support/PrintCapture.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <type_traits>

namespace ColladaTest {

using namespace Ruviv;

// Runs before each test, so the registrations are repeated in one process and must report success
// for a module that is already there. A fixture that derives from this one calls it before its own
// engine calls.
void ColladaFixture::SetUp()
{
    registerColladaUtilities();
    // The conversion makes render and scene objects, whose classes and render types these
    // modules bring. The animation module is registered too, as the application always does: a
    // module stays registered for the rest of the process, so every test of the program sees the
    // same modules whichever test ran first.
    ASSERT_EQ(registerEngineModule(getSceneEngineModule()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(registerEngineModule(getRenderEngineModule()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(registerEngineModule(getAnimationEngineModule()), PE_RESULT_NO_ERROR);
    // Comes after the registrations, so that the modules are known when the engine starts.
    ASSERT_EQ(Ruviv::initialise(), PE_RESULT_NO_ERROR);
}

// Pairs with initialise in SetUp. A derived fixture has to undo its own engine state before
// calling this.
void ColladaFixture::TearDown()
{
    Ruviv::terminate();
}

// Makes a database without a location, as the URL is null. The check is an EXPECT because ASSERT
// needs a function that returns void; after a failure the lookup still runs with whatever id
// holds.
PDatabase* ColladaFixture::makeDatabase(const char* name)
{
    uint32_t id = 0;
    EXPECT_EQ(PDatabase::createDatabase(name, nullptr, id), PE_RESULT_NO_ERROR);
    return PDatabaseRegistry::getDatabase(id);
}

namespace {

// Carries both ends of the callback through its single user pointer. The two pointers refer to an
// argument and a local of parseStream, so they are good for the length of that call.
struct Inspection
{
    const std::function<void(PColladaLoaderExpat&)>* inspect;
    std::string* tree;
};

// The test's function runs before the dump, so a change it makes to the tree shows in the text.
// The return value is success in either case: a failed check is reported by the test framework and
// does not alter the parse result.
PResult inspectTree(PColladaLoaderExpat& context, PDatabase*, void* user)
{
    auto* inspection = static_cast<Inspection*>(user);
    // Calling an empty std::function would throw, so a test that wants just the dump can pass an
    // empty one.
    if (*inspection->inspect) {
        (*inspection->inspect)(context);
    }
    *inspection->tree = dumpTree(context.getRoot());
    return PE_RESULT_NO_ERROR;
}

// Nine significant digits are enough to tell any two floats apart, so a changed bit shows in the
// dump. The price is that 0.1 is printed as 0.100000001.
std::string number(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", value);
    return text;
}

// Floats go through number because std::to_string would cut them to six decimals. With n zero
// nothing is read from first, so the data pointer of an empty vector is fine.
template <typename V> std::string values(const V* first, size_t n)
{
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        if constexpr (std::is_floating_point_v<V>) {
            text += (i > 0 ? " " : "") + number(first[i]);
        } else {
            text += (i > 0 ? " " : "") + std::to_string(first[i]);
        }
    }
    return text;
}

// Shows the reference as written and the id of the element it leads to, for example "
// source='#pos'->pos". A link without a target shows "(none)", which keeps an unresolved reference
// apart from a missing attribute, for which nothing is added.
std::string linkText(const char* label, bool present, const daeElementLinkBase& link)
{
    if (!present) {
        return "";
    }
    const daeElement* target = link.getTarget();
    return std::string(" ") + label + "='" + link.getText() + "'->" +
           (target != nullptr ? std::string(target->getId()) : std::string("(none)"));
}

// An attribute that is present but empty is printed as label='', so it differs from an absent one.
std::string stringText(const char* label, const daeStringAttribute& attribute)
{
    return attribute.present ? std::string(" ") + label + "='" + attribute.get() + "'" : "";
}

// The value passes through float, which is exact for whole numbers up to 16777216.
template <typename T> std::string intText(const char* label, const daeNumberAttribute<T>& attribute)
{
    return attribute.present ? std::string(" ") + label + "=" + number(static_cast<float>(attribute.value))
                             : "";
}

// Shows which child the loader stored in a member, by tag and id. A null member adds nothing, so
// expected texts list just the members that are filled.
std::string slot(const char* label, const daeElement* element)
{
    return element != nullptr
               ? std::string(" ") + label + "=<" + element->getElementName() + " " + element->getId() + ">"
               : "";
}

template <typename T> std::string listText(const char* label, const daeElementList<T>& list)
{
    return list.getCount() > 0 ? std::string(" ") + label + "#" + std::to_string(list.getCount()) : "";
}

// The values a class keeps beyond the common attributes.
std::string classValues(daeElement* e)
{
    // The first branch that matches supplies the text, so the order matters. A branch for a single
    // class has to stand before one for a base it may share: domVCount comes before the general
    // list of uint32_t so that its total is printed. A class without a branch adds nothing.
    std::string s;
    if (auto* any = daeCast<domAny>(e)) {
        for (const auto& [name, value] : any->getAttributes()) {
            s += std::string(" @") + name + "='" + value + "'";
        }
        s += std::string(" text='") + any->getContent() + "'";
    } else if (auto* root = daeCast<domCOLLADA>(e)) {
        s += stringText("version", root->version) + slot("asset", root->asset) + slot("scene", root->scene) +
             listText("geometries", root->libraryGeometries) +
             listText("visualScenes", root->libraryVisualScenes) + listText("nodes", root->libraryNodes);
    } else if (auto* asset = daeCast<domAsset>(e)) {
        s += slot("up", asset->upAxis) + slot("unit", asset->unit);
    } else if (auto* unit = daeCast<domUnit>(e)) {
        // The meter is printed even when the attribute is absent, marked "(default)", so that the
        // dump also pins down the value the class falls back to. The node type below is treated
        // the same way.
        s += stringText("unitName", unit->unitName) + " meter=" + number(unit->meter.value) +
             (unit->meter.present ? "" : "(default)");
    } else if (auto* up = daeCast<domUpAxis>(e)) {
        s += std::string(" text='") + up->getContent() + "'";
    } else if (auto* scene = daeCast<domScene>(e)) {
        s += slot("visualScene", scene->instanceVisualScene);
    } else if (auto* visual = daeCast<domVisualScene>(e)) {
        s += listText("nodes", visual->node);
    } else if (auto* node = daeCast<domNode>(e)) {
        s += " type='" + std::string(node->type.get()) + "'" + (node->type.present ? "" : "(default)") +
             stringText("layer", node->layer) + listText("nodes", node->node) +
             listText("geometryInstances", node->instanceGeometry);
    } else if (auto* shown = daeCast<domVisualSceneInstance>(e)) {
        s += linkText("url", shown->hasUrl, shown->url);
    } else if (auto* instance = daeCast<domGeometryInstance>(e)) {
        s += linkText("url", instance->hasUrl, instance->url) + slot("bindMaterial", instance->bindMaterial);
    } else if (auto* transform = dynamic_cast<daeElementTransform*>(e)) {
        transform->refresh();
        Vectormath::Aos::Matrix4 matrix;
        transform->getMatrix(matrix);
        s += " matrix=[";
        // The matrix is printed by columns, so a translation stands in the last group: a move by
        // 1, 2, 3 ends in "| 1 2 3 1]".
        for (int column = 0; column < 4; ++column) {
            const Vectormath::Aos::Vector4 c = matrix.getCol(column);
            const float v[4] = {c[0], c[1], c[2], c[3]};
            s += (column > 0 ? " | " : "") + values(v, 4);
        }
        s += "]";
    } else if (auto* geometry = daeCast<domGeometry>(e)) {
        s += slot("mesh", geometry->mesh);
    } else if (auto* mesh = daeCast<domMesh>(e)) {
        s += slot("vertices", mesh->vertices) + listText("sources", mesh->source) +
             listText("lines", mesh->lines) + listText("linestrips", mesh->linestrips) +
             listText("polygons", mesh->polygons) + listText("polylists", mesh->polylist) +
             listText("triangles", mesh->triangles) + listText("trifans", mesh->trifans) +
             listText("tristrips", mesh->tristrips);
    } else if (auto* source = daeCast<domSource>(e)) {
        s += slot("floats", source->floatArray) + slot("idrefs", source->idrefArray) +
             slot("names", source->nameArray) + slot("common", source->techniqueCommon);
    } else if (auto* floats = daeCast<domFloat_Array>(e)) {
        // The count is the one the document states, while the values are those really read, so a
        // mismatch between them can be seen in the dump.
        s += intText("count", floats->count) + " values=[" +
             values(floats->getValues().data(), floats->getValues().size()) + "]";
    } else if (auto* names = dynamic_cast<daeNameArray*>(e)) {
        s += intText("count", names->count) + " names=[";
        for (size_t i = 0; i < names->getNames().size(); ++i) {
            // An entry can be null, and a std::string must not be built from a null pointer.
            const char* name = names->getNames()[i];
            s += (i > 0 ? " " : "") + std::string(name != nullptr ? name : "(null)");
        }
        s += "]";
    } else if (auto* common = daeCast<domCommonTechnique>(e)) {
        s += slot("accessor", common->accessor);
    } else if (auto* accessor = daeCast<domAccessor>(e)) {
        s += intText("count", accessor->count) + " stride=" + std::to_string(accessor->stride.value) +
             linkText("source", accessor->hasSource, accessor->source) + listText("params", accessor->param);
    } else if (auto* param = daeCast<domParam>(e)) {
        s += stringText("semantic", param->semantic) + stringText("type", param->type);
    } else if (auto* vertices = daeCast<domVertices>(e)) {
        s += listText("inputs", vertices->input);
    } else if (auto* input = daeCast<domInput>(e)) {
        s += " offset=" + std::to_string(input->offset.value) + " set=" + std::to_string(input->set.value) +
             stringText("semantic", input->semantic) + linkText("source", input->hasSource, input->source);
    } else if (auto* polygon = dynamic_cast<daeElementPolygon*>(e)) {
        // The material and the count come from the shared base. The inner chain adds the index
        // lists of three classes; other classes of this base show the two shared values alone.
        s += stringText("material", polygon->material) + intText("count", polygon->count);
        if (auto* polylist = daeCast<domPolylist>(e)) {
            s += slot("p", polylist->p) + slot("vcount", polylist->vcount) +
                 listText("inputs", polylist->input);
        } else if (auto* triangles = daeCast<domTriangles>(e)) {
            s += slot("p", triangles->p) + listText("inputs", triangles->input);
        } else if (auto* polygons = daeCast<domPolygons>(e)) {
            s += listText("p", polygons->p) + listText("ph", polygons->ph) +
                 listText("inputs", polygons->input);
        }
    } else if (auto* vcount = daeCast<domVCount>(e)) {
        s += " total=" + std::to_string(vcount->total) + " values=[" +
             values(vcount->getValues().data(), vcount->getValues().size()) + "]";
    } else if (auto* list = dynamic_cast<daeElementWithDynamicContent<uint32_t>*>(e)) {
        // Covers the index lists that have no branch of their own.
        s += " values=[" + values(list->getValues().data(), list->getValues().size()) + "]";
    } else if (auto* ph = daeCast<domPH>(e)) {
        s += slot("p", ph->p) + listText("h", ph->h);
    } else if (auto* skin = daeCast<domSkin>(e)) {
        s += linkText("source", skin->hasSource, skin->sourceLink) + listText("sources", skin->source);
    } else if (auto* morph = daeCast<domMorph>(e)) {
        s += linkText("source", morph->hasSource, morph->sourceLink) + stringText("method", morph->method);
    } else if (auto* text = dynamic_cast<daeElementWithStringContent*>(e)) {
        // Stands after the branches for single classes, so elements that hold plain text and
        // nothing more specific end up here.
        s += std::string(" text='") + text->getContent() + "'";
    } else if (auto* library = dynamic_cast<domGeometryLibrary*>(e)) {
        s += slot("asset", library->asset) + listText("geometries", library->geometry);
    } else if (auto* library = dynamic_cast<domNodeLibrary*>(e)) {
        s += listText("nodes", library->node);
    } else if (auto* library = dynamic_cast<domVisualSceneLibrary*>(e)) {
        s += listText("visualScenes", library->visualScene);
    }
    return s;
}

// Writes one element, indented by two spaces per level, and then its children. The children are
// reached through the sibling chain and not through the members of the class, so an element that
// its parent has no member for still appears.
void dumpElement(daeElement* e, int depth, std::string& out)
{
    // Elements of a class are named by their type; the others by their tag.
    out +=
        std::string(static_cast<size_t>(depth) * 2, ' ') +
        (daeCast<domAny>(e) != nullptr ? std::string("<") + e->getElementName() + "> Any" : e->getTypeName());
    // The id has a presence test of its own, so an empty id would still be printed. An empty sid
    // or name looks the same as a missing one.
    if (e->hasId()) {
        out += std::string(" id='") + e->getId() + "'";
    }
    if (e->getSid()[0] != '\0') {
        out += std::string(" sid='") + e->getSid() + "'";
    }
    if (e->getName()[0] != '\0') {
        out += std::string(" name='") + e->getName() + "'";
    }
    out += classValues(e) + "\n";
    for (daeElement* child = e->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        dumpElement(child, depth + 1, out);
    }
}

} // namespace

// A null root gives an empty text, so a test can compare the dump even when there is no tree.
std::string dumpTree(daeElement* root)
{
    std::string out;
    if (root != nullptr) {
        dumpElement(root, 0, out);
    }
    return out;
}

// No database is passed, and inspectTree ignores that argument. If the import ends before it
// reaches the callback, the tree text stays empty, so the result code has to be looked at as well.
Parsed parseStream(PStream* stream, const std::function<void(PColladaLoaderExpat&)>& inspect)
{
    Parsed parsed;
    // The capture has to exist before the import starts, or the loader's messages would be missing
    // from printed.
    TestSupport::PrintCapture capture;
    Inspection inspection{&inspect, &parsed.tree};
    parsed.result = colladaImportParseWith(stream, nullptr, &inspectTree, &inspection);
    parsed.printed = capture.text();
    return parsed;
}

Parsed parseDocument(const std::string& document, const std::function<void(PColladaLoaderExpat&)>& inspect)
{
    // The length is passed explicitly, so a zero byte inside the document does not cut it short.
    PBufferStream stream(reinterpret_cast<const uint8_t*>(document.data()), document.size());
    return parseStream(&stream, inspect);
}

// The body is inserted unescaped and must be well-formed XML. It follows the root tag directly, so
// its first element is the first child of the root.
std::string colladaDocument(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">" + body + "</COLLADA>\n";
}

// Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives an
// empty string and no error, so the caller has to check for that.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

} // namespace ColladaTest
