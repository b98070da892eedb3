/*
 * Translates Direct3D 11 immediate context calls into OpenGL, largely through direct state access
 * on named objects. Shader programs, constant buffers, render targets and the blend, depth,
 * rasterizer and viewport state reach OpenGL inside the set call, while views, samplers, the input
 * layout and the vertex and index buffers are recorded with dirty marks that prepareDraw resolves
 * before a draw. Framebuffers are cached by the serials of their views and dropped once such a
 * view is destroyed. Clears and presenting override some OpenGL state and then reapply the
 * recorded state. Maps work on memory copies, which Unmap uploads for dynamic buffers.
 */
#include "platform/gpu/gl_immediate_context.h"
#include "shaders/Include/binding_slots.h"

#include "platform/gpu/diagnostics.h"

#include <algorithm>
#include <cstring>

namespace Vantor::Platform::Gpu {
namespace {

// The sampler reads only the texture's texels: no depth comparison and no border colour, which
// a single-texel texture's nearest-texel read would not reproduce.
bool readsTexelsOnly(const SamplerState* sampler) {
    // An empty slot falls back to defaultSampler, which clamps to the edge and compares nothing,
    // so it passes the test as well.
    if (!sampler)
        return true;
    const D3D11_SAMPLER_DESC& desc = sampler->desc;
    // Comparison filters carry bit 0x80. For example the linear comparison filter 0x95 gives 0x80
    // here, while the plain linear filter 0x15 gives 0.
    const bool comparison = (desc.Filter & 0x80) != 0;
    const auto border = [](D3D11_TEXTURE_ADDRESS_MODE mode) {
        return mode == D3D11_TEXTURE_ADDRESS_BORDER;
    };
    return !comparison && !border(desc.AddressU) && !border(desc.AddressV) &&
           !border(desc.AddressW);
}

// Values outside the listed factors, including zero, leave the switch and become GL_ONE.
GLenum glBlendFactorOf(D3D11_BLEND blend) {
    switch (blend) {
    case D3D11_BLEND_ZERO:
        return GL_ZERO;
    case D3D11_BLEND_ONE:
        return GL_ONE;
    case D3D11_BLEND_SRC_COLOR:
        return GL_SRC_COLOR;
    case D3D11_BLEND_INV_SRC_COLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3D11_BLEND_SRC_ALPHA:
        return GL_SRC_ALPHA;
    case D3D11_BLEND_INV_SRC_ALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3D11_BLEND_DEST_ALPHA:
        return GL_DST_ALPHA;
    case D3D11_BLEND_INV_DEST_ALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3D11_BLEND_DEST_COLOR:
        return GL_DST_COLOR;
    case D3D11_BLEND_INV_DEST_COLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3D11_BLEND_SRC_ALPHA_SAT:
        return GL_SRC_ALPHA_SATURATE;
    // Direct3D has one blend factor for both the colour and the alpha slots. GL_CONSTANT_COLOR
    // serves both, because in an alpha slot OpenGL takes the constant's alpha from it.
    case D3D11_BLEND_BLEND_FACTOR:
        return GL_CONSTANT_COLOR;
    case D3D11_BLEND_INV_BLEND_FACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    case D3D11_BLEND_SRC1_COLOR:
        return GL_SRC1_COLOR;
    case D3D11_BLEND_INV_SRC1_COLOR:
        return GL_ONE_MINUS_SRC1_COLOR;
    case D3D11_BLEND_SRC1_ALPHA:
        return GL_SRC1_ALPHA;
    case D3D11_BLEND_INV_SRC1_ALPHA:
        return GL_ONE_MINUS_SRC1_ALPHA;
    }
    return GL_ONE;
}

GLenum blendEquation(D3D11_BLEND_OP op) {
    switch (op) {
    case D3D11_BLEND_OP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3D11_BLEND_OP_REV_SUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    // With minimum and maximum OpenGL ignores the blend factors, as Direct3D does.
    case D3D11_BLEND_OP_MIN:
        return GL_MIN;
    case D3D11_BLEND_OP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// Both interfaces number the eight functions in the same order, never, less, equal, less-equal,
// greater, not-equal, greater-equal, always, so an offset is enough. LESS_EQUAL is 4, so the
// result is GL_NEVER + 3, which is GL_LEQUAL. The argument must lie in 1 to 8, since nothing is
// checked here.
GLenum comparison(D3D11_COMPARISON_FUNC function) {
    return GL_NEVER + (function - D3D11_COMPARISON_NEVER);
}

GLenum stencilOperation(D3D11_STENCIL_OP op) {
    switch (op) {
    case D3D11_STENCIL_OP_ZERO:
        return GL_ZERO;
    case D3D11_STENCIL_OP_REPLACE:
        return GL_REPLACE;
    // The plain names mean opposite things in the two interfaces: GL_INCR saturates, while
    // D3D11_STENCIL_OP_INCR wraps. Incrementing 255 gives 255 with this case and 0 with the
    // wrapping one below.
    case D3D11_STENCIL_OP_INCR_SAT:
        return GL_INCR;
    case D3D11_STENCIL_OP_DECR_SAT:
        return GL_DECR;
    case D3D11_STENCIL_OP_INVERT:
        return GL_INVERT;
    case D3D11_STENCIL_OP_INCR:
        return GL_INCR_WRAP;
    case D3D11_STENCIL_OP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

GLenum primitiveMode(D3D11_PRIMITIVE_TOPOLOGY topology) {
    switch (topology) {
    case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST:
        return GL_POINTS;
    case D3D11_PRIMITIVE_TOPOLOGY_LINELIST:
        return GL_LINES;
    case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP:
        return GL_LINE_STRIP;
    case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST:
        return GL_TRIANGLES;
    case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3D11_PRIMITIVE_TOPOLOGY_LINELIST_ADJ:
        return GL_LINES_ADJACENCY;
    case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ:
        return GL_LINE_STRIP_ADJACENCY;
    case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ:
        return GL_TRIANGLES_ADJACENCY;
    case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ:
        return GL_TRIANGLE_STRIP_ADJACENCY;
    default:
        return GL_NONE;
    }
}

// These stand in wherever no state object is bound. The apply methods and withClearMasksOpen must
// use the same ones, or a clear would misjudge which masks OpenGL currently has.
const D3D11_BLEND_DESC defaultBlend{};
const D3D11_DEPTH_STENCIL_DESC defaultDepthStencil{};
const D3D11_RASTERIZER_DESC defaultRasterizer{};

// The default sampler of the original interface, used where a slot holds none.
D3D11_SAMPLER_DESC defaultSamplerDesc() {
    return D3D11_SAMPLER_DESC{};
}

// The client format and type pair that OpenGL wants for a read-back.
struct PixelTransfer {
    GLenum format;
    GLenum type;
};

// How a texture's texels come back to memory: depth textures as their depth layout, whatever
// their family's colour formats say.
PixelTransfer readTransfer(const TextureStorage& storage) {
    switch (storage.internalFormat) {
    case GL_DEPTH_COMPONENT32F:
        return {GL_DEPTH_COMPONENT, GL_FLOAT};
    case GL_DEPTH_COMPONENT16:
        return {GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
    case GL_DEPTH24_STENCIL8:
        return {GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
    // Each texel takes eight bytes here: a float depth, then a 32-bit word with the stencil in its
    // low eight bits.
    case GL_DEPTH32F_STENCIL8:
        return {GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV};
    default:
        return {storage.format->pixelFormat, storage.format->pixelType};
    }
}

// The cast goes through void*, so no pointer adjustment takes place. It holds only while the
// interface sits at the very start of the implementing object; a class that gains another base in
// front of it would break every caller. Null stays null.
template <class T> T* implementation(void* object) {
    return static_cast<T*>(object);
}

void attach(GLuint framebuffer, GLenum point, const Attachment& attachment) {
    // A negative layer attaches the whole level of the texture, all layers included; zero or more
    // picks that single layer.
    if (attachment.layer < 0)
        glNamedFramebufferTexture(framebuffer, point, attachment.texture, attachment.level);
    else
        glNamedFramebufferTextureLayer(framebuffer, point, attachment.texture, attachment.level,
                                       attachment.layer);
}

} // namespace

// Hashes the depth serial first and then folds in the colour serials in slot order.
size_t ImmediateContext::FramebufferKeyHash::operator()(const FramebufferKey& key) const {
    size_t hash = std::hash<uint64_t>()(key.depth);
    // Multiplying before each xor makes the position count, so the same views in swapped slots
    // normally hash differently. The product may overflow, which is well defined for unsigned
    // values.
    for (uint64_t serial : key.colour)
        hash = hash * 1099511628211ull ^ std::hash<uint64_t>()(serial);
    return hash;
}

// Creates no OpenGL objects. initialize() has to succeed before the context can draw, since the
// pipeline, vertex array and fallback samplers are made there.
ImmediateContext::ImmediateContext(Device& device, std::shared_ptr<ShareGroup> shareGroup)
    : owner(device), group(std::move(shareGroup)) {}

ImmediateContext::~ImmediateContext() {
    // Framebuffers, vertex arrays and pipelines belong to this thread's context alone.
    if (!group->onOwnerThread() || !bind())
        return;
    // Deletion needs this context to be current. That is why the check above leaves the names
    // alone on another thread or when binding fails.
    for (auto& entry : framebuffers)
        glDeleteFramebuffers(1, &entry.second);
    glDeleteProgramPipelines(1, &pipeline);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteSamplers(1, &defaultSampler);
    glDeleteSamplers(1, &unfilteredSampler);
}

// Creates the objects that live as long as the context and pushes the default state, so that
// OpenGL and the recorded state agree before the first set call. Returns false if binding fails or
// an OpenGL error is pending at the end.
bool ImmediateContext::initialize() {
    if (!bind())
        return false;
    glCreateProgramPipelines(1, &pipeline);
    // One pipeline stays bound for good; setShader swaps the stages inside it. OpenGL consults it
    // only while no program is made current with glUseProgram, so nothing may leave such a program
    // active.
    glBindProgramPipeline(pipeline);
    glCreateVertexArrays(1, &vertexArray);
    // One vertex array stays bound too. Layouts and buffers are edited in it by name, so a draw
    // never has to switch vertex arrays.
    glBindVertexArray(vertexArray);
    glCreateSamplers(1, &defaultSampler);
    const D3D11_SAMPLER_DESC samplerDesc = defaultSamplerDesc();
    glSamplerParameteri(defaultSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(defaultSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(defaultSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(defaultSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(defaultSampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glSamplerParameterfv(defaultSampler, GL_TEXTURE_BORDER_COLOR, samplerDesc.BorderColor);
    // Used by applyTextureUnits for integer textures and for units whose read gives one constant
    // value.
    glCreateSamplers(1, &unfilteredSampler);
    // Both filters must be nearest, between mip levels too: OpenGL treats an integer texture under
    // a linear filter as incomplete.
    glSamplerParameteri(unfilteredSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glSamplerParameteri(unfilteredSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The restart index follows the index type, 0xFFFF for 16-bit and 0xFFFFFFFF for 32-bit
    // indices. These are the values that cut a strip in Direct3D 11, so index buffers need no
    // translation.
    glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
    // No state objects are bound yet, so these three calls send the default descriptions.
    applyBlendState();
    applyDepthStencilState();
    applyRasterizerState();
    // The calls above are not checked one by one; this single check reports an error left by any
    // of them.
    return glGetError() == GL_NO_ERROR;
}

// The context has no reference count of its own. A reference to it is a reference to the device,
// so the two live and die together.
ULONG ImmediateContext::AddRef() {
    return owner.AddRef();
}
ULONG ImmediateContext::Release() {
    return owner.Release();
}

// The caller receives a reference of its own and has to release it.
void ImmediateContext::GetDevice(ID3D11Device** result) {
    owner.AddRef();
    *result = &owner;
}

// ---------------------------------------------------------------------------------------------
// Shaders and their resources

void ImmediateContext::setShader(Stage stage, ID3D11DeviceChild* shader,
                                 const StageProgram* program) {
    StageBindings& bindings = stages[stage];
    // The program pointer leads into the shader object, as VSSetShader and PSSetShader show.
    // Shader and program are therefore replaced together, so the pointer never outlasts the shader
    // that holds it.
    bindings.shader = ComPtr<ID3D11DeviceChild>::share(shader);
    bindings.program = program;
    // Another program may map its units to other slots, so the next draw rewrites every unit the
    // program uses, not just those with dirty slots.
    bindings.programChanged = true;
    if (!bind())
        return;
    // Anything but Vertex is treated as the fragment stage, so callers may pass only Vertex or
    // Pixel. ClearState keeps to this as well.
    const GLbitfield stageBit = stage == Vertex ? GL_VERTEX_SHADER_BIT : GL_FRAGMENT_SHADER_BIT;
    // Program 0 removes the stage from the pipeline, which is how a null shader is unbound.
    gl(glUseProgramStages, pipeline, stageBit, program ? program->program : 0u);
}

void ImmediateContext::VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT) {
    setShader(Vertex, shader, shader ? &implementation<VertexShader>(shader)->program : nullptr);
}

void ImmediateContext::PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT) {
    setShader(Pixel, shader, shader ? &implementation<PixelShader>(shader)->program : nullptr);
}

// Hull, domain, geometry and compute shaders cannot be created here; binding none is accepted.
void ImmediateContext::HSSetShader(ID3D11HullShader*, ID3D11ClassInstance* const*, UINT) {}
void ImmediateContext::DSSetShader(ID3D11DomainShader*, ID3D11ClassInstance* const*, UINT) {}
void ImmediateContext::GSSetShader(ID3D11GeometryShader*, ID3D11ClassInstance* const*, UINT) {}
void ImmediateContext::CSSetShader(ID3D11ComputeShader*, ID3D11ClassInstance* const*, UINT) {}

void ImmediateContext::setViews(Stage stage, UINT start, UINT count,
                                ID3D11ShaderResourceView* const* views) {
    // The views are only recorded here, for all stages alike. OpenGL sees them in
    // applyTextureUnits, because the texture unit of a slot depends on the program bound at the
    // time of the draw.
    StageBindings& bindings = stages[stage];
    // Clamps the range to the 128 slots. With start 120 and count 20, 8 slots remain; with start
    // 200 the inner minimum gives 128, the count becomes 0 and the unsigned subtraction cannot
    // wrap.
    count = std::min(count, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT - std::min(start, 128u));
    for (UINT i = 0; i < count; ++i) {
        // A null array unbinds the whole range, and a null entry unbinds its own slot.
        auto* view = views ? implementation<ShaderResourceView>(views[i]) : nullptr;
        bindings.views[start + i] = ComPtr<ShaderResourceView>::share(view);
        // The slot is marked even when the same view is set again; the price is one repeated bind
        // at the next draw.
        bindings.dirtyViews.set(start + i);
    }
}

void ImmediateContext::VSSetShaderResources(UINT start, UINT count,
                                            ID3D11ShaderResourceView* const* views) {
    setViews(Vertex, start, count, views);
}
void ImmediateContext::HSSetShaderResources(UINT start, UINT count,
                                            ID3D11ShaderResourceView* const* views) {
    setViews(Hull, start, count, views);
}
void ImmediateContext::DSSetShaderResources(UINT start, UINT count,
                                            ID3D11ShaderResourceView* const* views) {
    setViews(Domain, start, count, views);
}
void ImmediateContext::GSSetShaderResources(UINT start, UINT count,
                                            ID3D11ShaderResourceView* const* views) {
    setViews(Geometry, start, count, views);
}
void ImmediateContext::PSSetShaderResources(UINT start, UINT count,
                                            ID3D11ShaderResourceView* const* views) {
    setViews(Pixel, start, count, views);
}
void ImmediateContext::CSSetShaderResources(UINT start, UINT count,
                                            ID3D11ShaderResourceView* const* views) {
    setViews(Compute, start, count, views);
}

void ImmediateContext::setSamplers(Stage stage, UINT start, UINT count,
                                   ID3D11SamplerState* const* samplers) {
    // Works like setViews: recorded now, bound at the next draw that uses the slot.
    StageBindings& bindings = stages[stage];
    // Start 14 with count 4 leaves 2 slots, 14 and 15. The clamp also keeps the shift below within
    // the low 16 bits of the mask.
    count = std::min(count, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT - std::min(start, 16u));
    for (UINT i = 0; i < count; ++i) {
        auto* sampler = samplers ? implementation<SamplerState>(samplers[i]) : nullptr;
        bindings.samplers[start + i] = ComPtr<SamplerState>::share(sampler);
        bindings.dirtySamplers |= 1u << (start + i);
    }
}

void ImmediateContext::VSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* s) {
    setSamplers(Vertex, start, count, s);
}
void ImmediateContext::HSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* s) {
    setSamplers(Hull, start, count, s);
}
void ImmediateContext::DSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* s) {
    setSamplers(Domain, start, count, s);
}
void ImmediateContext::GSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* s) {
    setSamplers(Geometry, start, count, s);
}
void ImmediateContext::PSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* s) {
    setSamplers(Pixel, start, count, s);
}
void ImmediateContext::CSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* s) {
    setSamplers(Compute, start, count, s);
}

// Constant buffer slot s of stage k is uniform block binding CONSTANT_BLOCK_STRIDE k + s.
void ImmediateContext::setConstantBuffers(Stage stage, UINT start, UINT count,
                                          ID3D11Buffer* const* buffers) {
    // Unlike views and samplers, constant buffers are bound at once. Their binding point depends
    // on the stage and slot alone and not on the program, so nothing has to wait for the draw.
    StageBindings& bindings = stages[stage];
    // At most 14 slots pass, which is also the size of the names array below. Start 12 with count
    // 4 leaves slots 12 and 13.
    count =
        std::min(count, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT - std::min(start, 14u));
    GLuint names[D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT] = {};
    for (UINT i = 0; i < count; ++i) {
        auto* buffer = buffers ? implementation<Buffer>(buffers[i]) : nullptr;
        bindings.buffers[start + i] = ComPtr<Buffer>::share(buffer);
        // Name 0 unbinds the slot in OpenGL.
        names[i] = buffer ? buffer->name : 0;
    }
    // The references above are kept even when this returns early. Compute buffers are recorded but
    // take no uniform block binding.
    if (count == 0 || stage == Compute || !bind())
        return;
    // The stages occupy separate blocks of binding points, so a vertex and a pixel buffer in the
    // same slot do not collide. The shaders must number their uniform blocks by the same formula.
    const GLuint first = CONSTANT_BLOCK_STRIDE * stage + start;
    if (count == 1)
        gl(glBindBufferBase, GL_UNIFORM_BUFFER, first, names[0]);
    else
        gl(glBindBuffersBase, GL_UNIFORM_BUFFER, first, static_cast<GLsizei>(count),
           static_cast<const GLuint*>(names));
}

void ImmediateContext::VSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* b) {
    setConstantBuffers(Vertex, start, count, b);
}
void ImmediateContext::HSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* b) {
    setConstantBuffers(Hull, start, count, b);
}
void ImmediateContext::DSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* b) {
    setConstantBuffers(Domain, start, count, b);
}
void ImmediateContext::GSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* b) {
    setConstantBuffers(Geometry, start, count, b);
}
void ImmediateContext::PSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* b) {
    setConstantBuffers(Pixel, start, count, b);
}
void ImmediateContext::CSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* b) {
    setConstantBuffers(Compute, start, count, b);
}

