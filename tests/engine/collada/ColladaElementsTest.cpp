/*
 * Parses short COLLADA documents and compares the elements they give with tables of expected
 * values. The transform tests work inside the callback passed to parseDocument, where the loader
 * context and its live element tree can be reached, and walk from the root through a node to the
 * transforms. The table of element bodies looks instead at what parseDocument returns: the tree as
 * text and the messages printed during the parse.
 */
#include "ColladaTestSupport.h"

#include "collada/dom/domDocument.h"
#include "collada/dom/domTransforms.h"
#include "collada/import14/PColladaLoaderExpat.h"

#include <array>
#include <string>
#include <vector>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// One transform element as XML, placed alone in a node so that the test finds it as that node's
// first child, and the matrix it must build.
struct TransformCase
{
    const char* what;
    std::string element;
    // Entry i is column i / 4, row i % 4, so a translation stands at entries 12 to 14.
    std::array<float, 16> columns;
};

// Matrices of the transform elements, columns first, after their values were refreshed.
TEST_F(ColladaFixture, TransformsBuildTheirMatrices)
{
    // A rotation axis is used at the length given: for 0 0 2 at 90 degrees the cosine is 0 and the
    // sine 1, so the z diagonal is 2 * 2 * (1 - 0) + 0 = 4 and the sine terms are 2 and -2. The
    // lookat matrix places the viewer, so the eye 0 0 5 is its translation; the inverse would hold
    // -5. The skew by 45 degrees adds tan 45 = 1 times y to x, which is entry 4.
    const TransformCase cases[] = {
        {"rotate about z", "<rotate>0 0 1 90</rotate>", {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"rotate about an axis not normalised",
         "<rotate>0 0 2 90</rotate>",
         {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}},
        {"matrix read row by row",
         "<matrix>1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1</matrix>",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}},
        {"empty scale", "<scale/>", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"scale", "<scale>2 3 4</scale>", {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}},
        {"translate ignores a fourth value",
         "<translate>1 2 3 4</translate>",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}},
        {"lookat", "<lookat>0 0 5 0 0 0 0 1 0</lookat>", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1}},
        {"skew", "<skew>45 0 1 0 1 0 0</skew>", {1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const TransformCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed parsed = parseDocument(
            colladaDocument("<node>" + c.element + "</node>"), [&](PColladaLoaderExpat& context) {
                auto* transform =
                    dynamic_cast<daeElementTransform*>(context.getRoot()->getFirstChild()->getFirstChild());
                // A failed assertion here returns from the lambda alone, so the result check after
                // the parse still runs.
                ASSERT_NE(transform, nullptr);
                // The values take effect on refresh; without it the matrix case would build the
                // identity and fail.
                transform->refresh();
                Vectormath::Aos::Matrix4 matrix;
                EXPECT_EQ(&transform->getMatrix(matrix), &matrix);
                for (int i = 0; i < 16; ++i) {
                    // For i = 13 this compares column 3, row 1, the y translation. The tolerance
                    // absorbs the float cosine of 90 degrees, which is not exactly 0.
                    EXPECT_NEAR(matrix.getCol(i / 4)[i % 4], c.columns[static_cast<size_t>(i)], 1e-6f)
                        << "column " << i / 4 << " row " << i % 4;
                }
            });
        ASSERT_EQ(parsed.result, PE_RESULT_NO_ERROR);
    }
}

