/*
 * Declares the numbers, plain description structs and abstract interfaces by which a caller finds
 * a display and presents to a window. Control starts at CreateDXGIFactory: the factory enumerates
 * adapters, an adapter its outputs, and an output its display modes. CreateSwapChain on the same
 * factory joins a device, a window and a DXGI_SWAP_CHAIN_DESC into a swap chain, whose buffers are
 * then drawn to and presented. The interfaces derive from IUnknown, so objects handed back through
 * out-parameters are reference counted, and failures come back as an HRESULT.
 */
#pragma once

// The display side of the graphics layer: formats, adapters, outputs, display modes and the swap
// chain that presents the back buffer to the application window.

#include "platform/gpu/com.h"

#include <string>

namespace Vantor::Platform {
// A forward declaration is enough, because HWND below is just a pointer and nothing in this header
// looks inside the window.
class Window;
}

// The window a swap chain presents to.
using HWND = Vantor::Platform::Window*;

// Formats keep their numbers, so values written in the engine (29, 40, 57 ...) mean the same.
enum DXGI_FORMAT : UINT {
    DXGI_FORMAT_UNKNOWN = 0,
    // TYPELESS formats fix the bit layout and leave the meaning of the bits open. A view with a
    // typed format of the same layout, such as number 2 over number 1, decides how they are read.
    DXGI_FORMAT_R32G32B32A32_TYPELESS = 1,
    DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    DXGI_FORMAT_R32G32B32A32_UINT = 3,
    DXGI_FORMAT_R32G32B32A32_SINT = 4,
    DXGI_FORMAT_R32G32B32_TYPELESS = 5,
    DXGI_FORMAT_R32G32B32_FLOAT = 6,
    DXGI_FORMAT_R32G32B32_UINT = 7,
    DXGI_FORMAT_R32G32B32_SINT = 8,
    DXGI_FORMAT_R16G16B16A16_TYPELESS = 9,
    DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
    DXGI_FORMAT_R16G16B16A16_UNORM = 11,
    DXGI_FORMAT_R16G16B16A16_UINT = 12,
    DXGI_FORMAT_R16G16B16A16_SNORM = 13,
    DXGI_FORMAT_R16G16B16A16_SINT = 14,
    DXGI_FORMAT_R32G32_TYPELESS = 15,
    DXGI_FORMAT_R32G32_FLOAT = 16,
    DXGI_FORMAT_R32G32_UINT = 17,
    DXGI_FORMAT_R32G32_SINT = 18,
    DXGI_FORMAT_R32G8X24_TYPELESS = 19,
    // Each texel takes 64 bits: 32 of depth, 8 of stencil and 24 unused.
    DXGI_FORMAT_D32_FLOAT_S8X24_UINT = 20,
    DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS = 21,
    DXGI_FORMAT_X32_TYPELESS_G8X24_UINT = 22,
    DXGI_FORMAT_R10G10B10A2_TYPELESS = 23,
    DXGI_FORMAT_R10G10B10A2_UNORM = 24,
    DXGI_FORMAT_R10G10B10A2_UINT = 25,
    DXGI_FORMAT_R11G11B10_FLOAT = 26,
    DXGI_FORMAT_R8G8B8A8_TYPELESS = 27,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_R8G8B8A8_UNORM_SRGB = 29,
    DXGI_FORMAT_R8G8B8A8_UINT = 30,
    DXGI_FORMAT_R8G8B8A8_SNORM = 31,
    DXGI_FORMAT_R8G8B8A8_SINT = 32,
    DXGI_FORMAT_R16G16_TYPELESS = 33,
    DXGI_FORMAT_R16G16_FLOAT = 34,
    DXGI_FORMAT_R16G16_UNORM = 35,
    DXGI_FORMAT_R16G16_UINT = 36,
    DXGI_FORMAT_R16G16_SNORM = 37,
    DXGI_FORMAT_R16G16_SINT = 38,
    DXGI_FORMAT_R32_TYPELESS = 39,
    DXGI_FORMAT_D32_FLOAT = 40,
    DXGI_FORMAT_R32_FLOAT = 41,
    DXGI_FORMAT_R32_UINT = 42,
    DXGI_FORMAT_R32_SINT = 43,
    DXGI_FORMAT_R24G8_TYPELESS = 44,
    DXGI_FORMAT_D24_UNORM_S8_UINT = 45,
    DXGI_FORMAT_R24_UNORM_X8_TYPELESS = 46,
    DXGI_FORMAT_X24_TYPELESS_G8_UINT = 47,
    DXGI_FORMAT_R8G8_TYPELESS = 48,
    DXGI_FORMAT_R8G8_UNORM = 49,
    DXGI_FORMAT_R8G8_UINT = 50,
    DXGI_FORMAT_R8G8_SNORM = 51,
    DXGI_FORMAT_R8G8_SINT = 52,
    DXGI_FORMAT_R16_TYPELESS = 53,
    DXGI_FORMAT_R16_FLOAT = 54,
    DXGI_FORMAT_D16_UNORM = 55,
    DXGI_FORMAT_R16_UNORM = 56,
    DXGI_FORMAT_R16_UINT = 57,
    DXGI_FORMAT_R16_SNORM = 58,
    DXGI_FORMAT_R16_SINT = 59,
    DXGI_FORMAT_R8_TYPELESS = 60,
    DXGI_FORMAT_R8_UNORM = 61,
    DXGI_FORMAT_R8_UINT = 62,
    DXGI_FORMAT_R8_SNORM = 63,
    DXGI_FORMAT_R8_SINT = 64,
    DXGI_FORMAT_A8_UNORM = 65,
    DXGI_FORMAT_R1_UNORM = 66,
    DXGI_FORMAT_R9G9B9E5_SHAREDEXP = 67,
    DXGI_FORMAT_R8G8_B8G8_UNORM = 68,
    DXGI_FORMAT_G8R8_G8B8_UNORM = 69,
    // BC formats store blocks of 4 by 4 texels, so sizes must be counted in blocks: a BC1 block
    // takes 8 bytes, and a 16 by 16 level has 16 blocks, or 128 bytes.
    DXGI_FORMAT_BC1_TYPELESS = 70,
    DXGI_FORMAT_BC1_UNORM = 71,
    DXGI_FORMAT_BC1_UNORM_SRGB = 72,
    DXGI_FORMAT_BC2_TYPELESS = 73,
    DXGI_FORMAT_BC2_UNORM = 74,
    DXGI_FORMAT_BC2_UNORM_SRGB = 75,
    DXGI_FORMAT_BC3_TYPELESS = 76,
    DXGI_FORMAT_BC3_UNORM = 77,
    DXGI_FORMAT_BC3_UNORM_SRGB = 78,
    DXGI_FORMAT_BC4_TYPELESS = 79,
    DXGI_FORMAT_BC4_UNORM = 80,
    DXGI_FORMAT_BC4_SNORM = 81,
    DXGI_FORMAT_BC5_TYPELESS = 82,
    DXGI_FORMAT_BC5_UNORM = 83,
    DXGI_FORMAT_BC5_SNORM = 84,
    DXGI_FORMAT_B5G6R5_UNORM = 85,
    DXGI_FORMAT_B5G5R5A1_UNORM = 86,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
    DXGI_FORMAT_B8G8R8X8_UNORM = 88,
    DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM = 89,
    DXGI_FORMAT_B8G8R8A8_TYPELESS = 90,
    DXGI_FORMAT_B8G8R8A8_UNORM_SRGB = 91,
    DXGI_FORMAT_B8G8R8X8_TYPELESS = 92,
    DXGI_FORMAT_B8G8R8X8_UNORM_SRGB = 93,
    DXGI_FORMAT_BC6H_TYPELESS = 94,
    DXGI_FORMAT_BC6H_UF16 = 95,
    DXGI_FORMAT_BC6H_SF16 = 96,
    DXGI_FORMAT_BC7_TYPELESS = 97,
    DXGI_FORMAT_BC7_UNORM = 98,
    DXGI_FORMAT_BC7_UNORM_SRGB = 99,
    // The numbering jumps from 99 to 115, so a table indexed by format needs 116 entries and must
    // cope with the gap.
    DXGI_FORMAT_B4G4R4A4_UNORM = 115,
};

