/*
 * Turns arrays of particle centres and colours into textured quads in the top scene's particle
 * layer. The constructor makes the shader controller first, then the segment set and node that
 * draw with its instance; setBehaviour must follow before update does any work. Each running
 * update passes the shared arrays to the behaviour, then derives the bounds, the vertex streams
 * and the shader parameters from the result. Render pointers may be null, and the drawing steps
 * then drop out while the arrays and placement stay usable. A finished emitter can go through
 * retire, fits and reuse instead of being destroyed.
 */
#include "Particles/ParticleEmitter.h"

#include "Particles/ParticleBehavior.h"

#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"
#include "Presentation/ColorPaletteControllers.h"
#include "Presentation/LevelServices.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"

#include "core/PDatabase.h"
#include "core/PDataType.h"
#include "core/PUniqueName.h"
#include "framework/PExtraGeometry.h"
#include "framework/PExtraRenderInstances.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderNode.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PShaderInstance.h"
#include "scene/PRootNode.h"

#include <algorithm>
#include <cstring>

using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

// Player slots the shader lights: Pim, then Lox.
constexpr int32_t kPlayerSlots = 2;
// Where the glow of a character that has not been seen yet stands: far out of view, so nothing glows
// at the corner of the screen the shader's zero would put it in.
constexpr float kAbsentScreenPosition = 1000.0f;
// Sizes the vertex streams, the corner tables and the loops that fill them, so all of these change
// together.
constexpr uint32_t kVerticesPerParticle = 4;
constexpr uint32_t kRepeatWrap = 1;
// The corners of a particle's quad, counter-clockwise from the lower left, and their texture
// coordinates.
constexpr float kCornerX[kVerticesPerParticle] = {-1.0f, 1.0f, 1.0f, -1.0f};
constexpr float kCornerY[kVerticesPerParticle] = {-1.0f, -1.0f, 1.0f, 1.0f};
constexpr float kCornerS[kVerticesPerParticle] = {0.0f, 1.0f, 1.0f, 0.0f};
// T falls as Y rises: the two lower corners take 1 and the two upper ones 0.
constexpr float kCornerT[kVerticesPerParticle] = {1.0f, 1.0f, 0.0f, 0.0f};

Ruviv::PSegmentSet* createPointSegmentSet(Ruviv::PDatabase* database, uint32_t count)
{
    // The order here fixes the stream numbers used in the rest of the code: 0 for positions, 1 for
    // texture coordinates, 2 for colours. The float counts per vertex (3, 2 and 4) must match what
    // the upload loops write.
    const Ruviv::Extra::StreamDefinition streams[] = {
        {Ruviv::kDataTypeFloat3, &Ruviv::PRenderType::vertex},
        {Ruviv::kDataTypeFloat2, &Ruviv::PRenderType::st},
        {Ruviv::kDataTypeFloat4, &Ruviv::PRenderType::color},
    };
    Ruviv::PUniqueName name(database, "%s", "pointSegmentSet");
    if (name.c_str() == nullptr) {
        return nullptr;
    }
    return Ruviv::Extra::createSegmentSet(database, name.c_str(), kVerticesPerParticle * count, 0, 0,
                                          Ruviv::kPrimitiveQuads, 3, streams);
}

Ruviv::PRenderNode* createChildRenderNode(Ruviv::PDatabase* database, Ruviv::PNode* root)
{
    Ruviv::PUniqueName name(database, "%s", "particleEmitter");
    Ruviv::PRenderNode* node = nullptr;
    if (name.c_str() == nullptr || database->createObject(name.c_str(), node) != Ruviv::PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    // Without a root the node is still returned, but hangs nowhere.
    if (root != nullptr) {
        (void)root->addChild(node);
    }
    return node;
}

// Walks from the segment set to its first data source and on to the stream, giving null as soon as
// a link is missing. Callers take null to mean that there is nothing to write.
float* streamData(Ruviv::PSegmentSet* segmentSet, uint32_t stream)
{
    Ruviv::PRenderDataSource* source = segmentSet != nullptr ? segmentSet->getRenderDataSource(0) : nullptr;
    Ruviv::PRenderStream* target = source != nullptr ? source->getStream(stream) : nullptr;
    return target != nullptr ? reinterpret_cast<float*>(target->getData()) : nullptr;
}

// Tells the renderer that a stream written through streamData has new contents. The segment set
// must not be null here; callers get this far only after streamData returned data for it.
void markChanged(Ruviv::PSegmentSet* segmentSet, uint32_t stream)
{
    Ruviv::PRenderDataSource* source = segmentSet->getRenderDataSource(0);
    if (Ruviv::PRenderStream* target = source != nullptr ? source->getStream(stream) : nullptr) {
        target->markDataDirty(true);
    }
}

} // namespace

