// Seeded random source and value noise of the world generator: same seed, same world.
#pragma once
#include <cstdint>

namespace worldgen {

// splitmix64: tiny, fast and fully specified, so its output does not depend on the standard
// library's distributions (whose results differ between implementations).
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next_u64();
    uint32_t next_u32() { return static_cast<uint32_t>(next_u64() >> 32); }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next_u64() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // Uniform integer in [lo, hi].
    int between(int lo, int hi);

private:
    uint64_t state_;
};

// Smooth value noise in [0, 1] on an integer lattice hashed with the seed.
class ValueNoise {
public:
    explicit ValueNoise(uint64_t seed) : seed_(seed) {}
    double at(double x, double y) const;
    // Tiling noise: the lattice wraps every `period` cells in x and y.
    double tiled(double x, double y, int period) const;
    // Sum of octaves, each at twice the frequency and `gain` times the amplitude; result in [0, 1].
    double fractal(double x, double y, int octaves, double gain = 0.5) const;
    double fractal_tiled(double x, double y, int period, int octaves, double gain = 0.5) const;

private:
    double lattice(int64_t x, int64_t y) const;
    uint64_t seed_;
};

}  // namespace worldgen
