// Speed of the math library's hot operations: matrix product, point transform, inverse, normalisation.
#include <benchmark/benchmark.h>

#include "engine/math.h"

namespace {

// Two rotations and a translation make a matrix with no trivial part that can still be inverted,
// whatever the angle.
T_Matrix sample_pose(float a)
{
    T_Matrix rx, rz, t;
    T_Matrix::rotation_x(rx, a);
    T_Matrix::rotation_z(rz, a * 0.7f);
    T_Matrix::translation(t, {1.0f, 2.0f, 3.0f});
    return rx * rz * t;
}

void BM_MatrixProduct(benchmark::State& state)
{
    T_Matrix a = sample_pose(0.3f), b = sample_pose(1.1f), r;
    for (auto _ : state) {
        T_Matrix::multiply(r, a, b);
        benchmark::DoNotOptimize(r);
        // Makes the compiler treat memory as read and written, so the store into r happens on
        // every pass.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatrixProduct);

void BM_TransformPoints(benchmark::State& state)
{
    T_Matrix m = sample_pose(0.4f);
    T_Vector points[1024];
    for (int i = 0; i < 1024; ++i) points[i] = {float(i), float(i % 7), float(i % 13)};
    for (auto _ : state) {
        // Points are transformed in place and never reset. Rotation keeps their lengths and the
        // translation (1, 2, 3) adds at most about 3.74 a pass, so the values grow slowly.
        for (T_Vector& p : points) p.transform(m);
        benchmark::DoNotOptimize(points);
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_TransformPoints);

void BM_Invert(benchmark::State& state)
{
    T_Matrix m = sample_pose(0.9f), r;
    for (auto _ : state) {
        T_Matrix::invert(r, m);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Invert);

void BM_Normalized(benchmark::State& state)
{
    // The length is exactly 13, since 9 + 16 + 144 = 169.
    T_Vector v(3.0f, -4.0f, 12.0f), r;
    for (auto _ : state) {
        v.normalized(r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Normalized);

}  // namespace