ParticleEmitter::ParticleEmitter(uint32_t count, const std::string& textureName, int32_t paletteColumn,
                                 int32_t paletteRow)
    : textureName(textureName), paletteColumn(paletteColumn), paletteRow(paletteRow),
      scene(SceneStack::getInstance().getTopScene())
{
    // Without a top scene the controller is still made, with a null texture, so palette can be
    // used without a null check; only its instance is tested.
    Ruviv::PTexture* texture = scene != nullptr ? scene->loadTexture(textureName, kRepeatWrap, -1, false) : nullptr;
    palette = new ParticlePaletteController(texture, paletteColumn, paletteRow);
    if (Ruviv::PShaderInstance* instance = palette->getInstance()) {
        caveEnabledIndex = instance->findParameter("caveEnabled", 0);
        zoomIndex = instance->findParameter("zoom", 0);
        pimPositionIndex = instance->findParameter("pimPosition", 0);
        loxPositionIndex = instance->findParameter("loxPosition", 0);
        pimFluctuationIndex = instance->findParameter("pimFluctuation", 0);
        loxFluctuationIndex = instance->findParameter("loxFluctuation", 0);
    }
    // Has to come after the parameter lookups above, because it skips any index still at -1.
    placeGlowsOutOfView();
    arrays.count = count;
    arrays.positions = new Vector4[count];
    arrays.colours = new Vector4[count];
    // Comes last because it needs arrays.count for the size of the segment set and the
    // controller's shader instance for the render instances.
    if (scene != nullptr) {
        createRenderData(*scene);
    }
}

void ParticleEmitter::createRenderData(Scene& top)
{
    const uint32_t handle = top.getDatabaseHandle(DRAW_ORDER_PARTICLES);
    // The database stays locked exclusively while the segment set, the node and the render
    // instances are made in it, and is released only at the end.
    Ruviv::PDatabase* database = lockDatabase(handle, kDatabaseExclusive);
    if (database != nullptr) {
        segmentSet = createPointSegmentSet(database, arrays.count);
        node = createChildRenderNode(database, top.getRootNode(DRAW_ORDER_PARTICLES));
        writeTextureCoordinates();
    }
    // Node and segment set can fail separately. A node without a segment set is enabled but gets
    // no render instances, so it draws nothing.
    if (node != nullptr) {
        node->setEnabled(true);
        if (segmentSet != nullptr) {
            (void)Ruviv::Extra::createRenderInstances(node, segmentSet, palette->getInstance());
        }
    }
    unlockDatabase(handle);
}

ParticleEmitter::~ParticleEmitter()
{
    ClientServices& client = getClientServices();
    for (int32_t id : listenerIds) {
        client.notifyEmitterDestroyed(id, this);
    }
    // A listener must not call removeListener from this callback: the erase would invalidate the
    // iterators of the running loop. The same holds in retire.
    for (ParticleEmitterListener* listener : listeners) {
        listener->onEmitterDestroyed(this);
    }
    // The node and the segment set go before the palette controller, since the render instances
    // were made with the controller's shader instance.
    if (node != nullptr) {
        Scene::replaceShadersInNodeAndDelete(node, nullptr, true);
        delete node;
    }
    Ruviv::Extra::destroySegmentSet(segmentSet);
    delete behaviour;
    delete palette;
    delete[] arrays.colours;
    delete[] arrays.positions;
}

void ParticleEmitter::placeGlowsOutOfView()
{
    Ruviv::PShaderInstance* instance = palette->getInstance();
    if (instance == nullptr) {
        return;
    }
    // Only x and y carry the screen position; setShaderParameters fills the vector the same way.
    const Vector4 absent(kAbsentScreenPosition, kAbsentScreenPosition, 0.0f, 0.0f);
    for (int32_t index : {pimPositionIndex, loxPositionIndex}) {
        if (index >= 0) {
            (void)instance->setParameterVector4(static_cast<uint32_t>(index), absent);
        }
    }
}

