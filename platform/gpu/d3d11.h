/*
 * Plain records describe an object, the device turns a record into a reference-counted object, and
 * the context binds such objects and draws with them. A texture is created first; views then
 * select the mips and slices a pipeline stage may use, and the context binds the views rather than
 * the texture. The device's creation calls report through an HRESULT and hand the object back
 * through their last parameter. The interfaces add only pure virtual methods, so behaviour lives
 * in the classes that implement them.
 */
#pragma once

// The device side of the graphics layer: resources, views, states, shaders and the immediate
// context, with the names, description records, constants and results of the interface the
// engine was designed against. Implemented on OpenGL 4.5 core; nothing here exposes OpenGL.

#include "platform/gpu/dxgi.h"

#include <cfloat>

// ---------------------------------------------------------------------------------------------
// Constants and enumerations

enum D3D_FEATURE_LEVEL : UINT { D3D_FEATURE_LEVEL_11_0 = 0xb000 };
// In Direct3D an explicit adapter goes with UNKNOWN, and HARDWARE goes with a null adapter.
enum D3D_DRIVER_TYPE : UINT {
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
};
inline constexpr UINT D3D11_SDK_VERSION = 7;

// The slot counts are per shader stage and exclusive limits: 14 constant buffer slots are numbered
// 0 to 13.
inline constexpr UINT D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT = 14;
inline constexpr UINT D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT = 128;
inline constexpr UINT D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT = 16;
inline constexpr UINT D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT = 32;
inline constexpr UINT D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT = 8;
inline constexpr UINT D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE = 16;
inline constexpr UINT D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION = 16384;
inline constexpr UINT D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION = 2048;
inline constexpr UINT D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION = 2048;
// Counted in constants of four floats, 16 bytes each, so the limit is 4096 * 16 = 65536 bytes.
inline constexpr UINT D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT = 4096;
// Given as AlignedByteOffset, it places an element straight after the previous one in its slot:
// after a 12-byte position at offset 0, the next element starts at 12.
inline constexpr UINT D3D11_APPEND_ALIGNED_ELEMENT = 0xffffffff;
// All 32 bits are set, so no sample is masked out.
inline constexpr UINT D3D11_DEFAULT_SAMPLE_MASK = 0xffffffff;
inline constexpr FLOAT D3D11_FLOAT32_MAX = FLT_MAX;
inline constexpr UINT D3D11_DEFAULT_STENCIL_READ_MASK = 0xff;
inline constexpr UINT D3D11_DEFAULT_STENCIL_WRITE_MASK = 0xff;

// The usage settles who may touch the memory. DEFAULT belongs to the GPU, IMMUTABLE is filled once
// at creation and so needs initial data, DYNAMIC is rewritten by the CPU through Map, and STAGING
// serves copies and readback and cannot be bound to the pipeline.
enum D3D11_USAGE : UINT {
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};

// Bits to be ORed, one for each use: a texture that is rendered to and then sampled needs 0x20 |
// 0x8 = 0x28. The result of the OR is an integer that does not convert back to the enum, which is
// why the BindFlags fields are UINT.
enum D3D11_BIND_FLAG : UINT {
    D3D11_BIND_VERTEX_BUFFER = 0x1,
    D3D11_BIND_INDEX_BUFFER = 0x2,
    D3D11_BIND_CONSTANT_BUFFER = 0x4,
    D3D11_BIND_SHADER_RESOURCE = 0x8,
    D3D11_BIND_STREAM_OUTPUT = 0x10,
    D3D11_BIND_RENDER_TARGET = 0x20,
    D3D11_BIND_DEPTH_STENCIL = 0x40,
    D3D11_BIND_UNORDERED_ACCESS = 0x80,
};

enum D3D11_CPU_ACCESS_FLAG : UINT {
    D3D11_CPU_ACCESS_WRITE = 0x10000,
    D3D11_CPU_ACCESS_READ = 0x20000,
};

// GENERATE_MIPS has to be set at creation for GenerateMips to work later, and TEXTURECUBE lets a
// 2D array with six slices per cube be viewed as a cube.
enum D3D11_RESOURCE_MISC_FLAG : UINT {
    D3D11_RESOURCE_MISC_GENERATE_MIPS = 0x1,
    D3D11_RESOURCE_MISC_SHARED = 0x2,
    D3D11_RESOURCE_MISC_TEXTURECUBE = 0x4,
};

// GetType reports one of these, so that code holding a plain ID3D11Resource knows which derived
// interface to cast to.
enum D3D11_RESOURCE_DIMENSION : UINT {
    D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D11_RESOURCE_DIMENSION_BUFFER = 1,
    D3D11_RESOURCE_DIMENSION_TEXTURE1D = 2,
    D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
    D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4,
};

