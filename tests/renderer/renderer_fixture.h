/*
 * Builds small scenes and draws them through the renderer so that a test can check single pixels.
 * A test places the camera, adds boxes and lights, calls render() and looks up colours by world
 * position. TestBox is the drawable: it files itself in the render queues and draws its one
 * material group when called back. The fixture owns the boxes and components and hands the scene
 * their addresses, so a test can change a light or a transform between two frames.
 */
#pragma once

// The renderer's GPU test fixture: a device, a camera and a scene of boxes and lights drawn
// through the real renderer, with pixels read back from the composited image.

#include "assets/model.h"
#include "assets/model_drawing.h"
#include "assets/procedural_geometry.h"
#include "cameras/base_camera.h"
#include "graphics/graphics_device.h"
#include "graphics/input_layouts.h"
#include "graphics/texture_cache.h"
#include "renderer/material_programs.h"
#include "renderer/render_system.h"
#include "scenes/scene.h"
#include "simulation/math_functions.h"
#include "support/device_application.h"
#include "support/gpu_support.h"
#include "support/no_content_scene.h"
#include "support/render_read_back.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>

namespace Vantor::Testing {

inline constexpr uint32_t size = 64;
using Colour = std::array<float, 4>;

// A box drawn through the renderer's model draws, with one material group.
class TestBox : public BaseModel {
public:
    TestBox(GraphicsDevice& device, float3 extent, PassProgram& program, bool deferredGroup,
            bool skinned = false)
        : skinned(skinned) {
        // `extent` gives whole edge lengths: {2, 2, 2} puts the faces at -1 and 1.
        const ShapeGeometry box = boxGeometry(extent.x, extent.y, extent.z);
        if (skinned) {
            // Every vertex follows bone 0 alone.
            std::vector<Pos1Norm1Tex1Tan1Skinned_Vertex> vertices;
            for (const Pos1Norm1Tex1Tan1_Vertex& v : box.vertices)
                vertices.push_back({v.position, v.normal, v.texCoord, v.tangent, {1, 0, 0}});
            mesh.vertexStride = sizeof(Pos1Norm1Tex1Tan1Skinned_Vertex);
            mesh.vertexBuffer = device.createVertexBuffer(
                uint32_t(vertices.size() * mesh.vertexStride), vertices.data());
            mesh.inputLayout = InputLayouts::Pos1Norm1Tex1Tan1Skinned_Vertex;
        } else {
            mesh.vertexStride = sizeof(Pos1Norm1Tex1Tan1_Vertex);
            mesh.vertexBuffer = device.createVertexBuffer(
                uint32_t(box.vertices.size() * mesh.vertexStride), box.vertices.data());
            mesh.inputLayout = InputLayouts::Pos1Norm1Tex1Tan1_Vertex;
        }
        mesh.indexBuffer =
            device.createIndexBuffer(uint32_t(box.indices.size() * 2), box.indices.data());
        mesh.indexFormat = DXGI_FORMAT_R16_UINT;
        MaterialGroup& group = materialGroups.emplace_back();
        // Only the address of the program is kept, so the program must outlive the box, as those
        // in the fixture's `programs` do.
        group.programs = {&program};
        group.indexCount = uint32_t(box.indices.size());
        group.deferred = deferredGroup;
        group.materialConstants[0] = {1, 1, 1, 1};
        group.materialConstants[1] = {0.04f, 0.04f, 0.04f, 0.8f};
        TextureCache& cache = device.textureCache();
        // The order is the slot order: diffuse, specular, roughness. Tests append a normal map as
        // slot 3 and an emissive texture as slot 4, so slot 3 has to be filled before emissive can
        // be given.
        group.textures[4] = {cache.getWhiteTexture(),
                             cache.getTexture(DefaultTextures::specular, true),
                             cache.getTexture(DefaultTextures::roughness, false)};
        materialGroupCount = 1;
    }

    uint32_t vertexCount() const override { return 24; } // the box's four corners per face