// ---------------------------------------------------------------------------------------------
// Input assembler

void ImmediateContext::IASetInputLayout(ID3D11InputLayout* layout) {
    // Nothing is sent here. Several layout changes between two draws cost one applyInputLayout,
    // for the last of them.
    inputLayout = ComPtr<InputLayout>::share(implementation<InputLayout>(layout));
    inputLayoutDirty = true;
}

void ImmediateContext::IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers,
                                          const UINT* strides, const UINT* offsets) {
    // Start 30 with count 5 leaves slots 30 and 31, so each slot keeps its own bit in the 32-bit
    // dirty mask.
    count = std::min(count, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT - std::min(start, 32u));
    for (UINT i = 0; i < count; ++i) {
        VertexBufferBinding& binding = vertexBuffers[start + i];
        auto* buffer = buffers ? implementation<Buffer>(buffers[i]) : nullptr;
        binding.buffer = ComPtr<Buffer>::share(buffer);
        // Missing stride or offset arrays count as zeros, which is how ClearState empties all
        // slots with null arrays.
        binding.stride = strides ? strides[i] : 0;
        binding.offset = offsets ? offsets[i] : 0;
        dirtyVertexBuffers |= 1u << (start + i);
    }
}

void ImmediateContext::IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) {
    indexBuffer = ComPtr<Buffer>::share(implementation<Buffer>(buffer));
    // Any format other than R32_UINT is taken as 16-bit indices. Type and size must change
    // together, since the draws use the size to turn an index number into a byte offset.
    const bool wide = format == DXGI_FORMAT_R32_UINT;
    indexType = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    indexSize = wide ? 4 : 2;
    // The vertex array has no place for this offset, so the indexed draws add it to their own
    // start position.
    indexOffset = offset;
    indexBufferDirty = true;
}

