#pragma once

#include "Presentation/PaletteListeners.h"
#include "Presentation/Shader.h"

#include <cstdint>
#include <string>

// A Shader whose group takes its colours from the current palette pair: it listens to the palette
// manager and loads the two palette textures into the group's parameters "palette1" and "palette2"
// whenever the pair changes, with the transition time in "transitionTime". The parameters live in the
// group, so every instance follows at once. Only the content catalogue makes one. Main thread only.
class PaletteShader : public Shader, public IPaletteListener
{
public:
    PaletteShader(std::string name, std::string vertexProgram, std::string fragmentProgram);
    ~PaletteShader() override;

    // Loads a palette through the top scene only when its name changed (the scene finds a texture it
    // has by name); the transition time is set every time. A palette the game has no texture of is
    // logged and the default palette (PALETTES_DEFAULT) is loaded in its place. A parameter the
    // programs lack is passed over; without a scene nothing is loaded (logged once) and the palettes
    // load on a later change.
    void onPaletteChanged(const std::string& palette1, const std::string& palette2,
                          float transitionTime) override;

    const std::string& getPalette1() const { return palette1; }
    const std::string& getPalette2() const { return palette2; }

private:
    void loadPalette(const std::string& textureName, std::string& loaded, int32_t parameterIndex);

    std::string palette1;
    std::string palette2;
    int32_t palette1Index = -1;
    int32_t palette2Index = -1;
    int32_t transitionTimeIndex = -1;
};
