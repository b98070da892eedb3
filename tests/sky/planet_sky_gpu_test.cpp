// The planet's sky drawn through the renderer on the real driver: the sun as a light and a disc,
// the colour of the sky, the light streaks, probe faces, the table cache and a table that cannot
// be created.

#include "simulation/math_functions.h"
#include "sky/planet_sky.h"
#include "sky/table_cache.h"

#include "assets/model.h"
#include "assets/procedural_models.h"
#include "cameras/base_camera.h"
#include "graphics/texture_cache.h"
#include "platform/gpu/diagnostics.h"
#include "renderer/material_programs.h"
#include "renderer/render_system.h"
#include "support/device_application.h"
#include "support/gpu_support.h"
#include "support/no_content_scene.h"
#include "support/refusing_device.h"
#include "support/render_read_back.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <numbers>

namespace Vantor::Testing {
namespace {

using namespace std::chrono_literals;
using Colour = std::array<float, 4>;
using Image = std::vector<Colour>;
using FloorModel = BasicModel<Pos1Norm1Tex1Tan1_Vertex>;

constexpr uint32_t size = 64;
constexpr float degrees = std::numbers::pi_v<float> / 180.0f;

// A plain sum of the channels without luminance weights; it only serves to compare pixels with one
// another. Alpha is left out.
float brightness(const Colour& c) {
    return c[0] + c[1] + c[2];
}

struct Pixel {
    int x = 0, y = 0;
};

// Needs a non-empty image; among equal pixels the first in row order wins. The index is split by
// the row length: 130 in a 64-wide image is x = 2, y = 2.
Pixel brightestPixel(const Image& image) {
    const auto brightest =
        std::max_element(image.begin(), image.end(), [](const Colour& a, const Colour& b) {
            return brightness(a) < brightness(b);
        });
    const int index = int(brightest - image.begin());
    return {index % int(size), index / int(size)};
}

// Holds a device, a renderer and a scene whose parts each test adds as needed. addSky has to come
// before towardsSun, sunPixel, lookBesideTheSun and lowerSunBelow, which dereference the sky, and
// the camera has to be aimed before sunPixel, which projects through it. Images are read back as
// floats, so tests compare light values directly.
class PlanetSkyTest : public ::testing::Test {
protected:
    PlanetSkyTest() : application(int32_t(size), int32_t(size)) {}

    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(application.start());
        // Linear light as the passes leave it: no ambient term and no post effects.
        Settings& settings = application.settings;
        settings.enableAmbientLight = false;
        settings.enableAmbientOcclusion = false;
        settings.enableMotionBlur = false;
        settings.enableLensFlare = false;
        settings.enableToneMapping = false;
        settings.enableBloom = false;
        settings.enableAntialiasing = false;
        renderer = std::make_unique<Renderer>(device(), settings);
        // Full float channels keep values far above 1, such as the sun's disc, and small
        // differences in the dark.
        readTarget = RenderTexture(device(), size, size, DXGI_FORMAT_R32G32B32A32_FLOAT);
        camera.setProjection(std::numbers::pi_v<float> / 4, float(size), float(size), 0.1f,
                             1000.0f);
        look({0, 0, 1});
    }

    void TearDown() override {
        // The context is missing if the device did not start, and there is then nothing to query.
        if (device().context.immediateContext)
            expectNoGlError(device().context.immediateContext.get());
        // The whole list is compared: an unexpected message fails the test, and so does an
        // expected one that was not logged. Tests that provoke errors fill expectedErrors.
        EXPECT_EQ(application.loggedErrors(), expectedErrors);
    }

    GraphicsDevice& device() { return application.device; }
    const FullScreenQuad& quad() const { return *renderer->fullScreenQuad; }

    // The sky with the tables the test run's cache holds, in the scene with its sun.
    PlanetSky& addSky(const std::filesystem::path& cacheFolder = defaultCacheFolder()) {
        // All three sizes equal the render target's. The sky reads its tables from cacheFolder
        // while it is constructed, so a test prepares the folder first.
        sky = std::make_unique<PlanetSky>(device(), quad(), size, size, size, cacheFolder);
        EntityManager& entities = scene.entityManager;
        const EntityId entity = entities.createEntity();
        entities.attachComponent(entity, &sky->sunLight);
        render.renderable = sky.get();
        // Lets the sky be drawn into probe faces as well, which the probe test relies on.
        render.passMask = PassMask::allProbes;
        entities.attachComponent(entity, &render);
        entities.attachComponent(entity, &transform);
        return *sky;
    }