void ImmediateContext::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY newTopology) {
    topology = newTopology;
}

// Rewrites the attribute part of the vertex array for the current layout. prepareDraw calls it
// before applyVertexBuffers, because it marks slots that the latter must send.
void ImmediateContext::applyInputLayout() {
    const uint32_t wanted = inputLayout ? inputLayout->locationMask : 0;
    // Disables the attributes that the last layout used and this one does not, one set bit per
    // round. With enabled 1011 and wanted 0011 in binary, stale is 1000 and location 3 is
    // disabled. A null layout wants none, so all of them go.
    for (uint32_t stale = enabledLocations & ~wanted; stale; stale &= stale - 1)
        gl(glDisableVertexArrayAttrib, vertexArray, static_cast<GLuint>(std::countr_zero(stale)));
    enabledLocations = wanted;
    if (!inputLayout)
        return;
    for (const LayoutAttribute& a : inputLayout->attributes) {
        gl(glEnableVertexArrayAttrib, vertexArray, a.location);
        // Integer attributes need the separate call; the other one would convert their values to
        // float before the shader sees them.
        if (a.integer)
            gl(glVertexArrayAttribIFormat, vertexArray, a.location, a.components, a.type, a.offset);
        else
            gl(glVertexArrayAttribFormat, vertexArray, a.location, a.components, a.type,
               static_cast<GLboolean>(a.normalized), a.offset);
        // Attributes refer to a slot and not to a buffer, so buffers can change later without
        // touching the attribute formats.
        gl(glVertexArrayAttribBinding, vertexArray, a.location, a.slot);
    }
    // The divisor belongs to the slot, so it is set once per used slot however many attributes
    // read from it.
    for (uint32_t slots = inputLayout->slotMask; slots; slots &= slots - 1) {
        const auto slot = static_cast<GLuint>(std::countr_zero(slots));
        gl(glVertexArrayBindingDivisor, vertexArray, slot, inputLayout->slotDivisor[slot]);
    }
    // Makes applyVertexBuffers send every slot of the new layout, whether or not its buffer has
    // changed.
    dirtyVertexBuffers |= inputLayout->slotMask;
}

void ImmediateContext::applyVertexBuffers() {
    // Without a layout no slot counts as used, so nothing is sent and all marks stay.
    const uint32_t used = inputLayout ? inputLayout->slotMask : 0;
    for (uint32_t slots = dirtyVertexBuffers & used; slots; slots &= slots - 1) {
        const auto slot = static_cast<GLuint>(std::countr_zero(slots));
        const VertexBufferBinding& binding = vertexBuffers[slot];
        gl(glVertexArrayVertexBuffer, vertexArray, slot, binding.buffer ? binding.buffer->name : 0u,
           static_cast<GLintptr>(binding.offset), static_cast<GLsizei>(binding.stride));
    }
    // Slots that the layout does not read keep their marks until a layout uses them. With dirty
    // slots 101 and used slots 001 in binary, slot 0 is sent and 100 remains.
    dirtyVertexBuffers &= ~used;
}

// ---------------------------------------------------------------------------------------------
// Output merger and rasterizer

