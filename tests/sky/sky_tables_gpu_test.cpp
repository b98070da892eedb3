// Makes the atmosphere's table cache that the test run shares: every test that builds a
// demonstration scene then loads the tables instead of computing them. CTest runs this first (a
// fixture); the name keeps it out of the suite's own listing.

#include "sky/atmospheric_scattering.h"
#include "sky/planet_sky.h"
#include "sky/table_cache.h"

#include "effects/effect_gpu_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Vantor::Testing {
namespace {

// A stale or missing cache is logged before it is made anew: that line is expected here.
class SkyTables : public EffectGpuTest {
protected:
    void TearDown() override {}
};

TEST_F(SkyTables, DISABLED_PrepareTheRunsCache) {
    const std::filesystem::path folder = defaultCacheFolder();
    ASSERT_FALSE(folder.empty()) << "XDG_CACHE_HOME or HOME must name the run's cache folder";
    AtmosphericScattering atmosphere(device(), fullScreenQuad());
    if (atmosphere.loadFrom(folder / PlanetSky::cacheFileName))
        return;
    atmosphere.precompute();
    atmosphere.storeIn(folder / PlanetSky::cacheFileName);
    EXPECT_TRUE(std::filesystem::exists(folder / PlanetSky::cacheFileName));
}

} // namespace
} // namespace Vantor::Testing