// Compare these with ==, not as bits. WRITE_DISCARD gives up the old contents, so the CPU need not
// wait for the GPU to finish with them; WRITE_NO_OVERWRITE keeps them, on the caller's promise not
// to touch data that pending draws still read.
enum D3D11_MAP : UINT {
    D3D11_MAP_READ = 1,
    D3D11_MAP_WRITE = 2,
    D3D11_MAP_READ_WRITE = 3,
    D3D11_MAP_WRITE_DISCARD = 4,
    D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

// Both bits together, 0x3, clear both planes; a plane whose bit is missing keeps its contents.
enum D3D11_CLEAR_FLAG : UINT {
    D3D11_CLEAR_DEPTH = 0x1,
    D3D11_CLEAR_STENCIL = 0x2,
};

// The values jump from 5 to 10, so a lookup table needs 14 entries with a hole. The _ADJ kinds
// also carry neighbouring vertices for a geometry shader: a TRIANGLELIST triangle takes 3
// vertices, a TRIANGLELIST_ADJ one takes 6.
enum D3D11_PRIMITIVE_TOPOLOGY : UINT {
    D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
    D3D11_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
    D3D11_PRIMITIVE_TOPOLOGY_LINELIST = 2,
    D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
    D3D11_PRIMITIVE_TOPOLOGY_LINELIST_ADJ = 10,
    D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ = 11,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ = 12,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ = 13,
};

enum D3D11_INPUT_CLASSIFICATION : UINT {
    D3D11_INPUT_PER_VERTEX_DATA = 0,
    D3D11_INPUT_PER_INSTANCE_DATA = 1,
};

// Values start at 1 and skip 12 and 13, so a zero-filled blend record holds no valid factor. The
// SRC1 factors read a second colour output of the pixel shader.
enum D3D11_BLEND : UINT {
    D3D11_BLEND_ZERO = 1,
    D3D11_BLEND_ONE = 2,
    D3D11_BLEND_SRC_COLOR = 3,
    D3D11_BLEND_INV_SRC_COLOR = 4,
    D3D11_BLEND_SRC_ALPHA = 5,
    D3D11_BLEND_INV_SRC_ALPHA = 6,
    D3D11_BLEND_DEST_ALPHA = 7,
    D3D11_BLEND_INV_DEST_ALPHA = 8,
    D3D11_BLEND_DEST_COLOR = 9,
    D3D11_BLEND_INV_DEST_COLOR = 10,
    D3D11_BLEND_SRC_ALPHA_SAT = 11,
    D3D11_BLEND_BLEND_FACTOR = 14,
    D3D11_BLEND_INV_BLEND_FACTOR = 15,
    D3D11_BLEND_SRC1_COLOR = 16,
    D3D11_BLEND_INV_SRC1_COLOR = 17,
    D3D11_BLEND_SRC1_ALPHA = 18,
    D3D11_BLEND_INV_SRC1_ALPHA = 19,
};

// SUBTRACT is source minus destination and REV_SUBTRACT the reverse. MIN and MAX ignore the blend
// factors.
enum D3D11_BLEND_OP : UINT {
    D3D11_BLEND_OP_ADD = 1,
    D3D11_BLEND_OP_SUBTRACT = 2,
    D3D11_BLEND_OP_REV_SUBTRACT = 3,
    D3D11_BLEND_OP_MIN = 4,
    D3D11_BLEND_OP_MAX = 5,
};

// The one-byte underlying type matches RenderTargetWriteMask. ALL is 1 + 2 + 4 + 8 = 15.
enum D3D11_COLOR_WRITE_ENABLE : UINT8 {
    D3D11_COLOR_WRITE_ENABLE_RED = 1,
    D3D11_COLOR_WRITE_ENABLE_GREEN = 2,
    D3D11_COLOR_WRITE_ENABLE_BLUE = 4,
    D3D11_COLOR_WRITE_ENABLE_ALPHA = 8,
    D3D11_COLOR_WRITE_ENABLE_ALL = 15,
};

// ZERO still allows depth testing but leaves the stored depth unchanged, as is usual for
// transparent surfaces.
enum D3D11_DEPTH_WRITE_MASK : UINT {
    D3D11_DEPTH_WRITE_MASK_ZERO = 0,
    D3D11_DEPTH_WRITE_MASK_ALL = 1,
};

// The new value stands on the left: LESS passes a fragment at depth 0.3 over a stored 0.5. The
// order is that of OpenGL's functions from GL_NEVER to GL_ALWAYS, but counted from 1.
enum D3D11_COMPARISON_FUNC : UINT {
    D3D11_COMPARISON_NEVER = 1,
    D3D11_COMPARISON_LESS = 2,
    D3D11_COMPARISON_EQUAL = 3,
    D3D11_COMPARISON_LESS_EQUAL = 4,
    D3D11_COMPARISON_GREATER = 5,
    D3D11_COMPARISON_NOT_EQUAL = 6,
    D3D11_COMPARISON_GREATER_EQUAL = 7,
    D3D11_COMPARISON_ALWAYS = 8,
};

// The _SAT forms stop at the ends of the range while INCR and DECR wrap: adding to 255 gives 255
// with INCR_SAT and 0 with INCR.
enum D3D11_STENCIL_OP : UINT {
    D3D11_STENCIL_OP_KEEP = 1,
    D3D11_STENCIL_OP_ZERO = 2,
    D3D11_STENCIL_OP_REPLACE = 3,
    D3D11_STENCIL_OP_INCR_SAT = 4,
    D3D11_STENCIL_OP_DECR_SAT = 5,
    D3D11_STENCIL_OP_INVERT = 6,
    D3D11_STENCIL_OP_INCR = 7,
    D3D11_STENCIL_OP_DECR = 8,
};

enum D3D11_FILL_MODE : UINT {
    D3D11_FILL_WIREFRAME = 2,
    D3D11_FILL_SOLID = 3,
};

// Which side counts as the front is decided by FrontCounterClockwise in the rasterizer record.
enum D3D11_CULL_MODE : UINT {
    D3D11_CULL_NONE = 1,
    D3D11_CULL_FRONT = 2,
    D3D11_CULL_BACK = 3,
};

// Filters encode their parts in bits: mip linear 0x1, magnification linear 0x4, minification
// linear 0x10, anisotropic 0x40, comparison 0x80.
enum D3D11_FILTER : UINT {
    D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
    D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR = 0x1,
    D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x4,
    // Combined from the bits above: magnification 0x4 | mip 0x1 = 0x5, with minification left at
    // point.
    D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR = 0x5,
    D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT = 0x10,
    D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x11,
    D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
    D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
    // The three linear bits are set along with the anisotropic one: 0x40 | 0x10 | 0x4 | 0x1 =
    // 0x55. Test 0x40 before the linear bits, or this reads as plain trilinear.
    D3D11_FILTER_ANISOTROPIC = 0x55,
    // From here on each value is its plain counterpart plus 0x80, for example 0x15 + 0x80 = 0x95.
    // These filter the results of ComparisonFunc instead of the texel values, as shadow maps need.
    D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT = 0x80,
    D3D11_FILTER_COMPARISON_MIN_MAG_POINT_MIP_LINEAR = 0x81,
    D3D11_FILTER_COMPARISON_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x84,
    D3D11_FILTER_COMPARISON_MIN_POINT_MAG_MIP_LINEAR = 0x85,
    D3D11_FILTER_COMPARISON_MIN_LINEAR_MAG_MIP_POINT = 0x90,
    D3D11_FILTER_COMPARISON_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x91,
    D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT = 0x94,
    D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR = 0x95,
    D3D11_FILTER_COMPARISON_ANISOTROPIC = 0xd5,
};

// Decides what a coordinate outside 0 to 1 reads. For 1.25, WRAP reads 0.25, MIRROR reads 0.75,
// CLAMP and MIRROR_ONCE read the edge, and BORDER reads BorderColor; MIRROR_ONCE differs from
// CLAMP below zero, where -0.25 reads 0.25.
enum D3D11_TEXTURE_ADDRESS_MODE : UINT {
    D3D11_TEXTURE_ADDRESS_WRAP = 1,
    D3D11_TEXTURE_ADDRESS_MIRROR = 2,
    D3D11_TEXTURE_ADDRESS_CLAMP = 3,
    D3D11_TEXTURE_ADDRESS_BORDER = 4,
    D3D11_TEXTURE_ADDRESS_MIRROR_ONCE = 5,
};

// Names the live union member of the render target view record. The three view dimension enums are
// not interchangeable: TEXTURE2D is 4 here but 3 for a depth view.
enum D3D11_RTV_DIMENSION : UINT {
    D3D11_RTV_DIMENSION_UNKNOWN = 0,
    D3D11_RTV_DIMENSION_BUFFER = 1,
    D3D11_RTV_DIMENSION_TEXTURE1D = 2,
    D3D11_RTV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D11_RTV_DIMENSION_TEXTURE2D = 4,
    D3D11_RTV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_RTV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D11_RTV_DIMENSION_TEXTURE3D = 8,
};

// There is no buffer entry, so each shared kind is one lower than in the render target enum.
enum D3D11_DSV_DIMENSION : UINT {
    D3D11_DSV_DIMENSION_UNKNOWN = 0,
    D3D11_DSV_DIMENSION_TEXTURE1D = 1,
    D3D11_DSV_DIMENSION_TEXTURE1DARRAY = 2,
    D3D11_DSV_DIMENSION_TEXTURE2D = 3,
    D3D11_DSV_DIMENSION_TEXTURE2DARRAY = 4,
    D3D11_DSV_DIMENSION_TEXTURE2DMS = 5,
    D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY = 6,
};

// Numbered like the render target enum up to TEXTURE3D = 8, with the two cube kinds added after
// it.
enum D3D11_SRV_DIMENSION : UINT {
    D3D11_SRV_DIMENSION_UNKNOWN = 0,
    D3D11_SRV_DIMENSION_BUFFER = 1,
    D3D11_SRV_DIMENSION_TEXTURE1D = 2,
    D3D11_SRV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D11_SRV_DIMENSION_TEXTURE2D = 4,
    D3D11_SRV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_SRV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D11_SRV_DIMENSION_TEXTURE3D = 8,
    D3D11_SRV_DIMENSION_TEXTURECUBE = 9,
    D3D11_SRV_DIMENSION_TEXTURECUBEARRAY = 10,
};

// A read-only plane cannot be written through the view, which allows the same texture to be
// sampled while it is bound for depth testing.
enum D3D11_DSV_FLAG : UINT {
    D3D11_DSV_READ_ONLY_DEPTH = 0x1,
    D3D11_DSV_READ_ONLY_STENCIL = 0x2,
};

// ---------------------------------------------------------------------------------------------
// Description records

struct D3D11_BUFFER_DESC {
    UINT ByteWidth = 0;
    D3D11_USAGE Usage = D3D11_USAGE_DEFAULT;
    UINT BindFlags = 0;
    UINT CPUAccessFlags = 0;
    UINT MiscFlags = 0;
    UINT StructureByteStride = 0;
};

// Source memory for one subresource. SysMemPitch is the bytes from one row to the next, so 256
// texels of 4 bytes, tightly packed, give 1024; for block-compressed formats a row is a row of
// blocks. SysMemSlicePitch matters only for 3D textures.
struct D3D11_SUBRESOURCE_DATA {
    const void* pSysMem = nullptr;
    UINT SysMemPitch = 0;
    UINT SysMemSlicePitch = 0;
};

struct D3D11_TEXTURE2D_DESC {
    UINT Width = 0;
    UINT Height = 0;
    // In Direct3D, 0 asks for the full chain down to 1x1: a 256x64 texture then has 9 levels.
    UINT MipLevels = 0;
    // A plain texture needs 1 here and a cube needs 6, so the zero default must be replaced.
    UINT ArraySize = 0;
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage = D3D11_USAGE_DEFAULT;
    UINT BindFlags = 0;
    UINT CPUAccessFlags = 0;
    UINT MiscFlags = 0;
};

struct D3D11_TEXTURE3D_DESC {
    UINT Width = 0;
    UINT Height = 0;
    // Depth halves with each mip, unlike an array's slice count: 64x64x16 is followed by 32x32x8.
    UINT Depth = 0;
    UINT MipLevels = 0;
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
    D3D11_USAGE Usage = D3D11_USAGE_DEFAULT;
    UINT BindFlags = 0;
    UINT CPUAccessFlags = 0;
    UINT MiscFlags = 0;
};

// The view parts have no default initialisers because they live in unions: a non-trivial default
// constructor would delete that of the enclosing record. A local view record therefore starts with
// indeterminate values unless it is written with {}.
struct D3D11_TEX2D_RTV {
    UINT MipSlice;
};
struct D3D11_TEX2D_ARRAY_RTV {
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};
// The slices of a volume are layers along its depth at the chosen mip; WSize counts them from
// FirstWSlice.
struct D3D11_TEX3D_RTV {
    UINT MipSlice;
    UINT FirstWSlice;
    UINT WSize;
};

struct D3D11_RENDER_TARGET_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_RTV_DIMENSION ViewDimension;
    // Fill only the member that ViewDimension names. The members share storage, so writing
    // Texture3D.WSize also overwrites Texture2DArray.ArraySize.
    union {
        D3D11_TEX2D_RTV Texture2D;
        D3D11_TEX2D_ARRAY_RTV Texture2DArray;
        D3D11_TEX3D_RTV Texture3D;
    };
};

