// The device: state objects, shaders from SPIR-V, input layouts checked against the vertex
// shader's inputs, and device creation.

#include "platform/gpu/diagnostics.h"
#include "platform/gpu/gl_immediate_context.h"
#include "platform/gpu/gl_objects.h"
#include "platform/gpu/spirv_reflection.h"
#include "platform/gpu/spirv_validation.h"
#include "shaders/Include/binding_slots.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <strings.h>

namespace Vantor::Platform::Gpu {
namespace {

// D3D11_BLEND has a hole at 12 and 13, so one range test would let those two through: 11 and 14
// pass, 12 fails.
bool isBlend(UINT value) {
    return (value >= 1 && value <= 11) || (value >= 14 && value <= 19);
}
bool isBlendOp(UINT value) {
    return value >= 1 && value <= 5;
}
// Zero fails here, so a description that was merely zero-filled is rejected. comparisonFunction
// relies on this range for its arithmetic.
bool isComparison(UINT value) {
    return value >= 1 && value <= 8;
}
bool isStencilOp(UINT value) {
    return value >= 1 && value <= 8;
}
// Zero is not an address mode either. Once this has passed, the default case of addressMode can
// mean clamp.
bool isAddress(UINT value) {
    return value >= 1 && value <= 5;
}

// These texts finish the phrase "must be ..." in failure reasons, so they have to change together
// with the predicates above.
constexpr const char* blendRule = "1..11 or 14..19";
constexpr const char* oneToFive = "1..5";
constexpr const char* oneToEight = "1..8";

// Checks the fields of one description in order and fails with the first that breaks its rule.
class FieldCheck {
public:
    explicit FieldCheck(const char* object) : object(object) {}

    // Only the first broken rule is kept, so the order of a chain decides what gets reported.
    // Later links still evaluate their arguments, so a condition must be harmless to compute even
    // when an earlier one has failed. A DepthFunc of 9 gives "DepthFunc 9 (must be 1..8)".
    template <class Value>
    FieldCheck& require(bool valid, const std::string& field, Value value, const char* rule) {
        if (!valid && problem.empty()) {
            std::ostringstream text;
            text << field << " " << value << " (must be " << rule << ")";
            problem = text.str();
        }
        return *this;
    }

