// The luma the antialiasing filter finds edges in: the pixel's luminance under a square root,
// which spaces it roughly as the eye does (a step between two dark greys counts about as much as
// one between two light greys of the same visible contrast).
#ifndef VANTOR_PERCEPTUAL_LUMA_GLSL
#define VANTOR_PERCEPTUAL_LUMA_GLSL

float perceptualLuma(vec3 colour) {
    return sqrt(max(dot(colour, vec3(0.299, 0.587, 0.114)), 0.0));
}

#endif
