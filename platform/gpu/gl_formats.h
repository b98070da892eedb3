#pragma once

// How each DXGI format is stored and moved in OpenGL, and what it may be bound as.

#include "platform/gpu/dxgi.h"

#include <epoxy/gl.h>

namespace Vantor::Platform::Gpu {

enum FormatCaps : uint32_t {
    CapTexture = 1u << 0,      // may be the format of a texture
    CapRenderTarget = 1u << 1, // may be rendered to
    CapDepth = 1u << 2,        // a depth (or depth-stencil) format
    CapSample = 1u << 3,       // may be read through a shader resource view
    CapVertex = 1u << 4,       // may be a vertex attribute
    CapIndex = 1u << 5,        // may be an index format
    CapTypeless = 1u << 6,     // a family format: views give it a type
    CapCompressed = 1u << 7,   // stored in 4 x 4 blocks
    CapStencil = 1u << 8,      // has a stencil part
    CapSrgb = 1u << 9,
    CapInteger = 1u << 10, // read as integers, not normalized or float
    CapSigned = 1u << 11,
    CapNoAlpha = 1u << 12,     // the fourth channel reads as one (B8G8R8X8)
    CapDepthView = 1u << 13,   // views the depth part of a depth-stencil texture
    CapStencilView = 1u << 14, // views the stencil part of a depth-stencil texture
};

struct FormatInfo {
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    DXGI_FORMAT family = DXGI_FORMAT_UNKNOWN; // the typeless format of its family
    GLenum internalFormat = 0;                // storage or view format in OpenGL
    GLenum depthInternalFormat = 0;           // for typeless families that may hold depth
    GLenum pixelFormat = 0;                   // client layout for uploads and read-back
    GLenum pixelType = 0;
    uint32_t bytesPerBlock = 0; // per pixel, or per 4 x 4 block when compressed
    uint32_t caps = 0;
    // Vertex attribute layout.
    GLint components = 0;
    GLenum componentType = 0;
    bool normalized = false;

    bool has(uint32_t cap) const { return (caps & cap) != 0; }
    uint32_t blockSize() const { return has(CapCompressed) ? 4u : 1u; }
    // Bytes of one row of blocks, and of one whole image, for a mip of the given size.
    uint32_t rowPitch(uint32_t width) const;
    uint32_t imageSize(uint32_t width, uint32_t height) const;
};

// The description of a format, or null when the format is not supported here.
const FormatInfo* formatInfo(DXGI_FORMAT format);

// True when `view` may interpret a resource stored as `resource`.
bool formatsCompatible(const FormatInfo& resource, const FormatInfo& view);

// The internal format a texture of `format` is stored in, given whether it binds as depth.
GLenum storageFormat(const FormatInfo& format, bool bindsDepth);

} // namespace Vantor::Platform::Gpu