struct D3D11_TEX2D_DSV {
    UINT MipSlice;
};
struct D3D11_TEX2D_ARRAY_DSV {
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};

struct D3D11_DEPTH_STENCIL_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_DSV_DIMENSION ViewDimension;
    // A combination of D3D11_DSV_FLAG bits; 0 makes both planes writable.
    UINT Flags;
    union {
        D3D11_TEX2D_DSV Texture2D;
        D3D11_TEX2D_ARRAY_DSV Texture2DArray;
    };
};

// MipLevels counts from MostDetailedMip, not from mip 0: with 1 and 3 the view covers mips 1, 2
// and 3, which the shader addresses as 0, 1 and 2.
struct D3D11_TEX2D_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
};
struct D3D11_TEX2D_ARRAY_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
    UINT FirstArraySlice;
    UINT ArraySize;
};
struct D3D11_TEX3D_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
};
struct D3D11_TEXCUBE_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
};
struct D3D11_TEXCUBE_ARRAY_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
    // Counted in faces while NumCubes is counted in cubes: a view starting at the third cube has 2
    // * 6 = 12 here, and 2 cubes cover faces 12 to 23.
    UINT First2DArrayFace;
    UINT NumCubes;
};

struct D3D11_SHADER_RESOURCE_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_SRV_DIMENSION ViewDimension;
    // The plain 2D, 3D and cube members have the same layout, so reading the wrong one gives
    // believable numbers; check ViewDimension first.
    union {
        D3D11_TEX2D_SRV Texture2D;
        D3D11_TEX2D_ARRAY_SRV Texture2DArray;
        D3D11_TEX3D_SRV Texture3D;
        D3D11_TEXCUBE_SRV TextureCube;
        D3D11_TEXCUBE_ARRAY_SRV TextureCubeArray;
    };
};