    void setTint(float4 tint) { materialGroups[0].materialConstants[0] = tint; }
    std::vector<TextureBinding>& pixelTextures() { return materialGroups[0].textures[4]; }
    // A colour test's material: no specular highlight whitening the diffuse colour.
    TestBox& matte(GraphicsDevice& device, float4 tint) {
        setTint(tint);
        pixelTextures()[1] = device.textureCache().getColorTexture(0, 0, 0);
        return *this;
    }
    void setDiffuse(ID3D11ShaderResourceView* view) { pixelTextures()[0] = {view, 1}; }

    void renderGBuffer(DeviceContext& context, EntityRecord& entity,
                       const RenderView& view) override {
        if (skinned)
            drawSkinnedModel(context, entity, view, *this, true);
        else
            drawModel(context, entity, view, *this, true);
    }
    void renderBackground(DeviceContext&, EntityRecord&, const RenderView&) override {}
    void renderForward(DeviceContext& context, EntityRecord& entity,
                       const RenderView& view) override {
        drawModel(context, entity, view, *this, false);
    }
    void renderShadow(DeviceContext& context, EntityRecord& entity, const RenderView&,
                      const Matrix4x4& lightViewProjection) override {
        if (skinned)
            drawSkinnedModelShadow(context, entity, lightViewProjection, *this);
        else
            drawModelShadow(context, entity, lightViewProjection, *this);
    }
    void enqueue(RenderQueue& deferredQueue, RenderQueue&, RenderQueue& forwardQueue,
                 uint32_t distance, uint32_t index) override {
        // One entry stands for the box, keyed by its first program. A deferred key has the program
        // above the distance, which groups boxes by program and then orders them near to far:
        // program 3 at distance 16 gives (1 << 62) | (3 << 41) and 16 << 31. A forward key has the
        // distance above the program, for drawing far to near. There the program has bits 9 to 24,
        // so an id of 65536 or more would run into the distance.
        const uint64_t program = materialGroups[0].programs[0]->id;
        if (materialGroups[0].deferred)
            deferredQueue.push_back(
                {{(1ull << 62) | program << 41, uint64_t(distance) << 31}, index});
        else
            forwardQueue.push_back(
                {{(1ull << 61) | uint64_t(distance) << 25 | program << 9, 0}, index});
    }
    void enqueueShadow(RenderQueue& shadowQueue, uint32_t distance, uint32_t index) override {
        if (materialGroups[0].shadowProgram)
            shadowQueue.push_back({{1ull << 60, uint64_t(distance) << 31}, index});
    }
    // Casts its shadow with `program`.
    TestBox& castShadow(const PassProgram& program) {
        materialGroups[0].shadowProgram = &program;
        return *this;
    }

private:
    // Fixed at construction, since it decides the vertex layout as well as the draw calls that
    // must match it.
    bool skinned;
};

inline ComPtr<ID3D11ShaderResourceView> texture(GraphicsDevice& device, UINT width,
                                                const std::vector<uint32_t>& pixels) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    // The number of pixels must be a multiple of `width`. Each pixel has red in its lowest byte
    // and alpha in its highest, so 0x00FFFFFF is transparent white.
    desc.Height = UINT(pixels.size()) / width;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    const D3D11_SUBRESOURCE_DATA data{pixels.data(), width * 4, 0};
    return device.createShaderResourceView(device.createTexture2D(desc, &data).get(), nullptr);
}

class RendererTest : public ::testing::Test {
protected:
    RendererTest() : application(int32_t(size), int32_t(size)) {}

