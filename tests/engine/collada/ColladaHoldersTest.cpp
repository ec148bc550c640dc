/*
 * Parses small documents and checks how the holders for fixed-length value lists and for link
 * texts fill themselves. SetUp enters three element names in the factory map, so that the loader
 * builds this file's own holder types, and TearDown fills the map again afterwards. Each test
 * makes its checks inside the callback handed to parseDocument, where the loader and its tree can
 * be reached, and then looks at the parse result.
 */
#include "ColladaTestSupport.h"

#include "collada/dom/daeContent.h"
#include "collada/dom/daeElementFactory.h"
#include "collada/import14/PColladaLoaderExpat.h"

#include <string>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// Stand-ins of element classes still to come, over the content holders they will use: entered in
// the factory map under their element names for one test.
template <typename Holder> class HolderElement final : public Holder
{
public:
    using Holder::Holder;
    // BoolValues, ColorValues and LinkValue share this number and the type name below, so neither
    // tells one holder from another.
    static constexpr uint32_t kTypeId = 1000;
    // Nothing is recorded in the parent, so the tests reach a holder by its place among the
    // children.
    void attachToParent(daeElement*) override {}
    uint32_t getTypeId() const override { return kTypeId; }
    const char* getTypeName() const override { return "Holder"; }
};
using BoolValues = HolderElement<daeElementWithStaticContent<bool, 3>>;
using ColorValues = HolderElement<daeElementWithStaticContent<float, 4>>;
using LinkValue = HolderElement<daeElementWithLinkContent>;

// The map stores plain function pointers, and each instantiation gives one with the same signature
// for a different element type.
template <typename T> daeElement* createHolder(PColladaLoaderExpat* context)
{
    return new T(context);
}

class ColladaHolders : public ColladaFixture
{
protected:
    void SetUp() override
    {
        // The base set-up goes first, so nothing it does to the map can undo the entries made
        // below.
        ColladaFixture::SetUp();
        elementFactoryMap()["bool3"] = &createHolder<BoolValues>;
        elementFactoryMap()["color"] = &createHolder<ColorValues>;
        elementFactoryMap()["init_from"] = &createHolder<LinkValue>;
    }
    void TearDown() override
    {
        // Runs while the base fixture is still up, the reverse of the order in SetUp.
        fillElementFactoryMap();
        ColladaFixture::TearDown();
    }

    // The index counts the body's own top-level elements from 0: in the links test the first node
    // is 0, the three init_from elements are 1 to 3 and the last node is 4.
    template <typename T> T* childOfRoot(PColladaLoaderExpat& context, uint32_t i)
    {
        return daeCast<T>(context.getRoot()->getChild(i));
    }
};

TEST_F(ColladaHolders, FixedCountHoldersReadTheirKinds)
{
    const Parsed parsed =
        parseDocument(colladaDocument("<bool3>TRUE false t</bool3><color>0.5 1</color><bool3>T</bool3>"),
                      [&](PColladaLoaderExpat& context) {
                          const bool* flags = childOfRoot<BoolValues>(context, 0)->getValues();
                          EXPECT_TRUE(flags[0]);
                          EXPECT_FALSE(flags[1]);
                          EXPECT_TRUE(flags[2]);
                          const float* color = childOfRoot<ColorValues>(context, 1)->getValues();
                          EXPECT_EQ(color[0], 0.5f);
                          EXPECT_EQ(color[1], 1.0f);
                          // Two values came for four slots, so slots 2 and 3 read as 0.
                          EXPECT_EQ(color[2], 0.0f);
                          EXPECT_EQ(color[3], 0.0f);
                          // The single T fills slot 0 of a second holder; slot 1 has no token and
                          // reads as false.
                          const bool* one = childOfRoot<BoolValues>(context, 2)->getValues();
                          EXPECT_TRUE(one[0]);
                          EXPECT_FALSE(one[1]);
                      });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
}

// Content of an element split by a child: the child's values never land in the parent's slots.
TEST_F(ColladaHolders, AChildInsideContentKeepsItsOwnValues)
{
    const Parsed parsed = parseDocument(colladaDocument("<color>1 2<color>7 8 9 10</color>3</color>"),
                                        [&](PColladaLoaderExpat& context) {
                                            auto* outer = childOfRoot<ColorValues>(context, 0);
                                            auto* inner = daeCast<ColorValues>(outer->getFirstChild());
                                            ASSERT_NE(inner, nullptr);
                                            EXPECT_EQ(inner->getValues()[0], 7.0f);
                                            EXPECT_EQ(inner->getValues()[3], 10.0f);
                                            // Text after the child starts again at slot 0: the
                                            // outer element gets "1 2", then "3", and ends with 3
                                            // in front. Slot 3 is 0, not the child's 10.
                                            EXPECT_EQ(outer->getValues()[0], 3.0f);
                                            EXPECT_EQ(outer->getValues()[3], 0.0f);
                                        });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
}

TEST_F(ColladaHolders, ContentLinksResolveAndEmptyOnesStayUnlooked)
{
    const Parsed parsed =
        parseDocument(colladaDocument("<node id=\"image1\"/><init_from>  image1 </init_from><init_from/>"
                                      "<init_from>later</init_from><node id=\"later\"/>"),
                      [&](PColladaLoaderExpat& context) {
                          auto* first = childOfRoot<LinkValue>(context, 1);
                          // Leading blanks are dropped but the trailing one is kept, and the link
                          // still finds the node with the id image1.
                          EXPECT_STREQ(first->getLink().getText(), "image1 ");
                          EXPECT_EQ(first->getLink().getTarget(), context.getRoot()->getChild(0));
                          EXPECT_EQ(first->getFirstLink(), &first->getLink());
                          EXPECT_EQ(first->getFirstLink()->elementNext, nullptr);
                          auto* empty = childOfRoot<LinkValue>(context, 2);
                          EXPECT_EQ(empty->getFirstLink(), &empty->getLink());
                          EXPECT_EQ(empty->getLink().getTarget(), nullptr);
                          // The id is declared after the link that names it, so resolving must not
                          // depend on document order.
                          auto* forward = childOfRoot<LinkValue>(context, 3);
                          EXPECT_EQ(forward->getLink().getTarget(), context.getRoot()->getChild(4));
                      });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
    // The empty link has no target, yet it prints no message.
    EXPECT_EQ(parsed.printed, "");
}

} // namespace
} // namespace ColladaTest