    // Nothing is recorded for the thread until this call, and then only if a rule was broken. The
    // reason becomes, for example, "DepthStencilState: DepthFunc 9 (must be 1..8)".
    HRESULT result() const {
        return problem.empty() ? S_OK : fail(E_INVALIDARG, object, ": ", problem);
    }

private:
    // Held as a pointer and not copied, so the text must outlive the check; the callers pass
    // string literals.
    const char* object;
    std::string problem;
};

HRESULT validateBlend(const D3D11_BLEND_DESC& desc) {
    FieldCheck check("BlendState");
    // Without independent blending target 0 speaks for all eight, so the other entries may hold
    // anything and are not looked at.
    const int targets = desc.IndependentBlendEnable ? 8 : 1;
    for (int i = 0; i < targets; ++i) {
        const D3D11_RENDER_TARGET_BLEND_DESC& target = desc.RenderTarget[i];
        const std::string at = "RenderTarget[" + std::to_string(i) + "].";
        // The factors and operations are checked whether or not the target has blending enabled,
        // so a disabled target still needs valid numbers. The write mask is widened to unsigned
        // because a stream would print a byte-sized value as a character.
        check.require(isBlend(target.SrcBlend), at + "SrcBlend", target.SrcBlend, blendRule)
            .require(isBlend(target.DestBlend), at + "DestBlend", target.DestBlend, blendRule)
            .require(isBlendOp(target.BlendOp), at + "BlendOp", target.BlendOp, oneToFive)
            .require(isBlend(target.SrcBlendAlpha), at + "SrcBlendAlpha", target.SrcBlendAlpha,
                     blendRule)
            .require(isBlend(target.DestBlendAlpha), at + "DestBlendAlpha", target.DestBlendAlpha,
                     blendRule)
            .require(isBlendOp(target.BlendOpAlpha), at + "BlendOpAlpha", target.BlendOpAlpha,
                     oneToFive)
            .require(target.RenderTargetWriteMask <= 0xF, at + "RenderTargetWriteMask",
                     unsigned{target.RenderTargetWriteMask}, "0..15");
    }
    return check.result();
}

// Adds its rules to the caller's check and does not return a result of its own, so a problem found
// earlier in the same description still wins.
void requireStencilFace(FieldCheck& check, const std::string& face,
                        const D3D11_DEPTH_STENCILOP_DESC& op) {
    check
        .require(isStencilOp(op.StencilFailOp), face + ".StencilFailOp", op.StencilFailOp,
                 oneToEight)
        .require(isStencilOp(op.StencilDepthFailOp), face + ".StencilDepthFailOp",
                 op.StencilDepthFailOp, oneToEight)
        .require(isStencilOp(op.StencilPassOp), face + ".StencilPassOp", op.StencilPassOp,
                 oneToEight)
        .require(isComparison(op.StencilFunc), face + ".StencilFunc", op.StencilFunc, oneToEight);
}

HRESULT validateDepthStencil(const D3D11_DEPTH_STENCIL_DESC& desc) {
    FieldCheck check("DepthStencilState");
    check
        .require(desc.DepthWriteMask <= D3D11_DEPTH_WRITE_MASK_ALL, "DepthWriteMask",
                 desc.DepthWriteMask, "0 or 1")
        .require(isComparison(desc.DepthFunc), "DepthFunc", desc.DepthFunc, oneToEight);
    // Both faces are checked even if the description leaves the stencil test off, so their
    // operations and functions must be valid in either case.
    requireStencilFace(check, "FrontFace", desc.FrontFace);
    requireStencilFace(check, "BackFace", desc.BackFace);
    return check.result();
}

HRESULT validateRasterizer(const D3D11_RASTERIZER_DESC& desc) {
    const bool fill = desc.FillMode == D3D11_FILL_SOLID || desc.FillMode == D3D11_FILL_WIREFRAME;
    const bool cull = desc.CullMode >= D3D11_CULL_NONE && desc.CullMode <= D3D11_CULL_BACK;
    // The temporary FieldCheck lives until the end of the full expression, so the references
    // returned along the chain stay valid up to result(). The float rules reject NaN but accept
    // infinities.
    return FieldCheck("RasterizerState")
        .require(fill, "FillMode", desc.FillMode, "2 or 3")
        .require(cull, "CullMode", desc.CullMode, "1..3")
        .require(!std::isnan(desc.DepthBiasClamp), "DepthBiasClamp", desc.DepthBiasClamp,
                 "a number")
        .require(!std::isnan(desc.SlopeScaledDepthBias), "SlopeScaledDepthBias",
                 desc.SlopeScaledDepthBias, "a number")
        .result();
}

bool validFilter(UINT filter) {
    if (filter == D3D11_FILTER_ANISOTROPIC || filter == D3D11_FILTER_COMPARISON_ANISOTROPIC)
        return true;
    // 0x95 is 0x80 | 0x10 | 0x4 | 0x1: comparison, then linear minification, magnification and mip
    // selection. Any other bit fails, so 0x15 passes and 0x40 alone does not; the anisotropic bit
    // is accepted only within the two whole values tested above.
    return (filter & ~0x95u) == 0;
}

HRESULT validateSampler(const D3D11_SAMPLER_DESC& desc) {
    // Among valid filters this bit is set just in 0x55 and 0xD5. It raises the lowest
    // MaxAnisotropy from 0 to 1.
    const bool anisotropic = (desc.Filter & 0x40) != 0;
    // The NaN rules for the two LOD limits stand before the rule that compares them, because a
    // comparison with NaN is false and would let it pass.
    return FieldCheck("SamplerState")
        .require(validFilter(desc.Filter), "Filter", desc.Filter,
                 "a combination of 0x1, 0x4, 0x10 and 0x80, or 0x55 or 0xD5")
        .require(isAddress(desc.AddressU), "AddressU", desc.AddressU, oneToFive)
        .require(isAddress(desc.AddressV), "AddressV", desc.AddressV, oneToFive)
        .require(isAddress(desc.AddressW), "AddressW", desc.AddressW, oneToFive)
        .require(isComparison(desc.ComparisonFunc), "ComparisonFunc", desc.ComparisonFunc,
                 oneToEight)
        .require(desc.MaxAnisotropy <= 16, "MaxAnisotropy", desc.MaxAnisotropy, "0..16")
        .require(!anisotropic || desc.MaxAnisotropy >= 1, "MaxAnisotropy", desc.MaxAnisotropy,
                 "1..16 with an anisotropic filter")
        .require(!std::isnan(desc.MinLOD), "MinLOD", desc.MinLOD, "a number")
        .require(!std::isnan(desc.MaxLOD), "MaxLOD", desc.MaxLOD, "a number")
        .require(!(desc.MinLOD > desc.MaxLOD), "MinLOD", desc.MinLOD, "at most MaxLOD")
        .require(!std::isnan(desc.MipLODBias), "MipLODBias", desc.MipLODBias, "a number")
        .result();
}

GLenum addressMode(D3D11_TEXTURE_ADDRESS_MODE mode) {
    switch (mode) {
    case D3D11_TEXTURE_ADDRESS_WRAP:
        return GL_REPEAT;
    case D3D11_TEXTURE_ADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3D11_TEXTURE_ADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case D3D11_TEXTURE_ADDRESS_MIRROR_ONCE:
        return GL_MIRROR_CLAMP_TO_EDGE;
    default:
        // Validation has limited the mode to 1..5 and the four others are handled above, so clamp
        // is what arrives here.
        return GL_CLAMP_TO_EDGE;
    }
}

GLenum comparisonFunction(D3D11_COMPARISON_FUNC function) {
    // Both APIs list the eight functions in the same order without gaps, so an offset is enough:
    // D3D11_COMPARISON_LESS_EQUAL is 4, which gives GL_NEVER + 3, or GL_LEQUAL. The value must
    // already have passed isComparison.
    return GL_NEVER + (function - D3D11_COMPARISON_NEVER);
}

// Expects a description that validateSampler accepted and a current OpenGL context; it writes
// straight to the named sampler and binds nothing.
void configureSampler(GLuint sampler, const D3D11_SAMPLER_DESC& desc, float maxAnisotropy) {
    const bool mipLinear = desc.Filter & 0x1, magLinear = desc.Filter & 0x4;
    const bool minLinear = desc.Filter & 0x10, anisotropic = desc.Filter & 0x40;
    // OpenGL folds minification and mip selection into one value, while magnification stays
    // separate. Filter 0x14 (min and mag linear, mip point) gives GL_LINEAR_MIPMAP_NEAREST here
    // and GL_LINEAR below.
    const GLenum minFilter =
        minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                  : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(addressMode(desc.AddressU)));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(addressMode(desc.AddressV)));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, static_cast<GLint>(addressMode(desc.AddressW)));
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, desc.MipLODBias);
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, desc.MinLOD);
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, desc.MaxLOD);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, desc.BorderColor);
    // The request is capped at the driver's limit: 16 on a driver that offers 8 sets 8. If the
    // limit is 1 or less the parameter is left untouched, which keeps OpenGL's default of 1.
    if (anisotropic && maxAnisotropy > 1.0f)
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY,
                            std::min(static_cast<float>(desc.MaxAnisotropy), maxAnisotropy));
    // The comparison function is set below in either case, but OpenGL ignores it while the compare
    // mode is GL_NONE.
    const bool comparison = (desc.Filter & 0x80) != 0;
    glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_MODE,
                        comparison ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
    glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_FUNC,
                        static_cast<GLint>(comparisonFunction(desc.ComparisonFunc)));
}