    // A white box under the camera, drawn into the G-buffer.
    void addFloor() {
        // Created first, because the material groups below keep the address of a program in it.
        programs = std::make_unique<MaterialPrograms>(device());
        createBox(device(), floor, 40, 1, 40);
        TextureCache& textures = device().textureCache();
        for (MaterialGroup& group : floor.materialGroups) {
            group.setPrograms({&programs->gBuffer});
            group.materialConstants[0] = {1, 1, 1, 1};
            group.pixelTextures() = {textures.getWhiteTexture(), textures.getColorTexture(0, 0, 0),
                                     textures.getGreyTexture(1.0f)};
        }
        // Called once programs, constants and textures are in place, so the keys do not describe
        // the groups as they were before.
        floor.rebuildKeys();
        floorTransform.world = Matrix3x4::translation(0, -2, 0);
        floorRender.renderable = &floor;
        floorRender.passMask = PassMask::allProbes;
        const EntityId entity = scene.entityManager.createEntity();
        scene.entityManager.attachComponent(entity, &floorTransform);
        scene.entityManager.attachComponent(entity, &floorRender);
    }

    // Aims the camera from the origin along `direction`.
    void look(float3 direction, float verticalFov = 45 * degrees) {
        // Set on every call, so a narrow view chosen earlier does not carry over into the next.
        camera.setProjection(verticalFov, float(size), float(size), 0.1f, 1000.0f);
        // Within about 8 degrees of the vertical, +y is nearly parallel to the view and gives no
        // stable sideways axis, so +z takes over as up. Looking straight up or down needs this.
        const float3 up =
            std::fabs(direction.y) > 0.99f * length(direction) ? float3{0, 0, 1} : float3{0, 1, 0};
        camera.lookAt({0, 0, 0}, direction, up);
        camera.update();
    }

    // Where the sun is seen from.
    float3 towardsSun() const { return -sky->sunDirection(); }

    // A narrow view a little beside the sun, in which its disc covers a few pixels off the
    // centre.
    void lookBesideTheSun() {
        const float3 sun = towardsSun();
        // The offset is perpendicular to the sun's direction, so the view turns by atan(0.06),
        // about 3.4 degrees. Half the view is 5 degrees, which puts the sun about 22 of 32 pixels
        // from the centre, still inside the image.
        look(normalize3(sun + normalize3(cross(sun, {0, 1, 0})) * 0.06f), 10 * degrees);
    }

    // The pixel where the sun's billboard centre projects.
    Pixel sunPixel() const {
        // The projection gives coordinates from 0 to 1 across the image, so 0.5 lands on pixel 32.
        // The result only means something while the sun is in front of the camera.
        const float2 uv = projectToScreen(
            multiply4x4(camera.viewProjection, sunWorldMatrix(camera.position, towardsSun())));
        return {int(uv.x * size), int(uv.y * size)};
    }

    // Turns the sun by E-key frames until its elevation is below `elevation`.
    void lowerSunBelow(float elevation) {
        // sunDirection points away from the sun, so its negated y is the sine of the elevation.
        // The frame cap ends the loop if the sun never gets that low; callers that depend on the
        // result check it themselves.
        for (int frame = 0; frame < 2000 && -sky->sunDirection().y >= elevation; ++frame)
            sky->rotateSun(1.0f / 60.0f, PlanetSky::sunTurnRate, false);
    }

    Image renderImage(uint32_t viewKind = RenderView::cameraView) {
        return renderAndReadBack(device(), *renderer, camera, scene, readTarget, viewKind);
    }

    static const Colour& at(const Image& image, Pixel p) {
        // Coordinates outside the image read the nearest edge pixel: {70, -3} reads {63, 0}.
        // Offsets around the sun may therefore cross the border.
        return image.at(size_t(std::clamp(p.y, 0, int(size) - 1)) * size +
                        size_t(std::clamp(p.x, 0, int(size) - 1)));
    }

