// Environment probes on the GPU: a probe inside a room of six differently coloured walls
// captures each wall on its own face; a mirror sphere reflects, in each screen direction, the
// wall it faces there, a rough one a blend; a dirty face is re-captured on the frame its turn
// comes; without probes the light pass adds nothing.

#include "renderer/renderer_fixture.h"

#include "renderer/environment_probes.h"
#include "support/refusing_device.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Vantor::Testing {
namespace {

constexpr int32_t probeSize = 32;
constexpr float wallDistance = 6.0f;

float halfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h >> 15) << 31;
    const uint32_t exponent = (h >> 10) & 0x1F;
    const uint32_t mantissa = h & 0x3FF;
    if (exponent == 0)
        return (sign ? -1.0f : 1.0f) * float(mantissa) / 1024.0f / 16384.0f;
    uint32_t bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    if (exponent == 31)
        bits = sign | 0x7F800000u | (mantissa << 13);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

struct Wall {
    const char* name;
    float3 direction;
    float4 colour;
};
// In cube face order.
const Wall walls[6] = {
    {"+x red", {1, 0, 0}, {1, 0, 0, 1}},  {"-x green", {-1, 0, 0}, {0, 1, 0, 1}},
    {"+y blue", {0, 1, 0}, {0, 0, 1, 1}}, {"-y yellow", {0, -1, 0}, {1, 1, 0, 1}},
    {"+z cyan", {0, 0, 1}, {0, 1, 1, 1}}, {"-z magenta", {0, 0, -1}, {1, 0, 1, 1}},
};

// The colour scaled so that its brightest channel is 1: the hue of a lit wall.
float3 hue(const Colour& c) {
    const float top = std::max({c[0], c[1], c[2], 1e-6f});
    return {c[0] / top, c[1] / top, c[2] / top};
}

bool looksLike(const Colour& c, float4 expected) {
    const float3 h = hue(c);
    return std::abs(h.x - expected.x) < 0.25f && std::abs(h.y - expected.y) < 0.25f &&
           std::abs(h.z - expected.z) < 0.25f && c[0] + c[1] + c[2] > 0.05f;
}

class EnvironmentProbeTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // The indirect-specular step runs with the ambient light.
        application.settings.enableAmbientLight = true;
        application.settings.environmentMapDimensions = probeSize;
        application.settings.environmentMapRenderStepsPerFrame = 6;
        for (const Wall& wall : walls) {
            const float3 d = wall.direction;
            const float3 extent{d.x != 0 ? 0.2f : 13.0f, d.y != 0 ? 0.2f : 13.0f,
                                d.z != 0 ? 0.2f : 13.0f};
            wallBoxes.push_back(
                &addBox(d * wallDistance, extent, programs->gBuffer, true, PassMask::allProbes)
                     .matte(device(), wall.colour));
        }
        // Bright enough that the walls, six units away, stand well above black in the faces.
        addLight(LightType::Point, {0, 0, 0}, {0, 0, 1}, {50, 50, 50, 1}, 100.0f);
        look({0, 0, -3.5f}, {0, 0, 0});
    }

    void addProbe() {
        scene.probes = std::make_shared<ProbeSet>(&device(), probeSize);
        scene.probes->addGlobalProbe({0, 0, 0});
    }

    void captureProbes(uint32_t frames = 1) {
        if (!probeRenderer)
            probeRenderer =
                std::make_unique<EnvironmentProbeRenderer>(device(), application.settings);
        for (uint32_t i = 0; i < frames; ++i)
            probeRenderer->updateProbes(scene, 1.0f / 60.0f);
    }

    // A unit sphere at the origin that probes do not see, with the given specular roughness
    // and full reflectance: its colour is the reflected light alone.
    TestBox& addMirrorSphere(uint8_t roughness) {
        TestBox& sphere =
            addBox({0, 0, 0}, {1, 1, 1}, programs->gBuffer, true, PassMask::cameraViews);
        const ShapeGeometry geometry = sphereGeometry();
        sphere.mesh.vertexBuffer = device().createVertexBuffer(
            uint32_t(geometry.vertices.size() * sizeof(geometry.vertices[0])),
            geometry.vertices.data());
        sphere.mesh.indexBuffer = device().createIndexBuffer(uint32_t(geometry.indices.size() * 2),
                                                             geometry.indices.data());
        sphere.materialGroups[0].indexCount = uint32_t(geometry.indices.size());
        sphere.setTint({0, 0, 0, 1});
        TextureCache& cache = device().textureCache();
        sphere.pixelTextures()[1] = cache.getColorTexture(255, 255, 255);
        sphere.pixelTextures()[2] = cache.getColorTexture(roughness, roughness, roughness);
        return sphere;
    }

    // The texel at the centre of a face of the first probe's cube, mip `mip`.
    Colour faceCentre(uint32_t face, uint32_t mip = 0) {
        ComPtr<ID3D11Resource> resource;
        scene.probes->probes[0].cubeView()->GetResource(resource.put());
        auto* texture = static_cast<ID3D11Texture2D*>(resource.get());
        D3D11_TEXTURE2D_DESC desc;
        texture->GetDesc(&desc);
        const std::vector<uint8_t> bytes =
            readTexture(device().device.get(), device().context.immediateContext.get(), texture,
                        face * desc.MipLevels + mip);
        const uint32_t side = std::max(1u, uint32_t(probeSize) >> mip);
        const size_t texel = (side / 2) * side + side / 2;
        EXPECT_GE(bytes.size(), (texel + 1) * 8);
        uint16_t half[4];
        std::memcpy(half, bytes.data() + texel * 8, 8);
        return {halfToFloat(half[0]), halfToFloat(half[1]), halfToFloat(half[2]),
                halfToFloat(half[3])};
    }

    std::vector<TestBox*> wallBoxes;
    std::unique_ptr<EnvironmentProbeRenderer> probeRenderer;
};

