#pragma once

// Draws the back buffer over a window's own framebuffer. A full-screen triangle does it rather
// than a framebuffer blit: the software driver keeps memory it never frees after the first blit
// into a window, which would fail every leak-checked run with a window.

#include <epoxy/gl.h>

namespace Vantor::Platform::Gpu {

class WindowPresenter {
public:
    WindowPresenter() = default;
    ~WindowPresenter();
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    // Draws `backBuffer` (sRGB-encoded bytes, row 0 at the top) over the whole bound default
    // framebuffer of width x height, the bytes passing unchanged. The caller has switched off
    // blending, depth, stencil, culling, the scissor and sRGB writes. Returns the OpenGL calls
    // made, 0 when the presenter could not be built.
    int draw(GLuint backBuffer, int width, int height);

private:
    bool prepare();
    void viewBackBuffer(GLuint backBuffer);

    GLuint program = 0;
    GLuint vertexArray = 0;
    GLuint sampler = 0;
    GLuint view = 0;
    GLuint viewSource = 0;
    bool failed = false;
};

} // namespace Vantor::Platform::Gpu
