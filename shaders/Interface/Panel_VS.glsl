#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// Panel vertices arrive already in clip space. Their colours are written as a person picks them,
// in sRGB; the back buffer encodes to sRGB on write, so they are turned linear here first.
layout(location = ATTRIBUTE_POSITION) in vec2 position;
layout(location = ATTRIBUTE_TEXCOORD0) in vec2 texCoordIn;
layout(location = ATTRIBUTE_COLOR) in vec4 colourIn;
layout(location = VARYING_TEXCOORD) out vec2 texCoord;
layout(location = 1) out vec4 colour;

out gl_PerVertex {
    vec4 gl_Position;
};

vec3 linearFromSrgb(vec3 value) {
    return mix(value / 12.92, pow((value + 0.055) / 1.055, vec3(2.4)),
               greaterThan(value, vec3(0.04045)));
}

void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    texCoord = texCoordIn;
    colour = vec4(linearFromSrgb(colourIn.rgb), colourIn.a);
}