void ImmediateContext::dropFramebuffersOfDestroyedViews() {
    // The views are reported through the share group, so the cache is cleaned here, while this
    // context is bound. Callers run this before they look up a framebuffer.
    if (!group->takeDestroyedViews(destroyedViews))
        return;
    for (auto entry = framebuffers.begin(); entry != framebuffers.end();) {
        const FramebufferKey& key = entry->first;
        // A framebuffer is stale if any of its attachments is gone. Serial 0 marks an empty slot
        // in a key, so no real view may carry it, or nearly every entry would match.
        const bool stale = std::any_of(destroyedViews.begin(), destroyedViews.end(), [&](auto s) {
            return key.depth == s ||
                   std::find(key.colour.begin(), key.colour.end(), s) != key.colour.end();
        });
        if (stale) {
            // Deleting the bound framebuffer makes OpenGL fall back to framebuffer 0. The record
            // has to follow, so that prepareDraw refuses draws until new targets are set.
            if (boundFramebuffer == entry->second) {
                gl(glBindFramebuffer, GL_DRAW_FRAMEBUFFER, 0u);
                boundFramebuffer = 0;
            }
            gl(glDeleteFramebuffers, 1, &entry->second);
            // Erasing invalidates the iterator, so the loop goes on from the one that erase
            // returns.
            entry = framebuffers.erase(entry);
        } else {
            ++entry;
        }
    }
    destroyedViews.clear();
}

GLuint ImmediateContext::framebufferFor(const FramebufferKey& key, RenderTargetView* const* colour,
                                        UINT colourCount, DepthStencilView* depth) {
    // Attachments are fixed when a framebuffer is created and the key names them all, so a hit
    // needs no further calls.
    const auto found = framebuffers.find(key);
    if (found != framebuffers.end())
        return found->second;
    GLuint framebuffer = 0;
    gl(glCreateFramebuffers, 1, &framebuffer);
    GLenum drawBuffers[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
    GLsizei drawBufferCount = 0;
    for (UINT i = 0; i < colourCount; ++i) {
        // An empty slot inside the range keeps its place, so that shader output i still goes to
        // target i. With targets in slots 0 and 2 the list is attachment 0, none, attachment 2.
        drawBuffers[i] = GL_NONE;
        if (colour[i]) {
            // The attach helper calls OpenGL directly, so its call is counted by hand.
            ++glCalls;
            attach(framebuffer, GL_COLOR_ATTACHMENT0 + i, colour[i]->attachment);
            drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
        }
        drawBufferCount = static_cast<GLsizei>(i + 1);
    }
    // The count is 0 for a depth-only framebuffer, which turns all colour outputs off.
    gl(glNamedFramebufferDrawBuffers, framebuffer, drawBufferCount,
       static_cast<const GLenum*>(drawBuffers));
    // The read buffer follows the first slot and is none where that slot is empty or there is no
    // colour at all.
    gl(glNamedFramebufferReadBuffer, framebuffer,
       static_cast<GLenum>(drawBufferCount > 0 ? drawBuffers[0] : GL_NONE));
    if (depth) {
        ++glCalls;
        // The attachment point must match the format: a combined one for views with stencil, or
        // the stencil part would never be attached.
        attach(framebuffer, depth->hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
               depth->attachment);
    }
    framebuffers.emplace(key, framebuffer);
    return framebuffer;
}

void ImmediateContext::OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                          ID3D11DepthStencilView* depthStencilView) {
    count = std::min(count, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT);
    // The key is built from the serials of the views and not from their addresses, which a later
    // view could reuse.
    FramebufferKey key;
    RenderTargetView* colour[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
    UINT lastColour = 0;
    // Runs over all eight slots and not just count, because setting targets also unbinds those
    // beyond the given range.
    for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i) {
        colour[i] = (views && i < count) ? implementation<RenderTargetView>(views[i]) : nullptr;
        renderTargets[i] = ComPtr<RenderTargetView>::share(colour[i]);
        key.colour[i] = colour[i] ? colour[i]->serial : 0;
        // Remembers the end of the used range, so trailing empty slots are cut. For the four
        // entries view, null, view, null it ends as 3.
        if (colour[i])
            lastColour = i + 1;
    }
    auto* depth = implementation<DepthStencilView>(depthStencilView);
    depthStencil = ComPtr<DepthStencilView>::share(depth);
    key.depth = depth ? depth->serial : 0;
    if (!bind())
        return;
    dropFramebuffersOfDestroyedViews();
    // With no target at all, framebuffer 0 is recorded. prepareDraw takes that as a sign to skip
    // the draw.
    const GLuint framebuffer =
        (lastColour == 0 && !depth) ? 0 : framebufferFor(key, colour, lastColour, depth);
    gl(glBindFramebuffer, GL_DRAW_FRAMEBUFFER, framebuffer);
    boundFramebuffer = framebuffer;
}

void ImmediateContext::OMSetBlendState(ID3D11BlendState* state, const FLOAT factor[4], UINT mask) {
    blendState = ComPtr<BlendState>::share(implementation<BlendState>(state));
    // A null factor means one in all four channels.
    blendFactor = factor ? std::array<FLOAT, 4>{factor[0], factor[1], factor[2], factor[3]}
                         : std::array<FLOAT, 4>{1, 1, 1, 1};
    // Blend factor and sample mask are kept as members because applyBlendState also runs later,
    // after clears and presenting, and has to restore them.
    sampleMask = mask;
    if (bind())
        applyBlendState();
}

void ImmediateContext::applyBlendState() {
    // Sends the whole blend state each time, so it can follow any code that changed masks or
    // blending. The context must be bound.
    const D3D11_BLEND_DESC& desc = blendState ? blendState->desc : defaultBlend;
    const auto applyTarget = [this](const D3D11_RENDER_TARGET_BLEND_DESC& target, bool indexed,
                                    GLuint index) {
        // The write mask has one bit per channel: 1 red, 2 green, 4 blue, 8 alpha. A mask of 7
        // writes the colour and keeps the alpha of the target.
        const UINT8 m = target.RenderTargetWriteMask;
        const auto on = [](bool value) { return static_cast<GLboolean>(value); };
        if (indexed) {
            if (target.BlendEnable)
                gl(glEnablei, GL_BLEND, index);
            else
                gl(glDisablei, GL_BLEND, index);
            gl(glBlendFuncSeparatei, index, glBlendFactorOf(target.SrcBlend),
               glBlendFactorOf(target.DestBlend), glBlendFactorOf(target.SrcBlendAlpha),
               glBlendFactorOf(target.DestBlendAlpha));
            gl(glBlendEquationSeparatei, index, blendEquation(target.BlendOp),
               blendEquation(target.BlendOpAlpha));
            gl(glColorMaski, index, on(m & 1), on(m & 2), on(m & 4), on(m & 8));
            return;
        }
        // The calls without an index set all draw buffers at once. They also overwrite whatever an
        // earlier state with independent blending left on the single buffers.
        if (target.BlendEnable)
            gl(glEnable, GL_BLEND);
        else
            gl(glDisable, GL_BLEND);
        gl(glBlendFuncSeparate, glBlendFactorOf(target.SrcBlend), glBlendFactorOf(target.DestBlend),
           glBlendFactorOf(target.SrcBlendAlpha), glBlendFactorOf(target.DestBlendAlpha));
        gl(glBlendEquationSeparate, blendEquation(target.BlendOp),
           blendEquation(target.BlendOpAlpha));
        gl(glColorMask, on(m & 1), on(m & 2), on(m & 4), on(m & 8));
    };
    if (desc.IndependentBlendEnable) {
        for (GLuint i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i)
            applyTarget(desc.RenderTarget[i], true, i);
    } else {
        // Without independent blending the description of target 0 holds for all targets and the
        // other seven are ignored.
        applyTarget(desc.RenderTarget[0], false, 0);
    }
    if (desc.AlphaToCoverageEnable)
        gl(glEnable, GL_SAMPLE_ALPHA_TO_COVERAGE);
    else
        gl(glDisable, GL_SAMPLE_ALPHA_TO_COVERAGE);
    gl(glBlendColor, blendFactor[0], blendFactor[1], blendFactor[2], blendFactor[3]);
    // The default mask covers every sample, so the test can simply be off.
    if (sampleMask == D3D11_DEFAULT_SAMPLE_MASK) {
        gl(glDisable, GL_SAMPLE_MASK);
    } else {
        gl(glEnable, GL_SAMPLE_MASK);
        gl(glSampleMaski, 0u, static_cast<GLbitfield>(sampleMask));
    }
}

void ImmediateContext::OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT reference) {
    depthStencilState = ComPtr<DepthStencilState>::share(implementation<DepthStencilState>(state));
    // Kept because the reference is not part of the state object, yet applyDepthStencilState needs
    // it whenever it restores the state after a clear.
    stencilRef = reference;
    if (bind())
        applyDepthStencilState();
}