    DeviceTestApplication application;
    std::unique_ptr<Renderer> renderer;
    RenderTexture readTarget;
    BaseCamera camera;
    NoContentScene scene;
    std::unique_ptr<PlanetSky> sky;
    RenderComponent render;
    TransformComponent transform;
    std::unique_ptr<MaterialPrograms> programs;
    FloorModel floor;
    TransformComponent floorTransform;
    RenderComponent floorRender;
    // Empty unless a test fills it, which means that nothing may be logged.
    std::vector<std::string> expectedErrors;
};

// ---------------------------------------------------------------------------------------------
// The sun as a light

TEST_F(PlanetSkyTest, SunStartsHighAndTheTurnKeyLowersItWithItsRadiance) {
    addSky();
    EXPECT_TRUE(sky->tablesFromCache()) << "the run's cache holds the tables";
    // A y of -0.6958 puts the sun about 44 degrees above the horizon.
    const float3 start = sky->sunDirection();
    EXPECT_NEAR(start.x, 0.7106f, 1e-4f);
    EXPECT_NEAR(start.y, -0.6958f, 1e-4f);
    EXPECT_NEAR(start.z, -0.1044f, 1e-4f);
    const float4 radiance = sky->sunRadiance();
    EXPECT_NEAR(radiance.x, 42.75f, 0.01f);
    EXPECT_NEAR(radiance.y, 30.38f, 0.01f);
    EXPECT_NEAR(radiance.z, 18.31f, 0.01f);
    EXPECT_NEAR(radiance.w, 44.79f, 0.01f);

    // The turn is about the planet frame's z axis: the sun's z in that frame stays.
    const Matrix4x4& rotation = sky->scattering().constants.data.observerRotation;
    const auto planetZ = [&](float3 d) {
        // Dots the direction with the third column, which is the z row of the transposed matrix.
        // For a rotation the transpose is the inverse, so this takes a world direction back into
        // the planet's frame.
        return rotation.m[0][2] * d.x + rotation.m[1][2] * d.y + rotation.m[2][2] * d.z;
    };
    float elevation = -start.y;
    int frames = 0;
    for (; frames < 2000 && elevation > -0.3f; ++frames) {
        sky->rotateSun(1.0f / 60.0f, PlanetSky::sunTurnRate, false);
        const float3 d = sky->sunDirection();
        // Every frame has to lower the sun further; a turn that stalled or reversed would fail
        // here instead of running to the frame cap.
        ASSERT_LT(-d.y, elevation) << "frame " << frames;
        elevation = -d.y;
        // The direction is turned hundreds of times, so a small error in each step would add up to
        // a visible change in length.
        ASSERT_NEAR(length(d), 1.0f, 1e-5f);
        ASSERT_NEAR(planetZ(d), planetZ(start), 1e-5f);
        const float4 expected = sunRadianceAtElevation(elevation);
        // Compared bit for bit: the light's colour has to come from this frame's direction, and a
        // value left from the frame before would differ.
        ASSERT_EQ(std::memcmp(&expected, &sky->sunLight.colour, sizeof expected), 0)
            << "elevation " << elevation;
    }
    EXPECT_EQ(sky->sunRadiance().w, 0.0f) << "the sun has set";
    EXPECT_EQ(sky->skyBlock()[0].w, 0.0f) << "the sky's block follows";

    // The other key turns it back to where it started.
    for (int frame = 0; frame < frames; ++frame)
        sky->rotateSun(1.0f / 60.0f, PlanetSky::sunTurnRate, true);
    // As many frames back as there were down; the tolerance leaves room for the rounding of all
    // those turns.
    EXPECT_NEAR(sky->sunDirection().y, start.y, 1e-4f);
    EXPECT_NEAR(sky->sunRadiance().w, radiance.w, 0.01f);
}

TEST_F(PlanetSkyTest, FloorIsLitByTheSunAndDarkOnceItHasSet) {
    addSky();
    addFloor();
    look({0, -1, 0.3f});
    const Pixel centre{int(size) / 2, int(size) / 2};
    const float lit = brightness(at(renderImage(), centre));
    EXPECT_GT(lit, 1.0f);

    // A sine of -0.13 is about 7.5 degrees below the horizon, low enough for the radiance to be
    // exactly 0, as the next line makes sure.
    lowerSunBelow(-0.13f);
    ASSERT_EQ(sky->sunRadiance().w, 0.0f);
    EXPECT_LT(brightness(at(renderImage(), centre)), lit * 0.01f);
}

// ---------------------------------------------------------------------------------------------
// The sky and the sun's disc

TEST_F(PlanetSkyTest, ZenithIsBluerAndDarkerThanTheHorizon) {
    addSky();
    // The streaks would add light of their own to the colours compared here.
    sky->lightStreaksEnabled = false;
    // Away from the sun, which stands towards -x.
    look({0, 1, 0});
    const Colour zenith = at(renderImage(), {int(size) / 2, int(size) / 2});
    // About 3 degrees above the horizontal, so the centre pixel shows sky just over the horizon.
    look({1, 0.05f, 0});
    const Colour horizon = at(renderImage(), {int(size) / 2, int(size) / 2});
    EXPECT_GT(brightness(zenith), 0.0f);
    // The ratio of blue to red does not depend on brightness, which differs between the two views
    // and is compared on its own below.
    EXPECT_GT(zenith[2] / zenith[0], 1.2f * horizon[2] / horizon[0])
        << "zenith " << zenith[0] << ", " << zenith[1] << ", " << zenith[2] << "; horizon "
        << horizon[0] << ", " << horizon[1] << ", " << horizon[2];
    EXPECT_LT(brightness(zenith), brightness(horizon));
}

// Every view reads the sky for the sun and the camera height of that view, not of an earlier one.
TEST_F(PlanetSkyTest, EachViewShowsTheSkyOfItsOwnSunAndHeight) {
    addSky();
    sky->lightStreaksEnabled = false;
    look({0, 1, 0});
    const Pixel centre{int(size) / 2, int(size) / 2};
    const float day = brightness(at(renderImage(), centre));
    lowerSunBelow(-0.13f);
    EXPECT_LT(brightness(at(renderImage(), centre)), day * 0.1f) << "the sky darkens at dusk";

    // Turns back up until the sun reaches its starting elevation. The last frame may overshoot it
    // slightly, which the 2 percent tolerance below absorbs.
    while (-sky->sunDirection().y < 0.6958f)
        sky->rotateSun(1.0f / 60.0f, PlanetSky::sunTurnRate, true);
    EXPECT_NEAR(brightness(at(renderImage(), centre)), day, day * 0.02f) << "the sun is back up";

    // Twenty kilometres up (a unit is a metre) most of the air is below the camera.
    camera.lookAt({0, 20000, 0}, {0, 20001, 0}, {0, 0, 1});
    camera.update();
    EXPECT_LT(brightness(at(renderImage(), centre)), day * 0.5f) << "a darker zenith up high";
}

TEST_F(PlanetSkyTest, SunDiscIsWhereItsBillboardProjectsUnlessTheSceneHidesIt) {
    addSky();
    sky->lightStreaksEnabled = false;
    lookBesideTheSun();
    const Pixel expected = sunPixel();
    // At the centre, a disc drawn there whatever the sun's direction would pass as well.
    ASSERT_GT(std::abs(expected.x - int(size) / 2), 4) << "the sun is off the centre";
    const Image image = renderImage();
    const Pixel brightest = brightestPixel(image);
    EXPECT_LE(std::abs(brightest.x - expected.x), 1) << brightest.x << " vs " << expected.x;
    EXPECT_LE(std::abs(brightest.y - expected.y), 1) << brightest.y << " vs " << expected.y;
    const float disc = brightness(at(image, brightest));
    // Twelve rows are almost 2 degrees in this narrow view: clear of the disc, yet the sky itself
    // has hardly changed.
    EXPECT_GT(disc, 20 * brightness(at(image, {expected.x, expected.y + 12})));

    // A floor between the camera and the sun hides the disc.
    addFloor();
    // Moves the box 20 units out along the line to the sun. At 40 units wide it covers that part
    // of the narrow view, and the same pixel is read again.
    const float3 between = towardsSun() * 20.0f;
    floorTransform.world = Matrix3x4::translation(between.x, between.y, between.z);
    EXPECT_LT(brightness(at(renderImage(), brightest)), disc * 0.01f);
}

TEST_F(PlanetSkyTest, LightStreaksBrightenAroundTheSunOnlyWhenItIsInFront) {
    addSky();
    // Renders the same view twice, with only the switch changed in between, and leaves the streaks
    // off.
    const auto streaksOnAndOff = [&] {
        sky->lightStreaksEnabled = true;
        Image on = renderImage();
        sky->lightStreaksEnabled = false;
        return std::pair{std::move(on), renderImage()};
    };
    lookBesideTheSun();
    const Pixel sun = sunPixel();
    const auto [on, off] = streaksOnAndOff();
    // A ring of pixels around the disc, clear of it.
    float ringOn = 0.0f, ringOff = 0.0f;
    // The eight offsets lie 6 to 7 pixels from the sun. Adding them up keeps the result from
    // depending on the direction in which a streak runs.
    for (const Pixel offset : {Pixel{6, 0}, Pixel{-6, 0}, Pixel{0, 6}, Pixel{0, -6}, Pixel{5, 5},
                               Pixel{-5, -5}, Pixel{5, -5}, Pixel{-5, 5}}) {
        const Pixel p{sun.x + offset.x, sun.y + offset.y};
        ringOn += brightness(at(on, p));
        ringOff += brightness(at(off, p));
    }
    EXPECT_GT(ringOn, ringOff * 1.2f) << "streaks " << ringOn << ", without " << ringOff;

    // With the sun behind the camera the streaks add nothing.
    look(-towardsSun());
    const auto [away, awayWithout] = streaksOnAndOff();
    // Exact equality: with the sun behind the camera the streaks may not change a single bit.
    EXPECT_EQ(away, awayWithout);
}

TEST_F(PlanetSkyTest, ProbeFaceDrawsTheAtmosphereWithoutTheSunDiscOrStreaks) {
    addSky();
    sky->lightStreaksEnabled = false;
    lookBesideTheSun();
    const Pixel sun = sunPixel();
    const Image cameraView = renderImage();
    // Same camera and size as the image before, so equal coordinates look in equal directions and
    // the two can be compared pixel by pixel.
    const Image probeFace = renderImage(RenderView::probeFaceView);
    EXPECT_LT(brightness(at(probeFace, sun)), brightness(at(cameraView, sun)) * 0.1f);
    sky->lightStreaksEnabled = true;
    // The whole face has to stay identical when the streaks are switched on.
    EXPECT_EQ(renderImage(RenderView::probeFaceView), probeFace) << "nor streaks";
    // Away from the disc both see the same sky.
    const Pixel corner{2, 2};
    EXPECT_GT(brightness(at(probeFace, corner)), 0.0f);
    EXPECT_NEAR(brightness(at(probeFace, corner)), brightness(at(cameraView, corner)),
                brightness(at(cameraView, corner)) * 1e-3f);
}

// ---------------------------------------------------------------------------------------------
// Tables

// The one test that computes the tables on the GPU (about a minute on llvmpipe).
TEST_F(PlanetSkyTest, ComputedTablesAreStoredAndLoadBackBitForBit) {
    TempFolder cache;
    // The small sizes keep this sky's own targets cheap. The tables do not depend on them, as the
    // fixed counts below show.
    PlanetSky computed(device(), quad(), 8, 8, 8, cache.path());
    // TearDown compares the log with this list, so the missing file has to be reported exactly
    // once.
    expectedErrors = {"Atmosphere table cache " + (cache / PlanetSky::cacheFileName).string() +
                      " is missing; recomputing the tables."};
    EXPECT_FALSE(computed.tablesFromCache());
    EXPECT_FALSE(computed.tablesReady());
    EXPECT_EQ(computed.scattering().precomputeStepCount(), 361u);
    EXPECT_EQ(computed.precomputeProgress(), 0.0f);

    // A spent budget still issues one draw.
    EXPECT_FALSE(computed.continuePrecompute(0ms));
    EXPECT_EQ(computed.scattering().precomputeStepsLeft(), 360u);
    float progress = computed.precomputeProgress();
    EXPECT_NEAR(progress, 1.0f / 361.0f, 1e-6f);
    while (!computed.continuePrecompute(5s)) {
        // Checked after each unfinished call; the call that finishes leaves the loop, and the
        // progress of exactly 1 is tested after it.
        EXPECT_GT(computed.precomputeProgress(), progress);
        progress = computed.precomputeProgress();
    }
    EXPECT_EQ(computed.precomputeProgress(), 1.0f);
    // Finishing the last step also writes the file, without a separate call to save.
    ASSERT_TRUE(std::filesystem::exists(cache / PlanetSky::cacheFileName));

    const std::vector<float> inscatter = computed.scattering().readInscatter();
    ASSERT_EQ(inscatter.size(), size_t{256} * 128 * 32 * 4);
    // Summed in double: over four million values are added, and a float total would lose the small
    // ones.
    double sum = 0.0;
    for (float value : inscatter) {
        ASSERT_TRUE(std::isfinite(value));
        sum += value;
    }
    EXPECT_GT(sum, 0.0);

    // The same folder again: this sky has to find the file just written and be ready without a
    // single precompute step.
    PlanetSky loaded(device(), quad(), 8, 8, 8, cache.path());
    EXPECT_TRUE(loaded.tablesFromCache());
    EXPECT_TRUE(loaded.tablesReady());
    const auto sameBits = [](const std::vector<float>& a, const std::vector<float>& b) {
        // Sizes are compared first, so memcmp does not read past the shorter table. Comparing
        // bytes also tells 0 from -0, which == on floats does not.
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * 4) == 0;
    };
    const AtmosphericScattering& a = computed.scattering();
    const AtmosphericScattering& b = loaded.scattering();
    EXPECT_TRUE(sameBits(a.readTransmittance(), b.readTransmittance()));
    EXPECT_TRUE(sameBits(a.readIrradiance(), b.readIrradiance()));
    EXPECT_TRUE(sameBits(inscatter, b.readInscatter()));
}