TEST_F(EnvironmentProbeTest, EachFaceCapturesTheWallItLooksAt) {
    addProbe();
    captureProbes();
    EXPECT_EQ(scene.probes->probes[0].dirtyFaces, 0u);
    for (uint32_t face = 0; face < 6; ++face) {
        const Colour c = faceCentre(face);
        EXPECT_TRUE(looksLike(c, walls[face].colour))
            << walls[face].name << ": " << c[0] << " " << c[1] << " " << c[2];
    }
}

TEST_F(EnvironmentProbeTest, MirrorSphereReflectsInEachDirectionTheWallItFacesRoughOneABlend) {
    addProbe();
    captureProbes();
    // Where the sphere's normal is half way between the direction to the camera (-z) and a
    // wall's, the reflected ray runs to that wall; at the centre it runs back to -z.
    const float s = std::sqrt(0.5f);
    struct Case {
        const char* where;
        float3 point;
        uint32_t wall;
    };
    const Case cases[] = {
        {"right", {s, 0, -s}, 0},   {"left", {-s, 0, -s}, 1},  {"top", {0, s, -s}, 2},
        {"bottom", {0, -s, -s}, 3}, {"centre", {0, 0, -1}, 5},
    };
    TestBox& sphere = addMirrorSphere(0);
    const std::vector<Colour> mirror = render();
    for (const Case& c : cases) {
        const Colour sharp = at(mirror, c.point);
        EXPECT_TRUE(looksLike(sharp, walls[c.wall].colour))
            << c.where << ": " << sharp[0] << " " << sharp[1] << " " << sharp[2];
    }

    // Along the sphere's equator to the right the reflection turns from the red wall (+x) to the
    // cyan one (+z); on the point that reflects the corner between them, a rough sphere reads
    // the small mips, which hold both walls.
    float corner = 0.0f, best = 1e9f;
    for (float angle = 0.5f; angle < 1.5f; angle += 0.002f) {
        const float3 p{std::sin(angle), 0, -std::cos(angle)};
        const float3 v = normalize3(p - camera.position);
        const float3 r = v - p * (2.0f * dot(v, p));
        if (std::abs(r.x - r.z) < best) {
            best = std::abs(r.x - r.z);
            corner = angle;
        }
    }
    const auto onEquator = [](float angle) { return float3{std::sin(angle), 0, -std::cos(angle)}; };
    EXPECT_TRUE(looksLike(at(mirror, onEquator(corner - 0.15f)), walls[0].colour));
    EXPECT_TRUE(looksLike(at(mirror, onEquator(corner + 0.15f)), walls[4].colour));
    sphere.pixelTextures()[2] = device().textureCache().getColorTexture(255, 255, 255);
    const Colour blurred = at(render(), onEquator(corner));
    const float3 h = hue(blurred);
    EXPECT_GT(h.x, 0.3f) << blurred[0] << " " << blurred[1] << " " << blurred[2];
    EXPECT_GT(std::min(h.y, h.z), 0.3f) << blurred[0] << " " << blurred[1] << " " << blurred[2];
}

