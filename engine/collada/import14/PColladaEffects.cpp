/*
 * Turns the images and effects of a COLLADA 1.4 document into engine textures and shader groups,
 * and keeps textures and common-profile groups on their DOM elements as user objects. Images
 * should be converted before effects, because the last lookup for a diffuse sampler reads what the
 * image step stored and loads nothing itself. An effect with a Cg profile goes to the Cg
 * conversion; otherwise its first common profile picks a Lambert or Phong group, which then gets
 * default parameters, blending where needed and a diffuse texture.
 */
#include "collada/dom/domDocument.h"
#include "collada/dom/domEffects.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domInstances.h"
#include "collada/dom/domLibraries.h"
#include "collada/dom/domParams.h"
#include "collada/import14/PCgFxPasses.h"
#include "collada/import14/colladaPrintf.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "collada/loader/PColladaPaths.h"
#include "core/PStream.h"
#include "core/PLinkHandler.h"
#include "render/PShaderGroup.h"
#include "render/PTexture.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace Ruviv {

namespace {

// A shading model's children that become default parameters of the same names, in order; the
// last two only for the models with highlights.
daeElementCommonColor* valueOf(const daeElementShader& model, uint32_t index)
{
    // The order has to match kParameterNames entry by entry, since the caller uses one index for
    // both: index 1 is emission here and "emission" there. The index is not checked, so it must
    // stay within 0 to 8.
    daeElementCommonColor* values[] = {model.ambient,      model.emission,     model.diffuse,
                                       model.reflective,   model.reflectivity, model.transparent,
                                       model.transparency, model.specular,     model.shininess};
    return values[index];
}
constexpr const char* kParameterNames[] = {"ambient",      "emission",     "diffuse",
                                           "reflective",   "reflectivity", "transparent",
                                           "transparency", "specular",     "shininess"};
// Ends the Lambert loop at index 6, transparency; specular (7) and shininess (8) are left out.
constexpr uint32_t kCommonParameterCount = 7;

// A float value, else a colour; a texture, param or surface sets nothing. A name the programs do
// not declare is skipped.
void setDefaultParameters(PShaderGroup& group, const daeElementShader& model, bool highlights)
{
    const uint32_t count = highlights ? 9 : kCommonParameterCount;
    for (uint32_t i = 0; i < count; ++i) {
        const daeElementCommonColor* value = valueOf(model, i);
        if (value == nullptr) {
            continue;
        }
        if (value->floatValue != nullptr) {
            (void)group.setParameterFloatByName(kParameterNames[i], value->floatValue->getValues()[0], 0);
        } else if (value->color != nullptr) {
            const float* rgba = value->color->getValues();
            (void)group.setParameterVector4ByName(
                kParameterNames[i], Vectormath::Aos::Vector4(rgba[0], rgba[1], rgba[2], rgba[3]), 0);
        }
    }
    // A diffuse given as a texture has no number for the loop to set, so white is set in its
    // place. Coming after the loop, this also overrides a float or colour diffuse set there.
    if (model.diffuse != nullptr && model.diffuse->texture != nullptr) {
        (void)group.setParameterVector4ByName("diffuse", Vectormath::Aos::Vector4(1.0f, 1.0f, 1.0f, 1.0f), 0);
    }
}

const domTexture* textureOf(const daeElementCommonColor* value)
{
    return value != nullptr ? value->texture : nullptr;
}

const domNewParam* findNewParam(const daeElementList<domNewParam>& list, const char* sid)
{
    for (uint32_t i = 0; i < list.getCount(); ++i) {
        const domNewParam* param = list.get(i);
        if (param != nullptr && std::strcmp(param->getSid(), sid) == 0) {
            return param;
        }
    }
    return nullptr;
}

// The texture of a converted image, or null for any other element.
PTexture* imageTexture(daeElement* element)
{
    // The cast is unchecked; it holds because processImages and getTexture store nothing but
    // createTexture's result on an image. An image not converted yet gives null too.
    auto* image = daeCast<domImage>(element);
    return image != nullptr ? static_cast<PTexture*>(image->getUserObject()) : nullptr;
}

// The element the surface's first init_from (else its cube's "all", else its "primary") refers to;
// null without a reference, and with a message when the reference names nothing.
daeElement* findSurfaceTarget(const domSurface* surface)
{
    if (surface == nullptr) {
        return nullptr;
    }
    const daeElementLinkBase* link = nullptr;
    // Just the first init_from counts, and when it is there the cube is not looked at, even if the
    // reference turns out to name nothing.
    if (surface->initFrom.getCount() > 0 && surface->initFrom.get(0) != nullptr) {
        link = &surface->initFrom.get(0)->getLink();
    } else if (surface->initCube != nullptr) {
        const domInitCube* cube = surface->initCube;
        if (cube->all != nullptr && cube->all->hasRef) {
            link = &cube->all->ref;
        } else if (cube->primary != nullptr && cube->primary->hasRef) {
            link = &cube->primary->ref;
        }
    }
    if (link == nullptr) {
        return nullptr;
    }
    if (link->getTarget() == nullptr) {
        colladaPrintf(
            "getTexture: When loading your COLLADA 1.4 file the loader was unable to find \"%s\" - this "
            "means that an <init_from> or <init_cube> was incorrect\n",
            link->getText());
    }
    return link->getTarget();
}

} // namespace