void ImmediateContext::applyDepthStencilState() {
    const D3D11_DEPTH_STENCIL_DESC& desc =
        depthStencilState ? depthStencilState->desc : defaultDepthStencil;
    if (desc.DepthEnable)
        gl(glEnable, GL_DEPTH_TEST);
    else
        gl(glDisable, GL_DEPTH_TEST);
    // In OpenGL this mask also governs depth clears, which is why withClearMasksOpen may have to
    // open it.
    gl(glDepthMask, static_cast<GLboolean>(desc.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL));
    gl(glDepthFunc, comparison(desc.DepthFunc));
    // Set even with the stencil off: clears rely on the GL mask matching the state's.
    gl(glStencilMask, static_cast<GLuint>(desc.StencilWriteMask));
    // The functions and operations may stay outdated while the test is off, since switching it on
    // again passes through the code below and sets them all.
    if (!desc.StencilEnable) {
        gl(glDisable, GL_STENCIL_TEST);
        return;
    }
    gl(glEnable, GL_STENCIL_TEST);
    const auto reference = static_cast<GLint>(stencilRef);
    // The faces have their own functions and operations but share the reference and both masks.
    for (const auto& [face, ops] :
         {std::pair{GL_FRONT, desc.FrontFace}, std::pair{GL_BACK, desc.BackFace}}) {
        gl(glStencilFuncSeparate, static_cast<GLenum>(face), comparison(ops.StencilFunc), reference,
           static_cast<GLuint>(desc.StencilReadMask));
        // The order of the arguments matters: stencil failed, depth failed, both passed.
        gl(glStencilOpSeparate, static_cast<GLenum>(face), stencilOperation(ops.StencilFailOp),
           stencilOperation(ops.StencilDepthFailOp), stencilOperation(ops.StencilPassOp));
    }
}

void ImmediateContext::RSSetState(ID3D11RasterizerState* state) {
    rasterizerState = ComPtr<RasterizerState>::share(implementation<RasterizerState>(state));
    if (bind())
        applyRasterizerState();
}

void ImmediateContext::applyRasterizerState() {
    const D3D11_RASTERIZER_DESC& desc = rasterizerState ? rasterizerState->desc : defaultRasterizer;
    // Wireframe changes only how polygons are filled, so culling and depth bias below still apply
    // to it.
    gl(glPolygonMode, GL_FRONT_AND_BACK,
       static_cast<GLenum>(desc.FillMode == D3D11_FILL_WIREFRAME ? GL_LINE : GL_FILL));
    if (desc.CullMode == D3D11_CULL_NONE) {
        gl(glDisable, GL_CULL_FACE);
    } else {
        gl(glEnable, GL_CULL_FACE);
        gl(glCullFace, static_cast<GLenum>(desc.CullMode == D3D11_CULL_FRONT ? GL_FRONT : GL_BACK));
    }
    // With the upper-left origin the window's clockwise order is OpenGL's clockwise order.
    gl(glFrontFace, static_cast<GLenum>(desc.FrontCounterClockwise ? GL_CCW : GL_CW));
    // The clamp alone does not count: with no constant and no slope part there is nothing to
    // limit.
    const bool biased = desc.DepthBias != 0 || desc.SlopeScaledDepthBias != 0.0f;
    if (biased) {
        // OpenGL switches the offset separately for filled and for line polygons. Both are set so
        // that wireframe is biased as well.
        gl(glEnable, GL_POLYGON_OFFSET_FILL);
        gl(glEnable, GL_POLYGON_OFFSET_LINE);
        // Without the extension the bias is applied with no limit, and DepthBiasClamp has no
        // effect.
        if (group->hasPolygonOffsetClamp)
            gl(glPolygonOffsetClamp, desc.SlopeScaledDepthBias, static_cast<float>(desc.DepthBias),
               desc.DepthBiasClamp);
        else
            gl(glPolygonOffset, desc.SlopeScaledDepthBias, static_cast<float>(desc.DepthBias));
    } else {
        gl(glDisable, GL_POLYGON_OFFSET_FILL);
        gl(glDisable, GL_POLYGON_OFFSET_LINE);
    }
    // The meaning is reversed: depth clamping in OpenGL is what happens when clipping by depth is
    // off.
    if (desc.DepthClipEnable)
        gl(glDisable, GL_DEPTH_CLAMP);
    else
        gl(glEnable, GL_DEPTH_CLAMP);
    if (desc.ScissorEnable)
        gl(glEnable, GL_SCISSOR_TEST);
    else
        gl(glDisable, GL_SCISSOR_TEST);
}

void ImmediateContext::RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) {
    if (!viewports || !bind())
        return;
    // Viewports beyond count are not touched and keep their earlier values.
    count = std::min(count, D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE);
    for (UINT i = 0; i < count; ++i) {
        const D3D11_VIEWPORT& v = viewports[i];
        // The top edge is passed on unflipped, which relies on the upper-left origin mentioned in
        // applyRasterizerState.
        gl(glViewportIndexedf, i, v.TopLeftX, v.TopLeftY, v.Width, v.Height);
        gl(glDepthRangeIndexed, i, static_cast<GLdouble>(v.MinDepth),
           static_cast<GLdouble>(v.MaxDepth));
    }
}