// Describes one vertex shader input. The name and index together match the shader's semantic, so
// "TEXCOORD" with 1 feeds TEXCOORD1. InputSlot is the vertex buffer slot the data comes from.
struct D3D11_INPUT_ELEMENT_DESC {
    LPCSTR SemanticName;
    UINT SemanticIndex;
    DXGI_FORMAT Format;
    UINT InputSlot;
    UINT AlignedByteOffset;
    D3D11_INPUT_CLASSIFICATION InputSlotClass;
    // Number of instances that share one element before the next is read: with 2, instances 0 and
    // 1 read element 0. It must be 0 for per-vertex data.
    UINT InstanceDataStepRate;
};

// The defaults write the source unchanged: source * 1 + destination * 0. With SRC_ALPHA and
// INV_SRC_ALPHA at alpha 0.25, a source of 0.8 over 0.4 gives 0.2 + 0.3 = 0.5. The write mask
// applies even when BlendEnable is FALSE.
struct D3D11_RENDER_TARGET_BLEND_DESC {
    BOOL BlendEnable = FALSE;
    D3D11_BLEND SrcBlend = D3D11_BLEND_ONE;
    D3D11_BLEND DestBlend = D3D11_BLEND_ZERO;
    D3D11_BLEND_OP BlendOp = D3D11_BLEND_OP_ADD;
    D3D11_BLEND SrcBlendAlpha = D3D11_BLEND_ONE;
    D3D11_BLEND DestBlendAlpha = D3D11_BLEND_ZERO;
    D3D11_BLEND_OP BlendOpAlpha = D3D11_BLEND_OP_ADD;
    UINT8 RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
};

