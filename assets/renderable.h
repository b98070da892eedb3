#pragma once

#include "simulation/matrix.h"

#include <compare>
#include <cstdint>
#include <vector>

namespace Vantor {

class DeviceContext;
struct EntityRecord;
struct RenderView;

// A 128-bit sort key: compared as one unsigned number, high word first.
struct QueueKey {
    uint64_t high = 0;
    uint64_t low = 0;

    friend constexpr auto operator<=>(const QueueKey&, const QueueKey&) = default;
};

// One entry of a render queue: a key and the entity's position in the visible list.
struct QueueEntry {
    QueueKey key;
    uint32_t index = 0;
};

using RenderQueue = std::vector<QueueEntry>;

// Anything the render system can queue and draw. The render calls receive the entity whose
// RenderComponent points here and the view being rendered.
class IRenderable {
public:
    virtual ~IRenderable() = default;
    virtual void renderGBuffer(DeviceContext& context, EntityRecord& entity,
                               const RenderView& view) = 0;
    virtual void renderBackground(DeviceContext& context, EntityRecord& entity,
                                  const RenderView& view) = 0;
    virtual void renderForward(DeviceContext& context, EntityRecord& entity,
                               const RenderView& view) = 0;
    virtual void renderShadow(DeviceContext& context, EntityRecord& entity, const RenderView& view,
                              const Matrix4x4& lightViewProjection) = 0;
    // Appends at most one entry per queue, with `distance` written into the key's distance
    // field; `index` is the entity's position in the visible list.
    virtual void enqueue(RenderQueue& deferredQueue, RenderQueue& backgroundQueue,
                         RenderQueue& forwardQueue, uint32_t distance, uint32_t index) = 0;
    virtual void enqueueShadow(RenderQueue& shadowQueue, uint32_t distance, uint32_t index) = 0;
};

} // namespace Vantor