// Checks the numbers each transform type reports about itself. Five of the six elements are empty,
// so their counts come from the type and not from the text.
TEST_F(ColladaFixture, TransformsDescribeTheirValues)
{
    const Parsed parsed = parseDocument(
        colladaDocument("<node><translate/><rotate/><scale/><matrix>1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 "
                        "1</matrix><lookat/><skew/></node>"),
        [](PColladaLoaderExpat& context) {
            // One row per child, in document order: row length, value count, affected components.
            // The last is a bit set, with translate 1, rotate 2 and scale 4, so lookat is 1 + 2 =
            // 3 and matrix and skew are 7. The matrix has 16 values in rows of 4, lookat 9 in rows
            // of 3.
            const std::vector<std::array<uint32_t, 3>> expected = {{0, 3, 1},  {0, 4, 2}, {0, 3, 4},
                                                                   {4, 16, 7}, {3, 9, 3}, {0, 7, 7}};
            daeElement* child = context.getRoot()->getFirstChild()->getFirstChild();
            for (const auto& [rowLength, valueCount, affected] : expected) {
                auto* transform = dynamic_cast<daeElementTransform*>(child);
                ASSERT_NE(transform, nullptr);
                SCOPED_TRACE(transform->getTypeName());
                EXPECT_EQ(transform->getRowLength(), rowLength);
                EXPECT_EQ(transform->getValueCount(), valueCount);
                EXPECT_EQ(transform->getAffectedComponents(), affected);
                child = child->getNextSibling();
            }
            // Before refresh a matrix builds the identity.
            auto* matrixElement = daeCast<domMatrix>(context.getRoot()->getFirstChild()->getChild(3));
            ASSERT_NE(matrixElement, nullptr);
            Vectormath::Aos::Matrix4 matrix;
            matrixElement->getMatrix(matrix);
            // The first row of the XML ends in 5, which refresh would put at column 3, row 0; a 0
            // here shows that the values are not applied yet.
            EXPECT_EQ(matrix.getCol3()[0], 0.0f);
            EXPECT_EQ(matrix.getCol0()[0], 1.0f);
        });
    ASSERT_EQ(parsed.result, PE_RESULT_NO_ERROR);
}

struct TreeCase
{
    const char* what;
    std::string body;
    // Fragments searched for one by one in the printed tree, so their order is not checked. One
    // that ends in a line break also shows that nothing more follows on that line.
    std::vector<std::string> expected;
    // Compared as a whole, so an empty string demands that the parse prints nothing.
    std::string printed;
};

// Start of the warning for a second child where one is kept; the cases append the element's type
// name and the rest.
const std::string kAdding = "ColladaExpatLoader: Adding ";