struct D3D11_BLEND_DESC {
    BOOL AlphaToCoverageEnable = FALSE;
    // While this is FALSE, RenderTarget[0] governs every target and the other seven entries are
    // ignored.
    BOOL IndependentBlendEnable = FALSE;
    D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};
// Two flags plus 8 targets of 8 words make 2 + 64 = 66 words, 264 bytes. Each one-byte write mask
// is followed by three padding bytes, which a bytewise hash or compare of the record would take
// in.
static_assert(sizeof(D3D11_BLEND_DESC) == size_t{66} * 4);

// The three operations cover the possible outcomes: stencil test failed, stencil passed but depth
// failed, and both passed. The defaults always pass and change nothing.
struct D3D11_DEPTH_STENCILOP_DESC {
    D3D11_STENCIL_OP StencilFailOp = D3D11_STENCIL_OP_KEEP;
    D3D11_STENCIL_OP StencilDepthFailOp = D3D11_STENCIL_OP_KEEP;
    D3D11_STENCIL_OP StencilPassOp = D3D11_STENCIL_OP_KEEP;
    D3D11_COMPARISON_FUNC StencilFunc = D3D11_COMPARISON_ALWAYS;
};

struct D3D11_DEPTH_STENCIL_DESC {
    BOOL DepthEnable = TRUE;
    D3D11_DEPTH_WRITE_MASK DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    D3D11_COMPARISON_FUNC DepthFunc = D3D11_COMPARISON_LESS;
    BOOL StencilEnable = FALSE;
    // The read mask is ANDed with both the reference and the stored value before they are
    // compared; the write mask limits which bits an operation may change.
    UINT8 StencilReadMask = D3D11_DEFAULT_STENCIL_READ_MASK;
    UINT8 StencilWriteMask = D3D11_DEFAULT_STENCIL_WRITE_MASK;
    D3D11_DEPTH_STENCILOP_DESC FrontFace;
    D3D11_DEPTH_STENCILOP_DESC BackFace;
};

struct D3D11_RASTERIZER_DESC {
    D3D11_FILL_MODE FillMode = D3D11_FILL_SOLID;
    D3D11_CULL_MODE CullMode = D3D11_CULL_BACK;
    // With FALSE, clockwise triangles on screen are the front ones, so the default culling removes
    // counter-clockwise ones. Flipping this without CullMode turns surfaces inside out.
    BOOL FrontCounterClockwise = FALSE;
    // A constant offset in the smallest steps of the depth format. SlopeScaledDepthBias adds an
    // amount that grows with the surface's depth slope, and a DepthBiasClamp of 0 sets no limit on
    // the sum.
    INT DepthBias = 0;
    FLOAT DepthBiasClamp = 0.0f;
    FLOAT SlopeScaledDepthBias = 0.0f;
    // TRUE clips geometry beyond the near and far planes; FALSE keeps it and clamps its depth.
    BOOL DepthClipEnable = TRUE;
    // Rectangles given to RSSetScissorRects have no effect while this is FALSE.
    BOOL ScissorEnable = FALSE;
    BOOL MultisampleEnable = FALSE;
    BOOL AntialiasedLineEnable = FALSE;
};

struct D3D11_SAMPLER_DESC {
    D3D11_FILTER Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    D3D11_TEXTURE_ADDRESS_MODE AddressU = D3D11_TEXTURE_ADDRESS_CLAMP;
    D3D11_TEXTURE_ADDRESS_MODE AddressV = D3D11_TEXTURE_ADDRESS_CLAMP;
    D3D11_TEXTURE_ADDRESS_MODE AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    FLOAT MipLODBias = 0.0f;
    // Read only by the anisotropic filters, just as ComparisonFunc is read only by the filters
    // with bit 0x80 and BorderColor only by the BORDER address mode.
    UINT MaxAnisotropy = 1;
    D3D11_COMPARISON_FUNC ComparisonFunc = D3D11_COMPARISON_NEVER;
    FLOAT BorderColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The widest range there is, so the computed mip level is not clamped.
    FLOAT MinLOD = -FLT_MAX;
    FLOAT MaxLOD = FLT_MAX;
};

struct D3D11_VIEWPORT {
    FLOAT TopLeftX = 0.0f;
    FLOAT TopLeftY = 0.0f;
    FLOAT Width = 0.0f;
    FLOAT Height = 0.0f;
    FLOAT MinDepth = 0.0f;
    // Starts at 0 like the other fields, so a caller that wants the usual depth range of 0 to 1
    // sets it along with the size.
    FLOAT MaxDepth = 0.0f;
};

// Holds edges, not a size, with right and bottom exclusive: 10, 10, 110, 60 covers 100 by 50
// pixels.
struct D3D11_RECT {
    INT left = 0, top = 0, right = 0, bottom = 0;
};

// The right, bottom and back edges are exclusive. A region of a 2D texture therefore needs front 0
// and back 1, because equal edges make an empty box.
struct D3D11_BOX {
    UINT left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 0;
};

// Valid from Map until Unmap. RowPitch can be larger than the width times the texel size, so copy
// row by row and advance by RowPitch.
struct D3D11_MAPPED_SUBRESOURCE {
    void* pData = nullptr;
    UINT RowPitch = 0;
    UINT DepthPitch = 0;
};

