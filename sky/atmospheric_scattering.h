#pragma once

// A planet's atmosphere and the three lookup tables the sky samples: transmittance, ground
// irradiance, and single plus multiple inscattering packed as a 4D table into a 3D texture. The
// tables are computed on the GPU by precomputed scattering (single scattering, then orders 2 to 4
// of multiple scattering), or loaded from a disk cache made by an earlier run.

#include "graphics/constant_buffer.h"
#include "graphics/pass_program.h"
#include "graphics/render_targets.h"
#include "platform/gpu/d3d11.h"
#include "platform/math/types.h"
#include "simulation/matrix.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace Vantor {

class DeviceContext;
class GraphicsDevice;
struct FullScreenQuad;

// The atmosphere as its shaders read it (272 bytes). Distances in kilometres.
struct AtmosphereConstants {
    float3 rayleighScattering;
    float rayleighScaleHeight = 0.0f;
    float3 mieScattering;
    float mieScaleHeight = 0.0f;
    float3 mieExtinction;
    float mieAsymmetry = 0.0f;
    float groundRadius = 0.0f;
    float atmosphereRadius = 0.0f;
    float limitRadius = 0.0f;
    float groundReflectance = 0.0f;
    int32_t transmittanceSize[2] = {0, 0};
    int32_t irradianceSize[2] = {0, 0};
    int32_t resR = 0;
    int32_t resMu = 0;
    int32_t resMuS = 0;
    int32_t resNu = 0;
    int32_t transmittanceSamples = 0;
    int32_t inscatterSamples = 0;
    int32_t inscatterSphericalSamples = 0;
    int32_t irradianceSamples = 0;
    float3 observerPosition;
    // Read by the sky's shaders: kilometres per world unit, the scene distance beyond which a
    // pixel is sky, the sun's irradiance the tables are scaled by; two spare.
    float renderScalars[5] = {};
    Matrix4x4 observerRotation;
    // The sky's per-frame block, written by updateSkyBlock.
    float4 skyBlock[4];
};
static_assert(sizeof(AtmosphereConstants) == 272);
static_assert(offsetof(AtmosphereConstants, groundRadius) == 48);
static_assert(offsetof(AtmosphereConstants, transmittanceSize) == 64);
static_assert(offsetof(AtmosphereConstants, resR) == 80);
static_assert(offsetof(AtmosphereConstants, transmittanceSamples) == 96);
static_assert(offsetof(AtmosphereConstants, observerPosition) == 112);
static_assert(offsetof(AtmosphereConstants, renderScalars) == 124);
static_assert(offsetof(AtmosphereConstants, observerRotation) == 144);
static_assert(offsetof(AtmosphereConstants, skyBlock) == 208);

// The constants of one draw of the precomputation (32 bytes).
struct LayerConstants {
    // (top - r, rho + H, r - ground, rho): rho = sqrt(r^2 - ground^2), H its value at the top.
    float4 dhdH;
    float layerRadius = 0.0f;
    int32_t layer = 0;
    float firstOrder = 0.0f;
    float copyFactor = 0.0f;
};
static_assert(sizeof(LayerConstants) == 32);

// What every pixel of one view's sky shares, computed once for the view instead of per pixel
// (128 bytes). Planet frame, kilometres.
struct SkyViewConstants {
    // View-space directions into the planet's frame (the upper 3 x 3 is read).
    Matrix4x4 viewToPlanet;
    float3 observerPosition;
    // The observer's radius, kept just above the ground.
    float observerRadius = 0.0f;
    float3 toSun;
    // The sun's cosine to the observer's zenith.
    float sunCosine = 0.0f;
    // The air's extinction per kilometre at the observer's height.
    float3 extinction;
    // 1 with the sun above the horizon, fading to 0 just below it: the Mie term's weight.
    float sunAbove = 0.0f;
    // Mie's colour from the red channel the table stores: the ratio of the scattering
    // coefficients, Mie's over Rayleigh's, each relative to its red.
    float3 mieColourRatio;
    float spare = 0.0f;
};
static_assert(sizeof(SkyViewConstants) == 128);

// The sky constants of a camera at `cameraPosition` (world units) whose view-to-world matrix is
// `inverseView`, for the atmosphere `atmosphere` with its sky block written.
SkyViewConstants makeSkyViewConstants(const AtmosphereConstants& atmosphere, float3 cameraPosition,
                                      const Matrix4x4& inverseView);

// The radius of altitude layer `layer` of `layerCount`, computed in double precision: layers are
// spaced evenly in sqrt(r^2 - ground^2), the first lifted 10 m off the ground and the last
// lowered 1 m below the top.
double layerRadius(uint32_t layer, uint32_t layerCount, double groundRadius,
                   double atmosphereRadius);
// The dhdH distances of a layer at radius r, in double precision.
float4 layerDistances(double r, double groundRadius, double atmosphereRadius);
// The rotation that turns the world's y axis into normalize(up) (engine matrix, rows in order).
Matrix4x4 rotationFromYTo(float3 up);
// The upper 3 x 3 of `rotation` times v, component by component as row dot products.
float3 rotateByRows(const Matrix4x4& rotation, float3 v);

