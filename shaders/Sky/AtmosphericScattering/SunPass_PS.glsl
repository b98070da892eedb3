#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"
#include "atmosphere.glsl"
#include "sky_constants.glsl"
#include "sky_view.glsl"

// The sun's disc at its brightness, dimmed by the air between it and the camera and gone below
// the horizon, added onto the atmosphere where the sky shows: the air's transmittance is paid
// for on the disc's pixels only.
layout(binding = TEXTURE_UNIT(SKY_TRANSMITTANCE_SLOT)) uniform sampler2D transmittanceTable;
layout(binding = TEXTURE_UNIT(SKY_SUN_SLOT)) uniform sampler2D sunImage;
layout(location = VARYING_TEXCOORD) in vec2 texCoord;
layout(location = VARYING_VIEWRAY) in vec3 viewPosition;
layout(location = 0) out vec4 colour;

void main() {
    const vec3 v = normalize(mat3(observer.viewToPlanet) * viewPosition);
    const float mu = dot(observer.position, v) / observer.r;
    colour = vec4(texture(sunImage, texCoord).rgb * sky.sunPassScale *
                      transmittanceUnlessShadowed(transmittanceTable, observer.r, mu),
                  0.0);
}
