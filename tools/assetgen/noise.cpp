/*
 * Builds repeatable, tileable noise in three layers: an integer hash of a lattice point, a
 * smoothed blend of four hashed corners, and a weighted sum of such blends at doubling
 * frequencies. Lattice coordinates are wrapped before they are hashed, which is what makes
 * opposite edges meet. No state is kept; the seed alone selects the pattern.
 */
#include "noise.h"

#include <cmath>

namespace AssetGen {

uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B9u ^ x * 0x85EBCA6Bu ^ y * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

float hashUnit(uint32_t x, uint32_t y, uint32_t seed) {
    // Dropping 8 bits leaves 24, which a float holds exactly, so the largest result is 16777215 /
    // 16777216, still below 1.
    return static_cast<float>(hash3(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

namespace {

float smoothStep(float t) {
    return t * t * (3.0f - 2.0f * t);
}

uint32_t wrap(int value, int period) {
    // The remainder of a negative value is negative: -1 % 8 gives -1, which becomes 7.
    const int wrapped = value % period;
    return static_cast<uint32_t>(wrapped < 0 ? wrapped + period : wrapped);
}

} // namespace

float valueNoise(float x, float y, int period, uint32_t seed) {
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    const float tx = smoothStep(x - fx);
    const float ty = smoothStep(y - fy);
    const uint32_t x0 = wrap(ix, period), x1 = wrap(ix + 1, period);
    const uint32_t y0 = wrap(iy, period), y1 = wrap(iy + 1, period);
    const float a = hashUnit(x0, y0, seed), b = hashUnit(x1, y0, seed);
    const float c = hashUnit(x0, y1, seed), d = hashUnit(x1, y1, seed);
    const float top = a + (b - a) * tx;
    const float bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

float fractalNoise(float u, float v, int basePeriod, int octaves, uint32_t seed) {
    float sum = 0.0f, amplitude = 1.0f, total = 0.0f;
    int period = basePeriod;
    for (int octave = 0; octave < octaves; ++octave) {
        sum +=
            amplitude * valueNoise(u * static_cast<float>(period), v * static_cast<float>(period),
                                   period, seed + static_cast<uint32_t>(octave) * 101u);
        total += amplitude;
        amplitude *= 0.5f;
        period *= 2;
    }
    // Dividing by the summed amplitudes (1.75 for three octaves) keeps the result in range;
    // octaves must be at least 1.
    return sum / total;
}

} // namespace AssetGen