// The subresource index of a mip of an array slice.
inline constexpr UINT D3D11CalcSubresource(UINT mipSlice, UINT arraySlice, UINT mipLevels) {
    // The mips of a slice are numbered together: with 5 mips, mip 2 of slice 3 is 2 + 3 * 5 = 17.
    // Pass the resource's own mip count, not a view's.
    return mipSlice + arraySlice * mipLevels;
}

// ---------------------------------------------------------------------------------------------
// Queries

using UINT64 = uint64_t;

enum D3D11_QUERY : UINT {
    D3D11_QUERY_EVENT = 0,
    D3D11_QUERY_OCCLUSION = 1,
    D3D11_QUERY_TIMESTAMP = 2,
    D3D11_QUERY_TIMESTAMP_DISJOINT = 3,
};

enum D3D11_ASYNC_GETDATA_FLAG : UINT {
    D3D11_ASYNC_GETDATA_DONOTFLUSH = 0x1,
};

struct D3D11_QUERY_DESC {
    // The default is not a kind that CreateQuery supports, so callers must set it.
    D3D11_QUERY Query = D3D11_QUERY_EVENT;
    UINT MiscFlags = 0;
};

// Timestamps taken between the Begin and the End of a disjoint query count `Frequency` ticks a
// second; `Disjoint` says they cannot be compared (the clock changed in between).
struct D3D11_QUERY_DATA_TIMESTAMP_DISJOINT {
    // Milliseconds are ticks * 1000 / Frequency: 2,000,000 ticks at 1,000,000,000 a second are 2
    // ms.
    UINT64 Frequency;
    BOOL Disjoint;
};

// ---------------------------------------------------------------------------------------------
// Objects

class ID3D11Device;

class ID3D11DeviceChild : public IUnknown {
public:
    // By the COM convention the returned device carries a reference that the caller releases.
    virtual void GetDevice(ID3D11Device** device) = 0;
};

class ID3D11Resource : public ID3D11DeviceChild {
public:
    virtual void GetType(D3D11_RESOURCE_DIMENSION* dimension) = 0;
};

class ID3D11Buffer : public ID3D11Resource {
public:
    virtual void GetDesc(D3D11_BUFFER_DESC* desc) = 0;
};

class ID3D11Texture2D : public ID3D11Resource {
public:
    virtual void GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;
};

class ID3D11Texture3D : public ID3D11Resource {
public:
    virtual void GetDesc(D3D11_TEXTURE3D_DESC* desc) = 0;
};

class ID3D11View : public ID3D11DeviceChild {
public:
    // The viewed resource, with a reference for the caller.
    virtual void GetResource(ID3D11Resource** resource) = 0;
};

class ID3D11RenderTargetView : public ID3D11View {
public:
    virtual void GetDesc(D3D11_RENDER_TARGET_VIEW_DESC* desc) = 0;
};

class ID3D11DepthStencilView : public ID3D11View {
public:
    virtual void GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC* desc) = 0;
};

class ID3D11ShaderResourceView : public ID3D11View {
public:
    virtual void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* desc) = 0;
};

// These types add no methods, but being distinct they let the compiler reject a pixel shader
// passed where a vertex shader is expected. Among the shader stages, ID3D11Device declares
// creation calls for vertex and pixel shaders only.
class ID3D11InputLayout : public ID3D11DeviceChild {};
class ID3D11VertexShader : public ID3D11DeviceChild {};
class ID3D11HullShader : public ID3D11DeviceChild {};
class ID3D11DomainShader : public ID3D11DeviceChild {};
class ID3D11GeometryShader : public ID3D11DeviceChild {};
class ID3D11PixelShader : public ID3D11DeviceChild {};
class ID3D11ComputeShader : public ID3D11DeviceChild {};
class ID3D11ClassLinkage : public ID3D11DeviceChild {};
class ID3D11ClassInstance : public ID3D11DeviceChild {};

// A state object is built whole from its record and has no setters. To vary one setting, read the
// record with GetDesc, change it and create another object.
class ID3D11BlendState : public ID3D11DeviceChild {
public:
    virtual void GetDesc(D3D11_BLEND_DESC* desc) = 0;
};

class ID3D11DepthStencilState : public ID3D11DeviceChild {
public:
    virtual void GetDesc(D3D11_DEPTH_STENCIL_DESC* desc) = 0;
};

class ID3D11RasterizerState : public ID3D11DeviceChild {
public:
    virtual void GetDesc(D3D11_RASTERIZER_DESC* desc) = 0;
};

class ID3D11SamplerState : public ID3D11DeviceChild {
public:
    virtual void GetDesc(D3D11_SAMPLER_DESC* desc) = 0;
};

// A query: issued on the immediate context, its result read later without waiting.
class ID3D11Asynchronous : public ID3D11DeviceChild {
public:
    // Use this for GetData's size instead of adding up fields: the disjoint record has 12 bytes of
    // fields but occupies 16 with its padding.
    virtual UINT GetDataSize() = 0;
};

class ID3D11Query : public ID3D11Asynchronous {
public:
    virtual void GetDesc(D3D11_QUERY_DESC* desc) = 0;
};

// Declared ahead because the device and the context name each other's types.
class ID3D11DeviceContext;

