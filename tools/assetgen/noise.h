#pragma once

#include <cstdint>

// Deterministic, tileable noise for the procedural textures. Every function is a pure function
// of its arguments, so the generated files are identical from run to run and machine to machine
// with the same floating-point behaviour.
namespace AssetGen {

// A well-mixed 32-bit hash of a lattice point and a seed.
uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed);
// The hash as a value in [0, 1).
float hashUnit(uint32_t x, uint32_t y, uint32_t seed);

// Smooth value noise in [0, 1) at (x, y) in lattice units, repeating every `period` cells.
float valueNoise(float x, float y, int period, uint32_t seed);

// Fractal sum of value noise over the unit square (u, v in [0, 1)), tileable across its edges:
// octave k repeats basePeriod * 2^k times. Result in [0, 1).
float fractalNoise(float u, float v, int basePeriod, int octaves, uint32_t seed);

} // namespace AssetGen
