// Small scenes rendered headless through the whole view: G-buffer, light pass, forward pass,
// with pixels read back from the composited light-accumulation target.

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
namespace {

constexpr uint32_t size = 64;
using Colour = std::array<float, 4>;

// A box drawn through the renderer's model draws, with one material group.
class TestBox : public BaseModel {
public:
    TestBox(GraphicsDevice& device, float3 extent, PassProgram& program, bool deferredGroup,
            bool skinned = false)
        : skinned(skinned) {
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
        group.programs = {&program};
        group.indexCount = uint32_t(box.indices.size());
        group.deferred = deferredGroup;
        group.materialConstants[0] = {1, 1, 1, 1};
        group.materialConstants[1] = {0.04f, 0.04f, 0.04f, 0.8f};
        TextureCache& cache = device.textureCache();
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
    void renderShadow(DeviceContext&, EntityRecord&, const RenderView&, const Matrix4x4&) override {
    }
    void enqueue(RenderQueue& deferredQueue, RenderQueue&, RenderQueue& forwardQueue,
                 uint32_t distance, uint32_t index) override {
        const uint64_t program = materialGroups[0].programs[0]->id;
        if (materialGroups[0].deferred)
            deferredQueue.push_back(
                {{(1ull << 62) | program << 41, uint64_t(distance) << 31}, index});
        else
            forwardQueue.push_back(
                {{(1ull << 61) | uint64_t(distance) << 25 | program << 9, 0}, index});
    }
    void enqueueShadow(RenderQueue&, uint32_t, uint32_t) override {}

private:
    bool skinned;
};

ComPtr<ID3D11ShaderResourceView> texture(GraphicsDevice& device, UINT width,
                                         const std::vector<uint32_t>& pixels) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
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
        camera.setProjection(float(M_PI) / 4, float(size), float(size), 0.1f, 100.0f);
        look({0, 0, -5}, {0, 0, 0});
        scene.cameras.push_back(&camera);
        readTarget = RenderTexture(device(), size, size, DXGI_FORMAT_R32G32B32A32_FLOAT);
    }

    void TearDown() override {
        if (device().context.immediateContext)
            expectNoGlError(device().context.immediateContext.get());
    }

    GraphicsDevice& device() { return application.device; }

    void look(float3 eye, float3 target, float3 up = {0, 1, 0}) {
        camera.lookAt(eye, target, up);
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
        scene.entityManager.attachComponent(scene.entityManager.createEntity(), &light);
        return light;
    }

    // One frame's view through the renderer, composited into a float target and read back.
    std::vector<Colour> render(uint32_t viewKind = RenderView::cameraView) {
        if (!renderer)
            renderer = std::make_unique<Renderer>(device(), application.settings);
        return renderAndReadBack(device(), *renderer, camera, scene, readTarget, viewKind);
    }

    // G-buffer target 3 (velocity), copied into the float read target.
    std::vector<Colour> velocities() {
        DeviceContext& context = device().context;
        ID3D11RenderTargetView* target = readTarget.renderTargetView.get();
        context.immediateContext->OMSetRenderTargets(1, &target, nullptr);
        ID3D11ShaderResourceView* source = renderer->gBuffer.target3.shaderResourceView.get();
        context.setPixelShaderResources(0, 1, &source);
        context.applyProgram(renderer->compositeProgram);
        renderer->fullScreenQuad->bindAndDraw(context);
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
        const int x = int((clip.x * 0.5f + 0.5f) * size);
        const int y = int((0.5f - clip.y * 0.5f) * size);
        return pixels.at(size_t(std::clamp(y, 0, int(size) - 1)) * size +
                         size_t(std::clamp(x, 0, int(size) - 1)));
    }

    static float brightness(const Colour& c) { return c[0] + c[1] + c[2]; }

    DeviceTestApplication application;
    std::unique_ptr<MaterialPrograms> programs;
    ComPtr<ID3D11ShaderResourceView> white;
    BaseCamera camera;
    NoContentScene scene;
    std::deque<std::unique_ptr<TestBox>> boxes;
    std::deque<TransformComponent> transforms;
    std::deque<RenderComponent> renders;
    std::deque<LightComponent> lights;
    EntityId lastEntity = 0;
    std::unique_ptr<Renderer> renderer;
    RenderTexture readTarget;
};