// The engine's semantics and the attribute locations the shaders declare for them.
struct SemanticLocation {
    const char* name;
    UINT index;
    GLuint location;
};
// Read in both directions: locationOf finds the location for a semantic, semanticAt the semantic
// for a location. Each pair and each location must therefore stay unique, and locations must stay
// below 32 to fit the bit masks built from them.
constexpr SemanticLocation semanticLocations[] = {
    {"POSITION", 0, 0}, {"NORMAL", 0, 1},      {"TEXCOORD", 0, 2}, {"TANGENT", 0, 3},
    {"WEIGHTS", 0, 4},  {"BONEINDICES", 0, 5}, {"COLOR", 0, 6},    {"TEXCOORD", 1, 7},
    {"WORLD", 0, 8},    {"WORLD", 1, 9},       {"WORLD", 2, 10},   {"WORLD", 3, 11},
};

// Names match without regard to case, as in Direct3D, so "texcoord" with index 1 gives location 7.
// When nothing matches, `location` keeps its old value and must not be used.
bool locationOf(const D3D11_INPUT_ELEMENT_DESC& element, GLuint& location) {
    if (!element.SemanticName)
        return false;
    for (const SemanticLocation& entry : semanticLocations) {
        if (entry.index == element.SemanticIndex &&
            strcasecmp(entry.name, element.SemanticName) == 0) {
            location = entry.location;
            return true;
        }
    }
    return false;
}

std::string semanticOf(const D3D11_INPUT_ELEMENT_DESC& element) {
    // A std::string must not be built from a null pointer, and this text is also needed to report
    // elements whose name is null.
    return std::string(element.SemanticName ? element.SemanticName : "(null)") +
           std::to_string(element.SemanticIndex);
}

