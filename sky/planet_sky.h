#pragma once

// The sky of a planet as a renderable: queued in the background queue of every view, it draws
// the sun's billboard, the atmosphere from the precomputed scattering tables behind and over the
// scene, and light streaks around the sun. It also carries the sun as a directional light that
// the scene attaches to an entity, and turns it.

#include "assets/renderable.h"
#include "effects/light_streaks.h"
#include "entities/components.h"
#include "graphics/constant_buffer.h"
#include "graphics/pass_program.h"
#include "graphics/render_targets.h"
#include "sky/atmospheric_scattering.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace Vantor {

class GraphicsDevice;
struct FullScreenQuad;

// The constants of the sun's billboard pass (144 bytes).
struct SkyConstants {
    float3 sunToDirection;
    float sunPassScale = 0.0f;
    Matrix4x4 viewMatrix;
    Matrix4x4 sunWorldViewProjection;
};
static_assert(sizeof(SkyConstants) == 144);
static_assert(offsetof(SkyConstants, viewMatrix) == 16);
static_assert(offsetof(SkyConstants, sunWorldViewProjection) == 80);

// The sun's colour and intensity for a sun at elevation e (the sine of its height over the
// horizon): from the horizon's orange at 10 to the zenith's warm white at 60 above the horizon,
// fading to nothing once the sun is 1/8 below it. (colour times intensity, intensity).
float4 sunRadianceAtElevation(float elevation);
// The world matrix of the sun's billboard: scale 3, facing the camera along d (towards the sun),
// 150 units from the camera.
Matrix4x4 sunWorldMatrix(float3 cameraPosition, float3 d);
// Where the origin of M's space lands on the screen, in texture coordinates.
float2 projectToScreen(const Matrix4x4& m);

class PlanetSky : public IRenderable {
public:
    static constexpr float sunTurnRate = 0.3926991f; // pi / 8 radians per second
    static constexpr const char* cacheFileName = "atmosphere_tables.bin";

    // Loads the atmosphere's tables from "atmosphere_tables.bin" in `cacheFolder` (no cache when
    // empty), or prepares their precomputation, which continuePrecompute() then runs.
    PlanetSky(GraphicsDevice& device, const FullScreenQuad& quad, uint32_t width, uint32_t height,
              uint32_t probeSize, const std::filesystem::path& cacheFolder);

    // Runs precomputation draws for about `budget` (at least one); after the last it stores the
    // tables in the cache. True when the tables are ready.
    bool continuePrecompute(std::chrono::milliseconds budget);
    bool tablesReady() const { return atmosphere.precomputeStepsLeft() == 0; }
    // 0 to 1.
    float precomputeProgress() const;
    // Whether the tables came from the cache.
    bool tablesFromCache() const { return loadedFromCache; }

    void resize(uint32_t width, uint32_t height);
    // Turns the sun about the planet frame's z axis by dt * rate radians (the other way when
    // `reverse`), and sets its colour and intensity from its new elevation.
    void rotateSun(float dt, float rate, bool reverse);

    float3 sunDirection() const { return sunLight.direction; }
    float4 sunRadiance() const { return sunLight.colour; }
    // The four rows the atmosphere's constants take: radiance, spare, direction, flags.
    std::array<float4, 4> skyBlock() const;
    const AtmosphericScattering& scattering() const { return atmosphere; }
    // Where the sun was on the screen at the last camera view, in texture coordinates.
    float2 lastSunScreenPosition() const { return sunScreenPosition; }

    // IRenderable
    void renderGBuffer(DeviceContext&, EntityRecord&, const RenderView&) override {}
    void renderBackground(DeviceContext& context, EntityRecord& entity,
                          const RenderView& view) override;
    void renderForward(DeviceContext&, EntityRecord&, const RenderView&) override {}
    void renderShadow(DeviceContext&, EntityRecord&, const RenderView&, const Matrix4x4&) override {
    }
    void enqueue(RenderQueue& deferredQueue, RenderQueue& backgroundQueue,
                 RenderQueue& forwardQueue, uint32_t distance, uint32_t index) override;
    void enqueueShadow(RenderQueue&, uint32_t, uint32_t) override {}

    // The sky's own light component: the sun, a directional light that casts shadows. The
    // scene attaches it to the sky's entity and sets its range and shadow parameters.
    LightComponent sunLight;
    bool lightStreaksEnabled = true;

private:
    struct Programs {
        // atmosphereAdded: the atmosphere blended straight onto the view's target.
        PassProgram atmosphere, atmosphereAdded, add, createSun, sunPass, skyMask, inscatterSlice;
    };

    void drawSunTexture();
    void bindViewConstants(DeviceContext& context, const RenderView& view);
    void drawSun(DeviceContext& context, const RenderView& view, const Matrix4x4& sunMatrix,
                 ID3D11RenderTargetView* target);
    // The inscattering table at the view's altitude and sun, which the atmosphere pass reads.
    void drawInscatterSlice(DeviceContext& context);
    // With `keepImage` (camera views), through atmosphereTarget, for the light streaks to read
    // the sky from it.
    void drawAtmosphere(DeviceContext& context, const RenderView& view, bool probeFace,
                        bool keepImage, const Matrix4x4& sunMatrix);
    bool sunInFront(const RenderView& view) const;
    void drawStreaks(DeviceContext& context, const RenderView& view, const Matrix4x4& sunMatrix);

    GraphicsDevice& device;
    const FullScreenQuad& quad;
    AtmosphericScattering atmosphere;
    std::filesystem::path cacheFile;
    bool loadedFromCache = false;
    RenderTexture atmosphereTarget;
    RenderTexture sunTexture;
    RenderTexture sunTarget;
    // resNu x resMu: the inscattering table with the camera's altitude and the sun's cosine
    // fixed, redrawn for every view.
    RenderTexture inscatterSlice;
    ConstantBuffer<SkyConstants> skyConstants;
    ConstantBuffer<SkyViewConstants> skyViewConstants;
    Programs programs;
    ID3D11SamplerState* clampSampler = nullptr;
    LightStreaks lightStreaks;
    QueueKey queueKey;
    float2 sunScreenPosition{0.5f, 0.5f};
    uint32_t width = 0, height = 0, probeSize = 0;
    uint32_t stepCount = 1;
};

} // namespace Vantor
