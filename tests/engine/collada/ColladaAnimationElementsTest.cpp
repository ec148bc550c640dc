/*
 * Parses small COLLADA fragments and checks the element objects that come out: which members hold
 * which children, how links resolve, how much room index lists reserve, and what type each element
 * reports. A test wraps its fragment with colladaDocument and hands parseDocument a callback,
 * which reaches the first element of the fragment as the root's first child and inspects it there.
 * The parse result and the printed text come back in the returned value, so they are compared
 * after the callback has run. Table rows carry their fragment and expectations together, so a new
 * case is normally a new row.
 */
#include "ColladaTestSupport.h"

#include "collada/dom/domAnimations.h"
#include "collada/dom/domControllers.h"
#include "collada/dom/domDocument.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domInstances.h"
#include "collada/dom/domPrimitives.h"
#include "collada/import14/PColladaLoaderExpat.h"

#include <functional>
#include <string>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// One row of the membership table. The callback makes the structural checks on the parsed element,
// while the loop that runs the table compares the printed text.
struct MembershipCase
{
    // Goes into SCOPED_TRACE, so a failure inside the shared loop or a callback names its row.
    const char* what;
    // May hold several sibling elements. The check is handed the first, and the later ones can
    // serve as link targets, as in the animation clip row.
    std::string body;
    // The "ColladaExpatLoader: Adding ..." lines the parse prints, or empty.
    const char* duplicate;
    // Sees the first element of the body.
    std::function<void(daeElement*)> check;
};