// Checks one element and fills everything in `attribute` except slot and offset, which depend on
// the elements before it and are set by resolveElements. Bit n of `usedLocations` is set when an
// earlier element took location n.
HRESULT resolveElement(const D3D11_INPUT_ELEMENT_DESC& element, UINT i, uint32_t usedLocations,
                       LayoutAttribute& attribute) {
    // Puts the element's place and semantic before each reason, for example "InputLayout: element
    // 2 (TEXCOORD0) ".
    const auto invalid = [&](const auto&... parts) {
        return fail(E_INVALIDARG, "InputLayout: element ", i, " (", semanticOf(element), ") ",
                    parts...);
    };
    // The result can be null, so it is tested below before its fields are read.
    const FormatInfo* format = formatInfo(element.Format);
    if (!locationOf(element, attribute.location))
        return invalid("has a semantic no shader input is bound to");
    if (!format || !format->has(CapVertex))
        return invalid("Format ", element.Format, " is not a vertex format");
    // resolveElements indexes its offset array with this slot after success, so the range has to
    // be settled here.
    if (element.InputSlot >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT)
        return invalid("InputSlot ", element.InputSlot, " (must be 0..",
                       D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT - 1, ")");
    // The shift uses the location found above, so this test has to come after the semantic lookup
    // has succeeded.
    if (usedLocations & (1u << attribute.location))
        return invalid("repeats a semantic of an earlier element");
    if (element.InputSlotClass > D3D11_INPUT_PER_INSTANCE_DATA)
        return invalid("InputSlotClass ", element.InputSlotClass, " (must be 0 or 1)");
    const bool perInstance = element.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA;
    if (!perInstance && element.InstanceDataStepRate != 0)
        return invalid("InstanceDataStepRate ", element.InstanceDataStepRate,
                       " (must be 0 for per-vertex data)");
    attribute.components = format->components;
    attribute.type = format->componentType;
    attribute.normalized = format->normalized;
    attribute.integer = format->has(CapInteger);
    attribute.divisor = perInstance ? element.InstanceDataStepRate : 0;
    return S_OK;
}

HRESULT resolveElements(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count,
                        std::vector<LayoutAttribute>& attributes) {
    // Each input slot is a separate buffer and so has its own running offset.
    UINT nextOffset[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
    uint32_t usedLocations = 0;
    for (UINT i = 0; i < count; ++i) {
        const D3D11_INPUT_ELEMENT_DESC& element = elements[i];
        LayoutAttribute attribute;
        const HRESULT result = resolveElement(element, i, usedLocations, attribute);
        if (FAILED(result))
            return result;
        usedLocations |= 1u << attribute.location;
        attribute.slot = element.InputSlot;
        // An appended element starts where the previous element of the same slot ended. With a
        // 12-byte position and an 8-byte texture coordinate, both appended to slot 0, the offsets
        // are 0 and 12 and the next would be 20. An explicit offset also moves the point from
        // which later ones continue.
        attribute.offset = element.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT
                               ? nextOffset[element.InputSlot]
                               : element.AlignedByteOffset;
        // formatInfo cannot be null here, since resolveElement has already accepted this format.
        nextOffset[element.InputSlot] =
            attribute.offset + formatInfo(element.Format)->bytesPerBlock;
        attributes.push_back(attribute);
    }
    return S_OK;
}

std::string semanticAt(GLuint location) {
    for (const SemanticLocation& entry : semanticLocations) {
        if (entry.location == location)
            return entry.name + std::to_string(entry.index);
    }
    return "no semantic";
}

// Every input the vertex shader declares must be fed, with a matching kind of number.
HRESULT checkLayoutFeedsShader(const std::vector<LayoutAttribute>& attributes,
                               const std::vector<SpirvInput>& inputs) {
    // The walk goes over the shader's inputs and not the elements, so an element that the shader
    // does not read is accepted.
    for (const SpirvInput& input : inputs) {
        const auto fed = std::find_if(attributes.begin(), attributes.end(),
                                      [&](const auto& a) { return a.location == input.location; });
        // Scalar kinds other than Float count as integers, signed or not. OpenGL does not convert
        // between the two classes for an attribute, so a mismatch would give the shader undefined
        // values.
        const bool integerInput = input.scalar != SpirvScalar::Float;
        if (fed == attributes.end())
            return fail(E_INVALIDARG, "InputLayout: no element feeds the shader input at location ",
                        input.location, " (", semanticAt(input.location), ")");
        if (fed->integer != integerInput)
            return fail(E_INVALIDARG, "InputLayout: the shader input at location ", input.location,
                        " (", semanticAt(input.location), ") reads ",
                        integerInput ? "integers" : "floats", " but its element's format gives ",
                        fed->integer ? "integers" : "floats");
    }
    return S_OK;
}

// The texture target a sampler type reads, or 0 for a type that is not a sampler.
GLenum samplerTarget(GLenum type) {
    // Shadow and integer variants share the target of the plain sampler, because the target
    // depends on the texture's shape and not on what a read returns.
    switch (type) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_1D_SHADOW:
        return GL_TEXTURE_1D;
    case GL_SAMPLER_1D_ARRAY:
    case GL_SAMPLER_1D_ARRAY_SHADOW:
        return GL_TEXTURE_1D_ARRAY;
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
        return GL_TEXTURE_2D;
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_2D_ARRAY_SHADOW:
    case GL_INT_SAMPLER_2D_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
        return GL_TEXTURE_2D_ARRAY;
    case GL_SAMPLER_3D:
    case GL_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_3D:
        return GL_TEXTURE_3D;
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_INT_SAMPLER_CUBE:
    case GL_UNSIGNED_INT_SAMPLER_CUBE:
        return GL_TEXTURE_CUBE_MAP;
    case GL_SAMPLER_CUBE_MAP_ARRAY:
    case GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW:
        return GL_TEXTURE_CUBE_MAP_ARRAY;
    case GL_SAMPLER_2D_MULTISAMPLE:
        return GL_TEXTURE_2D_MULTISAMPLE;
    default:
        return 0;
    }
}