void ImmediateContext::RSSetScissorRects(UINT count, const D3D11_RECT* rects) {
    if (!rects || !bind())
        return;
    count = std::min(count, D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE);
    for (UINT i = 0; i < count; ++i) {
        const D3D11_RECT& r = rects[i];
        // OpenGL wants a size instead of the far corner. Left 10, top 20, right 110, bottom 70
        // becomes 100 by 50 at 10, 20. Whether the rectangle has any effect is decided by the
        // rasterizer state.
        gl(glScissorIndexed, i, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
}

// Clears ignore write masks and the scissor, as the original interface's clears do.
void ImmediateContext::withClearMasksOpen(bool colour, bool depth, bool stencil,
                                          const auto& clear) {
    // OpenGL applies its masks and the scissor to clears, so they have to be opened around the
    // call. The recorded state tells which of them are closed, and so only those are changed and
    // restored.
    const D3D11_BLEND_DESC& blend = blendState ? blendState->desc : defaultBlend;
    const D3D11_DEPTH_STENCIL_DESC& ds =
        depthStencilState ? depthStencilState->desc : defaultDepthStencil;
    const D3D11_RASTERIZER_DESC& rs = rasterizerState ? rasterizerState->desc : defaultRasterizer;
    // Independent blending always counts as masked. If the mask of target 0 was full anyway, that
    // costs some repeated calls and changes nothing.
    const bool maskColour = colour && (blend.IndependentBlendEnable ||
                                       blend.RenderTarget[0].RenderTargetWriteMask != 0xF);
    const bool maskDepth = depth && ds.DepthWriteMask != D3D11_DEPTH_WRITE_MASK_ALL;
    const bool maskStencil = stencil && ds.StencilWriteMask != 0xFF;
    // Opening draw buffer 0 is enough, because ClearRenderTargetView puts its only view there.
    if (maskColour)
        gl(glColorMaski, 0u, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (maskDepth)
        gl(glDepthMask, GL_TRUE);
    if (maskStencil)
        gl(glStencilMask, 0xFFu);
    if (rs.ScissorEnable)
        gl(glDisable, GL_SCISSOR_TEST);
    clear();
    // Reapplying the recorded state brings the mask back. This works because the clear did not
    // change the record itself.
    if (maskColour)
        applyBlendState();
    if (maskDepth || maskStencil)
        applyDepthStencilState();
    // The scissor rectangles were never changed, so switching the test on again restores it fully.
    if (rs.ScissorEnable)
        gl(glEnable, GL_SCISSOR_TEST);
}

void ImmediateContext::ClearRenderTargetView(ID3D11RenderTargetView* target,
                                             const FLOAT colour[4]) {
    auto* view = implementation<RenderTargetView>(target);
    if (!view || !colour || !bind())
        return;
    dropFramebuffersOfDestroyedViews();
    FramebufferKey key;
    // The framebuffer for a clear holds this one view in slot 0, whatever slot the view has for
    // drawing. The remaining slots of the key have to be zero for the cache to find it again.
    key.colour[0] = view->serial;
    // The clear addresses this framebuffer by name, so the draw framebuffer stays as
    // OMSetRenderTargets left it.
    const GLuint framebuffer = framebufferFor(key, &view, 1, nullptr);
    withClearMasksOpen(true, false, false, [&] {
        // Integer formats take a separate clear call with whole numbers. The conversion drops the
        // fraction, so 3.7 clears to 3.
        if (view->format->has(CapInteger)) {
            const GLuint values[4] = {GLuint(colour[0]), GLuint(colour[1]), GLuint(colour[2]),
                                      GLuint(colour[3])};
            gl(glClearNamedFramebufferuiv, framebuffer, GL_COLOR, 0, values);
        } else {
            gl(glClearNamedFramebufferfv, framebuffer, GL_COLOR, 0, colour);
        }
    });
}

void ImmediateContext::ClearDepthStencilView(ID3D11DepthStencilView* target, UINT flags,
                                             FLOAT depth, UINT8 stencil) {
    auto* view = implementation<DepthStencilView>(target);
    if (!view || !bind())
        return;
    dropFramebuffersOfDestroyedViews();
    FramebufferKey key;
    key.depth = view->serial;
    // With a colour count of 0 the null colour array is never read.
    const GLuint framebuffer = framebufferFor(key, nullptr, 0, view);
    const bool clearDepth = (flags & D3D11_CLEAR_DEPTH) != 0;
    // The stencil flag is dropped for a view without stencil, so that the combined clear below is
    // chosen only when both parts exist.
    const bool clearStencil = (flags & D3D11_CLEAR_STENCIL) != 0 && view->hasStencil;
    // Depths outside the range are limited, so 1.5 clears to 1.
    const GLfloat depthValue = std::clamp(depth, 0.0f, 1.0f);
    const GLint stencilValue = stencil;
    withClearMasksOpen(false, clearDepth, clearStencil, [&] {
        // Both parts go in one call when both are asked for. If neither flag remains, nothing is
        // cleared.
        if (clearDepth && clearStencil)
            gl(glClearNamedFramebufferfi, framebuffer, GL_DEPTH_STENCIL, 0, depthValue,
               stencilValue);
        else if (clearDepth)
            gl(glClearNamedFramebufferfv, framebuffer, GL_DEPTH, 0, &depthValue);
        else if (clearStencil)
            gl(glClearNamedFramebufferiv, framebuffer, GL_STENCIL, 0, &stencilValue);
    });
}

// ---------------------------------------------------------------------------------------------
// Draws

void ImmediateContext::applyTextureUnits(StageBindings& stage) {
    // Without a program there are no units to fill. The dirty marks may stay, because setting a
    // program later marks all of its units as changed.
    if (!stage.program) {
        stage.programChanged = false;
        return;
    }
    // Most draws change neither program nor slots and leave at the test below.
    const bool all = stage.programChanged;
    if (!all && stage.dirtyViews.none() && stage.dirtySamplers == 0)
        return;
    // Each unit of the program pairs one view slot with one sampler slot. Several units may share
    // a slot, so the marks are cleared after the loop and not inside it.
    for (const UnitUse& use : stage.program->units) {
        const bool viewChanged = all || stage.dirtyViews.test(use.resourceSlot);
        // A view of another dimension than the shader samples reads as no view at all (zero),
        // never as whatever texture of the sampled dimension an earlier draw left on the unit.
        const ShaderResourceView* bound = stage.views[use.resourceSlot].get();
        const ShaderResourceView* view = bound && bound->target == use.target ? bound : nullptr;
        if (viewChanged)
            gl(glBindTextureUnit, use.unit, view ? view->bindName : 0u);
        // A changed view also calls for a new sampler, because the choice below depends on the
        // view and not just on the sampler slot.
        if (viewChanged || (stage.dirtySamplers & (1u << use.samplerSlot))) {
            const SamplerState* sampler = stage.samplers[use.samplerSlot].get();
            GLuint name = sampler ? sampler->name : defaultSampler;
            // An empty unit reads a constant; filtering it would only cost time.
            const bool constant = !view || view->singleTexel;
            // Integer views always get the unfiltered sampler, whatever is bound. For constant
            // reads it is used only when the bound sampler neither compares nor reads a border,
            // since those could give another result than the texel.
            if ((view && view->integer) || (constant && readsTexelsOnly(sampler)))
                name = unfilteredSampler;
            gl(glBindSampler, use.unit, name);
        }
    }
    stage.programChanged = false;
    // Marks of slots that this program does not use are cleared as well. That loses nothing,
    // because another program rewrites all of its units from the recorded slots.
    stage.dirtyViews.reset();
    stage.dirtySamplers = 0;
}

bool ImmediateContext::prepareDraw() {
    // Without a render target or a depth view a draw writes nothing, as on the original
    // interface; OpenGL would aim it at the default framebuffer instead, which the surfaceless
    // display does not have (an error) and which is the window's own surface under SDL.
    if (primitiveMode(topology) == GL_NONE || boundFramebuffer == 0 || !bind())
        return false;
    // The layout comes before the vertex buffers, since applyInputLayout marks the slots that the
    // next step has to send.
    if (inputLayoutDirty) {
        applyInputLayout();
        inputLayoutDirty = false;
    }
    if (dirtyVertexBuffers)
        applyVertexBuffers();
    if (indexBufferDirty) {
        // The index buffer is part of the vertex array, so it stays in place for later draws until
        // it is replaced.
        gl(glVertexArrayElementBuffer, vertexArray, indexBuffer ? indexBuffer->name : 0u);
        indexBufferDirty = false;
    }
    // Only these two stages have programs, so the views and samplers recorded for the others are
    // never sent.
    applyTextureUnits(stages[Vertex]);
    applyTextureUnits(stages[Pixel]);
    return true;
}

void ImmediateContext::Draw(UINT vertexCount, UINT startVertex) {
    // When the draw cannot go ahead, it is dropped without an error. The dirty marks stay for the
    // next one.
    if (!prepareDraw())
        return;
    gl(glDrawArrays, primitiveMode(topology), static_cast<GLint>(startVertex),
       static_cast<GLsizei>(vertexCount));
}

void ImmediateContext::DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) {
    // Without an index buffer OpenGL would take the offset below for a memory address, so the draw
    // is dropped first.
    if (!indexBuffer || !prepareDraw())
        return;
    // The pointer argument is a byte offset into the index buffer. With indexOffset 64, start
    // index 6 and 16-bit indices it is 64 + 6 * 2 = 76. The sum is formed in pointer width, so on
    // a 64-bit system large start indices do not overflow.
    const auto offset = static_cast<uintptr_t>(indexOffset) + uintptr_t{startIndex} * indexSize;
    gl(glDrawElementsBaseVertex, primitiveMode(topology), static_cast<GLsizei>(indexCount),
       indexType, reinterpret_cast<const void*>(offset), baseVertex);
}

void ImmediateContext::DrawIndexedInstanced(UINT indexCount, UINT instanceCount, UINT startIndex,
                                            INT baseVertex, UINT startInstance) {
    if (!indexBuffer || !prepareDraw())
        return;
    const auto offset = static_cast<uintptr_t>(indexOffset) + uintptr_t{startIndex} * indexSize;
    // The start instance shifts which per-instance attributes are fetched; the instance number
    // that the shader sees still begins at 0, as in Direct3D.
    gl(glDrawElementsInstancedBaseVertexBaseInstance, primitiveMode(topology),
       static_cast<GLsizei>(indexCount), indexType, reinterpret_cast<const void*>(offset),
       static_cast<GLsizei>(instanceCount), baseVertex, startInstance);
}

// ---------------------------------------------------------------------------------------------
// Memory access and copies

HRESULT ImmediateContext::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type,
                              UINT flags, D3D11_MAPPED_SUBRESOURCE* mapped) {
    // Maps hand out memory that the resource already owns and never call OpenGL, so bind() is not
    // needed and a map does not wait for the device.
    if (!resource || !mapped)
        return fail(E_INVALIDARG, "Map: ", resource ? "no mapped record" : "no resource");
    if (flags > 0x100000)
        return fail(E_INVALIDARG, "Map: MapFlags 0x", std::hex, flags,
                    " (must be 0 or DO_NOT_WAIT, 0x100000)");
    if (Buffer* buffer = asBuffer(resource)) {
        const D3D11_BUFFER_DESC& desc = buffer->desc;
        // Both write types return the same copy of the whole buffer. The bytes of the previous map
        // are therefore still there, even after a discarding one.
        const bool dynamicWrite =
            desc.Usage == D3D11_USAGE_DYNAMIC &&
            (type == D3D11_MAP_WRITE_DISCARD || type == D3D11_MAP_WRITE_NO_OVERWRITE);
        // Staging buffers are filled by copySubresource, so a read sees the result of the last
        // copy into them.
        const bool stagingAccess =
            desc.Usage == D3D11_USAGE_STAGING &&
            (type == D3D11_MAP_READ || type == D3D11_MAP_WRITE || type == D3D11_MAP_READ_WRITE);
        if (subresource != 0)
            return fail(E_INVALIDARG, "Map: Subresource ", subresource, " of a buffer (must be 0)");
        if (!dynamicWrite && !stagingAccess)
            return fail(E_INVALIDARG, "Map: MapType ", type, " of a buffer with Usage ", desc.Usage,
                        " (dynamic maps with 4 or 5, staging with 1..3)");
        *mapped = {buffer->cpuCopy.data(), desc.ByteWidth, desc.ByteWidth};
        return S_OK;
    }
    // From here on the resource is a texture, and it must be a staging one, because others have no
    // memory to hand out.
    TextureStorage* storage = textureStorage(resource);
    if (!storage || !storage->isStaging())
        return fail(E_INVALIDARG, "Map: only staging textures can be mapped");
    if (subresource >= storage->subresourceCount())
        return fail(E_INVALIDARG, "Map: Subresource ", subresource, " (must be 0..",
                    storage->subresourceCount() - 1, ")");
    if (type == D3D11_MAP_WRITE_DISCARD || type == D3D11_MAP_WRITE_NO_OVERWRITE)
        return fail(E_INVALIDARG, "Map: MapType ", type, " of a staging texture (must be 1..3)");
    // The discarding types were refused above, so everything but a pure read counts as a write.
    const bool reads = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
    const bool writes = type != D3D11_MAP_READ;
    if ((reads && !(storage->cpuAccessFlags & D3D11_CPU_ACCESS_READ)) ||
        (writes && !(storage->cpuAccessFlags & D3D11_CPU_ACCESS_WRITE)))
        return fail(E_INVALIDARG, "Map: MapType ", type, " of a texture with CPUAccessFlags 0x",
                    std::hex, storage->cpuAccessFlags, " (the access was not asked for)");
    // Subresources count the mips of one layer before the next layer. With 4 mip levels,
    // subresource 6 is mip 2 of layer 1.
    const UINT mip = subresource % storage->mipLevels;
    // copySubresource computes the same pitches when it fills this memory. The two have to agree,
    // or the rows would be read from wrong places.
    const UINT rowPitch = storage->format->rowPitch(storage->mipWidth(mip));
    const UINT depthPitch =
        storage->format->imageSize(storage->mipWidth(mip), storage->mipHeight(mip));
    *mapped = {storage->staging.data() + storage->stagingOffsets[subresource], rowPitch,
               depthPitch};
    return S_OK;
}

void ImmediateContext::Unmap(ID3D11Resource* resource, UINT subresource) {
    // Only dynamic buffers have something to upload. Staging resources were changed directly in
    // their own memory, so unmapping them does nothing.
    Buffer* buffer = asBuffer(resource);
    if (!buffer || subresource != 0 || buffer->desc.Usage != D3D11_USAGE_DYNAMIC || !bind())
        return;
    // OpenGL orders the upload after the draws already issued, so they keep reading the old
    // contents: the meaning of a discarding map. (On the software driver this is also much
    // faster than respecifying the storage.)
    gl(glNamedBufferSubData, buffer->name, GLintptr{0},
       static_cast<GLsizeiptr>(buffer->desc.ByteWidth),
       static_cast<const void*>(buffer->cpuCopy.data()));
}

void ImmediateContext::UpdateSubresource(ID3D11Resource* destination, UINT subresource,
                                         const D3D11_BOX* box, const void* data, UINT rowPitch,
                                         UINT depthPitch) {
    if (!destination || !data || !bind())
        return;
    if (Buffer* buffer = asBuffer(destination)) {
        // Dynamic buffers change through Map and Unmap instead, which keeps their memory copy
        // equal to the device contents.
        if (buffer->desc.Usage != D3D11_USAGE_DEFAULT || subresource != 0)
            return;
        const UINT left = box ? box->left : 0;
        // For buffers the box gives a byte range, and data points at the byte meant for left. A
        // box from 16 to 300 on a 256-byte buffer uploads 240 bytes; an empty range uploads none.
        const UINT right =
            box ? std::min(box->right, buffer->desc.ByteWidth) : buffer->desc.ByteWidth;
        if (left < right)
            gl(glNamedBufferSubData, buffer->name, static_cast<GLintptr>(left),
               static_cast<GLsizeiptr>(right - left), data);
        return;
    }
    TextureStorage* storage = textureStorage(destination);
    // Textures are updated by whole subresources, so a call with a box is ignored.
    if (!storage || storage->usage != D3D11_USAGE_DEFAULT || box ||
        subresource >= storage->subresourceCount())
        return;
    // The upload happens outside the counting wrapper, so it is counted by hand, as one call.
    ++glCalls;
    uploadSubresource(*storage, subresource % storage->mipLevels, subresource / storage->mipLevels,
                      data, rowPitch, depthPitch);
}

void ImmediateContext::CopyResource(ID3D11Resource* destination, ID3D11Resource* source) {
    TextureStorage* to = textureStorage(destination);
    TextureStorage* from = textureStorage(source);
    if (to && from) {
        // The formats may differ as long as a block has the same size, since the data is copied
        // without conversion. On a mismatch nothing at all is copied.
        if (to->width != from->width || to->height != from->height ||
            to->mipLevels != from->mipLevels || to->arraySize != from->arraySize ||
            to->format->bytesPerBlock != from->format->bytesPerBlock)
            return;
        // The mip counts are equal, so the same number names the same mip and layer on both sides.
        for (UINT sub = 0; sub < to->subresourceCount(); ++sub)
            copySubresource(destination, sub, 0, 0, 0, source, sub, nullptr);
        return;
    }
    Buffer* toBuffer = asBuffer(destination);
    Buffer* fromBuffer = asBuffer(source);
    // Copying between a buffer and a texture matches neither case and does nothing.
    if (toBuffer && fromBuffer && toBuffer->desc.ByteWidth == fromBuffer->desc.ByteWidth)
        copySubresource(destination, 0, 0, 0, 0, source, 0, nullptr);
}

void ImmediateContext::CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSub,
                                             UINT x, UINT y, UINT z, ID3D11Resource* source,
                                             UINT sourceSub, const D3D11_BOX* box) {
    copySubresource(destination, destinationSub, x, y, z, source, sourceSub, box);
}