    void SetUp() override {
        // A failure here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_TRUE(application.start());
        application.settings.enableAmbientLight = false;
        application.settings.enableAmbientOcclusion = false;
        // The checks below read linear light values. Motion blur stays on: nothing here moves,
        // so it must leave every pixel as it is, first frame included.
        application.settings.enableToneMapping = false;
        application.settings.enableAntialiasing = false;
        // Glare adds light around bright pixels.
        application.settings.enableBloom = false;
        application.settings.enableLensFlare = false;
        programs = std::make_unique<MaterialPrograms>(device());
        white = texture(device(), 1, {0xFFFFFFFF});
        // At a distance of 5 the 45-degree view reaches about 2.07 to each side of its centre, and
        // about 1.66 at a distance of 4, so a box of edge 2 at the origin fits with a margin.
        camera.setProjection(float(M_PI) / 4, float(size), float(size), 0.1f, 100.0f);
        look({0, 0, -5}, {0, 0, 0});
        scene.cameras.push_back(&camera);
        // Floats keep values above 1 and negative velocities, which an 8-bit UNORM target would
        // clamp.
        readTarget = RenderTexture(device(), size, size, DXGI_FORMAT_R32G32B32A32_FLOAT);
    }

    void TearDown() override {
        // Guards against a device that did not start, when there may be no context to ask.
        if (device().context.immediateContext)
            expectNoGlError(device().context.immediateContext.get());
    }

    GraphicsDevice& device() { return application.device; }

    void look(float3 eye, float3 target, float3 up = {0, 1, 0}) {
        camera.lookAt(eye, target, up);
        // Brings the camera's matrices in line with the new position. `up` must not be parallel to
        // the line of sight, so a view straight down passes {0, 0, 1}.
        camera.update();
    }

    TestBox& addBox(float3 centre, float3 extent, PassProgram& program, bool deferred = true,
                    uint32_t passMask = PassMask::localProbes, bool skinned = false) {
        auto& box = boxes.emplace_back(
            std::make_unique<TestBox>(device(), extent, program, deferred, skinned));
        const EntityId id = scene.entityManager.createEntity();
        TransformComponent& transform = transforms.emplace_back();
        transform.world = Matrix3x4::translation(centre.x, centre.y, centre.z);
        RenderComponent& render = renders.emplace_back();
        render.renderable = box.get();
        render.passMask = passMask;
        scene.entityManager.attachComponent(id, &transform);
        scene.entityManager.attachComponent(id, &render);
        lastEntity = id;
        return *box;
    }

    LightComponent& addLight(int32_t type, float3 position, float3 direction, float4 colour,
                             float range = 100.0f) {
        LightComponent& light = lights.emplace_back();
        light.lightType = type;
        light.position = position;
        light.direction = direction;
        light.colour = colour;
        light.range = range;
        light.falloff = 1.0f;
        // The light's entity id is not kept; a test takes a light out of the picture by setting
        // its type to Undefined.
        scene.entityManager.attachComponent(scene.entityManager.createEntity(), &light);
        return light;
    }

    // One frame's view through the renderer, composited into a float target and read back.
    std::vector<Colour> render(uint32_t viewKind = RenderView::cameraView) {
        // Made late so that a test can change settings first; a test that needs a renderer built
        // with other settings resets this one. Otherwise the same renderer serves every frame,
        // which the velocity checks need to compare one frame with the next.
        if (!renderer)
            renderer = std::make_unique<Renderer>(device(), application.settings);
        return renderAndReadBack(device(), *renderer, camera, scene, readTarget, viewKind);
    }

    // The view rendered with its lights in passes of their own (LIGHTS_PER_PASS lights that add
    // nothing push the count past one list) and then, without those, shaded in the ambient pass;
    // fails the test when the second frame wrote light terms.
    std::pair<std::vector<Colour>, std::vector<Colour>> renderSeparateAndInTheAmbientPass() {
        std::vector<LightComponent*> dark;
        // A range of 40 lets them reach far across the view like the lights under test, and the
        // black colour keeps them out of the picture.
        for (uint32_t i = 0; i < LIGHTS_PER_PASS; ++i)
            dark.push_back(&addLight(LightType::Point, {float(i) - 3, 1, 0}, {}, {0, 0, 0, 0}, 40));
        std::vector<Colour> separate = render();
        for (LightComponent* light : dark)
            light->lightType = LightType::Undefined;
        RenderTexture& diffuseTerm = renderer->lightPass.diffuseLightTarget();
        const std::array<float, 4> marker = {7, 7, 7, 7};
        // Marks the target: if the second frame leaves it alone, the 7 is still there, and exactly
        // so, as floating-point formats hold small integers without rounding.
        device().context.immediateContext->ClearRenderTargetView(diffuseTerm.renderTargetView.get(),
                                                                 marker.data());
        std::vector<Colour> folded = render();
        // Index 2048 is the first pixel of row 32, the middle row.
        EXPECT_EQ(readBack(diffuseTerm)[size * size / 2][0], marker[0]) << "light terms written";
        return {std::move(separate), std::move(folded)};
    }

