#pragma once

#include "platform/math/bounding_volumes.h"
#include "platform/math/types.h"
#include "simulation/matrix.h"

namespace Vantor {

// The rectangle of the render target a camera draws into, with its depth range.
struct Viewport {
    float TopLeftX = 0.0f;
    float TopLeftY = 0.0f;
    float Width = 0.0f;
    float Height = 0.0f;
    float MinDepth = 0.0f;
    float MaxDepth = 0.0f;
};

// An orthonormal frame (right, up, look) at a position with a perspective projection, and what
// the renderer derives from them on update(). Matrices are engine matrices (column vectors).
class BaseCamera {
public:
    // Sets the projection (pi/4, 1 x 1, near 1, far 1000) and updates.
    BaseCamera();
    virtual ~BaseCamera() = default;
    BaseCamera(const BaseCamera&) = default;
    BaseCamera& operator=(const BaseCamera&) = default;

    virtual void translate(float3 offset);
    virtual void rotate(float3 angles);
    virtual void rotate(float pitch, float yaw, float roll);

    // Rebuilds the projection, its inverse, the view-space frustum, the far-plane corner rays
    // and the viewport. viewProjection and worldFrustum follow at the next update().
    void setProjection(float verticalFov, float width, float height, float nearZ, float farZ);
    // Re-orthonormalises the axes and rebuilds the view matrices and the world-space frustum.
    void update();
    // Aims the camera; update() is left to the caller. A target at the eye, or an up along the
    // view direction, leaves zero axes.
    void lookAt(float3 eye, float3 target, float3 worldUp);
    void setPosition(float x, float y, float z);

    Matrix4x4 view;
    Matrix4x4 inverseView;
    Matrix4x4 projection;
    Matrix4x4 inverseProjection;
    Matrix4x4 viewProjection;
    BoundingFrustum viewFrustum;
    BoundingFrustum worldFrustum;
    // View-space far-plane corners, w = 0: bottom-left, top-left, top-right, bottom-right.
    float4 farCornerRays[4];
    float3 right{1.0f, 0.0f, 0.0f};
    float3 up{0.0f, 1.0f, 0.0f};
    float3 look{0.0f, 0.0f, 1.0f};
    float3 position;
    float3 worldUp{0.0f, 1.0f, 0.0f};
    Viewport viewport;
    float viewportX = 0.0f;
    float viewportY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float nearZ = 0.0f;
    float farZ = 0.0f;
    float aspect = 0.0f;
    float horizontalFov = 0.0f;
    float verticalFov = 0.0f;
    float nearWidth = 0.0f;
    float nearHeight = 0.0f;
    float farWidth = 0.0f;
    float farHeight = 0.0f;
};

} // namespace Vantor
