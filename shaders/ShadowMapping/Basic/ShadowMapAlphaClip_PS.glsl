#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// Depth only: texels of the diffuse texture with opacity below one half cast no shadow.
layout(binding = TEXTURE_UNIT_SAMPLER10(MATERIAL_SLOT_DIFFUSE)) uniform sampler2D diffuseMap;
layout(location = 0) in vec2 texCoord;

void main() {
    if (texture(diffuseMap, texCoord).a < 0.5)
        discard;
}