// Texture unit t + TEXTURE_UNIT_STRIDE i is resource slot t read with the i-th sampler slot.
UnitUse unitUse(GLint unit, GLenum target) {
    constexpr uint8_t samplerSlots[] = {PASS_SAMPLER_SLOT, SHADOW_SAMPLER_SLOT,
                                        MATERIAL_SAMPLER_SLOT};
    const auto u = static_cast<GLuint>(unit);
    // The cap at 2 keeps the index inside the three-entry array. Unit TEXTURE_UNIT_STRIDE + 3
    // falls in group 1, so it reads resource slot 3 with SHADOW_SAMPLER_SLOT.
    const GLuint group = std::min<GLuint>(u / TEXTURE_UNIT_STRIDE, 2);
    return {u, static_cast<uint8_t>(u % TEXTURE_UNIT_STRIDE), samplerSlots[group], target};
}

// Asks a linked program which texture units its samplers use. It needs a current context, which
// the caller's GlScope provides.
std::vector<UnitUse> programUnits(GLuint program) {
    std::vector<UnitUse> units;
    GLint uniforms = 0;
    glGetProgramInterfaceiv(program, GL_UNIFORM, GL_ACTIVE_RESOURCES, &uniforms);
    for (GLint i = 0; i < uniforms; ++i) {
        // The order here fixes the meaning of `values`: 0 is the type, 1 the location, 2 the array
        // size and 3 the block index.
        const GLenum properties[] = {GL_TYPE, GL_LOCATION, GL_ARRAY_SIZE, GL_BLOCK_INDEX};
        GLint values[4] = {};
        glGetProgramResourceiv(program, GL_UNIFORM, static_cast<GLuint>(i), 4, properties, 4,
                               nullptr, values);
        const GLenum target = samplerTarget(static_cast<GLenum>(values[0]));
        // Leaves out members of uniform blocks (their block index is not -1), uniforms without a
        // location, and types that samplerTarget does not know.
        if (values[3] != -1 || values[1] < 0 || target == 0)
            continue;
        // Elements of a sampler array have consecutive locations and each holds its own unit, so
        // an array of four at location 5 is read at 5, 6, 7 and 8 and gives four entries.
        for (GLint element = 0; element < std::max(1, values[2]); ++element) {
            GLint unit = 0;
            glGetUniformiv(program, values[1] + element, &unit);
            units.push_back(unitUse(unit, target));
        }
    }
    return units;
}

} // namespace

// The last reference may be dropped on a thread with no context current, so the scope has to
// provide one first. OpenGL must not be called without a context, hence the test.
SamplerState::~SamplerState() {
    GlScope scope(group());
    if (scope.ok())
        glDeleteSamplers(1, &name);
}

// The shader object owns the linked program that createStageProgram made, and deletes it under the
// same condition as a sampler.
VertexShader::~VertexShader() {
    GlScope scope(group());
    if (scope.ok())
        glDeleteProgram(program.program);
}

PixelShader::~PixelShader() {
    GlScope scope(group());
    if (scope.ok())
        glDeleteProgram(program.program);
}