// Controller and animation elements keep each child in its member; a second single is reported and
// replaces the first, and children a class does not keep stay in the child chain only.
TEST_F(ColladaFixture, ControllerAndAnimationElementsKeepTheirChildren)
{
    const MembershipCase cases[] = {
        {"controller with a skin and a morph",
         "<controller><asset/><extra/><skin/><morph/><extra/><source/></controller>", "",
         [](daeElement* e) {
             // Positions in the child chain count every element in document order: asset 0, extra
             // 1, skin 2, morph 3, extra 4, source 5. The total of six therefore includes the
             // source.
             auto* controller = daeCast<domController>(e);
             ASSERT_NE(controller, nullptr);
             EXPECT_EQ(controller->asset, daeCast<domAsset>(e->getChild(0)));
             EXPECT_EQ(controller->skin, daeCast<domSkin>(e->getChild(2)));
             EXPECT_EQ(controller->morph, daeCast<domMorph>(e->getChild(3)));
             EXPECT_EQ(controller->extra.getCount(), 2u);
             EXPECT_EQ(e->getChildCount(), 6u);
         }},
        {"controller with second asset, skin and morph",
         "<controller><asset/><skin sid=\"a\"/><morph sid=\"a\"/><asset/><skin sid=\"b\"/>"
         "<morph sid=\"b\"/></controller>",
         "ColladaExpatLoader: Adding Asset to object which already has one\n"
         "ColladaExpatLoader: Adding Skin to object which already has one\n"
         "ColladaExpatLoader: Adding Morph to object which already has one\n",
         [](daeElement* e) {
             // The second asset sits at position 3, after the first asset, skin and morph. The
             // skins and morphs are told apart by their sid instead, so "b" shows that the later
             // one took the member. The three messages follow the order in which the repeats
             // appear.
             auto* controller = daeCast<domController>(e);
             ASSERT_NE(controller, nullptr);
             EXPECT_EQ(controller->asset, daeCast<domAsset>(e->getChild(3)));
             EXPECT_STREQ(controller->skin->getSid(), "b");
             EXPECT_STREQ(controller->morph->getSid(), "b");
         }},
        {"bind shape matrix in document order",
         "<bind_shape_matrix>1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17</bind_shape_matrix>", "",
         [](daeElement* e) {
             // Seventeen numbers go in and sixteen are checked: entry i must hold i + 1, so entry
             // 4 is 5 and nothing is transposed on the way in. The surplus 17 must neither fail
             // the parse nor print anything.
             auto* matrix = daeCast<domBindShapeMatrix>(e);
             ASSERT_NE(matrix, nullptr);
             for (int i = 0; i < 16; ++i) {
                 EXPECT_FLOAT_EQ(matrix->getValues()[i], static_cast<float>(i + 1));
             }
         }},
        {"short bind shape matrix", "<bind_shape_matrix>1 2</bind_shape_matrix>", "",
         [](daeElement* e) {
             // Values the text does not supply read as zero: with two numbers given, entry 1 is 2
             // and the last entry, 15, is 0.
             auto* matrix = daeCast<domBindShapeMatrix>(e);
             ASSERT_NE(matrix, nullptr);
             EXPECT_FLOAT_EQ(matrix->getValues()[1], 2.0f);
             EXPECT_FLOAT_EQ(matrix->getValues()[15], 0.0f);
         }},
        {"joints",
         "<joints><input semantic=\"JOINT\"/><extra/><input semantic=\"INV_BIND_MATRIX\"/><p/></joints>", "",
         [](daeElement* e) {
             // Four children are two inputs, the extra and the p. The extra between the inputs
             // must not disturb their order, so index 1 is still INV_BIND_MATRIX.
             auto* joints = daeCast<domJoints>(e);
             ASSERT_NE(joints, nullptr);
             ASSERT_EQ(joints->input.getCount(), 2u);
             EXPECT_STREQ(joints->input.get(1)->semantic.get(), "INV_BIND_MATRIX");
             EXPECT_EQ(joints->extra.getCount(), 1u);
             EXPECT_EQ(e->getChildCount(), 4u);
         }},
        {"targets", "<targets><input semantic=\"MORPH_TARGET\"/><input/><extra/></targets>", "",
         [](daeElement* e) {
             // The second input has no semantic and must be kept all the same.
             auto* targets = daeCast<domTargets>(e);
             ASSERT_NE(targets, nullptr);
             EXPECT_EQ(targets->input.getCount(), 2u);
             EXPECT_EQ(targets->extra.getCount(), 1u);
         }},
        {"vertex weights",
         "<vertex_weights count=\"2\"><input semantic=\"JOINT\"/><input semantic=\"WEIGHT\"/>"
         "<vcount>1 2</vcount><v>0 0 1 1 0 2</v><extra/></vertex_weights>",
         "",
         [](daeElement* e) {
             // The two inputs take positions 0 and 1, which puts vcount at 2 and v at 3. The data
             // agrees with itself: 1 + 2 influences with two indices each make the six values of
             // v.
             auto* weights = daeCast<domVertexWeights>(e);
             ASSERT_NE(weights, nullptr);
             EXPECT_EQ(weights->count.value, 2);
             EXPECT_TRUE(weights->count.present);
             EXPECT_EQ(weights->input.getCount(), 2u);
             EXPECT_EQ(weights->vcount, daeCast<domVCount>(e->getChild(2)));
             EXPECT_EQ(weights->v, daeCast<domV>(e->getChild(3)));
             EXPECT_EQ(weights->extra.getCount(), 1u);
             EXPECT_EQ(weights->v->getValues().size(), 6u);
         }},
        {"vertex weights with a second vcount and v",
         "<vertex_weights><vcount>1</vcount><vcount>3 2</vcount><v>1</v><v>0 0 1 1</v></vertex_weights>",
         "ColladaExpatLoader: Adding VCount to object which already has one\n"
         "ColladaExpatLoader: Adding V to object which already has one\n",
         [](daeElement* e) {
             // The sizes identify the surviving elements: the first vcount and v hold one value
             // each, the second ones two and four. A missing count reads as 0, and only the
             // present flag sets it apart from a written zero.
             auto* weights = daeCast<domVertexWeights>(e);
             ASSERT_NE(weights, nullptr);
             EXPECT_EQ(weights->count.value, 0);
             EXPECT_FALSE(weights->count.present);
             EXPECT_EQ(weights->vcount->getValues().size(), 2u);
             EXPECT_EQ(weights->v->getValues().size(), 4u);
         }},
        {"nested animation keeps its own children",
         "<animation><asset/><source/><animation><source/><sampler/><channel/></animation><sampler/>"
         "<channel/><channel/><extra/><animation/></animation>",
         "",
         [](daeElement* e) {
             // Children of the nested animation must not leak into the outer one. If they did, the
             // outer lists would show two sources, two samplers and three channels instead of one,
             // one and two.
             auto* outer = daeCast<domAnimation>(e);
             ASSERT_NE(outer, nullptr);
             EXPECT_NE(outer->asset, nullptr);
             EXPECT_EQ(outer->source.getCount(), 1u);
             EXPECT_EQ(outer->sampler.getCount(), 1u);
             EXPECT_EQ(outer->channel.getCount(), 2u);
             EXPECT_EQ(outer->extra.getCount(), 1u);
             ASSERT_EQ(outer->animation.getCount(), 2u);
             // The first nested animation is at position 2, after the asset and the source. The
             // second one is empty, which shows that its lists do not pick up anything from its
             // sibling or parent.
             const domAnimation* inner = outer->animation.get(0);
             EXPECT_EQ(inner, daeCast<domAnimation>(e->getChild(2)));
             EXPECT_EQ(inner->source.getCount(), 1u);
             EXPECT_EQ(inner->sampler.getCount(), 1u);
             EXPECT_EQ(inner->channel.getCount(), 1u);
             EXPECT_EQ(outer->animation.get(1)->channel.getCount(), 0u);
         }},
        {"animation with a second asset", "<animation><asset/><asset/></animation>",
         "ColladaExpatLoader: Adding Asset to object which already has one\n",
         [](daeElement* e) {
             EXPECT_EQ(daeCast<domAnimation>(e)->asset, daeCast<domAsset>(e->getChild(1)));
         }},
        {"animation clip",
         "<animation_clip id=\"c\" name=\"walk\" start=\"0.5\" end=\"2.25\"><asset/><instance_animation "
         "url=\"#a\"/><extra/><instance_animation url=\"#b\"/></animation_clip><animation id=\"a\"/>"
         "<animation id=\"b\"/>",
         "",
         [](daeElement* e) {
             // The url "#b" names an animation that comes after the clip, two siblings on from it.
             // Links must therefore already be resolved when the callback runs.
             auto* clip = daeCast<domAnimationClip>(e);
             ASSERT_NE(clip, nullptr);
             EXPECT_STREQ(clip->clipName.get(), "walk");
             EXPECT_STREQ(clip->getName(), "walk");
             EXPECT_STREQ(clip->getId(), "c");
             EXPECT_FLOAT_EQ(clip->start.value, 0.5f);
             EXPECT_TRUE(clip->start.present);
             EXPECT_FLOAT_EQ(clip->end.value, 2.25f);
             EXPECT_NE(clip->asset, nullptr);
             EXPECT_EQ(clip->extra.getCount(), 1u);
             ASSERT_EQ(clip->instanceAnimation.getCount(), 2u);
             EXPECT_STREQ(clip->instanceAnimation.get(1)->url.getText(), "#b");
             EXPECT_EQ(clip->instanceAnimation.get(1)->url.getTarget(),
                       e->getNextSibling()->getNextSibling());
         }},
        {"animation clip without start and end", "<animation_clip/>", "",
         [](daeElement* e) {
             // Missing times read as 0, which is also a legal written time, so code that cares has
             // to look at the present flag.
             auto* clip = daeCast<domAnimationClip>(e);
             ASSERT_NE(clip, nullptr);
             EXPECT_FALSE(clip->clipName.present);
             EXPECT_EQ(clip->start.value, 0.0f);
             EXPECT_FALSE(clip->start.present);
             EXPECT_EQ(clip->end.value, 0.0f);
             EXPECT_FALSE(clip->end.present);
         }},
        {"sampler keeps its inputs only",
         "<sampler><input semantic=\"INPUT\"/><input semantic=\"OUTPUT\"/><extra/></sampler>", "",
         [](daeElement* e) {
             // The extra has no list here and shows up only in the child count: two inputs plus
             // one extra make three.
             auto* sampler = daeCast<domSampler>(e);
             ASSERT_NE(sampler, nullptr);
             ASSERT_EQ(sampler->input.getCount(), 2u);
             EXPECT_STREQ(sampler->input.get(0)->semantic.get(), "INPUT");
             EXPECT_EQ(e->getChildCount(), 3u);
         }},
    };
    for (const MembershipCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed parsed = parseDocument(colladaDocument(c.body), [&](PColladaLoaderExpat& context) {
            c.check(context.getRoot()->getFirstChild());
        });
        // A repeated child is reported but does not fail the parse, so success is expected in
        // every row. The text is compared whole, which means that an empty expectation also
        // demands that nothing was printed.
        EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
        EXPECT_EQ(parsed.printed, c.duplicate);
    }
}

