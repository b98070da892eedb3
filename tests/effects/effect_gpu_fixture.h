#pragma once

// What the tests of full-screen effects share: a device on the real driver with a 64 x 64
// client, the shared quad, float images to fill view targets from, and read-back of targets.

#include "assets/full_screen_quad.h"
#include "effects/full_screen_pass.h"
#include "graphics/graphics_device.h"
#include "graphics/render_targets.h"
#include "support/device_application.h"
#include "support/gpu_support.h"
#include "support/no_content_scene.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Vantor::Testing {

// An opaque grey of the given linear value.
inline std::array<float, 4> grey(float value) {
    return {value, value, value, 1.0f};
}

// Distinct values in every channel, alpha included, so that any change to a destination shows.
inline std::array<float, 4> distinctPattern(uint32_t x, uint32_t y) {
    return {float(x) / 256.0f, float(y) / 256.0f, 0.25f, 0.75f};
}

class EffectGpuTest : public ::testing::Test {
public:
    static constexpr uint32_t size = 64;
    using Colour = std::array<float, 4>;
    using Pixel = std::function<Colour(uint32_t x, uint32_t y)>;

protected:
    EffectGpuTest() : application(int32_t(size), int32_t(size)) {}

    void SetUp() override {
        ASSERT_TRUE(application.start());
        quad = std::make_unique<FullScreenQuad>(device());
        copyProgram = fullScreenProgram(device(), "Shaders/Core/Passthrough/Vertex/Pos1_VS.cso",
                                        "Shaders/Core/Passthrough/Pixel/PosHLoadTex_PS.cso");
    }

    void TearDown() override {
        if (device().context.immediateContext)
            expectNoGlError(device().context.immediateContext.get());
        EXPECT_EQ(application.loggedErrors(), expectedErrors);
    }

    GraphicsDevice& device() { return application.device; }
    DeviceContext& context() { return device().context; }
    const FullScreenQuad& fullScreenQuad() const { return *quad; }

    // A float image of `width` x `height` holding pixel(x, y), to fill view targets from.
    ComPtr<ID3D11ShaderResourceView> image(uint32_t width, uint32_t height, const Pixel& pixel) {
        std::vector<Colour> pixels;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                pixels.push_back(pixel(x, y));
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = width;
        desc.Height = height;
        desc.MipLevels = desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_IMMUTABLE;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        const D3D11_SUBRESOURCE_DATA data{pixels.data(), width * 16, 0};
        return device().createShaderResourceView(device().createTexture2D(desc, &data).get(),
                                                 nullptr);
    }

    void copy(ID3D11ShaderResourceView* source, const RenderTexture& destination) {
        ID3D11RenderTargetView* target = destination.renderTargetView.get();
        context().immediateContext->OMSetRenderTargets(1, &target, nullptr);
        setViewport(context().immediateContext.get(), destination.width, destination.height);
        context().setPixelShaderResources(0, 1, &source);
        context().applyProgram(copyProgram);
        quad->bindAndDraw(context());
        context().unbindTargetsAndInputs();
    }

    // A view target (half floats, as the light pass makes it) holding `source`.
    RenderTexture viewTarget(ID3D11ShaderResourceView* source, uint32_t width = size,
                             uint32_t height = size) {
        RenderTexture target(device(), width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
        copy(source, target);
        return target;
    }

    // A target of the view target's format for an effect to write, as the chain's targets are.
    RenderTexture outputTarget(uint32_t width = size, uint32_t height = size) {
        return RenderTexture(device(), width, height, DXGI_FORMAT_R16G16B16A16_FLOAT);
    }

    std::vector<Colour> read(const RenderTexture& texture) {
        const RenderTexture readable(device(), texture.width, texture.height,
                                     DXGI_FORMAT_R32G32B32A32_FLOAT);
        copy(texture.shaderResourceView.get(), readable);
        ComPtr<ID3D11Resource> resource;
        readable.renderTargetView->GetResource(resource.put());
        return readFloatTexture(device().device.get(), context().immediateContext.get(),
                                static_cast<ID3D11Texture2D*>(resource.get()));
    }

    // What the shaders see in a constant buffer of `T`, read back from the device.
    template <class T> T readConstants(ID3D11Buffer* buffer) {
        D3D11_BUFFER_DESC desc{};
        desc.ByteWidth = sizeof(T);
        desc.Usage = D3D11_USAGE_STAGING;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ComPtr<ID3D11Buffer> staging;
        EXPECT_EQ(device().device->CreateBuffer(&desc, nullptr, staging.put()), S_OK);
        ID3D11DeviceContext* immediate = context().immediateContext.get();
        immediate->CopySubresourceRegion(staging.get(), 0, 0, 0, 0, buffer, 0, nullptr);
        T constants;
        D3D11_MAPPED_SUBRESOURCE mapped;
        if (FAILED(immediate->Map(staging.get(), 0, D3D11_MAP_READ, 0, &mapped))) {
            ADD_FAILURE() << "the constant buffer cannot be read back";
            return constants;
        }
        std::memcpy(&constants, mapped.pData, sizeof constants);
        immediate->Unmap(staging.get(), 0);
        return constants;
    }

    DeviceTestApplication application;
    // The error lines a test provokes on purpose; any other line fails it.
    std::vector<std::string> expectedErrors;
    std::unique_ptr<FullScreenQuad> quad;
    PassProgram copyProgram;
};

} // namespace Vantor::Testing
