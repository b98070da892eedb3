#pragma once

#include "simulation/matrix.h"

// The draws a model asks of the renderer. Models live below the renderer, so they call these
// declarations; the renderer's geometry and shadow passes define them.
namespace Vantor {

class BaseModel;
class DeviceContext;
struct EntityRecord;
struct RenderView;

// Draws every enabled material group of the model's pass kind: the G-buffer groups when
// `gBufferPass`, else the forward groups.
void drawModel(DeviceContext& context, EntityRecord& entity, const RenderView& view,
               BaseModel& model, bool gBufferPass);
// The same with the entity's bone palette.
void drawSkinnedModel(DeviceContext& context, EntityRecord& entity, const RenderView& view,
                      BaseModel& model, bool gBufferPass);
// Depth-only draws into a shadow map with the light's view-projection.
void drawModelShadow(DeviceContext& context, EntityRecord& entity,
                     const Matrix4x4& lightViewProjection, BaseModel& model);
void drawSkinnedModelShadow(DeviceContext& context, EntityRecord& entity,
                            const Matrix4x4& lightViewProjection, BaseModel& model);

} // namespace Vantor