// A channel's source resolves to the sampler before it or after it in the document, and stays
// unresolved when nothing has its identifier; the target stays text.
TEST_F(ColladaFixture, ChannelsLinkTheirSamplers)
{
    // "#s1" points backwards and "#s2" forwards. The forward one cannot be resolved while its
    // channel is being read, because the sampler does not exist yet.
    const Parsed parsed = parseDocument(
        colladaDocument("<animation><sampler id=\"s1\"/><channel source=\"#s1\" target=\"n/translate.X\"/>"
                        "<channel source=\"#s2\" target=\"n/rotateY.ANGLE\"/><channel source=\"#none\"/>"
                        "<channel/><sampler id=\"s2\"/></animation>"),
        [](PColladaLoaderExpat& context) {
            auto* animation = daeCast<domAnimation>(context.getRoot()->getFirstChild());
            ASSERT_NE(animation, nullptr);
            ASSERT_EQ(animation->channel.getCount(), 4u);
            const domChannel* first = animation->channel.get(0);
            EXPECT_TRUE(first->hasSource);
            EXPECT_EQ(first->source.getTarget(), animation->sampler.get(0));
            EXPECT_STREQ(first->target.get(), "n/translate.X");
            EXPECT_EQ(animation->channel.get(1)->source.getTarget(), animation->sampler.get(1));
            // hasSource records that the attribute was written, not that it led anywhere: "#none"
            // gives true with a null target, while the channel without attributes gives false.
            EXPECT_TRUE(animation->channel.get(2)->hasSource);
            EXPECT_EQ(animation->channel.get(2)->source.getTarget(), nullptr);
            EXPECT_FALSE(animation->channel.get(2)->target.present);
            EXPECT_FALSE(animation->channel.get(3)->hasSource);
        });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
    // A dangling link leaves the result successful and prints one line. The channel without a
    // source adds none, since it has no link to resolve.
    EXPECT_EQ(parsed.printed, "PColladaLoaderExpat::resolveLinks: Unable to resolve link to #none\n");
}