// The linear screen-space reflections take the probes' term out of the lit image and put it back
// where their rays find nothing on the screen: at the centre the ray runs back to the camera, to
// the right it leaves the screen towards the right wall.
TEST_F(EnvironmentProbeTest, LinearReflectionsKeepTheProbesTermWhereRaysFindNothing) {
    addProbe();
    captureProbes();
    addMirrorSphere(0);
    const float s = std::sqrt(0.5f);
    std::vector<Colour> pictures[2];
    for (int32_t i : {0, 1}) {
        application.settings.enableScreenSpaceReflections = i == 0 ? 0 : 2;
        renderer.reset();
        pictures[i] = render();
    }
    for (const float3 point : {float3{0, 0, -1}, float3{s, 0, -s}}) {
        const Colour expected = at(pictures[0], point);
        ASSERT_GT(brightness(expected), 0.05f);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(at(pictures[1], point)[c], expected[c], 2e-3f) << point.x;
    }
}

// The ambient pass that shades the lights itself adds the global probe's reflection as the
// separate passes do.
TEST_F(EnvironmentProbeTest, LightsShadedInTheAmbientPassReflectTheGlobalProbeAsTheirOwnPassDoes) {
    application.settings.enableSubsurfaceScattering = false;
    addProbe();
    captureProbes(2);
    addMirrorSphere(96);
    const auto [separate, folded] = renderSeparateAndInTheAmbientPass();
    EXPECT_TRUE(looksLike(at(folded, {0.5f, 0, -0.87f}), walls[0].colour)) << "the red wall";
    expectSamePicture(folded, separate);
}

TEST_F(EnvironmentProbeTest, DirtyFaceIsRecapturedOnTheFrameItsTurnComes) {
    application.settings.environmentMapRenderStepsPerFrame = 1;
    addProbe();
    captureProbes(6);
    ASSERT_TRUE(looksLike(faceCentre(4), walls[4].colour));
    wallBoxes[4]->matte(device(), {1, 1, 1, 1});
    scene.probes->markAllDirty();
    captureProbes(4); // faces 0 to 3
    EXPECT_TRUE(looksLike(faceCentre(4), walls[4].colour));
    captureProbes(1); // face 4
    EXPECT_TRUE(looksLike(faceCentre(4), {1, 1, 1, 1}));
    EXPECT_EQ(scene.probes->probes[0].dirtyFaces, 1u << 5);
}

TEST_F(EnvironmentProbeTest, ProbeIsReflectedOnlyOnceAllSixFacesAndItsMipsAreCaptured) {
    application.settings.environmentMapRenderStepsPerFrame = 1;
    addProbe();
    addMirrorSphere(0);
    captureProbes(5);
    EXPECT_LT(brightness(at(render(), {0, 0, -1})), 1e-4f) << "faces 0 to 4 only: not used yet";
    captureProbes(1);
    const Colour centre = at(render(), {0, 0, -1});
    EXPECT_TRUE(looksLike(centre, walls[5].colour))
        << centre[0] << " " << centre[1] << " " << centre[2];
}

TEST_F(EnvironmentProbeTest, WithoutProbesOrOnAMatteSurfaceNothingIsAdded) {
    // Walls with no reflectance: the probe has nothing to add to them, and the albedo the
    // ambient pass read from the same target must not come back a second time.
    const std::vector<Colour> noProbes = render();
    addProbe();
    captureProbes();
    const std::vector<Colour> withProbe = render();
    scene.probes = std::make_shared<ProbeSet>(&device(), probeSize);
    const std::vector<Colour> emptySet = render();
    for (float3 point : {float3{0, 0, 6}, float3{2, 2, 6}, float3{-3, -1, 6}}) {
        const Colour expected = at(noProbes, point);
        ASSERT_GT(brightness(expected), 0.05f);
        for (const auto& picture : {withProbe, emptySet}) {
            const Colour got = at(picture, point);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[c], expected[c], 1e-3f * std::max(1.0f, expected[c]))
                    << point.x << "," << point.y;
        }
    }
}

TEST_F(EnvironmentProbeTest, ProbeWhoseCubeCannotBeCreatedIsLoggedAndLeftOut) {
    const ComPtr<ID3D11Device> real = device().device;
    device().device = ComPtr<ID3D11Device>::attach(
        new RefusingDevice(real, false, [](const D3D11_TEXTURE2D_DESC& desc) {
            return (desc.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0 &&
                   desc.Format == DXGI_FORMAT_R16G16B16A16_FLOAT;
        }));
    addProbe();
    device().device = real;
    const std::vector<std::string> errors = application.loggedErrors();
    EXPECT_NE(
        std::find(errors.begin(), errors.end(), "Failed to create render texture cube buffer."),
        errors.end());
    EXPECT_FALSE(scene.probes->probes[0].hasCube());

    captureProbes(2);
    addMirrorSphere(0);
    const Colour centre = at(render(), {0, 0, -1});
    EXPECT_LT(brightness(centre), 1e-4f) << "nothing to reflect";
    EXPECT_EQ(application.loggedErrors(), errors) << "capturing and drawing log nothing more";
}

} // namespace
} // namespace Vantor::Testing