// Creation is free-threaded: any thread may create objects while the frame thread draws.
class ID3D11Device : public IUnknown {
public:
    // A buffer is a single subresource, so initialData is one record, or null to leave the
    // contents undefined; an IMMUTABLE buffer cannot do without it.
    virtual HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc,
                                 const D3D11_SUBRESOURCE_DATA* initialData,
                                 ID3D11Buffer** buffer) = 0;
    // `initialData` holds one entry per subresource (mip fastest, then array slice).
    virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc,
                                    const D3D11_SUBRESOURCE_DATA* initialData,
                                    ID3D11Texture2D** texture) = 0;
    // A volume has one subresource per mip, so initialData holds one entry per level, and
    // SysMemSlicePitch separates the depth slices inside it.
    virtual HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc,
                                    const D3D11_SUBRESOURCE_DATA* initialData,
                                    ID3D11Texture3D** texture) = 0;
    // In Direct3D a null desc gives a view of mip 0 in the resource's own format. The resource
    // needs the bind flag that belongs to the kind of view.
    virtual HRESULT CreateRenderTargetView(ID3D11Resource* resource,
                                           const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                           ID3D11RenderTargetView** view) = 0;
    virtual HRESULT CreateDepthStencilView(ID3D11Resource* resource,
                                           const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                           ID3D11DepthStencilView** view) = 0;
    // The view's format may differ from that of a typeless resource, which is how a depth texture
    // is read as an ordinary colour channel. In Direct3D a null desc covers every mip.
    virtual HRESULT CreateShaderResourceView(ID3D11Resource* resource,
                                             const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                             ID3D11ShaderResourceView** view) = 0;
    // The elements must supply every input of the vertex shader whose bytecode is given.
    virtual HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT elementCount,
                                      const void* bytecode, SIZE_T bytecodeLength,
                                      ID3D11InputLayout** layout) = 0;
    // Keep the bytecode until the input layouts are made, because CreateInputLayout takes the same
    // block to match its elements. Linkage is null for shaders without dynamic linking.
    virtual HRESULT CreateVertexShader(const void* bytecode, SIZE_T bytecodeLength,
                                       ID3D11ClassLinkage* linkage,
                                       ID3D11VertexShader** shader) = 0;
    virtual HRESULT CreatePixelShader(const void* bytecode, SIZE_T bytecodeLength,
                                      ID3D11ClassLinkage* linkage, ID3D11PixelShader** shader) = 0;
    virtual HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) = 0;
    virtual HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc,
                                            ID3D11DepthStencilState** state) = 0;
    virtual HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc,
                                          ID3D11RasterizerState** state) = 0;
    virtual HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc,
                                       ID3D11SamplerState** state) = 0;
    // Timestamp and timestamp-disjoint queries; other kinds are not supported.
    virtual HRESULT CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query) = 0;
    // By the COM convention the caller receives a reference and must release it.
    virtual void GetImmediateContext(ID3D11DeviceContext** context) = 0;
    virtual D3D_FEATURE_LEVEL GetFeatureLevel() = 0;
};

