// Speed of the per-frame node work: shape contacts of collision queries and the sort node's reordering.
#include <benchmark/benchmark.h>

#include <cmath>

#include "scene/node_sound.h"
#include "scene/test_surface.h"

namespace {

// Builds a row of n squares in the plane z = 0, each 2 wide with a gap of 1 to the next. The
// radius is the distance from a square's centre to its corners, the square root of 2.
vrTestSurface faceList(int n) {
    vrTestSurface s;
    s.shape = SHAPE_FACES;
    for (int i = 0; i < n; ++i) {
        vrCFace f;
        const float x = float(i) * 3.0f;
        f.points = {{x, 0, 0}, {x + 2, 0, 0}, {x + 2, 2, 0}, {x, 2, 0}};
        f.pointCount = 4;
        f.centre = T_Vector(x + 1, 1, 0);
        f.radius = std::sqrt(2.0);
        f.plane = T_Plane{0, 0, 1, 0};
        s.faces.push_back(f);
    }
    s.count = n;
    return s;
}

void BM_FaceListContact(benchmark::State& state) {
    const vrTestSurface s = faceList(int(state.range(0)));
    const uint32_t mode = uint32_t(state.range(1));
    // For 16 faces this is 15 * 3 + 1 = 46, the middle of the square from 45 to 47.
    const float last = float(state.range(0) - 1) * 3.0f + 1.0f;  // the last face answers
    for (auto _ : state) {
        // The ends are set anew in each pass, so a query that moves them cannot change the next
        // one; the segment crosses the faces' plane halfway.
        T_Vector a(last, 1, 1), b(last, 1, -1);
        benchmark::DoNotOptimize(collideNodeGeometry(s, mode, a, b, 0.5f));
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_FaceListContact)->Args({16, 0})->Args({16, QUERY_SPHERE})->Args({256, 0});

void BM_BallAndCylinderContact(benchmark::State& state) {
    vrTestSurface ball, cylinder;
    ball.shape = SHAPE_BALL;
    ball.radius = 1;
    cylinder.shape = SHAPE_CYLINDER;
    cylinder.axis = T_Vector(0, 0, 1);
    cylinder.radius = 1;
    cylinder.halfLength = 2;
    for (auto _ : state) {
        // Each shape gets its own pair of ends, so the ball's query cannot disturb the cylinder's.
        T_Vector a(-3, 0.2f, 0), b(3, 0.2f, 0), c(-3, 0.2f, 0), d(3, 0.2f, 0);
        benchmark::DoNotOptimize(collideNodeGeometry(ball, QUERY_SPHERE, a, b, 0.3f));
        benchmark::DoNotOptimize(collideNodeGeometry(cylinder, QUERY_SPHERE, c, d, 0.3f));
    }
}
BENCHMARK(BM_BallAndCylinderContact);

// A sort node whose children arrive far first each frame (the worst order) or already sorted.
void BM_SortNode(benchmark::State& state) {
    vrNodeSort sort("s");
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        auto* child = new vrNodeSound();
        child->sphere.centre = T_Vector(0, float(i), 0);
        sort.appendChild(0, child, nullptr);
    }
    const T_Matrix identity;
    // The two views stand beyond opposite ends of the row, so changing between them reverses the
    // order by distance. With 16 children, child 0 is 1 away from near and 17 from far.
    T_Vector near(0, -1, 0), far(0, float(n) + 1, 0);
    bool flip = state.range(1) != 0;
    for (auto _ : state) {
        sort.sortByDistance(flip ? far : near, identity);
        if (state.range(1)) flip = !flip;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SortNode)->Args({16, 0})->Args({16, 1})->Args({64, 1});

}  // namespace
