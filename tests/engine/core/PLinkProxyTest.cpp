/*
 * Checks link proxies, the handles on a pointer field through which a link is read, set, requested
 * or released. A link is identified by the address of its field, so separate proxies on one field
 * act on the same link. The tests also follow a request object from creation through resolving to
 * deletion, and count the memory blocks behind it. All but the last run under a fixture with an
 * owner node and a texture in one database.
 */
#include "support/LinkTestClasses.h"

#include "base/PString.h"
#include "core/PLinkRequest.h"
#include "core/PLinkResolver.h"

#include <gtest/gtest.h>

namespace LinkTest {
namespace {

using Ruviv::PConstLinkProxy;
using Ruviv::PE_RESULT_NO_ERROR;
using Ruviv::PLinkProxy;
using Ruviv::PLinkRequestBase;
using Ruviv::PLinkResolver;

class PLinkProxyTest : public LinkFixture
{
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        database = makeDatabase("Proxies");
        database->setLoaded();
        owner = make<LinkNode>(database, "owner");
        texture = make<LinkTexture>(database, "texture");
    }

    Ruviv::PDatabase* database = nullptr;
    LinkNode* owner = nullptr;
    LinkTexture* texture = nullptr;
};

TEST_F(PLinkProxyTest, TwoProxiesOnOneFieldAreOneLink)
{
    PLinkProxy<LinkTexture> first(&owner->texture);
    PLinkProxy<LinkTexture> second(&owner->texture);
    PLinkProxy<LinkTexture> copy = first;
    EXPECT_EQ(first.getKey(), second.getKey());
    EXPECT_EQ(copy.getKey(), first.getKey());
    // The text names Later, which the test never creates, so the request stays pending and its
    // text can be read back through second.
    ASSERT_EQ(PLinkResolver::requestLink(owner, "Later#texture", first), PE_RESULT_NO_ERROR);
    Ruviv::PString text;
    ASSERT_EQ(PLinkResolver::getLinkText(text, second), PE_RESULT_NO_ERROR);
    EXPECT_STREQ(text.getText(), "Later#texture");
    ASSERT_EQ(PLinkResolver::releaseLink(owner, copy), PE_RESULT_NO_ERROR);
    EXPECT_FALSE(PLinkResolver::hasPendingWork());
}

TEST_F(PLinkProxyTest, AConstProxyReadsButNeverWritesOrRecords)
{
    owner->texture = texture;
    PConstLinkProxy<LinkTexture> constant(&owner->texture);
    PLinkProxy<LinkTexture> plain(&owner->texture);
    EXPECT_EQ(constant.get(), texture);
    // The return value is the target the field still has, not the null that was passed in.
    EXPECT_EQ(constant.set(nullptr), texture);
    EXPECT_EQ(owner->texture, texture);
    EXPECT_EQ(constant.getTargetClass(), plain.getTargetClass());
    EXPECT_EQ(constant.getTargetClass(), &LinkTexture::classDescriptor);
    EXPECT_EQ(constant.createLinkRequest(owner, "#texture"), nullptr);
    EXPECT_EQ(constant.createCloneLinkRequest(owner, texture), nullptr);
    owner->texture = nullptr;
}

TEST_F(PLinkProxyTest, ARequestKeepsItsFieldAndACopyOfItsText)
{
    PLinkProxy<LinkTexture> proxy(&owner->texture);
    PLinkRequestBase* withoutText = proxy.createLinkRequest(owner, nullptr);
    ASSERT_NE(withoutText, nullptr);
    EXPECT_EQ(withoutText->getText(), nullptr);
    EXPECT_EQ(withoutText->getKey(), reinterpret_cast<uintptr_t>(&owner->texture));
    EXPECT_EQ(withoutText->getOwner(), owner);

    char source[] = "#texture";
    PLinkRequestBase* withText = proxy.createLinkRequest(owner, source);
    ASSERT_NE(withText, nullptr);
    // Changes the caller's buffer after creation; a request that had kept the pointer would now
    // read #Xexture.
    source[1] = 'X';
    EXPECT_STREQ(withText->getText(), "#texture");
    EXPECT_EQ(withText->resolve(false), PE_RESULT_NO_ERROR);
    EXPECT_EQ(withText->getTarget(), texture);
    EXPECT_EQ(withText->resolveTo(nullptr), PE_RESULT_NO_ERROR);
    EXPECT_EQ(owner->texture, nullptr);
    delete withText;
    delete withoutText;
    // Deleted requests leave their memory in the freelists, so blocks are still counted until the
    // trim gives them back.
    EXPECT_GT(Ruviv::getLinkRequestBlockCount(), 0u);
    Ruviv::trimLinkRequestFreelists();
    EXPECT_EQ(Ruviv::getLinkRequestBlockCount(), 0u);
}

TEST_F(PLinkProxyTest, LinkCastAnswersOnlyForTheClassAndItsSubclasses)
{
    EXPECT_EQ(Ruviv::linkCast<LinkTexture>(texture), texture);
    EXPECT_EQ(Ruviv::linkCast<Ruviv::PObject>(texture), texture);
    EXPECT_EQ(Ruviv::linkCast<LinkNode>(texture), nullptr);
    EXPECT_EQ(Ruviv::linkCast<LinkNode>(nullptr), nullptr);
}

// Runs without the fixture, so the engine isn't started: there is no freelist to take a request
// from, and both create calls answer with null.
TEST(PLinkRequest, ComesFromNoFreelistBeforeInitialise)
{
    LinkTexture* field = nullptr;
    PLinkProxy<LinkTexture> proxy(&field);
    EXPECT_EQ(proxy.createLinkRequest(nullptr, "#x"), nullptr);
    EXPECT_EQ(proxy.createCloneLinkRequest(nullptr, nullptr), nullptr);
}

} // namespace
} // namespace LinkTest