    static void expectSamePicture(const std::vector<Colour>& image,
                                  const std::vector<Colour>& reference) {
        // The tolerance is 1% of the reference plus 0.002, so 0.5 may be off by 0.007 while black
        // still has some room. Alpha is not compared.
        for (size_t p = 0; p < image.size(); ++p)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(image[p][c], reference[p][c], 0.01f * reference[p][c] + 2e-3f)
                    << "pixel " << p % size << ", " << p / size << " channel " << c;
    }

    // G-buffer target 3 (velocity), copied into the float read target.
    std::vector<Colour> velocities() { return readBack(renderer->gBuffer.target3); }

    // A view-sized texture of the renderer's, copied into the float read target.
    std::vector<Colour> readBack(const RenderTexture& texture) {
        DeviceContext& context = device().context;
        ID3D11RenderTargetView* target = readTarget.renderTargetView.get();
        context.immediateContext->OMSetRenderTargets(1, &target, nullptr);
        ID3D11ShaderResourceView* source = texture.shaderResourceView.get();
        context.setPixelShaderResources(0, 1, &source);
        // The program belongs to the renderer, so render() has to run before this.
        context.applyProgram(renderer->compositeProgram);
        renderer->fullScreenQuad->bindAndDraw(context);
        // Direct3D 11 does not let a texture be bound as target and shader input at once, so
        // neither may stay attached when it is next used the other way round.
        context.unbindTargetsAndInputs();
        ComPtr<ID3D11Resource> resource;
        readTarget.renderTargetView->GetResource(resource.put());
        return readFloatTexture(device().device.get(), context.immediateContext.get(),
                                static_cast<ID3D11Texture2D*>(resource.get()));
    }

    // The pixel a world point projects to.
    Colour at(const std::vector<Colour>& pixels, float3 world) {
        const float4 clip =
            transformHomogeneous(camera.viewProjection, {world.x, world.y, world.z, 1});
        // Maps -1 ... 1 to 0 ... 64, so the centre falls on pixel 32; y is flipped because rows
        // run downward.
        const int x = int((clip.x * 0.5f + 0.5f) * size);
        const int y = int((0.5f - clip.y * 0.5f) * size);
        // A point on or beyond the edge reads the nearest edge pixel. Depth is not consulted: a
        // hidden point gives the colour of whatever covers it.
        return pixels.at(size_t(std::clamp(y, 0, int(size) - 1)) * size +
                         size_t(std::clamp(x, 0, int(size) - 1)));
    }

    static float brightness(const Colour& c) { return c[0] + c[1] + c[2]; }

    // Declared first and so destroyed last, after the members that were created from its device.
    DeviceTestApplication application;
    std::unique_ptr<MaterialPrograms> programs;
    ComPtr<ID3D11ShaderResourceView> white;
    BaseCamera camera;
    NoContentScene scene;
    std::deque<std::unique_ptr<TestBox>> boxes;
    // Deques keep their elements in place as they grow, which the addresses given to the entity
    // manager and the references returned to tests rely on.
    std::deque<TransformComponent> transforms;
    std::deque<RenderComponent> renders;
    std::deque<LightComponent> lights;
    EntityId lastEntity = 0;
    std::unique_ptr<Renderer> renderer;
    RenderTexture readTarget;
};

} // namespace Vantor::Testing