void ParticleEmitter::retire()
{
    ClientServices& client = getClientServices();
    for (int32_t id : listenerIds) {
        client.notifyEmitterDestroyed(id, this);
    }
    for (ParticleEmitterListener* listener : listeners) {
        listener->onEmitterDestroyed(this);
    }
    // Forgetting the listeners keeps the destructor, or a second retire, from telling them again,
    // and lets the next effect start with none.
    listenerIds.clear();
    listeners.clear();
    if (node != nullptr) {
        node->setEnabled(false);
    }
}

bool ParticleEmitter::fits(uint32_t count, const std::string& name, int32_t column, int32_t row) const
{
    // The count must match exactly, as the arrays and the vertex streams were sized for it and are
    // never resized. The scene must match because the node sits in that scene's layer.
    return arrays.count == count && paletteColumn == column && paletteRow == row && textureName == name &&
           scene == SceneStack::getInstance().getTopScene();
}

void ParticleEmitter::reuse()
{
    // Makes the next update set the initial bounds again before anything else.
    started = false;
    transform = Vectormath::Aos::Matrix4::identity();
    boundsMinimum = boundsMaximum = Vector3(0.0f, 0.0f, 0.0f);
    // A new emitter's quads are empty until its first update: every corner at the origin, no colour.
    for (uint32_t stream : {0u, 2u}) {
        if (float* data = streamData(segmentSet, stream)) {
            // The length is counted in floats: for 10 particles, 4 * 10 * 3 = 120 for positions
            // and 4 * 10 * 4 = 160 for colours. Stream 1 is left out, as its coordinates are
            // written only once.
            const uint32_t floats = kVerticesPerParticle * arrays.count * (stream == 0 ? 3u : 4u);
            std::memset(data, 0, sizeof(float) * floats);
            markChanged(segmentSet, stream);
        }
    }
    placeGlowsOutOfView();
    if (node != nullptr) {
        node->setLocalMatrix(transform);
        node->setBounds(Point3(boundsMinimum), Point3(boundsMaximum));
        (void)node->moveToFront();
        node->setEnabled(true);
    }
}