// Reads what is already converted and loads nothing, so an image not converted before this call
// yields null.
PTexture* getTexture(const domSurface* surface)
{
    return imageTexture(findSurfaceTarget(surface));
}

PTexture* getTexture(PColladaLoader1_4& loader, const domSurface* surface)
{
    daeElement* target = findSurfaceTarget(surface);
    if (PTexture* texture = imageTexture(target)) {
        return texture;
    }
    // An image the image step did not convert (one inside an effect, or one whose file did not
    // load then) is converted now.
    auto* image = daeCast<domImage>(target);
    // createTexture sets textureTried on its first attempt, so an image that failed once, in
    // processImages or here, is not loaded again for further surfaces that refer to it.
    if (image == nullptr || image->textureTried) {
        return nullptr;
    }
    PTexture* texture = loader.createTexture(*image);
    if (texture != nullptr) {
        image->setUserObject(texture);
    }
    return texture;
}

// Does not look at textureTried, so running this after getTexture has converted a library image
// would load that image again and replace its stored texture.
void PColladaLoader1_4::processImages(domCOLLADA& root)
{
    for (uint32_t l = 0; l < root.libraryImages.getCount(); ++l) {
        const domImageLibrary* library = root.libraryImages.get(l);
        for (uint32_t i = 0; library != nullptr && i < library->image.getCount(); ++i) {
            if (domImage* image = library->image.get(i)) {
                image->setUserObject(createTexture(*image));
            }
        }
    }
}

PTexture* PColladaLoader1_4::createTexture(domImage& image)
{
    // Set ahead of the first early return, so that a missing init_from or a failed load counts as
    // a try too.
    image.textureTried = true;
    if (image.initFrom == nullptr) {
        return nullptr;
    }
    const char* reference = image.initFrom->getLink().getText();
    PTexture* texture = loadTextureFromColladaPath(reference, database, nullptr);
    if (texture == nullptr) {
        return nullptr;
    }
    // A name already taken leaves the texture the name its reader gave it.
    if (image.hasId()) {
        (void)texture->rename(image.getId());
    }
    // The file is opened once more, by the same rule, for the names it was found under.
    const std::unique_ptr<PStream> stream(openColladaFile(reference, database, nullptr));
    // If this second open fails, the texture is still returned, just without the two file name
    // attributes.
    if (stream != nullptr) {
        const std::string fileName = stream->getFileName() != nullptr ? stream->getFileName() : "";
        std::string pathName = stream->getDirectory() != nullptr ? stream->getDirectory() : "";
        // The separator is added only where it is missing: "maps" or "maps/" with "a.png" gives
        // "maps/a.png", and an empty directory leaves "a.png" rather than "/a.png", which would
        // name the root folder.
        if (!pathName.empty() && pathName.back() != '/') {
            pathName += '/';
        }
        pathName += fileName;
        // The folder of a name with a "./" or a sub folder comes back joined by the stream as found.
        pathName = std::filesystem::path(pathName).lexically_normal().string();
        // An attribute the texture already holds keeps its value.
        (void)addUserAttribute(texture, "TextureFileName", "string", fileName.c_str(), nullptr);
        (void)addUserAttribute(texture, "TextureFilePathName", "string", pathName.c_str(), nullptr);
        stream->close();
    }
    return texture;
}

PResult PColladaLoader1_4::processEffects(domCOLLADA& root)
{
    for (uint32_t l = 0; l < root.libraryEffects.getCount(); ++l) {
        const domEffectLibrary* library = root.libraryEffects.get(l);
        for (uint32_t e = 0; library != nullptr && e < library->effect.getCount(); ++e) {
            domEffect* effect = library->effect.get(e);
            if (effect == nullptr) {
                continue;
            }
            // The presence of a Cg profile decides, so the common profile is passed over even when
            // the first Cg entry is null. Further Cg profiles are not read.
            if (effect->profileCG.getCount() > 0) {
                if (const domCgProfile* profile = effect->profileCG.get(0)) {
                    const PResult result = convertCgEffect(*this, *effect, *profile);
                    if (result != PE_RESULT_NO_ERROR) {
                        return result;
                    }
                }
                continue;
            }
            if (effect->profileCOMMON.getCount() == 0) {
                continue;
            }
            convertCommonProfile(*effect, *effect->profileCOMMON.get(0));
        }
    }
    return PE_RESULT_NO_ERROR;
}