class AtmosphericScattering {
public:
    static constexpr uint32_t transmittanceWidth = 256, transmittanceHeight = 64;
    static constexpr uint32_t irradianceWidth = 64, irradianceHeight = 16;
    static constexpr uint32_t resR = 32, resMu = 128, resMuS = 32, resNu = 8;

    // Sets the parameters and the observer and builds the pass programs; the tables are made
    // by precompute() or the steps of beginPrecompute().
    AtmosphericScattering(GraphicsDevice& device, const FullScreenQuad& quad);

    // Places the observer at `radius` kilometres from the centre along `up`.
    void setObserver(float3 up, float radius);
    // Copies the sky's block into the constants: rows 0, 1 and 3 as they are, row 2's xyz (the
    // sun's direction) turned by the observer rotation. The caller uploads the constants.
    void updateSkyBlock(const std::array<float4, 4>& block);

    // Computes the three tables on the GPU in one go.
    void precompute();
    // Creates the tables and the temporaries and queues the precomputation's draws, which
    // runPrecomputeSteps() then issues in order. The tables are valid once none is left.
    void beginPrecompute();
    // Issues the next `count` draws of the precomputation; frees the temporaries after the last.
    // Returns true when none is left.
    bool runPrecomputeSteps(uint32_t count);
    uint32_t precomputeStepsLeft() const;
    uint32_t precomputeStepCount() const { return uint32_t(steps.size()); }

    // The tables as RGBA float texels, row by row (and slice by slice), for the disk cache.
    std::vector<float> readTransmittance() const;
    std::vector<float> readIrradiance() const;
    std::vector<float> readInscatter() const;
    // Replaces the tables with cached texels of their sizes; false when a size does not match
    // or a table could not be created.
    bool uploadTables(const std::vector<float>& transmittanceTexels,
                      const std::vector<float>& irradianceTexels,
                      const std::vector<float>& inscatterTexels);
    // The tables from a cache file made for these parameters and shaders; false (after one
    // logged line) when the file is missing, damaged or made for others.
    bool loadFrom(const std::filesystem::path& file);
    // Writes the tables to a cache file; a failure costs only the next start's speed.
    void storeIn(const std::filesystem::path& file) const;
    // Whether every precomputation program has both its shaders: tables made without one are
    // wrong and must not be cached.
    bool programsComplete() const;
    // Hash of everything the tables depend on: the parameters and the compiled precomputation
    // shaders (an unreadable shader hashes as empty).
    uint64_t tablesKey() const;

    ID3D11ShaderResourceView* transmittanceView() const {
        return transmittance.shaderResourceView.get();
    }
    ID3D11ShaderResourceView* irradianceView() const { return irradiance.shaderResourceView.get(); }
    ID3D11ShaderResourceView* inscatterView() const { return inscatter.shaderResourceView.get(); }
    float sunIntensity() const { return constants.data.renderScalars[2]; }

    ConstantBuffer<AtmosphereConstants> constants;

private:
    struct Programs {
        PassProgram transmittance, singleIrradiance, singleInscatter, copyIrradiance,
            copySingleInscatter, multipleInscatterA, multipleIrradiance, multipleInscatterB,
            addIrradiance, addMultipleInscatter;
    };

    void setParameters();
    void createTables();
    void releaseTemporaries();
    void queueSteps();
    // One draw of the precomputation: up to two targets (the single-scattering pass writes
    // Rayleigh and Mie apart), their viewport, the inputs and the layer constants.
    struct Draw {
        const PassProgram* program = nullptr;
        std::array<ID3D11RenderTargetView*, 2> targets{};
        D3D11_VIEWPORT viewport{};
        bool clear = false;
        std::vector<ID3D11ShaderResourceView*> inputs;
        LayerConstants layer;
    };
    void queueDraw(Draw draw);
    // One draw into a 2D table.
    void queueFlat(const PassProgram& program, RenderTexture& target, bool clear,
                   std::vector<ID3D11ShaderResourceView*> inputs, LayerConstants layer = {});
    // One draw per altitude layer into the layer's slice of `target` (and of `second`).
    void queueLayered(const PassProgram& program, RenderTexture3D& target, bool clear,
                      std::vector<ID3D11ShaderResourceView*> inputs, float firstOrder,
                      RenderTexture3D* second = nullptr);

    GraphicsDevice& device;
    const FullScreenQuad& quad;
    Programs programs;
    ID3D11SamplerState* sampler = nullptr;

    RenderTexture transmittance;
    RenderTexture irradiance;
    RenderTexture3D inscatter;
    RenderTexture deltaE;
    RenderTexture3D deltaSR, deltaSM, deltaJ;
    ConstantBuffer<LayerConstants> layerConstants;

    std::vector<std::function<void()>> steps;
    size_t nextStep = 0;
};

} // namespace Vantor