void ImmediateContext::copySubresource(ID3D11Resource* destination, UINT destinationSub, UINT x,
                                       UINT y, UINT z, ID3D11Resource* source, UINT sourceSub,
                                       const D3D11_BOX* box) {
    if (!destination || !source || !bind())
        return;
    // Buffers use only x, as the destination offset in bytes, and the left and right of the box.
    if (Buffer* to = asBuffer(destination)) {
        Buffer* from = asBuffer(source);
        if (!from)
            return;
        const UINT left = box ? box->left : 0;
        const UINT right = box ? box->right : from->desc.ByteWidth;
        // Ranges that do not fit are refused and not cut. Copying bytes 64 to 128 to offset 200 of
        // a 256-byte buffer would end at 264, so nothing is copied.
        if (left >= right || right > from->desc.ByteWidth ||
            x + (right - left) > to->desc.ByteWidth)
            return;
        const auto size = static_cast<GLsizeiptr>(right - left);
        if (!from->cpuCopy.empty() && from->desc.Usage == D3D11_USAGE_STAGING)
            return; // staging buffers are read back, not copied to the device
        // Reading into memory makes the call wait until earlier OpenGL work on the source is done.
        // The result lands in the copy that Map hands out.
        if (to->desc.Usage == D3D11_USAGE_STAGING)
            gl(glGetNamedBufferSubData, from->name, static_cast<GLintptr>(left), size,
               static_cast<void*>(to->cpuCopy.data() + x));
        else
            gl(glCopyNamedBufferSubData, from->name, to->name, static_cast<GLintptr>(left),
               static_cast<GLintptr>(x), size);
        return;
    }
    TextureStorage* to = textureStorage(destination);
    TextureStorage* from = textureStorage(source);
    if (!to || !from || destinationSub >= to->subresourceCount() ||
        sourceSub >= from->subresourceCount())
        return;
    // Splits the subresource numbers as Map does, each with the mip count of its own texture,
    // because the two may differ.
    const UINT fromMip = sourceSub % from->mipLevels, fromLayer = sourceSub / from->mipLevels;
    const UINT toMip = destinationSub % to->mipLevels, toLayer = destinationSub / to->mipLevels;
    D3D11_BOX region{
        0, 0, 0, from->mipWidth(fromMip), from->mipHeight(fromMip), from->mipDepth(fromMip)};
    if (box)
        region = *box;
    // An inverted box wraps these unsigned sizes to huge values, but the test below refuses it
    // before they are used.
    const UINT w = region.right - region.left, h = region.bottom - region.top;
    const UINT d = region.back - region.front;
    if (region.right <= region.left || region.bottom <= region.top || region.back <= region.front ||
        x + w > to->mipWidth(toMip) || y + h > to->mipHeight(toMip))
        return;
    // The third coordinate in OpenGL is a slice for volume textures and a layer for arrays. Layers
    // come from the subresource number, slices from the box or from z.
    const bool from3D = from->target == GL_TEXTURE_3D, to3D = to->target == GL_TEXTURE_3D;
    const auto fromZ = static_cast<GLint>(from3D ? region.front : fromLayer);
    const auto toZ = static_cast<GLint>(to3D ? z : toLayer);
    // Read-back case: the texels go straight to the place in staging memory that Map returns for
    // this subresource.
    if (to->isStaging() && !from->isStaging()) {
        const FormatInfo& format = *from->format;
        uint8_t* base = to->staging.data() + to->stagingOffsets[destinationSub];
        const UINT rowPitch = format.rowPitch(to->mipWidth(toMip));
        const UINT slicePitch = format.imageSize(to->mipWidth(toMip), to->mipHeight(toMip));
        // The read writes its rows one after another. They fall on the rows of the staging layout
        // only when each covers the full width, starting at x 0.
        if (x != 0 || w != to->mipWidth(toMip) || format.has(CapCompressed))
            return; // read-back covers whole rows of uncompressed data
        uint8_t* start = base + static_cast<size_t>(y) * rowPitch +
                         (to3D ? static_cast<size_t>(z) * slicePitch : 0);
        // Passed as the size of the target memory, so that OpenGL refuses a read that would need
        // more than these rows.
        const auto bytes = static_cast<GLsizei>(static_cast<size_t>(rowPitch) * h * d);
        // The layout comes from the source, because that is what OpenGL reads.
        const PixelTransfer transfer = readTransfer(*from);
        // The call returns once the texels are in memory, so it waits for earlier draws into the
        // source. Frequent read-backs stall the caller.
        gl(glGetTextureSubImage, from->name, static_cast<GLint>(fromMip),
           static_cast<GLint>(region.left), static_cast<GLint>(region.top), fromZ,
           static_cast<GLsizei>(w), static_cast<GLsizei>(h), static_cast<GLsizei>(d),
           transfer.format, transfer.type, bytes, static_cast<void*>(start));
        return;
    }
    if (from->isStaging() || to->isStaging())
        return;
    // Copies the raw texels without conversion, and without touching the framebuffer bindings or
    // any draw state.
    gl(glCopyImageSubData, from->name, from->target, static_cast<GLint>(fromMip),
       static_cast<GLint>(region.left), static_cast<GLint>(region.top), fromZ, to->name, to->target,
       static_cast<GLint>(toMip), static_cast<GLint>(x), static_cast<GLint>(y), toZ,
       static_cast<GLsizei>(w), static_cast<GLsizei>(h), static_cast<GLsizei>(d));
}