TEST_F(RendererTest, PointLightBrightensTheFacingSideAndEndsAtItsRange) {
    look({4, 3, -6}, {0, 0, 0});
    addBox({0, 0, 0}, {2, 2, 2}, programs->gBuffer);
    LightComponent& light = addLight(LightType::Point, {4, 0, 0}, {}, {20, 20, 20, 20}, 10.0f);

    std::vector<Colour> pixels = render();
    const Colour facing = at(pixels, {1, 0, 0}); // the +x side, toward the light
    const Colour away = at(pixels, {0, 0, -1});  // the -z side, edge-on to the light
    EXPECT_GT(brightness(facing), 0.5f);
    EXPECT_GT(brightness(facing), 10 * brightness(away) + 0.1f);

    light.range = 2.5f; // the box's near face is 3 away
    pixels = render();
    EXPECT_LT(brightness(at(pixels, {1, 0, 0})), 1e-3f);
}

TEST_F(RendererTest, SpotLightLightsInsideItsConeOnly) {
    look({0, 10, 0}, {0, 0, 0}, {0, 0, 1});
    addBox({0, -1, 0}, {20, 0.2f, 20}, programs->gBuffer);
    LightComponent& spot = addLight(LightType::Spot, {0, 5, 0}, {0, -1, 0}, {30, 30, 30, 30});
    spot.outerAngle = 0.7f; // about 40 degrees across
    spot.innerAngle = 0.35f;

    const std::vector<Colour> pixels = render();
    EXPECT_GT(brightness(at(pixels, {0, -0.9f, 0})), 0.3f);
    EXPECT_GT(brightness(at(pixels, {0, -0.9f, 0})), brightness(at(pixels, {1.9f, -0.9f, 0})));
    EXPECT_LT(brightness(at(pixels, {3.5f, -0.9f, 0})), 1e-3f);
}

TEST_F(RendererTest, LightAndMaterialColoursComeThrough) {
    addBox({0, 0, 0}, {2, 2, 2}, programs->gBuffer).matte(device(), {0, 1, 1, 1});
    addLight(LightType::Directional, {}, {0, 0, 1}, {4, 4, 0, 1});
    const Colour lit = at(render(), {0, 0, -1});
    EXPECT_LT(lit[0], 1e-3f) << "the material takes no red";
    EXPECT_GT(lit[1], 0.5f) << "green light on a green material";
    EXPECT_LT(lit[2], 1e-2f) << "no blue in the light";
}

TEST_F(RendererTest, OpaqueGeometryHidesWhatIsBehindIt) {
    addBox({0, 0, 2}, {3, 3, 1}, programs->gBuffer).matte(device(), {0, 1, 0, 1});
    addBox({0, 0, 0}, {1, 1, 1}, programs->gBuffer).matte(device(), {1, 0, 0, 1});
    addLight(LightType::Directional, {}, {0, 0, 1}, {4, 4, 4, 1});
    const std::vector<Colour> pixels = render();
    const Colour centre = at(pixels, {0, 0, -0.5f});
    EXPECT_GT(centre[0], 0.5f);
    EXPECT_LT(centre[1], 1e-2f) << "the green box is hidden";
    EXPECT_GT(at(pixels, {1.2f, 1.2f, 1.5f})[1], 0.5f) << "but shows around the red one";
}

TEST_F(RendererTest, TransparentForwardBoxBlendsOverTheOpaqueOne) {
    addBox({0, 0, 2}, {3, 3, 1}, programs->gBuffer).matte(device(), {0, 1, 0, 1});
    TestBox& glass = addBox({0, 0, 0}, {1, 1, 1}, programs->forwardBackFaces, false);
    glass.materialGroups[0].programs.push_back(&programs->forwardFrontFaces);
    glass.setTint({1, 0, 0, 0.5f});
    addLight(LightType::Directional, {}, {0, 0, 1}, {4, 4, 4, 1});
    const Colour centre = at(render(), {0, 0, -0.5f});
    EXPECT_GT(centre[0], 0.2f) << "red from the glass";
    EXPECT_GT(centre[1], 0.1f) << "green through it";

    application.settings.enableForwardRendering = false;
    renderer.reset();
    const Colour withoutForward = at(render(), {0, 0, -0.5f});
    EXPECT_LT(withoutForward[0], 1e-3f);
}

TEST_F(RendererTest, AlphaClipCutsHolesWhereTheTextureIsTransparent) {
    // Opaque on the left texel, transparent on the right one.
    const auto halfCut = texture(device(), 2, {0xFFFFFFFF, 0x00FFFFFF});
    addBox({0, 0, 0}, {2, 2, 2}, programs->alphaClipGBuffer).setDiffuse(halfCut.get());
    addLight(LightType::Directional, {}, {0, 0, 1}, {4, 4, 4, 1});
    const std::vector<Colour> pixels = render();
    const Colour left = at(pixels, {-0.6f, 0, -1});
    const Colour right = at(pixels, {0.6f, 0, -1});
    // One side of the front face is cut away: through it shows the back face, facing away from
    // the light, or nothing.
    EXPECT_GT(std::max(brightness(left), brightness(right)), 0.5f);
    EXPECT_LT(std::min(brightness(left), brightness(right)), 1e-3f);
}