InputLayout::InputLayout(Device& device, std::vector<LayoutAttribute> resolved)
    : DeviceObject(device), attributes(std::move(resolved)) {
    // Reads the member, because `resolved` has been moved from. Attributes in slot 0 at location 0
    // and slot 1 at location 8 give a slotMask of 0x3 and a locationMask of 0x101.
    for (const LayoutAttribute& attribute : attributes) {
        slotMask |= 1u << attribute.slot;
        locationMask |= 1u << attribute.location;
        slotDivisor[attribute.slot] = attribute.divisor;
    }
}

Device::Device(std::shared_ptr<ShareGroup> shareGroup) : group(std::move(shareGroup)) {
    // Uses the member `group`, since the parameter is already empty. The pointer stored below
    // holds no reference; Release clears it under this same mutex.
    std::lock_guard lock(group->deviceMutex);
    group->device = this;
}

Device::~Device() {
    // Deletes the context outright, whatever its reference count. This runs before the members are
    // destroyed, so the share group is still there for the context's own cleanup.
    delete context;
}

ULONG Device::AddRef() {
    // Relaxed order is enough, because whoever adds a reference already holds one or is otherwise
    // sure that the device is alive.
    return references.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG Device::Release() {
    // The lock is taken before the count drops, so code that reads group->device under this mutex
    // cannot find a device whose count has already reached zero.
    std::unique_lock lock(group->deviceMutex);
    const ULONG remaining = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) {
        group->device = nullptr;
        // Unlock before deleting: the device may hold the last reference to the group, and its
        // mutex must not be destroyed while locked.
        lock.unlock();
        delete this;
    }
    // Returns the local copy, because after the delete no member may be read.
    return remaining;
}

HRESULT Device::create(bool windowed, ComPtr<Device>& result) {
    std::shared_ptr<ShareGroup> group = ShareGroup::create(windowed);
    if (!group)
        return DXGI_ERROR_UNSUPPORTED; // the share group has recorded why
    // The ComPtr takes over the reference the new device starts with. If initialization fails
    // below, leaving this function releases it and so destroys the half-made device together with
    // its context.
    auto device = ComPtr<Device>::attach(new Device(group));
    device->context = new ImmediateContext(*device, group);
    if (!device->context->initialize())
        return fail(E_FAIL, "Device: the immediate context's OpenGL objects could not be made");
    // Assigned only after everything has succeeded, so a failed call leaves the caller's pointer
    // as it was.
    result = device;
    return S_OK;
}

void Device::GetImmediateContext(ID3D11DeviceContext** result) {
    // The reference added here belongs to the caller, who must release it.
    context->AddRef();
    *result = context;
}

namespace {

HRESULT noDescription(const char* object) {
    return fail(E_INVALIDARG, object, ": no description");
}

HRESULT noContext(const char* object) {
    return fail(E_FAIL, object, ": no OpenGL context can be made current on this thread");
}

const char* stageName(SpirvStage stage) {
    switch (stage) {
    case SpirvStage::Vertex:
        return "a vertex shader";
    case SpirvStage::Fragment:
        return "a pixel shader";
    default:
        return "a shader of another stage";
    }
}

// Must run before the shader is deleted, while its log still exists.
std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // OpenGL's length counts the terminating zero and is 0 when there is no log, so at least one
    // character is allocated. The resize below then cuts the terminator: "bad" reports 4 and ends
    // as 3 characters.
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    log.resize(std::strlen(log.c_str()));
    return log.empty() ? "no log" : log;
}

// Programs have their own log and their own queries, separate from those of shaders; a link
// failure is reported here.
std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    log.resize(std::strlen(log.c_str()));
    return log.empty() ? "no log" : log;
}

} // namespace

HRESULT Device::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) {
    if (!desc)
        return noDescription("BlendState");
    if (const HRESULT result = validateBlend(*desc); FAILED(result))
        return result;
    // A null `state` asks for validation alone and gets S_FALSE. The test comes after validation
    // so that a bad description still fails with its reason.
    if (!state)
        return S_FALSE;
    *state = new BlendState(*this, *desc);
    return S_OK;
}

// Like the blend and rasterizer states, this makes no OpenGL object here, so it needs no context
// on the calling thread.
HRESULT Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc,
                                        ID3D11DepthStencilState** state) {
    if (!desc)
        return noDescription("DepthStencilState");
    if (const HRESULT result = validateDepthStencil(*desc); FAILED(result))
        return result;
    if (!state)
        return S_FALSE;
    *state = new DepthStencilState(*this, *desc);
    return S_OK;
}

