#include "assets/model_drawing.h"

namespace Vantor {

// First forms: the geometry and shadow passes replace these with their draws.
void drawModel(DeviceContext&, EntityRecord&, const RenderView&, BaseModel&, bool) {}
void drawSkinnedModel(DeviceContext&, EntityRecord&, const RenderView&, BaseModel&, bool) {}
void drawModelShadow(DeviceContext&, EntityRecord&, const Matrix4x4&, BaseModel&) {}
void drawSkinnedModelShadow(DeviceContext&, EntityRecord&, const Matrix4x4&, BaseModel&) {}

} // namespace Vantor
