/*
 * Tests cloning objects from one database into another, alone and through a cloner that keeps
 * links between clones intact. A cloner copies an object at once but holds back links that lead
 * into the source database. The later call to resolveLinks sets them, either to a clone of the
 * target or to the source object itself, as shouldCloneTarget decides by class. The calls
 * therefore have an order: clone everything first, then resolve, and read the links after that.
 */
#include "support/LinkTestClasses.h"

#include "core/PDatabaseClone.h"
#include "core/PLinkRequest.h"
#include "core/PLinkResolver.h"

#include <gtest/gtest.h>

namespace LinkTest {
namespace {

using Ruviv::PDatabase;
using Ruviv::PE_RESULT_NO_ERROR;
using Ruviv::PObject;
using Ruviv::PSceneCloner;

// A cloner that clones the textures nodes link to as well.
class TextureCloner final : public PSceneCloner
{
public:
    using PSceneCloner::PSceneCloner;

    // Widens the base rule instead of replacing it, so nodes are still cloned. isA lets classes
    // derived from LinkTexture through as well.
    bool shouldCloneTarget(const Ruviv::PClassDescriptor* descriptor) const override
    {
        return PSceneCloner::shouldCloneTarget(descriptor) || descriptor->isA(&LinkTexture::classDescriptor);
    }
};

// Source scene: first and second link the node shared; first also links a texture of the source
// and an object of another database.
class PDatabaseCloneTest : public LinkFixture
{
protected:
    // Links are made through setLink rather than by assigning the fields, since the tests later
    // read the reference counts that databases keep for links from elsewhere.
    void SetUp() override
    {
        LinkFixture::SetUp();
        source = makeDatabase("Source");
        target = makeDatabase("Target");
        other = makeDatabase("Other");
        first = make<LinkNode>(source, "first");
        second = make<LinkNode>(source, "second");
        shared = make<LinkNode>(source, "shared");
        texture = make<LinkTexture>(source, "texture");
        outside = make<LinkTexture>(other, "outside");
        Ruviv::PLinkHandler& handler = Ruviv::getDefaultLinkHandler();
        ASSERT_EQ(Ruviv::setLink(handler, first, shared, first->next), PE_RESULT_NO_ERROR);
        ASSERT_EQ(Ruviv::setLink(handler, second, shared, second->next), PE_RESULT_NO_ERROR);
        ASSERT_EQ(Ruviv::setLink(handler, first, texture, first->texture), PE_RESULT_NO_ERROR);
        // The template argument is spelled out because the linked object is a texture while the
        // field takes any PObject.
        ASSERT_EQ(Ruviv::setLink<PObject>(handler, first, outside, first->any), PE_RESULT_NO_ERROR);
    }

    // Uses an expectation because a fatal assertion can't stand in a function that returns a
    // value. After a failure the result may be null, so callers check it. The cast holds because a
    // clone has the class of the node passed in.
    LinkNode* cloneThrough(Ruviv::PDatabaseClone& cloner, LinkNode* node)
    {
        PObject* clone = nullptr;
        EXPECT_EQ(cloner.cloneObject(node, target, clone), PE_RESULT_NO_ERROR);
        return static_cast<LinkNode*>(clone);
    }

