/*
 * Checks that effect, camera, sampler and texture elements are built as the right classes and that
 * each child lands in the member its parent has for it. Small bodies are parsed through
 * parseDocument, and a callback inspects the elements under the root while the loader context is
 * at hand. The membership table pairs each body with its own check and with the exact text the
 * parse must print. Two further tests cover type numbers with names, and text that arrives in
 * several pieces.
 */
#include "ColladaTestSupport.h"

#include "collada/dom/domEffects.h"
#include "collada/dom/domDocument.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domInstances.h"
#include "collada/import14/PColladaLoaderExpat.h"

#include <cstring>
#include <functional>
#include <string>

namespace ColladaTest {
namespace {

using namespace Ruviv;

// One body with its expectations. The check receives the root's first child, so a body may carry
// further siblings after the element under test, as the surface case does with its image.
struct MembershipCase
{
    const char* what;
    std::string body;
    // What one more "ColladaExpatLoader: Adding ..." line the parse prints, or empty.
    const char* duplicate;
    // Sees the first element of the body.
    std::function<void(daeElement*)> check;
};

// Every child reaches the member its parent keeps it in; a second child of a single's type is
// reported and replaces the first, and children a class does not keep stay in the child chain only.
TEST_F(ColladaFixture, EffectAndTextureElementsKeepTheirChildren)
{
    // Members hold either a single pointer or a list. A repeated child is silent for a list, but
    // for a single it prints one line and the later element wins, so a case with such a repeat
    // must name that line.
    const MembershipCase cases[] = {
        {"camera", "<camera><asset/><extra/><extra/><optics/><imager/></camera>", "",
         [](daeElement* e) {
             auto* camera = daeCast<domCamera>(e);
             // A failed ASSERT returns from this lambda alone; the loop below still goes on to the
             // remaining cases.
             ASSERT_NE(camera, nullptr);
             EXPECT_EQ(camera->asset, daeCast<domAsset>(e->getChild(0)));
             EXPECT_EQ(camera->extra.getCount(), 2u);
             // The children are asset, two extras, optics and imager, so optics is at index 3.
             // Comparing pointers shows that the member refers to the element in the chain itself.
             EXPECT_EQ(camera->optics, daeCast<domOptics>(e->getChild(3)));
             EXPECT_NE(camera->imager, nullptr);
         }},
        {"optics", "<optics><technique_common/><technique profile=\"A\"/><technique/></optics>", "",
         [](daeElement* e) {
             auto* optics = daeCast<domOptics>(e);
             ASSERT_NE(optics, nullptr);
             EXPECT_NE(optics->techniqueCommon, nullptr);
             // technique_common has a member of its own and is not counted among the techniques,
             // so three children give a list of two.
             ASSERT_EQ(optics->technique.getCount(), 2u);
             EXPECT_STREQ(optics->technique.get(0)->profile.get(), "A");
             // A missing attribute is told apart by `present`, not by its text.
             EXPECT_FALSE(optics->technique.get(1)->profile.present);
         }},
        {"perspective without xfov",
         "<perspective><yfov>40 "
         "7</yfov><aspect_ratio>1.5</aspect_ratio><znear>0.1</znear><zfar/></perspective>",
         "",
         [](daeElement* e) {
             auto* p = daeCast<domPerspective>(e);
             ASSERT_NE(p, nullptr);
             // No xfov was given, so the pointer stays null; readers of a perspective have to test
             // each member before using it.
             EXPECT_EQ(p->xfov, nullptr);
             ASSERT_NE(p->yfov, nullptr);
             // The content is "40 7"; the first number is the value and the second does not
             // replace it.
             EXPECT_FLOAT_EQ(p->yfov->getValues()[0], 40.0f);
             EXPECT_FLOAT_EQ(p->aspectRatio->getValues()[0], 1.5f);
             EXPECT_FLOAT_EQ(p->znear->getValues()[0], 0.1f);
             // An empty element still exists and reads as 0, unlike the absent xfov above.
             EXPECT_FLOAT_EQ(p->zfar->getValues()[0], 0.0f);
         }},
        {"orthographic with a second zfar",
         "<orthographic><xmag>2</xmag><ymag>3</ymag><zfar>1</zfar><zfar>9</zfar></orthographic>",
         "ColladaExpatLoader: Adding Zfar to object which already has one\n",
         [](daeElement* e) {
             auto* o = daeCast<domOrthographic>(e);
             ASSERT_NE(o, nullptr);
             EXPECT_FLOAT_EQ(o->xmag->getValues()[0], 2.0f);
             EXPECT_FLOAT_EQ(o->ymag->getValues()[0], 3.0f);
             EXPECT_FLOAT_EQ(o->zfar->getValues()[0], 9.0f);
             // Replacing the member does not unlink the first zfar: xmag, ymag and both zfars
             // remain as children.
             EXPECT_EQ(e->getChildCount(), 4u);
         }},
        {"effect with an unread profile",
         "<effect><asset/><annotate/><image/><newparam/><profile_CG/><profile_COMMON/><profile_GLSL/>"
         "<profile_COMMON/><extra/></effect>",
         "",
         [](daeElement* e) {
             auto* effect = daeCast<domEffect>(e);
             ASSERT_NE(effect, nullptr);
             EXPECT_NE(effect->asset, nullptr);
             EXPECT_EQ(effect->annotate.getCount(), 1u);
             EXPECT_EQ(effect->image.getCount(), 1u);
             EXPECT_EQ(effect->newparam.getCount(), 1u);
             EXPECT_EQ(effect->profileCG.getCount(), 1u);
             EXPECT_EQ(effect->profileCOMMON.getCount(), 2u);
             EXPECT_EQ(effect->extra.getCount(), 1u);
             // The members above account for eight children; the ninth is profile_GLSL, which
             // stays reachable through the child chain.
             EXPECT_EQ(effect->getChildCount(), 9u);
         }},
        {"profile_CG",
         "<profile_CG><code/><include/><image/><newparam/><technique/><technique/></profile_CG>", "",
         [](daeElement* e) {
             auto* profile = daeCast<domCgProfile>(e);
             ASSERT_NE(profile, nullptr);
             EXPECT_EQ(profile->code.getCount(), 1u);
             EXPECT_EQ(profile->include.getCount(), 1u);
             EXPECT_EQ(profile->image.getCount(), 1u);
             EXPECT_EQ(profile->newparam.getCount(), 1u);
             // profile_CG keeps a list of techniques, so two of them print nothing, in contrast to
             // the single technique of profile_COMMON in the next case.
             EXPECT_EQ(profile->technique.getCount(), 2u);
         }},
        {"profile_COMMON with two techniques",
         "<profile_COMMON><image/><newparam/><extra/><technique sid=\"a\"/><technique "
         "sid=\"b\"/></profile_COMMON>",
         "ColladaExpatLoader: Adding Technique to object which already has one\n",
         [](daeElement* e) {
             auto* profile = daeCast<domCOMMONProfile>(e);
             ASSERT_NE(profile, nullptr);
             EXPECT_EQ(profile->image.getCount(), 1u);
             EXPECT_EQ(profile->newparam.getCount(), 1u);
             EXPECT_EQ(profile->extra.getCount(), 1u);
             ASSERT_NE(profile->technique, nullptr);
             // The sid tells which of the two techniques was kept: "b" is the later one.
             EXPECT_STREQ(profile->technique->getSid(), "b");
         }},
        {"technique with every kept child and a tool's own",
         "<technique profile=\"COMMON\"><asset/><extra/><image/><constant/><lambert/><phong/><blinn/>"
         "<newparam/><setparam/><pass/><code/><include/><bump/></technique>",
         "",
         [](daeElement* e) {
             auto* t = daeCast<domTechnique>(e);
             ASSERT_NE(t, nullptr);
             EXPECT_STREQ(t->profile.get(), "COMMON");
             EXPECT_NE(t->asset, nullptr);
             EXPECT_EQ(t->extra.getCount(), 1u);
             EXPECT_EQ(t->image.getCount(), 1u);
             EXPECT_NE(t->constant, nullptr);
             EXPECT_NE(t->lambert, nullptr);
             EXPECT_NE(t->phong, nullptr);
             EXPECT_NE(t->blinn, nullptr);
             EXPECT_EQ(t->newparam.getCount(), 1u);
             EXPECT_EQ(t->setparam.getCount(), 1u);
             EXPECT_EQ(t->pass.getCount(), 1u);
             EXPECT_EQ(t->code.getCount(), 1u);
             EXPECT_EQ(t->include.getCount(), 1u);
             // Twelve children have a member here; the thirteenth is bump, a tool's own element
             // that is kept in the chain without one.
             EXPECT_EQ(t->getChildCount(), 13u);
         }},
        {"shading model with all ten values",
         "<phong><diffuse/><emission/><ambient/><specular/><shininess/><reflective/><reflectivity/>"
         "<transparent/><transparency/><index_of_refraction/></phong>",
         "",
         [](daeElement* e) {
             // The ten pointers are read through the shared base daeElementShader, so the check
             // does not depend on the concrete class made for phong.
             auto* shader = dynamic_cast<daeElementShader*>(e);
             ASSERT_NE(shader, nullptr);
             // The order must match the order of the children in the body, since the loop pairs
             // entry i with child i. Moving an element in one place means moving it in the other.
             const daeElementCommonColor* kept[] = {
                 shader->diffuse,      shader->emission,         shader->ambient,      shader->specular,
                 shader->shininess,    shader->reflective,       shader->reflectivity, shader->transparent,
                 shader->transparency, shader->indexOfRefraction};
             for (uint32_t i = 0; i < 10; ++i) {
                 EXPECT_EQ(kept[i], e->getChild(i)) << i;
             }
         }},
        {"constant with a second diffuse", "<constant><diffuse sid=\"a\"/><diffuse sid=\"b\"/></constant>",
         "ColladaExpatLoader: Adding Diffuse to object which already has one\n",
         [](daeElement* e) {
             auto* shader = daeCast<domConstant>(e);
             ASSERT_NE(shader, nullptr);
             EXPECT_STREQ(shader->diffuse->getSid(), "b");
             // Both diffuse elements are still children, although the member points to the second.
             EXPECT_EQ(e->getChildCount(), 2u);
         }},
        {"diffuse with a texture and a colour",
         "<diffuse><texture texture=\"s\"/><color>1 0.5</color><float>2</float><param/><surface/></diffuse>",
         "",
         [](daeElement* e) {
             auto* value = daeCast<domDiffuse>(e);
             ASSERT_NE(value, nullptr);
             // A texture and a colour do not exclude each other; both members are set, along with
             // the float, param and surface checked below.
             ASSERT_NE(value->texture, nullptr);
             ASSERT_NE(value->color, nullptr);
             const float* rgba = value->color->getValues();
             EXPECT_FLOAT_EQ(rgba[0], 1.0f);
             EXPECT_FLOAT_EQ(rgba[1], 0.5f);
             // Only two numbers were given, so the remaining components stay at 0, the fourth
             // included; it is not filled with 1.
             EXPECT_FLOAT_EQ(rgba[2], 0.0f);
             EXPECT_FLOAT_EQ(rgba[3], 0.0f);
             EXPECT_NE(value->floatValue, nullptr);
             EXPECT_NE(value->param, nullptr);
             EXPECT_NE(value->surface, nullptr);
         }},
        {"a colour with a second colour and more than four numbers",
         "<emission><color>9</color><color>1 2 3 4 5</color></emission>",
         "ColladaExpatLoader: Adding Color to object which already has one\n",
         [](daeElement* e) {
             auto* value = daeCast<domEmission>(e);
             ASSERT_NE(value, nullptr);
             const float* rgba = value->color->getValues();
             // A first component of 1 rather than 9 shows that the second colour was kept.
             EXPECT_FLOAT_EQ(rgba[0], 1.0f);
             // Four components are stored; the fifth number, 5, does not shift or overwrite them.
             EXPECT_FLOAT_EQ(rgba[3], 4.0f);
         }},
        {"ambient as a light kind",
         "<ambient><color>1 1 1</color><constant_attenuation/><linear_attenuation/><quadratic_attenuation/>"
         "<falloff_angle/><falloff_exponent/></ambient>",
         "",
         [](daeElement* e) {
             auto* ambient = daeCast<domAmbient>(e);
             ASSERT_NE(ambient, nullptr);
             EXPECT_NE(ambient->color, nullptr);
             // The colour is child 0, so the attenuation and falloff members line up with children
             // 1 to 5. The ambient name also appears as a shading value in the phong case; here it
             // carries a light's settings.
             EXPECT_EQ(static_cast<daeElement*>(ambient->constantAttenuation), e->getChild(1));
             EXPECT_EQ(static_cast<daeElement*>(ambient->linearAttenuation), e->getChild(2));
             EXPECT_EQ(static_cast<daeElement*>(ambient->quadraticAttenuation), e->getChild(3));
             EXPECT_EQ(static_cast<daeElement*>(ambient->falloffAngle), e->getChild(4));
             EXPECT_EQ(static_cast<daeElement*>(ambient->falloffExponent), e->getChild(5));
         }},
        {"sampler with every kept child, an extra and an unregistered one",
         "<sampler2D><source>surf</source><wrap_s>WRAP</wrap_s><wrap_t value=\"CLAMP\"/><wrap_p/>"
         "<minfilter/><magfilter/><mipfilter/><border_color/><extra/></sampler2D>",
         "",
         [](daeElement* e) {
             auto* sampler = daeCast<domSampler2D>(e);
             ASSERT_NE(sampler, nullptr);
             ASSERT_NE(sampler->source, nullptr);
             EXPECT_STREQ(sampler->source->getContent(), "surf");
             ASSERT_NE(sampler->wrapS, nullptr);
             EXPECT_STREQ(sampler->wrapS->getContent(), "WRAP");
             // A wrap mode can be written as text or as a value attribute, and the two are not
             // merged. Text alone leaves the attribute absent.
             EXPECT_FALSE(sampler->wrapS->value.present);
             ASSERT_NE(sampler->wrapT, nullptr);
             EXPECT_STREQ(sampler->wrapT->value.get(), "CLAMP");
             EXPECT_TRUE(sampler->wrapT->value.present);
             // The reverse case: with the attribute alone the content is an empty string and not
             // null, which EXPECT_STREQ would tell apart.
             EXPECT_STREQ(sampler->wrapT->getContent(), "");
             EXPECT_NE(sampler->wrapP, nullptr);
             EXPECT_NE(sampler->minfilter, nullptr);
             EXPECT_NE(sampler->magfilter, nullptr);
             EXPECT_NE(sampler->mipfilter, nullptr);
             // Seven children are checked through members; border_color and extra bring the count
             // to nine.
             EXPECT_EQ(e->getChildCount(), 9u);
         }},
        {"sampler with two minfilters",
         "<samplerCUBE><minfilter>A</minfilter><minfilter>B</minfilter></samplerCUBE>",
         "ColladaExpatLoader: Adding MinFilter to object which already has one\n",
         [](daeElement* e) {
             auto* sampler = daeCast<domSamplerCUBE>(e);
             ASSERT_NE(sampler, nullptr);
             EXPECT_STREQ(sampler->minfilter->getContent(), "B");
         }},
        {"surface with three images and a cube",
         "<surface "
         "type=\"2D\"><init_from>a</init_from><format/><init_from>b</init_from><init_from>c</init_from>"
         "<init_cube><all ref=\"img\"/><primary/><face/></init_cube></surface><image id=\"img\"/>",
         "",
         [](daeElement* e) {
             auto* surface = daeCast<domSurface>(e);
             ASSERT_NE(surface, nullptr);
             // The format element between the first two init_from elements does not break the
             // list, which keeps document order.
             ASSERT_EQ(surface->initFrom.getCount(), 3u);
             EXPECT_STREQ(surface->initFrom.get(0)->getLink().getText(), "a");
             EXPECT_STREQ(surface->initFrom.get(2)->getLink().getText(), "c");
             ASSERT_NE(surface->initCube, nullptr);
             domInitCube* cube = surface->initCube;
             ASSERT_NE(cube->all, nullptr);
             EXPECT_TRUE(cube->all->hasRef);
             EXPECT_STREQ(cube->all->ref.getText(), "img");
             // The image follows the surface in the document, so this reference points forward and
             // has to resolve to an element read later than the `all` that names it.
             EXPECT_EQ(cube->all->ref.getTarget(), e->getNextSibling());
             ASSERT_NE(cube->primary, nullptr);
             EXPECT_FALSE(cube->primary->hasRef);
             // Without a ref attribute there is no target, so hasRef should be consulted before
             // the link is used.
             EXPECT_EQ(cube->primary->ref.getTarget(), nullptr);
             // face has no member checked here but still counts as a child next to all and
             // primary.
             EXPECT_EQ(cube->getChildCount(), 3u);
         }},
        {"texture with both attributes", "<texture texture=\"samp\" texCoord=\"UV0\"><extra/></texture>", "",
         [](daeElement* e) {
             auto* texture = daeCast<domTexture>(e);
             ASSERT_NE(texture, nullptr);
             EXPECT_STREQ(texture->texture.get(), "samp");
             EXPECT_STREQ(texture->texCoord.get(), "UV0");
             EXPECT_EQ(texture->extra.getCount(), 1u);
         }},
        {"texture with the lower-case coordinate name", "<texture texture=\"samp\" texcoord=\"UV0\"/>", "",
         [](daeElement* e) {
             auto* texture = daeCast<domTexture>(e);
             ASSERT_NE(texture, nullptr);
             // Attribute names are matched by case: "texcoord" does not fill texCoord, and its raw
             // text pointer stays null.
             EXPECT_FALSE(texture->texCoord.present);
             EXPECT_EQ(texture->texCoord.text, nullptr);
         }},
        {"children of kept types under a parent that does not keep them",
         "<init_cube><wrap_s/><texture/><color/></init_cube>", "",
         [](daeElement* e) {
             auto* cube = daeCast<domInitCube>(e);
             ASSERT_NE(cube, nullptr);
             EXPECT_EQ(cube->all, nullptr);
             EXPECT_EQ(cube->primary, nullptr);
             EXPECT_EQ(e->getChildCount(), 3u);
             // The child still gets its proper class even though init_cube has no member for it;
             // what a parent keeps does not decide what is created.
             EXPECT_NE(daeCast<domWrapS>(e->getChild(0)), nullptr);
         }},
    };
    for (const MembershipCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed parsed = parseDocument(colladaDocument(c.body), [&](PColladaLoaderExpat& context) {
            c.check(context.getRoot()->getFirstChild());
        });
        EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
        // Compares everything captured from the parse, so an empty string also demands that
        // nothing was printed.
        EXPECT_EQ(parsed.printed, c.duplicate);
    }
}

// Every class answers the type number and name of its element.
TEST_F(ColladaFixture, EffectAndTextureElementsNameTheirTypes)
{
    // Both answers are listed because neither follows from the tag: profile_CG is named CgProfile,
    // and the numbers do not run in table order.
    const struct
    {
        const char* element;
        uint32_t typeId;
        const char* typeName;
    } cases[] = {
        {"camera", 62, "Camera"},
        {"optics", 18, "Optics"},
        {"perspective", 20, "Perspective"},
        {"orthographic", 21, "Orthographic"},
        {"xmag", 23, "Xmag"},
        {"ymag", 24, "Ymag"},
        {"xfov", 25, "Xfov"},
        {"yfov", 26, "Yfov"},
        {"aspect_ratio", 22, "AspectRatio"},
        {"znear", 27, "Znear"},
        {"zfar", 28, "Zfar"},
        {"effect", 66, "Effect"},
        {"profile_CG", 30, "CgProfile"},
        {"profile_COMMON", 29, "COMMONProfile"},
        {"technique", 31, "Technique"},
        {"compiler_target", 122, "CompilerTarget"},
        {"constant", 33, "Constant"},
        {"lambert", 34, "Lambert"},
        {"phong", 36, "Phong"},
        {"blinn", 35, "Blinn"},
        {"color", 39, "Color"},
        {"diffuse", 37, "Diffuse"},
        {"emission", 38, "Emission"},
        {"ambient", 40, "Ambient"},
        {"specular", 41, "Specular"},
        {"shininess", 42, "Shininess"},
        {"reflective", 43, "Reflective"},
        {"reflectivity", 44, "Reflectivity"},
        {"transparent", 45, "Transparent"},
        {"transparency", 46, "Transparency"},
        {"index_of_refraction", 47, "IndexOfRefraction"},
        {"wrap_s", 152, "WrapS"},
        {"wrap_t", 153, "WrapT"},
        {"wrap_p", 154, "WrapP"},
        {"minfilter", 155, "MinFilter"},
        {"magfilter", 156, "MagFilter"},
        {"mipfilter", 157, "MipFilter"},
        {"sampler1D", 146, "Sampler1D"},
        {"sampler2D", 147, "Sampler2D"},
        {"sampler3D", 148, "Sampler3D"},
        {"samplerCUBE", 149, "SamplerCUBE"},
        {"samplerRECT", 150, "SamplerRECT"},
        {"samplerDEPTH", 151, "SamplerDEPTH"},
        {"surface", 143, "Surface"},
        {"init_from", 96, "InitFrom"},
        {"init_cube", 160, "InitCube"},
        {"all", 158, "All"},
        {"primary", 159, "Primary"},
        {"texture", 32, "Texture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        // Each element is placed empty and directly under the root, whatever its usual parent, so
        // its class has to follow from the tag name alone.
        const std::string tag = std::string("<") + c.element + "/>";
        parseDocument(colladaDocument(tag), [&](PColladaLoaderExpat& context) {
            daeElement* e = context.getRoot()->getFirstChild();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->getTypeId(), c.typeId);
            EXPECT_STREQ(e->getTypeName(), c.typeName);
        });
    }
}

// Content split into pieces: a compiler target's text and a scalar's number join across them.
TEST_F(ColladaFixture, EffectElementContentJoinsAcrossPieces)
{
    // A CDATA section makes the XML parser deliver the text around it and inside it separately,
    // which forces several pieces without relying on block boundaries.
    const Parsed parsed =
        parseDocument(colladaDocument("<shader><compiler_target>arb<![CDATA[vp1]]></compiler_target></shader>"
                                      "<xfov>1<![CDATA[2.5]]> 7</xfov>"),
                      [](PColladaLoaderExpat& context) {
                          // The target is nested in the shader, hence the two steps down; xfov is
                          // the shader's next sibling and so child 1 of the root.
                          auto* target =
                              daeCast<domCompilerTarget>(context.getRoot()->getFirstChild()->getFirstChild());
                          ASSERT_NE(target, nullptr);
                          EXPECT_STREQ(target->getContent(), "arbvp1");
                          auto* xfov = daeCast<domXfov>(context.getRoot()->getChild(1));
                          ASSERT_NE(xfov, nullptr);
                          // "1" and "2.5" join into 12.5 because nothing separates them. The space
                          // before 7 ends that number, and the 7 is not taken as the value.
                          EXPECT_FLOAT_EQ(xfov->getValues()[0], 12.5f);
                      });
    EXPECT_EQ(parsed.result, PE_RESULT_NO_ERROR);
}

} // namespace
} // namespace ColladaTest