HRESULT Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc,
                                      ID3D11RasterizerState** state) {
    if (!desc)
        return noDescription("RasterizerState");
    if (const HRESULT result = validateRasterizer(*desc); FAILED(result))
        return result;
    if (!state)
        return S_FALSE;
    *state = new RasterizerState(*this, *desc);
    return S_OK;
}

HRESULT Device::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) {
    if (!desc)
        return noDescription("SamplerState");
    if (const HRESULT result = validateSampler(*desc); FAILED(result))
        return result;
    if (!state)
        return S_FALSE;
    // Unlike the other states a sampler is an OpenGL object, so a context is needed from here on.
    // Validation and the null test come first and work without one.
    GlScope scope(*group, GlScope::Create);
    if (!scope.ok())
        return noContext("SamplerState");
    GLuint sampler = 0;
    glCreateSamplers(1, &sampler);
    configureSampler(sampler, *desc, group->maxAnisotropy);
    *state = new SamplerState(*this, *desc, sampler);
    return S_OK;
}

// Runs the cheap checks before the costly ones: reflection, stage, validator, then the driver.
// `result` is written only on success, and the caller then owns the program in it.
HRESULT Device::createStageProgram(const void* bytecode, SIZE_T length, uint32_t expectedStage,
                                   GLenum stage, StageProgram& result) {
    const char* object = stage == GL_VERTEX_SHADER ? "VertexShader" : "PixelShader";
    SpirvModule module;
    const char* problem = nullptr;
    if (!reflectSpirv(bytecode, length, module, &problem))
        return fail(E_INVALIDARG, object, ": bytecode of ", length,
                    " bytes is not a SPIR-V module (", problem, ")");
    const auto wanted = static_cast<SpirvStage>(expectedStage);
    // Checked before the driver sees the module, so a pixel shader passed as a vertex shader gets
    // a plain reason and not a driver log.
    if (module.stage != wanted)
        return fail(E_INVALIDARG, object, ": the module is ", stageName(module.stage), ", not ",
                    stageName(wanted));
    // OpenGL does not oblige the driver to validate a module, so an invalid one has to be stopped
    // before it gets there.
    if (std::string invalid; !validateSpirvForOpenGl(bytecode, length, invalid))
        return fail(E_INVALIDARG, object, ": the SPIR-V validator rejected the module (", invalid,
                    ")");
    GlScope scope(*group, GlScope::Create);
    if (!scope.ok())
        return noContext(object);
    // A module the driver rejects raises an OpenGL error; the probe takes it, so that it fails
    // this creation only and not the next one that checks the error state.
    GlErrorProbe probe;
    const GLuint shader = glCreateShader(stage);
    glShaderBinary(1, &shader, GL_SHADER_BINARY_FORMAT_SPIR_V, bytecode,
                   static_cast<GLsizei>(length));
    // The binary loaded above is not compiled until this call, which also sets the compile status
    // read below. The entry point must be named "main", and no specialization constants are
    // passed.
    glSpecializeShader(shader, "main", 0, nullptr, nullptr);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        // The log goes with the shader, so it is copied before the deletion.
        const std::string log = shaderLog(shader);
        glDeleteShader(shader);
        probe.error();
        return fail(E_INVALIDARG, object,
                    ": the driver rejected the module: ", log.empty() ? probe.message() : log);
    }
    const GLuint program = glCreateProgram();
    // Must be set before linking to take effect. It lets the vertex and pixel programs be linked
    // alone and combined later in a pipeline.
    glProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
    glAttachShader(program, shader);
    glLinkProgram(program);
    // While attached, a deleted shader is only marked for deletion, so it is detached first and
    // freed at once. The linked program no longer needs it.
    glDetachShader(program, shader);
    glDeleteShader(shader);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        const std::string log = programLog(program);
        glDeleteProgram(program);
        probe.error();
        return fail(E_INVALIDARG, object, ": the driver could not link the module: ", log);
    }
    // Drains the error state after success too, so that nothing raised by these calls reaches a
    // later check.
    probe.error();
    result.program = program;
    result.units = programUnits(program);
    return S_OK;
}

