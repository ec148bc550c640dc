#pragma once

// Pieces of the scripts the frame benchmarks run the program on, and the reading of what it wrote.

#include <fstream>
#include <iterator>
#include <string>

namespace BenchScript {

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Updates of a 60th of a second, nothing drawn.
inline std::string frames(int count)
{
    std::string text;
    for (int frame = 0; frame < count; ++frame) {
        text += "Animate(0.016)\n";
    }
    return text;
}

// Frames as the program's loop runs them: the update, then the drawing.
inline std::string drawnFrames(int count)
{
    std::string text;
    for (int frame = 0; frame < count; ++frame) {
        text += "Animate(0.016)\nRenderFrame()\n";
    }
    return text;
}

// A key held for three updates, then let go for three.
inline std::string press(const std::string& key)
{
    return "KeyDown(" + key + ")\n" + frames(3) + "KeyUp(" + key + ")\n" + frames(3);
}

} // namespace BenchScript
