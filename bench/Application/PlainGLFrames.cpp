// The peer of the program's frame: as many draw calls and triangles a frame as the program draws,
// through the plainest GL there is (one static vertex buffer and index buffer uploaded once, one
// program, one uniform set per draw), in a window of the same size on the same video driver. What it
// spends is the least a frame with that many draws costs the GL below the program.
//
// Usage: plain_gl_frames DRAWS TRIANGLES FRAMES WIDTH HEIGHT
// Writes "cpu_per_frame SECONDS" and "wall_per_frame SECONDS" on standard output; exit 1 when the
// window or the context cannot be made, 2 for bad arguments.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

namespace {

double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool readCount(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

GLuint compile(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    return compiled != 0 ? shader : 0;
}

} // namespace

int main(int argc, char** argv)
{
    long draws = 0, triangles = 0, frames = 0, width = 0, height = 0;
    if (argc != 6 || !readCount(argv[1], 1, 100000, draws) || !readCount(argv[2], 0, 50000000, triangles) ||
        !readCount(argv[3], 1, 100000, frames) || !readCount(argv[4], 16, 8192, width) ||
        !readCount(argv[5], 16, 8192, height)) {
        std::fprintf(stderr, "usage: plain_gl_frames DRAWS TRIANGLES FRAMES WIDTH HEIGHT\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("plain GL frames", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          static_cast<int>(width), static_cast<int>(height), SDL_WINDOW_OPENGL);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        std::fprintf(stderr, "no GL context: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    // The program's scripted runs draw as fast as they can: so does the peer.
    (void)SDL_GL_SetSwapInterval(0);

    const GLuint vertexShader = compile(GL_VERTEX_SHADER, "uniform vec2 offset;\n"
                                                          "attribute vec2 position;\n"
                                                          "attribute vec4 colour;\n"
                                                          "varying vec4 shade;\n"
                                                          "void main() {\n"
                                                          "  shade = colour;\n"
                                                          "  gl_Position = vec4(position + offset, 0.0, 1.0);\n"
                                                          "}\n");
    const GLuint fragmentShader = compile(GL_FRAGMENT_SHADER, "varying vec4 shade;\n"
                                                              "void main() { gl_FragColor = shade; }\n");
    if (vertexShader == 0 || fragmentShader == 0) {
        std::fprintf(stderr, "the shaders do not compile\n");
        return 1;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "colour");
    glLinkProgram(program);
    glUseProgram(program);
    const GLint offset = glGetUniformLocation(program, "offset");

    // The triangles in pairs, as quads of a grid over the whole window: the frame covers each pixel
    // once, blended, as a frame of sprites and tiles over a background does.
    struct Vertex
    {
        float x, y;
        uint8_t colour[4];
    };
    const long quads = std::max(1L, (triangles + 1) / 2);
    long columns = 1;
    while (columns * columns < quads) {
        ++columns;
    }
    const long rows = (quads + columns - 1) / columns;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    vertices.reserve(static_cast<size_t>(quads) * 4);
    indices.reserve(static_cast<size_t>(quads) * 6);
    for (long quad = 0; quad < quads; ++quad) {
        const float x0 = -1.0f + 2.0f * static_cast<float>(quad % columns) / static_cast<float>(columns);
        const float y0 = -1.0f + 2.0f * static_cast<float>(quad / columns) / static_cast<float>(rows);
        const float x1 = x0 + 2.0f / static_cast<float>(columns);
        const float y1 = y0 + 2.0f / static_cast<float>(rows);
        const auto base = static_cast<uint32_t>(vertices.size());
        const uint8_t shade = static_cast<uint8_t>(64 + quad % 128);
        for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x1, y1}, std::pair{x0, y1}}) {
            vertices.push_back({x, y, {shade, shade, shade, 200}});
        }
        for (uint32_t corner : {0u, 1u, 2u, 0u, 2u, 3u}) {
            indices.push_back(base + corner);
        }
    }
    indices.resize(static_cast<size_t>(triangles) * 3);
    GLuint buffers[2] = {0, 0};
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, colour)));
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));

    // The triangles shared out among the draws, the first ones taking one more.
    auto frame = [&]() {
        glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        long first = 0;
        for (long draw = 0; draw < draws; ++draw) {
            const long count = triangles / draws + (draw < triangles % draws ? 1 : 0);
            glUniform2f(offset, 0.0f, 0.0f);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 3), GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(first * 3 * sizeof(uint32_t))));
            first += count;
        }
        SDL_GL_SwapWindow(window);
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
        }
    };
    // A few frames first, so that the shader variants are built before the measure.
    for (int warm = 0; warm < 5; ++warm) {
        frame();
    }
    glFinish();
    const double cpuStart = processorSeconds();
    const double wallStart = wallSeconds();
    for (long i = 0; i < frames; ++i) {
        frame();
    }
    glFinish();
    const double cpu = processorSeconds() - cpuStart;
    const double wall = wallSeconds() - wallStart;
    std::printf("cpu_per_frame %.9f\nwall_per_frame %.9f\n", cpu / static_cast<double>(frames),
                wall / static_cast<double>(frames));
    const bool failed = glGetError() != GL_NO_ERROR;
    glDeleteBuffers(2, buffers);
    glDeleteProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return failed ? 1 : 0;
}