// An exact fraction, so a rate such as 60000/1001 (about 59.94 Hz) needs no rounding. The default
// denominator is 0, so test it before dividing.
struct DXGI_RATIONAL {
    UINT Numerator = 0;
    UINT Denominator = 0;
};

enum DXGI_MODE_SCANLINE_ORDER : UINT {
    DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED = 0,
    DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE = 1,
};

enum DXGI_MODE_SCALING : UINT {
    DXGI_MODE_SCALING_UNSPECIFIED = 0,
    DXGI_MODE_SCALING_CENTERED = 1,
    DXGI_MODE_SCALING_STRETCHED = 2,
};

struct DXGI_MODE_DESC {
    UINT Width = 0;
    UINT Height = 0;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
    DXGI_MODE_SCANLINE_ORDER ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
    DXGI_MODE_SCALING Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
};

// The default of one sample per pixel means no multisampling.
struct DXGI_SAMPLE_DESC {
    UINT Count = 1;
    UINT Quality = 0;
};

using DXGI_USAGE = UINT;
// Usage values are bits that combine: a buffer that is both sampled and drawn to has 0x10 | 0x20 =
// 0x30.
inline constexpr DXGI_USAGE DXGI_USAGE_SHADER_INPUT = 0x10;
inline constexpr DXGI_USAGE DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20;

