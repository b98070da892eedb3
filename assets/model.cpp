/*
 * Holds the model data shared by static and skinned meshes and prepares it for the render queues.
 * The index and vertex arrays are filled first, createBuffers uploads them and assigns a mesh id,
 * and rebuildKeys packs program, texture and mesh ids into one key per queue kind. For each
 * enqueue only the distance field of a key is rewritten, so the keys must be rebuilt whenever the
 * ids behind them change.
 */
#include "assets/model.h"

#include "graphics/graphics_device.h"
#include "graphics/input_layouts.h"

#include <algorithm>
#include <atomic>

namespace Vantor {

namespace {

// Static and skinned meshes count separately, so one of each kind may carry the same id.
std::atomic<uint16_t> staticMeshIds{0};
std::atomic<uint16_t> skinnedMeshIds{0};

constexpr uint64_t distanceMask = uint64_t{0xFFFFFFFF};

uint64_t withDistance(uint64_t word, unsigned shift, uint32_t distance) {
    // Clears the 32 distance bits before setting them, because the keys are reused: with only an
    // OR, an old distance of 4 and a new one of 3 would give 7. The bits around the field survive.
    return (word & ~(distanceMask << shift)) | (uint64_t{distance} << shift);
}

uint64_t firstPixelTextureId(const MaterialGroup& group) {
    const std::vector<TextureBinding>& pixel = group.pixelTextures();
    return pixel.empty() ? 0 : pixel.front().textureId;
}

} // namespace

uint16_t nextStaticMeshId() {
    return ++staticMeshIds;
}

uint16_t nextSkinnedMeshId() {
    return ++skinnedMeshIds;
}

void MaterialGroup::setPrograms(std::vector<const PassProgram*> list) {
    programs = std::move(list);
    programCount = static_cast<uint32_t>(programs.size());
}

BaseModel::BaseModel() {
    mesh.inputLayout = InputLayouts::Pos1Norm1Tex1_Vertex;
    rebuildKeys();
}

void BaseModel::rebuildKeys() {
    using namespace QueueKeys;
    // Flags and keys start from nothing, so a kind that no group has any more drops out of its
    // queue.
    inDeferredQueue = inForwardQueue = castsShadow = false;
    deferredKey = forwardKey = shadowKey = QueueKey{};
    const uint64_t m = mesh.meshId;
    for (const MaterialGroup& group : materialGroups) {
        if (inDeferredQueue && inForwardQueue && castsShadow)
            break;
        const uint64_t t = firstPixelTextureId(group);
        // Both an empty list and a null first entry count as having no program, which keeps the
        // group out of the deferred and forward keys.
        const bool hasProgram = !group.programs.empty() && group.programs.front();
        if (group.deferred && !inDeferredQueue && hasProgram) {
            const uint64_t p = group.programs.front()->id;
            // Program lies above texture and texture above mesh, so comparing high words ranks by
            // program first. The low word is left for the distance.
            deferredKey.high = deferredBit | p << programShift | t << textureShift | m << meshShift;
            inDeferredQueue = true;
        } else if (!group.deferred && !inForwardQueue && hasProgram) {
            const uint64_t p = group.programs.front()->id;
            // The distance later goes in at bits 25 to 56, above the program at bit 9, so among
            // forward keys distance outranks program.
            forwardKey.high = forwardBit | p << forwardProgramShift;
            forwardKey.low = t << forwardTextureShift | m << forwardMeshShift;
            inForwardQueue = true;
        }
        // Independent of the branches above: a group with a shadow program but no ordinary one
        // still casts a shadow.
        if (!castsShadow && group.shadowProgram) {
            const uint64_t s = group.shadowProgram->id;
            shadowKey.high = shadowBit | s << programShift | t << textureShift | m << meshShift;
            castsShadow = true;
        }
    }
}

// Adds the model at most once per queue, however many groups it has. The distance is written into
// the model's own key, so two threads must not enqueue the same model at once.
void BaseModel::enqueue(RenderQueue& deferredQueue, RenderQueue&, RenderQueue& forwardQueue,
                        uint32_t distance, uint32_t index) {
    if (inDeferredQueue) {
        deferredKey.low = withDistance(deferredKey.low, QueueKeys::distanceShift, distance);
        deferredQueue.push_back({deferredKey, index});
    }
    if (inForwardQueue) {
        forwardKey.high = withDistance(forwardKey.high, QueueKeys::forwardDistanceShift, distance);
        forwardQueue.push_back({forwardKey, index});
    }
}

void BaseModel::enqueueShadow(RenderQueue& shadowQueue, uint32_t distance, uint32_t index) {
    if (!castsShadow)
        return;
    shadowKey.low = withDistance(shadowKey.low, QueueKeys::distanceShift, distance);
    shadowQueue.push_back({shadowKey, index});
}

void BaseModel::setIndices(const std::vector<uint32_t>& indices) {
    const bool wide =
        indices.size() >= 65535 ||
        std::any_of(indices.begin(), indices.end(), [](uint32_t index) { return index > 0xFFFF; });
    // Both arrays are cleared so that at most one ends up filled; createIndexBuffer takes the
    // 16-bit array first, and stale entries there would hide new 32-bit ones.
    indices16.clear();
    indices32.clear();
    if (wide) {
        indices32 = indices;
        return;
    }
    indices16.reserve(indices.size());
    for (const uint32_t index : indices)
        indices16.push_back(static_cast<uint16_t>(index));
}

void BaseModel::setMaterialGroups(std::vector<MaterialGroup> groups) {
    // Leaves the queue keys as they were; the caller runs rebuildKeys afterwards.
    materialGroups = std::move(groups);
    materialGroupCount = static_cast<uint32_t>(materialGroups.size());
}

void BaseModel::createIndexBuffer(GraphicsDevice& device) {
    if (!indices16.empty()) {
        // Drops this mesh's reference before the new buffer is made. Copies of the model hold
        // their own and keep the old buffer.
        mesh.indexBuffer.reset();
        mesh.indexFormat = DXGI_FORMAT_R16_UINT;
        mesh.indexBuffer = device.createIndexBuffer(
            static_cast<uint32_t>(indices16.size() * sizeof(uint16_t)), indices16.data());
    } else if (!indices32.empty()) {
        mesh.indexBuffer.reset();
        mesh.indexFormat = DXGI_FORMAT_R32_UINT;
        mesh.indexBuffer = device.createIndexBuffer(
            static_cast<uint32_t>(indices32.size() * sizeof(uint32_t)), indices32.data());
    }
}

template <class V>
void BasicModel<V>::createFromGeometry(const std::vector<V>& source,
                                       const std::vector<uint16_t>& indices,
                                       GraphicsDevice& device) {
    vertices = source;
    indices16 = indices;
    // Keeps to one filled index array, as setIndices does.
    indices32.clear();
    MaterialGroup group;
    group.vertexCount = static_cast<uint32_t>(source.size());
    group.indexCount = static_cast<uint32_t>(indices.size());
    materialGroups.push_back(std::move(group));
    materialGroupCount = static_cast<uint32_t>(materialGroups.size());
    rebuildKeys();
    createBuffers(device);
}

template <class V> void BasicModel<V>::createBuffers(GraphicsDevice& device) {
    if (!vertices.empty()) {
        mesh.vertexBuffer.reset();
        mesh.vertexStride = sizeof(V);
        mesh.vertexBuffer = device.createVertexBuffer(
            static_cast<uint32_t>(vertices.size() * sizeof(V)), vertices.data());
        // A new vertex buffer gets a new id. The call is virtual, so a SkinnedModel draws from the
        // skinned counter; without vertices the old buffer and id stay.
        mesh.meshId = nextMeshId();
    }
    createIndexBuffer(device);
    // The mesh id is part of all three keys, so they are packed again after it may have changed.
    rebuildKeys();
}

// The template bodies are in this source file, so a further vertex type needs its instantiation
// here as well as the extern declaration in the header, or its users fail to link.
template class BasicModel<Pos1_Vertex>;
template class BasicModel<Pos1Tex1_Vertex>;
template class BasicModel<Pos1Norm1Tex1Tan1_Vertex>;
template class BasicModel<Pos1Norm1Tex1Tan1Skinned_Vertex>;
template class SkinnedModel<Pos1Norm1Tex1Tan1Skinned_Vertex>;

} // namespace Vantor