void PColladaLoader1_4::convertCommonProfile(domEffect& effect, const domCOMMONProfile& profile)
{
    const domTechnique* technique = profile.technique;
    if (technique == nullptr) {
        return;
    }
    // A non-null group implies a non-null model, since the branches that create a group set the
    // model first; the code after the null test relies on this.
    PShaderGroup* group = nullptr;
    const daeElementShader* model = nullptr;
    const domTexture* diffuseTexture = nullptr;
    if (technique->lambert != nullptr) {
        model = technique->lambert;
        diffuseTexture = textureOf(model->diffuse);
        group = createLambertShaderGroup(diffuseTexture != nullptr ? 1 : 0, database);
        if (group != nullptr) {
            setDefaultParameters(*group, *model, false);
        }
    } else if (technique->phong != nullptr || technique->blinn != nullptr) {
        // With both, the texture may come from either and the parameters come from the phong.
        const domTexture* phongTexture =
            technique->phong != nullptr ? textureOf(technique->phong->diffuse) : nullptr;
        const domTexture* blinnTexture =
            technique->blinn != nullptr ? textureOf(technique->blinn->diffuse) : nullptr;
        diffuseTexture = phongTexture != nullptr ? phongTexture : blinnTexture;
        model = technique->phong != nullptr ? static_cast<const daeElementShader*>(technique->phong)
                                            : static_cast<const daeElementShader*>(technique->blinn);
        group = createPhongShaderGroup(diffuseTexture != nullptr ? 1 : 0, database);
        if (group != nullptr) {
            setDefaultParameters(*group, *model, true);
        }
    } else if (technique->constant != nullptr) {
        colladaPrintf(
            "PColladaLoader1_4::processEffects: Found a constant shader - currently unsupported.\n");
    }
    // Null here means a constant model, a technique with none of these models, or a failed
    // creation; the effect then gets no user object from this method.
    if (group == nullptr) {
        return;
    }
    const domTexture* transparentTexture = textureOf(model->transparent);
    // Transparency is recognised by sampler name, not by image: diffuse and transparent both
    // naming "skin-sampler" match, while two samplers over one image do not. The getPass test is
    // needed because makeTransparent uses pass 0 unchecked.
    if (diffuseTexture != nullptr && transparentTexture != nullptr &&
        diffuseTexture->texture.text != nullptr && transparentTexture->texture.text != nullptr &&
        std::strcmp(diffuseTexture->texture.text, transparentTexture->texture.text) == 0 &&
        group->getPass(0) != nullptr) {
        makeTransparent(*group);
    }
    if (diffuseTexture != nullptr) {
        PTexture* texture = findDiffuseTexture(*technique, profile, diffuseTexture->texture.get());
        if (texture != nullptr) {
            (void)group->setParameterTextureByName("texture", group, texture, 0, getDefaultLinkHandler());
        }
    }
    effect.setUserObject(group);
}

void PColladaLoader1_4::makeTransparent(PShaderGroup& group)
{
    constexpr uint32_t kBlendSourceAlpha = 6;
    constexpr uint32_t kBlendOneMinusSourceAlpha = 7;
    constexpr uint32_t kAlphaGreater = 4;
    PShaderGroupPass* pass = group.getPass(0);
    pass->setBlendState(true, kBlendSourceAlpha, kBlendOneMinusSourceAlpha);
    // With a greater-than test against 0.1, a fragment of alpha 0.05 is dropped and one of alpha
    // 0.5 goes on to blending.
    pass->setAlphaTestState(true, kAlphaGreater, 0.1f);
    PShaderProgram* fragment = createAlphaTexturedFragmentProgram(database);
    // The group is updated only once the pass has accepted the new program. If creating or setting
    // it fails, the blend and alpha test states set above stay in force.
    if (fragment != nullptr &&
        pass->setFragmentProgram(&group, fragment, getDefaultLinkHandler()) == PE_RESULT_NO_ERROR) {
        (void)group.updateFromPrograms();
    }
    // Source-alpha blending mixes with what is already in the frame buffer, so the result depends
    // on the order in which instances are drawn.
    group.setInstancesRequireSorting(true);
}

PTexture* PColladaLoader1_4::findDiffuseTexture(const domTechnique& technique,
                                                const domCOMMONProfile& profile, const char* sampler)
{
    // Remembers the scope the sampler was found in, because its surface is looked up in that same
    // list. A technique's newparam hides one of the same sid in the profile.
    const daeElementList<domNewParam>* list = &technique.newparam;
    const domNewParam* param = findNewParam(*list, sampler);
    if (param == nullptr) {
        list = &profile.newparam;
        param = findNewParam(*list, sampler);
    }
    PTexture* texture = nullptr;
    if (param != nullptr && param->sampler2D != nullptr && param->sampler2D->source != nullptr) {
        const domNewParam* surface = findNewParam(*list, param->sampler2D->source->getContent());
        if (surface != nullptr) {
            texture = getTexture(*this, surface->surface);
        }
    }
    // Last resort: the sampler name is taken as the name of an image element itself. imageTexture
    // loads nothing, so this finds a texture only if that image was converted earlier.
    if (texture == nullptr) {
        texture = imageTexture(context->findElement(sampler));
    }
    return texture;
}

} // namespace Ruviv
