/*
 * Forwards a decoration's calls to a single Model that it owns. Objects come only from create,
 * which refuses a model without a root node, so the forwarding methods use the model without
 * checking it.
 */
#include "Client/ClientDecorationModel.h"

#include "Client/Model.h"

ClientDecorationModel* ClientDecorationModel::create(const std::string& modelName, int32_t layer)
{
    // Held by a unique_ptr so that the early return below deletes the model.
    std::unique_ptr<Model> model(
        Model::createFromFile(nullptr, modelName, 0, Vector2i(0, 0), Vector2i(0, 0), layer));
    // The missing root node is the sign that loading failed.
    if (model->getRootNode() == nullptr) {
        return nullptr;
    }
    return new ClientDecorationModel(model.release());
}

ClientDecorationModel::ClientDecorationModel(Model* model) : model(model) {}

// Defined here because the header only forward declares Model, and the unique_ptr needs the full
// class to delete it.
ClientDecorationModel::~ClientDecorationModel() = default;

Ruviv::PNode* ClientDecorationModel::getRootNode() const
{
    return model->getRootNode();
}

Vectormath::Aos::Vector3 ClientDecorationModel::getPosition() const
{
    return model->getPosition();
}

void ClientDecorationModel::setScale(float x, float y)
{
    model->setScale(x, y);
}

void ClientDecorationModel::setAnchoredSize(const Vector2& size)
{
    model->setBoxSize(size);
}

void ClientDecorationModel::disableAutoUpright()
{
    model->clearFollowSplit();
}

void ClientDecorationModel::setUpright(bool up)
{
    // The model takes a side number: 1 for upright, 0 for upside down.
    model->setUpright(up ? 1 : 0);
}

void ClientDecorationModel::setWorldPosition(const Vectormath::Aos::Vector3& position)
{
    model->setPosition(position);
}

void ClientDecorationModel::setBaseMatrix(const Vectormath::Aos::Matrix4& matrix)
{
    model->setBaseMatrix(matrix);
}

void ClientDecorationModel::setPaletteController(PaletteController* controller)
{
    model->setPaletteController(controller);
}

PaletteController* ClientDecorationModel::getPaletteController() const
{
    return model->getPaletteController();
}
