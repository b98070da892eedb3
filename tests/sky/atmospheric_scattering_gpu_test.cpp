// The atmosphere's transmittance table on the real driver against a numerical integration on the
// CPU. The whole precomputation is tested with the sky, which stores and reloads its tables.

#include "sky/atmospheric_scattering.h"

#include "effects/effect_gpu_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Vantor::Testing {
namespace {

constexpr double groundRadius = 6360.0, limitRadius = 6421.0, atmosphereHeight = 60.0;

// exp(-depth) of the Rayleigh and Mie extinction along the ray from radius r with cosine mu to the
// limit sphere, by the trapezoid rule on a fine grid in double precision.
std::array<double, 3> integratedTransmittance(double r, double mu) {
    const double beta[3] = {0.0058, 0.0135, 0.0331};
    const double mieExtinction = 0.004 / 0.9;
    const double length = -r * mu + std::sqrt(r * r * (mu * mu - 1.0) + limitRadius * limitRadius);
    constexpr int steps = 200000;
    const double dx = length / steps;
    double rayleigh = 0.0, mie = 0.0;
    for (int i = 0; i <= steps; ++i) {
        const double x = i * dx;
        const double h = std::sqrt(r * r + x * x + 2.0 * r * mu * x) - groundRadius;
        const double weight = (i == 0 || i == steps) ? 0.5 : 1.0;
        rayleigh += weight * std::exp(-h / 8.0) * dx;
        mie += weight * std::exp(-h / 1.2) * dx;
    }
    std::array<double, 3> result{};
    for (int c = 0; c < 3; ++c)
        result[c] = std::exp(-(beta[c] * rayleigh + mieExtinction * mie));
    return result;
}

// The (r, mu) that the table's texel (x, y) stands for.
std::pair<double, double> texelRadiusCosine(uint32_t x, uint32_t y) {
    const double u = (x + 0.5) / AtmosphericScattering::transmittanceWidth;
    const double v = (y + 0.5) / AtmosphericScattering::transmittanceHeight;
    return {groundRadius + v * v * atmosphereHeight,
            -0.15 + std::tan(1.5 * u) / std::tan(1.5) * 1.15};
}

class AtmosphereGpuTest : public EffectGpuTest {};

TEST_F(AtmosphereGpuTest, TransmittanceMatchesNumericalIntegration) {
    AtmosphericScattering atmosphere(device(), fullScreenQuad());
    atmosphere.beginPrecompute();
    atmosphere.runPrecomputeSteps(1); // the transmittance table is the first draw
    const std::vector<float> table = atmosphere.readTransmittance();
    ASSERT_EQ(table.size(), size_t{256} * 64 * 4);

    // The horizon from the ground lies between u texels 140 and 141 (mu = 0 at u = 0.549).
    struct Ray {
        const char* name;
        uint32_t x, y;
    };
    const Ray rays[] = {
        {"zenith from the ground", 255, 0},
        {"towards the horizon from the ground", 141, 0},
        {"just above the horizon", 150, 0},
        {"from mid-altitude, level", 141, 32},
        {"from the top, downward-grazing", 100, 63},
        {"from the top of the atmosphere", 255, 63},
    };
    for (const Ray& ray : rays) {
        const auto [r, mu] = texelRadiusCosine(ray.x, ray.y);
        const std::array<double, 3> expected = integratedTransmittance(r, mu);
        for (int c = 0; c < 3; ++c) {
            const double actual = table[(size_t{ray.y} * 256 + ray.x) * 4 + c];
            EXPECT_NEAR(actual, expected[c], expected[c] * 0.01)
                << ray.name << " (r " << r << ", mu " << mu << "), channel " << c;
        }
    }
}

} // namespace
} // namespace Vantor::Testing
