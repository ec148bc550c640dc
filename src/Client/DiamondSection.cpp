/*
 * Wraps a geometry node and moves or scales it through its render node's local matrix. Without a
 * node, setters do nothing.
 */
#include "Client/DiamondSection.h"

#include "Presentation/SceneGeometryNode.h"

#include "render/PRenderNode.h"

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

} // namespace

// The section owns its node; detach() only unhooks it, and it is destroyed here.
DiamondSection::~DiamondSection()
{
    destroyGeometryNode(node);
}

Ruviv::PNode* DiamondSection::getNode() const
{
    return node != nullptr ? node->renderNode : nullptr;
}

void DiamondSection::setPosition(const Vector2& position)
{
    if (Ruviv::PNode* renderNode = getNode()) {
        Matrix4 matrix = renderNode->getLocalMatrix();
        // Replaces only the translation, so an earlier scale survives; z becomes 0.
        matrix.setTranslation(Vector3(position.x, position.y, 0.0f));
        renderNode->setLocalMatrix(matrix);
    }
}

Vector2 DiamondSection::getPosition() const
{
    if (Ruviv::PNode* renderNode = getNode()) {
        const Vector3 translation = renderNode->getLocalMatrix().getTranslation();
        return Vector2(translation.getX(), translation.getY());
    }
    return Vector2();
}

void DiamondSection::setScale(const Vector2& scale)
{
    if (Ruviv::PNode* renderNode = getNode()) {
        const Vector3 translation = renderNode->getLocalMatrix().getTranslation();
        // Builds a fresh matrix, so scales do not multiply: 2 followed by 3 gives 3. The
        // translation has to be carried over by hand.
        Matrix4 matrix = Matrix4::scale(Vector3(scale.x, scale.y, 1.0f));
        matrix.setTranslation(translation);
        renderNode->setLocalMatrix(matrix);
    }
}

void DiamondSection::detach()
{
    if (node != nullptr) {
        node->detach();
    }
}