void ParticleEmitter::removeListener(ParticleEmitterListener* listener)
{
    // Takes out every entry equal to the listener, so one added twice is gone after a single call;
    // one that was never added changes nothing.
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void ParticleEmitter::setBehaviour(ParticleBehavior* value)
{
    // The old behaviour must live until its storage has been taken over, hence the delete after
    // the handover. Setting the same behaviour again skips both but still attaches it anew. The
    // value must not be null, and the emitter owns it from here on.
    if (behaviour != nullptr && behaviour != value) {
        value->takeStorageOf(*behaviour);
        delete behaviour;
    }
    behaviour = value;
    behaviour->attach(this);
    started = false;
}

bool ParticleEmitter::isAlive() const
{
    // An emitter that has no behaviour yet counts as alive.
    return behaviour == nullptr || !behaviour->isFinished();
}

Vector2 ParticleEmitter::getPosition() const
{
    const Vector3 t = getTranslation();
    // Undoes the flip made when the emitter was placed: a translation of (30, -40) is the world
    // position (30, 40).
    return Vector2(t.getX(), -t.getY());
}

void ParticleEmitter::setPosition(const Vector3& p)
{
    transform.setTranslation(p);
    if (node != nullptr) {
        node->setLocalMatrix(transform);
    }
}

void ParticleEmitter::update(float frameTime)
{
    if (behaviour == nullptr) {
        return;
    }
    // Runs ahead of the suspension test, so an emitter whose behaviour starts suspended still gets
    // a box from the initial bounds.
    if (!started) {
        updateBounds(false);
        started = true;
    }
    if (behaviour->isSuspended() || arrays.count == 0) {
        return;
    }
    // The frame time travels inside the arrays, so it has to be stored before the behaviour reads
    // them.
    arrays.frameTime = frameTime;
    behaviour->updateParticles(arrays);
    updateBounds(true);
    uploadQuads();
    setShaderParameters();
}

void ParticleEmitter::updateBounds(bool includeParticles)
{
    const Rectanglef r = behaviour->getInitialBounds();
    // World y points down and the node's y up, so bottom and top change places: a rectangle with
    // top -5 and bottom 10 gives y from -10 to 5.
    Vector3 minimum(r.getLeft(), -r.getBottom(), 0.0f);
    Vector3 maximum(r.getRight(), -r.getTop(), 0.0f);
    // The box starts from the initial bounds and can only grow, so it never becomes smaller than
    // they are.
    if (includeParticles) {
        for (uint32_t i = 0; i < arrays.count; i += 4) {
            const Vector3 p = arrays.positions[i].getXYZ();
            minimum = Vectormath::Aos::minPerElem(minimum, p);
            maximum = Vectormath::Aos::maxPerElem(maximum, p);
        }
    }
    boundsMinimum = minimum;
    boundsMaximum = maximum;
    if (node != nullptr) {
        node->setBounds(Point3(minimum), Point3(maximum));
    }
}

// The corners' texture coordinates never change: they are written once, before the quads are first
// drawn. A draw uploads only the streams marked since the last one, so coordinates written with the
// first update would stay unseen when the emitter is drawn before it (a trail made after the frame's
// particle update), and every quad would sample the texture's empty corner.
void ParticleEmitter::writeTextureCoordinates()
{
    float* texCoords = streamData(segmentSet, 1);
    if (texCoords == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < arrays.count; ++i) {
        for (uint32_t corner = 0; corner < kVerticesPerParticle; ++corner) {
            *texCoords++ = kCornerS[corner];
            *texCoords++ = kCornerT[corner];
        }
    }
    markChanged(segmentSet, 1);
}

// A particle whose alpha is not above 0 shows nothing (the fragment program scales the whole
// premultiplied colour by it): its quad is laid down with every corner at its centre, so the
// rasteriser drops it before shading a pixel. Waiting particles lie stacked where they were made, and a
// pool of them drawn at full size covers the same few tiles of the screen hundreds of times a frame,
// which a software rasteriser shades on one of its threads while the frame waits.
void ParticleEmitter::uploadQuads()
{
    float* positions = streamData(segmentSet, 0);
    float* colours = streamData(segmentSet, 2);
    if (positions == nullptr || colours == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < arrays.count; ++i) {
        const Vector4& centre = arrays.positions[i];
        const Vector4& colour = arrays.colours[i];
        // The colour's z does double duty: it scales the quad's half size and is also uploaded as
        // the third colour component. A centre of (10, 20) with h = 2 puts the corners at (8, 18),
        // (12, 18), (12, 22) and (8, 22).
        const float h = colour.getW() > 0.0f ? colour.getZ() * PARTICLE_MASTER_SIZE : 0.0f;
        const float x = centre.getX();
        const float y = centre.getY();
        for (uint32_t corner = 0; corner < kVerticesPerParticle; ++corner) {
            *positions++ = x + kCornerX[corner] * h;
            *positions++ = y + kCornerY[corner] * h;
            *positions++ = 0.0f;
            *colours++ = colour.getX();
            *colours++ = colour.getY();
            *colours++ = colour.getZ();
            *colours++ = colour.getW();
        }
    }
    markChanged(segmentSet, 0);
    markChanged(segmentSet, 2);
}

void ParticleEmitter::setShaderParameters()
{
    Ruviv::PShaderInstance* instance = palette->getInstance();
    if (instance == nullptr) {
        return;
    }
    ClientServices& client = getClientServices();
    // Both tables follow the slot order that getPlayerGlow is asked for, so a slot's position and
    // flicker go to the same character.
    const int32_t positionIndex[kPlayerSlots] = {pimPositionIndex, loxPositionIndex};
    const int32_t fluctuationIndex[kPlayerSlots] = {pimFluctuationIndex, loxFluctuationIndex};
    for (int32_t slot = 0; slot < kPlayerSlots; ++slot) {
        Vector2 screen;
        float phaseSine = 0.0f;
        // When no glow is reported the parameters are left alone: the glow keeps its last place,
        // or the one out of view if it was never set.
        if (client.getPlayerGlow(slot, screen, phaseSine)) {
            (void)instance->setParameterVector4(static_cast<uint32_t>(positionIndex[slot]),
                                                Vector4(screen.x, screen.y, 0.0f, 0.0f));
            (void)instance->setParameterFloat(static_cast<uint32_t>(fluctuationIndex[slot]), phaseSine);
        }
    }
    // Without a camera the shader keeps the zoom it was last given.
    if (Camera* camera = client.getCamera()) {
        (void)instance->setParameterFloat(static_cast<uint32_t>(zoomIndex), camera->getZoom());
    }
    (void)instance->setParameterFloat(static_cast<uint32_t>(caveEnabledIndex),
                                      getLevelServices().isCaveEnabled() ? 1.0f : 0.0f);
}