TEST_F(RendererTest, NormalMapChangesTheShading) {
    // RGBA bytes in memory: a flat normal, and one turned along the surface.
    const auto flat = texture(device(), 1, {0xFFFF8080});
    const auto turned = texture(device(), 1, {0xFF8080FF});
    TestBox& box =
        addBox({0, 0, 0}, {2, 2, 2}, programs->normalMapGBuffer).matte(device(), {1, 1, 1, 1});
    box.pixelTextures().push_back({flat.get(), 2});
    addLight(LightType::Directional, {}, {0, 0, 1}, {4, 4, 4, 1});
    EXPECT_GT(brightness(at(render(), {0, 0, -1})), 2.0f) << "facing the light";
    box.pixelTextures()[3].view = turned.get();
    EXPECT_LT(brightness(at(render(), {0, 0, -1})), 0.05f) << "edge-on to the light";
}

TEST_F(RendererTest, SpecularRoughnessAndEmissiveComeFromTheirTextureSlots) {
    TextureCache& cache = device().textureCache();
    TestBox& box = addBox({0, 0, 0}, {2, 2, 2}, programs->gBuffer).matte(device(), {0, 0, 0, 1});
    LightComponent& light = addLight(LightType::Directional, {}, {0, 0, 1}, {4, 4, 4, 1});
    const float3 faceCentre{0, 0, -1}; // lit and seen head-on: the peak of the highlight
    EXPECT_LT(brightness(at(render(), faceCentre)), 1e-3f) << "black diffuse, black specular";

    box.pixelTextures()[1] = cache.getWhiteTexture();
    box.pixelTextures()[2] = cache.getGreyTexture(0.2f);
    const float sharp = brightness(at(render(), faceCentre));
    box.pixelTextures()[2] = cache.getGreyTexture(1.0f);
    const float rough = brightness(at(render(), faceCentre));
    EXPECT_GT(rough, 0.1f);
    EXPECT_GT(sharp, 10 * rough) << "a smooth surface concentrates the highlight";

    // Emissive light needs no light source; slot 3 (the normal map) is not read by this program.
    light.colour = {0, 0, 0, 0};
    box.pixelTextures().push_back(cache.getTexture(DefaultTextures::normal, false));
    box.pixelTextures().push_back(cache.getColorTexture(0, 255, 0));
    const Colour glow = at(render(), faceCentre);
    EXPECT_NEAR(glow[1], 1.0f, 0.01f);
    EXPECT_LT(glow[0] + glow[2], 1e-3f);

    // Row 2 emission glows in the diffuse colour.
    box.pixelTextures().pop_back();
    box.setTint({1, 0, 0, 1});
    box.materialGroups[0].materialConstants[2] = {3, 3, 3, 0};
    const Colour red = at(render(), faceCentre);
    EXPECT_NEAR(red[0], 3.0f, 0.05f);
    EXPECT_LT(red[1] + red[2], 1e-3f);
}

TEST_F(RendererTest, SkinnedModelMovesWithItsPalette) {
    addBox({0, 0, 0}, {1, 1, 1}, programs->skinnedNormalMapGBuffer, true, PassMask::localProbes,
           true)
        .pixelTextures()
        .push_back({white.get(), 1});
    // A white normal map reads as (1, 1, 1): tilted, but still toward the light.
    addLight(LightType::Directional, {}, {0, 0, 1}, {4, 4, 4, 1});
    EXPECT_GT(brightness(at(render(), {0, 0, -0.5f})), 0.3f) << "bind pose without animation";

    AnimationComponent animation;
    animation.boneTransforms = {Matrix3x4::translation(1.2f, 0, 0)};
    scene.entityManager.attachComponent(lastEntity, &animation);
    const std::vector<Colour> moved = render();
    EXPECT_EQ(brightness(at(moved, {0, 0, -0.5f})), 0.0f);
    EXPECT_GT(brightness(at(moved, {1.2f, 0, -0.5f})), 0.3f);
    scene.entityManager.removeComponent(lastEntity, AnimationComponent::bit);
}

TEST_F(RendererTest, AmbientLightReachesCameraViewsOnly) {
    application.settings.enableAmbientLight = true;
    addBox({0, 0, 0}, {2, 2, 2}, programs->gBuffer);
    EXPECT_NEAR(at(render(), {0, 0, -1})[1], 0.1f, 0.01f) << "a tenth of the albedo";
    EXPECT_EQ(brightness(at(render(RenderView::probeFaceView), {0, 0, -1})), 0.0f);
}

