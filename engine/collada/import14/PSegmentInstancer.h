#pragma once

#include "collada/import14/PSegmentVisitors.h"

namespace Ruviv {

class PColladaLoader1_4;
class PDatabase;
class PRenderDataSource;
class PRenderInstance;
class PShaderGroup;
class PShaderInstance;
class PVisibleRenderNode;
class domBind;
class domBindVertexInput;
class domEffect;
class domExtra;
class domMaterial;
class domNewParam;
class domSetParam;

// Draws the primitives of one material binding: every primitive whose "material" is the binding's
// symbol (letter case kept) gets a shader instance of the effect's group, named
// "<node>_<effect>Instance" made unique, with the instance effect's setparam values and textures
// and the binding's binds to scene lights, and a render instance on the render node drawing the
// primitive's data source (through a skinning network on a skin node); then the vertex-input
// bindings choose the texture-coordinate streams. An effect without a converted group draws with
// the default group 1 ("sampleMaterial") through "transformLight"; an instancer without an effect
// (the binding's material or effect did not resolve) draws a render node's primitives with the
// default group their streams choose, as an instance without a binding does. Owns nothing.
class PSegmentInstancer : public PSegmentVisitor
{
public:
    PSegmentInstancer(PVisibleRenderNode* renderNode, domEffect* effect, const char* symbol,
                      const daeElementList<domSetParam>* setparams, const daeElementList<domBind>* binds,
                      PColladaLoader1_4& loader)
        : symbol(symbol), effect(effect), renderNode(renderNode), setparams(setparams), binds(binds),
          loader(loader)
    {
    }

    // Each draws the primitive as above; 9 when it has no data source to draw (which ends the walk).
    PResult visitTristrips(domTristrips& element) override { return visitPrimitive(element, element.input); }
    PResult visitTrifans(domTrifans& element) override { return visitPrimitive(element, element.input); }
    PResult visitTriangles(domTriangles& element) override { return visitPrimitive(element, element.input); }
    PResult visitPolylist(domPolylist& element) override { return visitPrimitive(element, element.input); }
    PResult visitPolygons(domPolygons& element) override { return visitPrimitive(element, element.input); }
    PResult visitLinestrips(domLinestrips& element) override
    {
        return visitPrimitive(element, element.input);
    }
    PResult visitLines(domLines& element) override { return visitPrimitive(element, element.input); }

    // The data source drawn for the primitive: its converted data source, or null.
    virtual PRenderDataSource* getInstancedSource(daeElementPolygon& primitive);

    // Draws source (built from base) when the material is the symbol; 0.
    PResult instancePrimitive(PRenderDataSource* source, PRenderDataSource* base, const char* material,
                              const daeElementList<domInput>& inputs);
    // A shader instance of the effect's group with its animated targets, setparams and binds; null
    // without a group or when it cannot be made.
    PShaderInstance* createShaderInstance(PDatabase* database);
    // Sets the object parameter of that name to the light the target names: a light (its first
    // instance's light node), or a node ("node/light.member" picks the node's instance of that
    // light, else the node's own light node or its first child's).
    void processParameterUpdate(const char* name, const char* target, PShaderGroup& group,
                                PShaderInstance& instance);

    void setMaterial(domMaterial* value) { material = value; }
    void setVertexInputs(const daeElementList<domBindVertexInput>* value) { vertexInputs = value; }

private:
    PResult visitPrimitive(daeElementPolygon& primitive, const daeElementList<domInput>& inputs);
    void applySetparams(PShaderInstance& instance);
    void applyBind(const domBind& bind, const daeElementList<domNewParam>& newparams, PShaderGroup& group,
                   PShaderInstance& instance);
    void bindVertexInputs(PRenderDataSource* source, PRenderDataSource* base,
                          const daeElementList<domInput>& inputs, const PRenderInstance* previousFirst);

    const char* symbol;
    domEffect* effect;
    PVisibleRenderNode* renderNode;
    const daeElementList<domSetParam>* setparams;
    const daeElementList<domBind>* binds;
    PColladaLoader1_4& loader;
    domMaterial* material = nullptr;
    const daeElementList<domBindVertexInput>* vertexInputs = nullptr;
};

// The instancer of skinned meshes: draws the data source the skinning left on each primitive.
class PSegmentSkinInstancer final : public PSegmentInstancer
{
public:
    using PSegmentInstancer::PSegmentInstancer;

    PRenderDataSource* getInstancedSource(daeElementPolygon& primitive) override;
};

// The "name" of the first named "param" of the first "RUVV" technique among the extras, which
// binds by the engine's own parameter name; null without one.
const char* ruvivParameterName(const daeElementList<domExtra>& extras);

// The sampler states texture addressing takes from a wrap text ("CLAMP", "BORDER", "WRAP" ...)
// and a filter text combined with a mip filter text; 6 for no filter text (nothing to set).
uint32_t colladaWrapCode(const char* text);
uint32_t colladaFilterCode(const char* filter, const char* mipFilter);

} // namespace Ruviv