// `Shader` is the concrete class to construct and `Interface` the type the caller receives.
// `executionModel` and `stage` name the same stage in SPIR-V's terms and in OpenGL's, and have to
// agree.
template <class Shader, class Interface>
HRESULT Device::createShader(const void* bytecode, SIZE_T length, uint32_t executionModel,
                             GLenum stage, Interface** shader) {
    StageProgram program;
    const HRESULT result = createStageProgram(bytecode, length, executionModel, stage, program);
    if (FAILED(result))
        return result;
    // With no place for the result the module has still been through the driver, so S_FALSE means
    // that it would work. The program has no owner and is deleted here; the scope inside
    // createStageProgram has ended, so a new one is opened.
    if (!shader) {
        GlScope scope(*group);
        glDeleteProgram(program.program);
        return S_FALSE;
    }
    *shader = new Shader(*this, std::move(program));
    return S_OK;
}

HRESULT Device::CreateVertexShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage*,
                                   ID3D11VertexShader** shader) {
    return createShader<VertexShader>(bytecode, length, static_cast<uint32_t>(SpirvStage::Vertex),
                                      GL_VERTEX_SHADER, shader);
}

HRESULT Device::CreatePixelShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage*,
                                  ID3D11PixelShader** shader) {
    return createShader<PixelShader>(bytecode, length, static_cast<uint32_t>(SpirvStage::Fragment),
                                     GL_FRAGMENT_SHADER, shader);
}

// The bytecode is read for its declared inputs and is not kept. No OpenGL object is made, so the
// call needs no context.
HRESULT Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count,
                                  const void* bytecode, SIZE_T length, ID3D11InputLayout** layout) {
    if (!elements || count == 0)
        return fail(E_INVALIDARG, "InputLayout: no elements");
    SpirvModule module;
    const char* problem = nullptr;
    if (!reflectSpirv(bytecode, length, module, &problem))
        return fail(E_INVALIDARG, "InputLayout: bytecode of ", length,
                    " bytes is not a SPIR-V module (", problem, ")");
    if (module.stage != SpirvStage::Vertex)
        return fail(E_INVALIDARG, "InputLayout: the bytecode is ", stageName(module.stage),
                    ", not a vertex shader");
    std::vector<LayoutAttribute> attributes;
    // Elements are resolved before they are compared with the shader, so a malformed element is
    // reported ahead of a missing input.
    if (const HRESULT result = resolveElements(elements, count, attributes); FAILED(result))
        return result;
    if (const HRESULT result = checkLayoutFeedsShader(attributes, module.inputs); FAILED(result))
        return result;
    if (!layout)
        return S_FALSE;
    *layout = new InputLayout(*this, std::move(attributes));
    return S_OK;
}

} // namespace Vantor::Platform::Gpu

using namespace Vantor::Platform::Gpu;

// The unnamed UINT, the creation flags, is ignored. Arguments are checked in full before anything
// is created, and the output pointers are written only on success.
HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void* software, UINT,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT levelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* achievedLevel,
                          ID3D11DeviceContext** context) {
    if (sdkVersion != D3D11_SDK_VERSION)
        return fail(E_INVALIDARG, "Device: SDKVersion ", sdkVersion, " (must be ",
                    D3D11_SDK_VERSION, ")");
    if (software)
        return fail(E_INVALIDARG, "Device: Software module given (must be null)");
    // As in Direct3D, an adapter and a driver type exclude each other: a given adapter needs type
    // unknown, and a null one needs some other type.
    if (adapter && driverType != D3D_DRIVER_TYPE_UNKNOWN)
        return fail(E_INVALIDARG, "Device: DriverType ", driverType,
                    " with an adapter (must be 0, unknown)");
    if (!adapter && driverType == D3D_DRIVER_TYPE_UNKNOWN)
        return fail(E_INVALIDARG, "Device: DriverType 0, unknown, without an adapter");
    // A null or empty list accepts what is offered. Otherwise 11_0 may stand anywhere in the list,
    // and a list without it fails even if it names lower levels.
    if (featureLevels && levelCount > 0 &&
        std::find(featureLevels, featureLevels + levelCount, D3D_FEATURE_LEVEL_11_0) ==
            featureLevels + levelCount)
        return fail(E_INVALIDARG, "Device: none of the ", levelCount,
                    " feature levels is 11_0, the one offered");
    // The adapter stands for the driver reached through SDL's windows when SDL video runs.
    const bool windowed = (SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO) != 0;
    ComPtr<Device> created;
    const HRESULT result = Device::create(windowed, created);
    if (FAILED(result))
        return result;
    if (achievedLevel)
        *achievedLevel = D3D_FEATURE_LEVEL_11_0;
    // Has to come before the detach below, which leaves `created` empty.
    if (context)
        created->GetImmediateContext(context);
    // Hands the ComPtr's reference to the caller without changing the count.
    if (device)
        *device = created.detach();
    return S_OK;
}
