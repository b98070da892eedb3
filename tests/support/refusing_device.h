/*
 * Stands in for a graphics device and makes chosen texture creations fail with E_OUTOFMEMORY, so
 * tests can walk the error paths of code that allocates textures. `CreateTexture3D` and
 * `CreateTexture2D` decide for themselves whether to refuse; the other methods hand their
 * arguments and the result straight through. Objects that do get created come from the wrapped
 * device and hold no link to this wrapper.
 */
#pragma once

#include "platform/gpu/d3d11.h"
#include "platform/gpu/diagnostics.h"

#include <functional>
#include <utility>

namespace Vantor::Testing {

// The real device refusing some texture creations, as a driver out of memory refuses them;
// everything else goes to the device as it is.
class RefusingDevice : public ID3D11Device {
public:
    // Which 2D textures to refuse; every 3D texture is refused with `refuseVolumes`.
    using Refuse2D = std::function<bool(const D3D11_TEXTURE2D_DESC&)>;
    // A name for the constructor's `volumes` argument, so that a call reads better than with a
    // bare `true`. It is a constant and does not show whether a given object refuses.
    static constexpr bool refuseVolumes = true;

    // The parameters share their names with the members: in the initialisers the moved names are
    // the parameters, and in a constructor body they would be the emptied ones. Without `refuse2D`
    // no 2D texture is refused.
    RefusingDevice(ComPtr<ID3D11Device> device, bool volumes, Refuse2D refuse2D = nullptr)
        : device(std::move(device)), volumes(volumes), refuse2D(std::move(refuse2D)) {}

    // A refusal returns before the wrapped device is reached, so nothing is allocated and
    // `texture` is not written. The caller must go by the result, not by the pointer.
    HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                            ID3D11Texture3D** texture) override {
        if (volumes)
            return Platform::Gpu::fail(E_OUTOFMEMORY, "Texture3D: refused by the test");
        return device->CreateTexture3D(desc, data, texture);
    }

    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                         ID3D11Buffer** buffer) override {
        return device->CreateBuffer(desc, data, buffer);
    }
    // The predicate is tested first because calling an empty `std::function` throws. It sees the
    // full descriptor, so a test can pick by size, format or bind flags: with `desc.Width > 1024`
    // a texture 2048 wide is refused and one 1024 wide is created. It runs on each call, so one
    // that keeps a counter can refuse, say, the third texture.
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                            ID3D11Texture2D** texture) override {
        if (refuse2D && refuse2D(*desc))
            return Platform::Gpu::fail(E_OUTOFMEMORY, "Texture2D: refused by the test");
        return device->CreateTexture2D(desc, data, texture);
    }
    // The resource needs no unwrapping, since textures created through this class are the wrapped
    // device's own.
    HRESULT CreateRenderTargetView(ID3D11Resource* resource,
                                   const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                   ID3D11RenderTargetView** view) override {
        return device->CreateRenderTargetView(resource, desc, view);
    }
    HRESULT CreateDepthStencilView(ID3D11Resource* resource,
                                   const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                   ID3D11DepthStencilView** view) override {
        return device->CreateDepthStencilView(resource, desc, view);
    }
    HRESULT CreateShaderResourceView(ID3D11Resource* resource,
                                     const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                     ID3D11ShaderResourceView** view) override {
        return device->CreateShaderResourceView(resource, desc, view);
    }
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count,
                              const void* bytecode, SIZE_T length,
                              ID3D11InputLayout** layout) override {
        return device->CreateInputLayout(elements, count, bytecode, length, layout);
    }
    HRESULT CreateVertexShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                               ID3D11VertexShader** shader) override {
        return device->CreateVertexShader(bytecode, length, linkage, shader);
    }
    HRESULT CreatePixelShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                              ID3D11PixelShader** shader) override {
        return device->CreatePixelShader(bytecode, length, linkage, shader);
    }
    HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) override {
        return device->CreateBlendState(desc, state);
    }
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc,
                                    ID3D11DepthStencilState** state) override {
        return device->CreateDepthStencilState(desc, state);
    }
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc,
                                  ID3D11RasterizerState** state) override {
        return device->CreateRasterizerState(desc, state);
    }
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc,
                               ID3D11SamplerState** state) override {
        return device->CreateSamplerState(desc, state);
    }
    HRESULT CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query) override {
        return device->CreateQuery(desc, query);
    }
    // This hands out the wrapped device's context, so work done through it does not pass this
    // class.
    void GetImmediateContext(ID3D11DeviceContext** context) override {
        device->GetImmediateContext(context);
    }
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return device->GetFeatureLevel(); }

private:
    // Keeps the wrapped device alive as long as the wrapper.
    ComPtr<ID3D11Device> device;
    bool volumes;
    Refuse2D refuse2D;
};

} // namespace Vantor::Testing
