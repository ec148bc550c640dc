#pragma once

#include <string>

namespace Ruviv {
class PShaderGroup;
class PShaderGroupPass;
class PShaderInstance;
} // namespace Ruviv

// The game's named material program: a vertex and fragment program pair compiled once as an engine
// shader group in the catalogue's shader database, from which meshes and models get shader instances.
// The content catalogue creates every Shader and keeps it; all users of a name share one group. Main
// thread only.
class Shader
{
public:
    // Obtains the program pair's group from the catalogue; it stays without group when a program
    // cannot be made.
    Shader(std::string name, std::string vertexProgram, std::string fragmentProgram);
    virtual ~Shader() = default;
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // Pass 0 of the group; null without group.
    Ruviv::PShaderGroupPass* getFirstPass() const;
    // A new instance "<name>_shader..." of the group in the main render database, held exclusively
    // meanwhile; null without group or database.
    Ruviv::PShaderInstance* createShaderInstance() const;
    // The one-time set-up of a group drawing blended sprites: its instances sorted, the lowest sort
    // priority, and premultiplied-alpha blending (ONE, ONE_MINUS_SRC_ALPHA) on every pass.
    void enableBlending();

    const std::string& getName() const { return name; }
    const std::string& getVertexProgram() const { return vertexProgram; }
    const std::string& getFragmentProgram() const { return fragmentProgram; }
    Ruviv::PShaderGroup* getGroup() const { return group; }

protected:
    std::string name;
    std::string vertexProgram;
    std::string fragmentProgram;
    // Owned by the catalogue's shader database.
    Ruviv::PShaderGroup* group = nullptr;
};