// What the document, node, geometry and library elements keep.
TEST_F(ColladaFixture, ElementsKeepTheirChildrenAndAttributes)
{
    // An absent attribute and an unusable one differ: a unit without meter gets the default 1, one
    // with meter abc gets 0. Where a single child of a kind is kept, a second prints a warning and
    // replaces the first; children kept in lists are counted after a hash, as in triangles#2. Text
    // loses its leading blanks but keeps a trailing one, as the up axis case shows.
    const TreeCase cases[] = {
        {"node without type", "<node id=\"n\"/>", {"Node id='n' type='NODE'(default)"}, ""},
        {"node type and layer",
         "<node type=\"JOINT\" layer=\"a b\"/>",
         {"Node type='JOINT' layer='a b'"},
         ""},
        {"unit without meter",
         "<asset><unit name=\"inch\"/></asset>",
         {"Unit name='inch' unitName='inch' meter=1(default)", "unit=<Unit >"},
         ""},
        {"unit with a meter that is no number",
         "<asset><unit meter=\"abc\"/></asset>",
         {"Unit meter=0\n"},
         ""},
        {"two assets",
         "<asset id=\"a\"/><asset id=\"b\"/>",
         {"asset=<Asset b>"},
         kAdding + "Asset to object which already has one\n"},
        {"input without set or offset",
         "<vertices><input semantic=\"POSITION\"/></vertices>",
         {"Input offset=0 set=-1 semantic='POSITION'", "inputs#1"},
         ""},
        {"input with set",
         "<triangles><input offset=\"2\" set=\"1\"/></triangles>",
         {"Input offset=2 set=1"},
         ""},
        {"accessor without stride", "<accessor count=\"4\"/>", {"Accessor count=4 stride=1"}, ""},
        {"accessor params",
         "<accessor stride=\"2\"><param name=\"S\" type=\"float\"/><param/></accessor>",
         {"stride=2 params#2", "Param name='S' type='float'"},
         ""},
        {"source with an int array",
         "<source id=\"s\"><int_array count=\"1\">1</int_array></source>",
         {"Source id='s'\n", "<int_array> Any @count='1' text='1'"},
         ""},
        {"source arrays and technique",
         "<source><float_array id=\"f\"/><Name_array id=\"n\"/><technique_common><accessor "
         "id=\"a\"/></technique_common></source>",
         {"Source floats=<Float_Array f> names=<Name_Array n> common=<CommonTechnique >",
          "CommonTechnique accessor=<Accessor a>"},
         ""},
        {"second float array",
         "<source><float_array id=\"f1\"/><float_array id=\"f2\"/></source>",
         {"floats=<Float_Array f2>"},
         kAdding + "Float_Array to object which already has one\n"},
        {"polygon with holes",
         "<polygons count=\"1\"><ph><p>0 1 2</p><h>3 4 5</h><h>6</h></ph></polygons>",
         {"Polygons count=1 ph#1", "PH p=<P > h#2", "H\n"},
         ""},
        {"second vertices",
         "<mesh><vertices id=\"v1\"/><vertices id=\"v2\"/></mesh>",
         {"Mesh vertices=<Vertices v2>"},
         kAdding + "Vertices to object which already has one\n"},
        {"mesh primitives",
         "<mesh><lines/><triangles/><triangles/><polylist/><tristrips/><trifans/><linestrips/><polygons/"
         "><source/></mesh>",
         {"Mesh sources#1 lines#1 linestrips#1 polygons#1 polylists#1 triangles#2 trifans#1 tristrips#1"},
         ""},
        {"second p in triangles",
         "<triangles><p>1</p><p>2</p></triangles>",
         {"Triangles p=<P >"},
         kAdding + "P to object which already has one\n"},
        {"polylist members",
         "<polylist material=\"m\" count=\"1\"><input/><vcount>3</vcount><p>0 1 2</p></polylist>",
         {"Polylist material='m' count=1 p=<P > vcount=<VCount > inputs#1"},
         ""},
        {"geometry mesh",
         "<geometry id=\"g\"><mesh/><convex_mesh/></geometry>",
         {"Geometry id='g' mesh=<Mesh >", "ConvexMesh\n"},
         ""},
        {"skin and morph",
         "<skin source=\"#g\"><source/><source/></skin><morph source=\"#g\" method=\"RELATIVE\"/><geometry "
         "id=\"g\"/>",
         {"Skin source='#g'->g sources#2", "Morph source='#g'->g method='RELATIVE'"},
         ""},
        {"two geometry libraries",
         "<library_geometries><geometry id=\"a\"/></library_geometries><library_geometries><geometry "
         "id=\"b\"/><geometry id=\"c\"/></library_geometries>",
         {"COLLADA version='1.4.1' geometries#2", "GeometryLibrary geometries#1\n",
          "GeometryLibrary geometries#2\n"},
         ""},
        {"empty image library", "<library_images/>", {"ImageLibrary\n"}, ""},
        {"nested library nodes",
         "<library_nodes><node><node/><node/></node></library_nodes>",
         {"NodeLibrary nodes#1", "Node type='NODE'(default) nodes#2"},
         ""},
        {"library of scenes",
         "<library_scenes><scene/><scene/></library_scenes>",
         {"SceneLibrary\n    Scene\n    Scene\n"},
         ""},
        {"camera in a light library", "<library_lights><camera/><light/></library_lights>", {"Camera\n"}, ""},
        {"visual scene",
         "<library_visual_scenes><visual_scene "
         "id=\"v\"><node/><node/></visual_scene></library_visual_scenes><scene><instance_visual_scene "
         "url=\"#v\"/></scene>",
         {"VisualSceneLibrary visualScenes#1", "VisualScene id='v' nodes#2",
          "Scene visualScene=<VisualSceneInstance >", "VisualSceneInstance url='#v'->v"},
         ""},
        {"up axis", "<asset><up_axis>  Z_UP </up_axis></asset>", {"UpAxis text='Z_UP '", "up=<UpAxis >"}, ""},
        {"text beginning with bytes of 128 and up", "<asset><up_axis>\xc2\xa0\xc3\xa9Y</up_axis></asset>", {"UpAxis text='\xc2\xa0\xc3\xa9Y'"}, ""},
        {"geometry instance",
         "<node><instance_geometry url=\"#g\"><bind_material/><extra/></instance_geometry></node><geometry "
         "id=\"g\"/>",
         {"GeometryInstance url='#g'->g bindMaterial=<BindMaterial >", "geometryInstances#1"},
         ""},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed parsed = parseDocument(colladaDocument(c.body));
        // Ends the remaining cases at the first body that fails to parse.
        ASSERT_EQ(parsed.result, PE_RESULT_NO_ERROR);
        for (const std::string& expected : c.expected) {
            EXPECT_NE(parsed.tree.find(expected), std::string::npos) << expected << "\n" << parsed.tree;
        }
        EXPECT_EQ(parsed.printed, c.printed);
    }
}

} // namespace
} // namespace ColladaTest