// The numbers skip 2, so compare with the named values and not with a range of 0 to 4.
enum DXGI_SWAP_EFFECT : UINT {
    DXGI_SWAP_EFFECT_DISCARD = 0,
    DXGI_SWAP_EFFECT_SEQUENTIAL = 1,
    DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3,
    DXGI_SWAP_EFFECT_FLIP_DISCARD = 4,
};

enum DXGI_SWAP_CHAIN_FLAG : UINT {
    DXGI_SWAP_CHAIN_FLAG_NONPREROTATED = 1,
    DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 2,
};

// These are bits for the flags of MakeWindowAssociation and may be combined.
inline constexpr UINT DXGI_MWA_NO_WINDOW_CHANGES = 1;
inline constexpr UINT DXGI_MWA_NO_ALT_ENTER = 2;
inline constexpr UINT DXGI_MWA_NO_PRINT_SCREEN = 4;

// The defaults describe a windowed chain with one sample per pixel, but leave the window null and
// the buffer count 0, so a caller has to fill in at least the window.
struct DXGI_SWAP_CHAIN_DESC {
    DXGI_MODE_DESC BufferDesc;
    DXGI_SAMPLE_DESC SampleDesc;
    DXGI_USAGE BufferUsage = 0;
    UINT BufferCount = 0;
    HWND OutputWindow = nullptr;
    BOOL Windowed = TRUE;
    DXGI_SWAP_EFFECT SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    UINT Flags = 0;
};

// The description is a std::string, so this struct must be copied by assignment and not cleared or
// copied as raw bytes.
struct DXGI_ADAPTER_DESC {
    std::string Description;
    UINT VendorId = 0;
    UINT DeviceId = 0;
};

// The desktop rectangle is kept as edges, not as a size: left 1920 and right 3840 make an output
// 1920 pixels wide.
struct DXGI_OUTPUT_DESC {
    std::string DeviceName;
    INT DesktopLeft = 0, DesktopTop = 0, DesktopRight = 0, DesktopBottom = 0;
    BOOL AttachedToDesktop = FALSE;
};

class ID3D11Device;
class ID3D11Texture2D;
class IDXGIOutput;

class IDXGIOutput : public IUnknown {
public:
    virtual HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) = 0;
    // With a null `modes` the count is stored in `modeCount`; otherwise up to `*modeCount` modes
    // are written. Modes are listed for `format` alone, smallest first.
    virtual HRESULT GetDisplayModeList(DXGI_FORMAT format, UINT flags, UINT* modeCount,
                                       DXGI_MODE_DESC* modes) = 0;
};

class IDXGIAdapter : public IUnknown {
public:
    virtual HRESULT EnumOutputs(UINT index, IDXGIOutput** output) = 0;
    virtual HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) = 0;
};

class IDXGISwapChain : public IUnknown {
public:
    // Buffer 0 is the back buffer; the reference is the caller's.
    virtual HRESULT GetBuffer(UINT buffer, ID3D11Texture2D** texture) = 0;
    // Fails with DXGI_ERROR_INVALID_CALL while references to the back buffer remain.
    virtual HRESULT ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT format,
                                  UINT flags) = 0;
    // Takes a whole display mode, unlike ResizeBuffers: in DXGI this call resizes the window or
    // switches the display mode, and the buffers have to be resized separately.
    virtual HRESULT ResizeTarget(const DXGI_MODE_DESC* newTargetParameters) = 0;
    virtual HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) = 0;
    virtual HRESULT GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) = 0;
    // In DXGI a syncInterval of 0 presents without waiting, and 1 waits for the next vertical
    // blank.
    virtual HRESULT Present(UINT syncInterval, UINT flags) = 0;
    virtual HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) = 0;
};

class IDXGIFactory : public IUnknown {
public:
    virtual HRESULT EnumAdapters(UINT index, IDXGIAdapter** adapter) = 0;
    virtual HRESULT MakeWindowAssociation(HWND window, UINT flags) = 0;
    // The description is passed by non-const pointer, so a caller should not count on it being
    // unchanged afterwards.
    virtual HRESULT CreateSwapChain(ID3D11Device* device, DXGI_SWAP_CHAIN_DESC* desc,
                                    IDXGISwapChain** swapChain) = 0;
};

// The factory lists one adapter: the OpenGL driver, reached through the SDL window when SDL's
// video subsystem runs and through a surfaceless display otherwise.
HRESULT CreateDXGIFactory(IDXGIFactory** factory);
