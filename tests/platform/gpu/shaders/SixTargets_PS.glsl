#version 450
#extension GL_GOOGLE_include_directive : require
#include "binding_model.glsl"

// A different colour into each of six targets: target i gets (i + 1) / 8 in red.
layout(location = 0) out vec4 target0;
layout(location = 1) out vec4 target1;
layout(location = 2) out vec4 target2;
layout(location = 3) out vec4 target3;
layout(location = 4) out vec4 target4;
layout(location = 5) out vec4 target5;

void main() {
    target0 = vec4(1.0 / 8.0, 0.0, 0.0, 1.0);
    target1 = vec4(2.0 / 8.0, 0.0, 0.0, 1.0);
    target2 = vec4(3.0 / 8.0, 0.0, 0.0, 1.0);
    target3 = vec4(4.0 / 8.0, 0.0, 0.0, 1.0);
    target4 = vec4(5.0 / 8.0, 0.0, 0.0, 1.0);
    target5 = vec4(6.0 / 8.0, 0.0, 0.0, 1.0);
}