// One row of the reservation table. It compares capacity rather than size, since the reservation
// shows only in the room left after parsing.
struct ReserveCase
{
    const char* what;
    std::string body;
    // The room of each list after the parse; a list of one value that reserved nothing has room 1.
    size_t vcountCapacity;
    // Twice the sum of the vcount values, not of their number: "1 2" gives 2 * (1 + 2) = 6,
    // although that row's v holds just two values.
    size_t vCapacity;
};

// "vcount" reserves its weights' "count" and "v" twice the total of the "vcount" that ended before
// it began (the newest of two); without them nothing is reserved and every value is still read.
TEST_F(ColladaFixture, VertexWeightsSizeTheirIndexLists)
{
    // No row has any input elements, so the factor of two does not come from counting them. In the
    // row with two vcounts the room for v is 2 * 2 = 4; the replaced 9 plays no part. With v first
    // there is no total yet, so it keeps room 1 for its single value.
    const ReserveCase cases[] = {
        {"count and vcount", "<vertex_weights count=\"5\"><vcount>1 2</vcount><v>0 1</v></vertex_weights>", 5,
         6},
        {"no count", "<vertex_weights><vcount>3</vcount><v>0</v></vertex_weights>", 1, 6},
        {"v before vcount", "<vertex_weights count=\"2\"><v>0</v><vcount>1 1</vcount></vertex_weights>", 2,
         1},
        {"the second vcount counts",
         "<vertex_weights count=\"1\"><vcount>9</vcount><vcount>2</vcount><v>0</v></vertex_weights>", 1, 4},
        {"no vcount", "<vertex_weights count=\"4\"><v>0</v></vertex_weights>", 0, 1},
    };
    for (const ReserveCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed parsed = parseDocument(colladaDocument(c.body), [&](PColladaLoaderExpat& context) {
            auto* weights = daeCast<domVertexWeights>(context.getRoot()->getFirstChild());
            ASSERT_NE(weights, nullptr);
            ASSERT_NE(weights->v, nullptr);
            // A row without a vcount expects 0 here, standing for the absent list. Each row does
            // have a v, which is why that one is asserted instead.
            EXPECT_EQ(weights->vcount != nullptr ? weights->vcount->getValues().capacity() : 0,
                      c.vcountCapacity);
            EXPECT_EQ(weights->v->getValues().capacity(), c.vCapacity);
        });
        // The printed text is not compared, because the row with a second vcount is there for its
        // sizes and not for its message.
        EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
    }
}

// Every class answers the type number and name of its element.
TEST_F(ColladaFixture, ControllerAndAnimationElementsNameTheirTypes)
{
    // Pairs each tag with the number and name its object must report. The name differs from the
    // tag in capitals and underscores, as with bind_shape_matrix and BindShapeMatrix.
    const struct
    {
        const char* element;
        uint32_t typeId;
        const char* typeName;
    } cases[] = {
        {"controller", 64, "Controller"},
        {"bind_shape_matrix", 128, "BindShapeMatrix"},
        {"joints", 129, "Joints"},
        {"targets", 130, "Targets"},
        {"vertex_weights", 131, "VertexWeights"},
        {"animation", 58, "Animation"},
        {"animation_clip", 60, "AnimationClip"},
        {"channel", 110, "Channel"},
        {"sampler", 111, "Sampler"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        // An empty element is enough, since the type follows from the tag and not from attributes
        // or children.
        const std::string tag = std::string("<") + c.element + "/>";
        parseDocument(colladaDocument(tag), [&](PColladaLoaderExpat& context) {
            daeElement* e = context.getRoot()->getFirstChild();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->getTypeId(), c.typeId);
            EXPECT_STREQ(e->getTypeName(), c.typeName);
        });
    }
    // The class constant must agree with the number an instance returns, which the vertex_weights
    // row above expects to be 131 as well.
    EXPECT_EQ(domVertexWeights::kTypeId, 131u);
}

} // namespace
} // namespace ColladaTest