// The immediate context: frame thread only. Bound objects are referenced while they are bound.
class ID3D11DeviceContext : public ID3D11DeviceChild {
public:
    // Null unbinds the stage. The instances belong to class linkage; without it they are null and
    // 0.
    virtual void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances,
                             UINT instanceCount) = 0;
    virtual void HSSetShader(ID3D11HullShader* shader, ID3D11ClassInstance* const* instances,
                             UINT instanceCount) = 0;
    virtual void DSSetShader(ID3D11DomainShader* shader, ID3D11ClassInstance* const* instances,
                             UINT instanceCount) = 0;
    virtual void GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const* instances,
                             UINT instanceCount) = 0;
    virtual void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances,
                             UINT instanceCount) = 0;
    virtual void CSSetShader(ID3D11ComputeShader* shader, ID3D11ClassInstance* const* instances,
                             UINT instanceCount) = 0;

    // Entry i goes to slot startSlot + i, a null entry clears its slot, and slots outside the
    // range keep what they had: start 2 and count 3 change slots 2, 3 and 4. Each stage has its
    // own slots.
    virtual void VSSetShaderResources(UINT startSlot, UINT count,
                                      ID3D11ShaderResourceView* const* views) = 0;
    virtual void HSSetShaderResources(UINT startSlot, UINT count,
                                      ID3D11ShaderResourceView* const* views) = 0;
    virtual void DSSetShaderResources(UINT startSlot, UINT count,
                                      ID3D11ShaderResourceView* const* views) = 0;
    virtual void GSSetShaderResources(UINT startSlot, UINT count,
                                      ID3D11ShaderResourceView* const* views) = 0;
    // Clear the slot before the same texture becomes a render target; Direct3D does not allow one
    // subresource to be read and written at once.
    virtual void PSSetShaderResources(UINT startSlot, UINT count,
                                      ID3D11ShaderResourceView* const* views) = 0;
    virtual void CSSetShaderResources(UINT startSlot, UINT count,
                                      ID3D11ShaderResourceView* const* views) = 0;

    // Samplers have slots separate from the textures, so one sampler can serve many textures.
    virtual void VSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) = 0;
    virtual void HSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) = 0;
    virtual void DSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) = 0;
    virtual void GSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) = 0;
    virtual void PSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) = 0;
    virtual void CSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) = 0;

    // Bindings are not shared between stages: a buffer read by both the vertex and the pixel
    // shader needs a call here and one to PSSetConstantBuffers.
    virtual void VSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) = 0;
    virtual void HSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) = 0;
    virtual void DSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) = 0;
    virtual void GSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) = 0;
    virtual void PSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) = 0;
    virtual void CSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) = 0;

    virtual void IASetInputLayout(ID3D11InputLayout* layout) = 0;
    // The three arrays run in parallel, with count entries each. Strides and offsets are in bytes,
    // and the stride has to agree with the layout's elements, since the layout records none
    // itself.
    virtual void IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers,
                                    const UINT* strides, const UINT* offsets) = 0;
    // The format fixes the index width, 16 or 32 bits. The offset is in bytes, while startIndex in
    // the draw calls counts indices.
    virtual void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) = 0;
    virtual void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) = 0;

    // Replaces the whole set, unlike the slot setters: targets from count upward are unbound. A
    // count of 0 with a depth view gives a depth-only pass.
    virtual void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                    ID3D11DepthStencilView* depthStencilView) = 0;
    // The factor is used only by the BLEND_FACTOR and INV_BLEND_FACTOR choices. The mask is
    // normally D3D11_DEFAULT_SAMPLE_MASK; a 0 would discard every sample.
    virtual void OMSetBlendState(ID3D11BlendState* state, const FLOAT blendFactor[4],
                                 UINT sampleMask) = 0;
    // The reference is compared with the stored stencil value and written by REPLACE. It is
    // separate from the state object, so one object serves many references.
    virtual void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) = 0;

    virtual void RSSetState(ID3D11RasterizerState* state) = 0;
    // Sets the complete list; viewports from an earlier, longer list do not survive.
    virtual void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) = 0;
    virtual void RSSetScissorRects(UINT count, const D3D11_RECT* rects) = 0;

    // In Direct3D a clear covers the whole view regardless of viewport and scissor, whereas
    // OpenGL's clears obey the scissor test and the write masks.
    virtual void ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT color[4]) = 0;
    virtual void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT clearFlags, FLOAT depth,
                                       UINT8 stencil) = 0;

    // Counts vertices, not primitives: two joined triangles take 6 as a list and 4 as a strip.
    virtual void Draw(UINT vertexCount, UINT startVertex) = 0;
    // baseVertex is added to each index after it is read, so meshes packed into one vertex buffer
    // keep zero-based indices: index 5 with base 100 fetches vertex 105.
    virtual void DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) = 0;
    // startInstance shifts where per-instance elements are read from, so several batches can share
    // one instance buffer.
    virtual void DrawIndexedInstanced(UINT indexCountPerInstance, UINT instanceCount,
                                      UINT startIndex, INT baseVertex, UINT startInstance) = 0;

    // Use the mapped pointer only if this succeeds, and pair each success with an Unmap of the
    // same subresource before the GPU uses it. After WRITE_DISCARD the old contents are undefined,
    // so write everything that will be read.
    virtual HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP mapType,
                        UINT mapFlags, D3D11_MAPPED_SUBRESOURCE* mapped) = 0;
    virtual void Unmap(ID3D11Resource* resource, UINT subresource) = 0;
    // The data is taken during the call, so the caller may reuse its memory afterwards. The
    // pitches describe that source memory, and a null box means the whole subresource.
    virtual void UpdateSubresource(ID3D11Resource* destination, UINT subresource,
                                   const D3D11_BOX* box, const void* data, UINT rowPitch,
                                   UINT depthPitch) = 0;
    // Both resources must have the same type and dimensions; nothing is scaled or converted.
    virtual void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) = 0;
    // x, y and z place the region's near corner in the destination; its size comes from the box,
    // or from the whole source subresource if the box is null.
    virtual void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource,
                                       UINT x, UINT y, UINT z, ID3D11Resource* source,
                                       UINT sourceSubresource, const D3D11_BOX* sourceBox) = 0;
    // Rebuilds the view's smaller mips from its most detailed one, so call it after that level has
    // been written.
    virtual void GenerateMips(ID3D11ShaderResourceView* view) = 0;

    // A timestamp query takes its time at End (Begin is ignored); a disjoint query brackets
    // the timestamps taken between its Begin and its End.
    virtual void Begin(ID3D11Asynchronous* query) = 0;
    // To time a pass, Begin the disjoint query, End one timestamp before and one after the work,
    // then End the disjoint query.
    virtual void End(ID3D11Asynchronous* query) = 0;
    // S_OK with the result in `data` once the GPU has passed the query's End, S_FALSE before;
    // DXGI_ERROR_INVALID_CALL for a query never ended, E_INVALIDARG for a size that is not
    // GetDataSize() (or 0 with no data, to poll). Without D3D11_ASYNC_GETDATA_DONOTFLUSH a pending
    // query flushes the commands, so that it completes without another call.
    virtual HRESULT GetData(ID3D11Asynchronous* query, void* data, UINT dataSize, UINT flags) = 0;
    // Unbinds everything and restores every state to its default.
    virtual void ClearState() = 0;
    // Submits queued commands without waiting for them to finish.
    virtual void Flush() = 0;
};

// In Direct3D, featureLevels lists the acceptable levels in order of preference, levelCount is its
// length, and achievedLevel receives the one chosen. The caller passes D3D11_SDK_VERSION as
// sdkVersion and owns a reference to both the device and the context it gets back.
HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void* software,
                          UINT flags, const D3D_FEATURE_LEVEL* featureLevels, UINT levelCount,
                          UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* achievedLevel,
                          ID3D11DeviceContext** context);