void ImmediateContext::GenerateMips(ID3D11ShaderResourceView* target) {
    auto* view = implementation<ShaderResourceView>(target);
    // A texture takes part only if it was created with the flag for generated mips; for others the
    // call does nothing.
    if (!view || !view->storage ||
        !(view->storage->miscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS) || !bind())
        return;
    gl(glGenerateTextureMipmap, view->bindName);
}

void ImmediateContext::ClearState() {
    if (!bind())
        return;
    // The other stages have no programs, and setShader would take them for the fragment stage.
    for (Stage stage : {Vertex, Pixel})
        setShader(stage, nullptr, nullptr);
    // Slots, however, are recorded for every stage, so all of them are emptied.
    for (int stage = 0; stage < StageCount; ++stage) {
        StageBindings& bindings = stages[stage];
        for (auto& view : bindings.views)
            view.reset();
        for (auto& sampler : bindings.samplers)
            sampler.reset();
        // The marks make the next draw clear the texture units too, as the references alone are
        // not seen by OpenGL.
        bindings.dirtyViews.set();
        bindings.dirtySamplers = 0xFFFF;
        setConstantBuffers(static_cast<Stage>(stage), 0,
                           D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT, nullptr);
    }
    IASetInputLayout(nullptr);
    IASetVertexBuffers(0, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT, nullptr, nullptr, nullptr);
    IASetIndexBuffer(nullptr, DXGI_FORMAT_R16_UINT, 0);
    topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    // Records framebuffer 0, so draws are skipped until targets are set again.
    OMSetRenderTargets(0, nullptr, nullptr);
    OMSetBlendState(nullptr, nullptr, D3D11_DEFAULT_SAMPLE_MASK);
    OMSetDepthStencilState(nullptr, 0);
    RSSetState(nullptr);
    // Only the first viewport is set to zero size; the others keep their values.
    const D3D11_VIEWPORT empty{};
    RSSetViewports(1, &empty);
}

uint32_t ImmediateContext::takeGlError() {
    if (!bind())
        return GL_INVALID_OPERATION;
    // Probing code may have taken errors out of OpenGL earlier. Such an error is older than the
    // ones still pending, so it takes precedence in the result.
    const GLenum setAside = takeErrorSetAsideByProbes();
    const GLenum first = glGetError();
    // OpenGL can hold several error flags at once. Draining them keeps old errors from being
    // blamed on later calls.
    while (glGetError() != GL_NO_ERROR) {
    }
    return setAside != GL_NO_ERROR ? setAside : first;
}

void ImmediateContext::Flush() {
    if (bind())
        gl(glFlush);
}

void ImmediateContext::presentToWindow(const TextureStorage& backBuffer, SDL_Window* window,
                                       int interval) {
    // From here on framebuffer 0 is the surface of this window. If the window cannot be bound,
    // nothing is drawn or swapped.
    if (!bind() || !group->provider().bindWindow(window))
        return;
    dropFramebuffersOfDestroyedViews();
    // A temporary framebuffer is made for each present and deleted below, so the cache needs no
    // entry for the back buffer.
    GLuint source = 0;
    gl(glCreateFramebuffers, 1, &source);
    gl(glNamedFramebufferTexture, source, GL_COLOR_ATTACHMENT0, backBuffer.name, 0);
    int width = 0, height = 0;
    // Asks for the size in pixels, which on high-density displays can be larger than the window
    // size.
    SDL_GL_GetDrawableSize(window, &width, &height);
    // The bytes are copied as they are: they already hold sRGB-encoded colour.
    gl(glDisable, GL_FRAMEBUFFER_SRGB);
    // A blit is clipped by the scissor, so a rectangle left from drawing would cut the picture.
    gl(glDisable, GL_SCISSOR_TEST);
    gl(glColorMask, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The destination runs from height down to 0 and so turns the picture over: row 0 of the back
    // buffer is the top, while row 0 of a window surface is the bottom. If the sizes differ, the
    // picture is stretched with linear filtering.
    gl(glBlitNamedFramebuffer, source, 0u, 0, 0, static_cast<GLint>(backBuffer.width),
       static_cast<GLint>(backBuffer.height), 0, height, width, 0, GLbitfield{GL_COLOR_BUFFER_BIT},
       GLenum{GL_LINEAR});
    // Switched on again so that later draws to sRGB targets are encoded.
    gl(glEnable, GL_FRAMEBUFFER_SRGB);
    gl(glDeleteFramebuffers, 1, &source);
    group->provider().swapWindow(window, interval);
    // Restores the colour mask and the scissor test that were overridden for the blit. The blit
    // named its framebuffers, so the draw binding needs no repair.
    applyBlendState();
    applyRasterizerState();
}

} // namespace Vantor::Platform::Gpu
