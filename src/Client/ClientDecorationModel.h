#pragma once

#include "Presentation/DecorationModel.h"

#include <cstdint>
#include <memory>
#include <string>

class Model;

// A decoration's model of the client world: a Model loaded without a level (a decoration chooses its
// side itself) and driven through the decoration's calls. Main thread only.
class ClientDecorationModel final : public DecorationModel
{
public:
    // The named model in the top scene's layer; null when the model cannot be loaded.
    static ClientDecorationModel* create(const std::string& modelName, int32_t layer);
    ~ClientDecorationModel() override;

    Ruviv::PNode* getRootNode() const override;
    Vectormath::Aos::Vector3 getPosition() const override;
    void setScale(float x, float y) override;
    void setAnchoredSize(const Vector2& size) override;
    void disableAutoUpright() override;
    void setUpright(bool up) override;
    void setWorldPosition(const Vectormath::Aos::Vector3& position) override;
    void setBaseMatrix(const Vectormath::Aos::Matrix4& matrix) override;
    void setPaletteController(PaletteController* controller) override;
    PaletteController* getPaletteController() const override;

private:
    explicit ClientDecorationModel(Model* model);

    std::unique_ptr<Model> model;
};
