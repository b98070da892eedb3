/*
 * Copies a texture over the bound framebuffer by drawing one oversized triangle that samples it.
 * The first draw builds the program, vertex array and sampler, and later draws reuse them. Each
 * draw then makes sure a texture view of the given back buffer exists, sets the viewport, binds
 * and draws. Vertex arrays are not shared between contexts, so drawing and destruction belong on
 * the context that built them.
 */
#include "platform/gpu/gl_window_presenter.h"

namespace Vantor::Platform::Gpu {
namespace {

// Texture coordinates follow clip space directly: with the upper-left clip origin, clip y = -1
// is the window's top row and takes the back buffer's row 0.
constexpr const char* vertexSource = R"(#version 450
layout(location = 0) out vec2 texCoord;
void main() {
    vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    texCoord = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* fragmentSource = R"(#version 450
layout(binding = 0) uniform sampler2D image;
layout(location = 0) in vec2 texCoord;
layout(location = 0) out vec4 colour;
void main() { colour = texture(image, texCoord); }
)";

GLuint compile(GLenum stage, const char* source) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

WindowPresenter::~WindowPresenter() {
    glDeleteProgram(program);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteSamplers(1, &sampler);
    glDeleteTextures(1, &view);
}

bool WindowPresenter::prepare() {
    // A failed build is remembered too, so later frames return at once instead of compiling the
    // shaders again.
    if (program || failed)
        return !failed;
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
    GLint linked = GL_FALSE;
    if (vertex && fragment) {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
    }
    // Attached shaders are only flagged here and go away with the program; the 0 of a failed
    // compile is ignored.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (!linked) {
        glDeleteProgram(program);
        program = 0;
        failed = true;
        return false;
    }
    glCreateVertexArrays(1, &vertexArray);
    glCreateSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

// The back buffer is read through a view of plain RGBA8, so the sRGB bytes arrive undecoded.
void WindowPresenter::viewBackBuffer(GLuint backBuffer) {
    if (backBuffer == viewSource && view)
        return;
    glDeleteTextures(1, &view);
    // glTextureView needs a name without a target, which glGenTextures gives and glCreateTextures
    // would not.
    glGenTextures(1, &view);
    glTextureView(view, GL_TEXTURE_2D, backBuffer, GL_RGBA8, 0, 1, 0, 1);
    viewSource = backBuffer;
}

int WindowPresenter::draw(GLuint backBuffer, int width, int height) {
    if (!prepare())
        return 0;
    viewBackBuffer(backBuffer);
    glViewportIndexedf(0, 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    glUseProgram(program);
    glBindVertexArray(vertexArray);
    glBindTextureUnit(0, view);
    glBindSampler(0, sampler);
    // Vertices 0, 1 and 2 land at clip (-1,-1), (3,-1) and (-1,3), so the triangle covers the
    // whole viewport while texCoord runs from 0 to 1 across it.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glUseProgram(0);
    return 8;
}

} // namespace Vantor::Platform::Gpu
