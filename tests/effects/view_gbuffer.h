#pragma once

// For tests of the effects that read the G-buffer: a camera at the origin looking along +z whose
// view constants are bound as a view's are, and G-buffer normal and depth targets made of given
// values.

#include "cameras/base_camera.h"
#include "effect_gpu_fixture.h"
#include "renderer/render_system.h"
#include "shaders/Include/binding_slots.h"

#include <cmath>
#include <vector>

namespace Vantor::Testing {

// The G-buffer's octahedral normal encoding.
inline float2 encodeOctahedral(float3 n) {
    const float sum = std::abs(n.x) + std::abs(n.y) + std::abs(n.z);
    n = {n.x / sum, n.y / sum, n.z / sum};
    if (n.z >= 0.0f)
        return {n.x, n.y};
    const auto sign = [](float v) { return v >= 0.0f ? 1.0f : -1.0f; };
    return {(1.0f - std::abs(n.y)) * sign(n.x), (1.0f - std::abs(n.x)) * sign(n.y)};
}

class ViewGpuTest : public EffectGpuTest {
protected:
    static constexpr float fieldOfView = 1.0471976f; // 60 degrees
    static constexpr float nearZ = 0.1f, farZ = 100.0f;

    void SetUp() override {
        EffectGpuTest::SetUp();
        camera.setProjection(fieldOfView, float(size), float(size), nearZ, farZ);
        camera.lookAt({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
        camera.update();
        viewConstants = makeViewConstants(camera, size, size, 1.0f / 60.0f, 0);
        ConstantBuffer<ViewConstants>& buffer = device().constantBuffer<ViewConstants>();
        buffer.data = viewConstants;
        buffer.update(context());
        ID3D11Buffer* raw = buffer.buffer.get();
        context().immediateContext->VSSetConstantBuffers(VIEW_CONSTANTS_SLOT, 1, &raw);
        context().immediateContext->PSSetConstantBuffers(VIEW_CONSTANTS_SLOT, 1, &raw);
    }

    // The view ray through the centre of pixel (x, y), its z 1.
    float3 viewRay(uint32_t x, uint32_t y) const {
        const float tanHalf = std::tan(0.5f * fieldOfView);
        const float ndcX = (float(x) + 0.5f) / float(size) * 2.0f - 1.0f;
        const float ndcY = 1.0f - (float(y) + 0.5f) / float(size) * 2.0f;
        return {ndcX * tanHalf, ndcY * tanHalf, 1.0f};
    }

    // The depth-buffer value of view-space depth `z` (1 beyond the far plane).
    float depthOf(float z) const {
        if (z >= farZ)
            return 1.0f;
        return viewConstants.depthScale + viewConstants.depthOffset / z;
    }

    // A single-channel float depth texture holding depth(x, y), read as the G-buffer's depth is.
    ComPtr<ID3D11ShaderResourceView>
    depthImage(const std::function<float(uint32_t, uint32_t)>& depth) {
        std::vector<float> values;
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
                values.push_back(depth(x, y));
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = desc.Height = size;
        desc.MipLevels = desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R32_FLOAT;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_IMMUTABLE;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        const D3D11_SUBRESOURCE_DATA data{values.data(), size * 4, 0};
        return device().createShaderResourceView(device().createTexture2D(desc, &data).get(),
                                                 nullptr);
    }

    BaseCamera camera;
    ViewConstants viewConstants;
};

} // namespace Vantor::Testing