TEST_F(RendererTest, PassMaskAndTheDeferredSwitchDecideWhatIsDrawn) {
    addBox({0, 0, 0}, {2, 2, 2}, programs->gBuffer, true, 2); // not in a camera view's mask
    addLight(LightType::Directional, {}, {0, 0, 1}, {4, 4, 4, 1});
    EXPECT_EQ(brightness(at(render(), {0, 0, -1})), 0.0f);

    TestBox& box = addBox({0, 0, 0}, {2, 2, 2}, programs->gBuffer, true, PassMask::allProbes);
    EXPECT_GT(brightness(at(render(), {0, 0, -1})), 0.5f);
    box.materialGroups[0].enabled = false;
    EXPECT_EQ(brightness(at(render(), {0, 0, -1})), 0.0f) << "a disabled group is not drawn";
    box.materialGroups[0].enabled = true;

    application.settings.enableDeferredRendering = false;
    renderer.reset();
    EXPECT_EQ(brightness(at(render(), {0, 0, -1})), 0.0f);
}

TEST_F(RendererTest, VelocityFollowsCameraFramesButNotProbeFaces) {
    addBox({0, 0, 0}, {1, 1, 1}, programs->gBuffer);
    TransformComponent& transform = transforms.back();
    render();
    render();
    EXPECT_NEAR(at(velocities(), {0, 0, -0.5f})[0], 0.0f, 1e-4f) << "standing still";

    transform.world = Matrix3x4::translation(0.25f, 0, 0);
    render(RenderView::probeFaceView);
    render();
    const float moved = at(velocities(), {0.25f, 0, -0.5f})[0];
    EXPECT_GT(moved, 0.01f) << "moved right since the last camera frame";
    render();
    EXPECT_NEAR(at(velocities(), {0.25f, 0, -0.5f})[0], 0.0f, 1e-4f);
}

TEST_F(RendererTest, LightPassLoadsEveryProgramAndFollowsItsSwitches) {
    application.settings.enableAmbientOcclusion = true;
    application.settings.enableCascadedShadowMaps = false;
    const FullScreenQuad quad(device());
    for (int32_t mode : {-1, 7}) {
        application.settings.enableScreenSpaceReflections = mode;
        LightPass pass(device(), application.settings, size, size, quad);
        EXPECT_EQ(pass.reflectionMode(), ReflectionMode::ConeTraced) << "setting " << mode;
        for (uint32_t i = 0; i < LightPass::ProgramCount; ++i) {
            const PassProgram& program = pass.program(LightPass::Program(i));
            EXPECT_TRUE(program.vertexShader && program.pixelShader) << "program " << i;
        }
        EXPECT_EQ(pass.ambientProgram, &pass.program(LightPass::AmbientWithOcclusion));
        EXPECT_EQ(pass.directionalShadowedProgram, &pass.program(LightPass::DirectionalShadowMap));
        pass.setAmbientOcclusion(false);
        EXPECT_EQ(pass.ambientProgram, &pass.program(LightPass::Ambient));
        // Until shadow maps are rendered, shadowed lights use the unshadowed programs.
        EXPECT_EQ(pass.lightProgram(LightType::Point, 1), pass.pointProgram);
        EXPECT_EQ(pass.lightProgram(LightType::Undefined, 0), nullptr);
        EXPECT_EQ(pass.lightProgram(4, 0), nullptr);
    }
}

TEST_F(RendererTest, FrameCompositesTheLastCameraViewOntoTheBackBuffer) {
    addBox({0, 0, 0}, {2, 2, 2}, programs->gBuffer).matte(device(), {1, 1, 1, 1});
    addLight(LightType::Directional, {}, {0, 0, 1}, {4, 4, 4, 1});
    RenderSystem system(device(), application.settings);
    const auto backBufferCentre = [&] {
        ComPtr<ID3D11Resource> resource;
        device().backBufferView->GetResource(resource.put());
        const std::vector<uint8_t> pixels =
            readTexture(device().device.get(), device().context.immediateContext.get(),
                        static_cast<ID3D11Texture2D*>(resource.get()));
        return pixelAt(pixels, size, size / 2, size / 2);
    };
    system.renderFrame(scene, 1.0f / 60.0f);
    EXPECT_GT(backBufferCentre()[0], 100) << "the lit box";

    // Without a camera no view is rendered; the last image is still composited and presented.
    scene.cameras.clear();
    system.renderFrame(scene, 1.0f / 60.0f);
    EXPECT_GT(backBufferCentre()[0], 100);
    EXPECT_TRUE(application.loggedErrors().empty());
}

} // namespace
} // namespace Vantor::Testing