TEST_F(PlanetSkyTest, InscatteringTableThatCannotBeCreatedLeavesTheSkyDark) {
    // A copy of the run's valid cache, so the load path meets the failure first.
    TempFolder cache;
    // Working on a copy keeps the cache shared by the whole run out of reach of this test.
    std::filesystem::copy_file(defaultCacheFolder() / PlanetSky::cacheFileName,
                               cache / PlanetSky::cacheFileName);
    // This reference keeps the real device alive while the refusing one takes its place.
    const ComPtr<ID3D11Device> real = device().device;
    device().device =
        ComPtr<ID3D11Device>::attach(new RefusingDevice(real, RefusingDevice::refuseVolumes));
    addSky(cache.path());
    // Put back as soon as the sky is built: only the creation of its tables is meant to fail, not
    // the draws that follow.
    device().device = real;
    // The file itself is valid, but without the volume there is nothing to load it into, so the
    // sky falls back to computing.
    EXPECT_FALSE(sky->tablesFromCache());
    // The precomputation still has to reach its end although one of its tables is missing.
    while (!sky->continuePrecompute(5s)) {
    }
    const std::vector<std::string> errors = application.loggedErrors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Failed to create render texture buffer."),
              errors.end());
    // The one message that matters is checked above. The list as it stands then becomes the
    // expected one, so TearDown fails only on errors logged later.
    expectedErrors = errors;
    EXPECT_TRUE(readFile(cache / PlanetSky::cacheFileName) ==
                readFile(defaultCacheFolder() / PlanetSky::cacheFileName))
        << "the tables it could not read back did not replace the cache";

    look({1, 0.3f, 0});
    const Image image = renderImage();
    float brightest = 0.0f;
    for (const Colour& pixel : image)
        brightest = std::max(brightest, brightness(pixel));
    // Dark within a small margin rather than exactly black, taken over the brightest pixel of the
    // whole image.
    EXPECT_LT(brightest, 1e-3f);
    EXPECT_EQ(application.loggedErrors(), errors) << "drawing logs nothing more";
}

} // namespace
} // namespace Vantor::Testing