    PDatabase* source = nullptr;
    PDatabase* target = nullptr;
    PDatabase* other = nullptr;
    LinkNode* first = nullptr;
    LinkNode* second = nullptr;
    LinkNode* shared = nullptr;
    LinkTexture* texture = nullptr;
    LinkTexture* outside = nullptr;
};

TEST_F(PDatabaseCloneTest, NodesLinkingOneNodeShareOneCloneOfIt)
{
    LinkNode* firstClone = nullptr;
    LinkNode* secondClone = nullptr;
    {
        // The cloner lives in an inner block, so the checks after it show that the clones don't
        // depend on it.
        PSceneCloner cloner(source, target);
        firstClone = cloneThrough(cloner, first);
        secondClone = cloneThrough(cloner, second);
        ASSERT_NE(firstClone, nullptr);
        ASSERT_NE(secondClone, nullptr);
        // Cloning an object again through the same clone gives the same clone.
        EXPECT_EQ(cloneThrough(cloner, first), firstClone);
        // Links into the source are deferred; the others are set at once.
        EXPECT_EQ(firstClone->next, nullptr);
        EXPECT_EQ(firstClone->any, outside);
        EXPECT_EQ(firstClone->completeCalls.load(), 0);
        // Resolving also supplies the clone of shared, which no call here asked for by name.
        ASSERT_EQ(cloner.resolveLinks(), PE_RESULT_NO_ERROR);
    }
    ASSERT_NE(firstClone->next, nullptr);
    // Both links lead to a single clone. Two separate copies would lose the sharing that the
    // source scene had.
    EXPECT_EQ(firstClone->next, secondClone->next);
    EXPECT_NE(firstClone->next, shared);
    EXPECT_EQ(firstClone->next->getDatabase(), target);
    EXPECT_STREQ(firstClone->next->getName(), "shared");
    // A texture is no node: the clone keeps the source texture; a link outside the source keeps
    // its target.
    EXPECT_EQ(firstClone->texture, texture);
    EXPECT_EQ(firstClone->any, outside);
    // Two links enter the other database: the one from first and the one from its clone. One
    // enters the source, from the cloned node to the texture that wasn't cloned.
    EXPECT_EQ(other->getDependantReferenceCount(), 2u);
    EXPECT_EQ(source->getDependantReferenceCount(), 1u);
    // Every clone is told once, after all links were resolved.
    for (LinkNode* clone : {firstClone, secondClone, firstClone->next}) {
        EXPECT_EQ(clone->completeCalls.load(), 1) << clone->getName();
    }
    EXPECT_EQ(first->completeCalls.load(), 0);
    // The texture wasn't copied, not even as an object that nothing links to.
    EXPECT_EQ(target->findObject("texture"), nullptr);
}

TEST_F(PDatabaseCloneTest, AWiderClonerClonesTexturesToo)
{
    TextureCloner cloner(source, target);
    LinkNode* firstClone = cloneThrough(cloner, first);
    ASSERT_NE(firstClone, nullptr);
    ASSERT_EQ(cloner.resolveLinks(), PE_RESULT_NO_ERROR);
    ASSERT_NE(firstClone->texture, nullptr);
    EXPECT_NE(firstClone->texture, texture);
    EXPECT_EQ(firstClone->texture->getDatabase(), target);
    // The cloner can be asked for the counterpart of a source object, here one it cloned while
    // following a link.
    EXPECT_EQ(cloner.findClone(texture), firstClone->texture);
    EXPECT_EQ(firstClone->texture->completeCalls.load(), 1);
    // With the texture cloned too, no link leads from the target back into the source, so the
    // count that was 1 in the previous test is 0.
    EXPECT_EQ(source->getDependantReferenceCount(), 0u);
}

// Without a cloner nothing is deferred: even the link to shared keeps its source target, and the
// clone is told of its completion inside the call itself.
TEST_F(PDatabaseCloneTest, APlainCloneKeepsEveryTargetAndIsToldAtOnce)
{
    PObject* copy = nullptr;
    ASSERT_EQ(first->clone(target, copy), PE_RESULT_NO_ERROR);
    auto* clone = static_cast<LinkNode*>(copy);
    EXPECT_EQ(clone->next, shared);
    EXPECT_EQ(clone->texture, texture);
    EXPECT_EQ(clone->any, outside);
    EXPECT_EQ(clone->completeCalls.load(), 1);
}

TEST_F(PDatabaseCloneTest, ACloneDestroyedBeforeResolvingFreesItsDeferredLinks)
{
    LinkNode* firstClone = nullptr;
    {
        // This cloner ends without resolveLinks. The cloned node lives on in the target with its
        // link still null, and it isn't told that it is complete.
        PSceneCloner cloner(source, target);
        firstClone = cloneThrough(cloner, first);
    }
    ASSERT_NE(firstClone, nullptr);
    EXPECT_EQ(firstClone->next, nullptr);
    EXPECT_EQ(firstClone->completeCalls.load(), 0);
}

} // namespace
} // namespace LinkTest
