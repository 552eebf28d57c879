// Seeded random source and value noise of the world generator.
#include "tools/worldgen/formats/random.h"

#include <cmath>

namespace worldgen {

// Makes repeatable random numbers and smooth noise from a 64-bit seed. Random changes its state
// with each draw, so adding or reordering draws changes what follows; ValueNoise keeps only its
// seed, so a point has the same value in whatever order it is asked for. at and tiled blend four
// hashed lattice corners, and the fractal forms sum them over octaves.
uint64_t Random::next_u64() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Needs hi >= lo; hi == lo - 1 would make the divisor zero. The span is worked out in 64 bits so
// that a wide range does not overflow: 3 to 7 gives 5.
int Random::between(int lo, int hi) {
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1);
    return lo + static_cast<int>(next_u64() % span);
}

namespace {
// The slope is zero at 0 and 1, so neighbouring cells join without a crease.
double smooth(double t) { return t * t * (3.0 - 2.0 * t); }
int64_t wrap(int64_t v, int period) {
    // The remainder keeps the sign of v: -1 with period 8 gives -1, then 7.
    const int64_t m = v % period;
    return m < 0 ? m + period : m;
}
}  // namespace

double ValueNoise::lattice(int64_t x, int64_t y) const {
    uint64_t h = seed_ ^ (static_cast<uint64_t>(x) * 0x8CB92BA72F3D8DD7ull) ^
                 (static_cast<uint64_t>(y) * 0xD6E8FEB86659FD93ull);
    h = (h ^ (h >> 32)) * 0xD6E8FEB86659FD93ull;
    h = (h ^ (h >> 32)) * 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    // Dividing by 2^24 - 1 lets the result reach both 0 and 1.
    return static_cast<double>(h & 0xFFFFFF) / 16777215.0;
}

double ValueNoise::at(double x, double y) const {
    // floor, unlike a cast, puts -0.25 in cell -1 with fraction 0.75.
    const double fx = std::floor(x), fy = std::floor(y);
    const int64_t ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
    const double tx = smooth(x - fx), ty = smooth(y - fy);
    const double a = lattice(ix, iy), b = lattice(ix + 1, iy);
    const double c = lattice(ix, iy + 1), d = lattice(ix + 1, iy + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

double ValueNoise::tiled(double x, double y, int period) const {
    const double fx = std::floor(x), fy = std::floor(y);
    const int64_t ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
    const double tx = smooth(x - fx), ty = smooth(y - fy);
    // Each corner wraps by itself: with period 4, x = 3.5 blends columns 3 and 0.
    const int64_t x0 = wrap(ix, period), x1 = wrap(ix + 1, period);
    const int64_t y0 = wrap(iy, period), y1 = wrap(iy + 1, period);
    const double a = lattice(x0, y0), b = lattice(x1, y0);
    const double c = lattice(x0, y1), d = lattice(x1, y1);
    const double top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

double ValueNoise::fractal(double x, double y, int octaves, double gain) const {
    double sum = 0.0, amplitude = 1.0, total = 0.0, frequency = 1.0;
    for (int i = 0; i < octaves; ++i) {
        // The shift per octave keeps the octaves from sharing a lattice corner at the origin.
        sum += amplitude * at(x * frequency + i * 17.0, y * frequency + i * 31.0);
        total += amplitude;
        amplitude *= gain;
        frequency *= 2.0;
    }
    // Needs at least one octave, or this is 0 / 0.
    return sum / total;
}

double ValueNoise::fractal_tiled(double x, double y, int period, int octaves, double gain) const {
    double sum = 0.0, amplitude = 1.0, total = 0.0;
    int scale = 1;
    for (int i = 0; i < octaves; ++i) {
        // The period grows with the scale so that every octave repeats over the same distance.
        sum += amplitude * tiled(x * scale, y * scale, period * scale);
        total += amplitude;
        amplitude *= gain;
        scale *= 2;
    }
    return sum / total;
}

}  // namespace worldgen
