// The exhaust's single-quad clouds drawn through the OpenGL device on the generated circuit: a
// cloud shows a puff, not the square it is drawn on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "circuit_shots.h"
#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/routes/track.h"
#include "world/effects/particles.h"

namespace {

class CloudShots : public CircuitShots {
protected:
    // Looks along the road from above the start line; returns the point `ahead` units in front
    // of the eye.
    T_Vector look_down_the_road(double ahead)
    {
        const worldgen::Route circuit(worldgen::circuit_plan(), worldgen::kDefaultSeed);
        const worldgen::Station& a = circuit.track().stations()[0];
        const T_Vector eye(float(a.centre.x), float(a.centre.y), float(a.centre.z + 2.5));
        const T_Vector forward(float(a.forward.x), float(a.forward.y), 0.0f);
        const T_Matrix m(T_Vector(forward.y, -forward.x, 0), forward, T_Vector(0, 0, 1), eye);
        double* p = scene->pose;
        matrix_to_pose(m, p[0], p[1], p[2], p[3], p[4], p[5]);
        return T_Vector(eye.x + forward.x * float(ahead), eye.y + forward.y * float(ahead), eye.z);
    }
};

TEST_F(CloudShots, SmokeAndVapourShowPuffsNotSquares)
{
    for (const char* material : {"msmoke", "mvapor"}) {
        SCOPED_TRACE(material);
        start(true);
        const T_Vector at = look_down_the_road(12.0);
        const Shot clear = shoot(2);
        // A cloud that keeps its size, just born (nearly opaque).
        auto* cloud = new _DustCloud2(scene, nullptr, at, 4.0, 4.0, 0.1, 100.0, material, 4, 100);
        cloud->post_restart(1);
        const Shot with = shoot(3);
        // The square the cloud's quad covers on the screen: the bounds of what it changed.
        int x0 = with.width, y0 = with.height, x1 = -1, y1 = -1;
        for (int y = 0; y < with.height; ++y)
            for (int x = 0; x < with.width; ++x)
                if (with.at(x, y) != clear.at(x, y)) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        ASSERT_GT(x1 - x0, 40) << "the cloud is not drawn";
        ASSERT_GT(y1 - y0, 40);
        // Its middle is covered; the square's corners still show what is behind the cloud.
        const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, dx = (x1 - x0) / 10, dy = (y1 - y0) / 10;
        EXPECT_NE(with.at(cx, cy), clear.at(cx, cy));
        for (const auto& [x, y] : {std::pair{x0 + dx, y0 + dy}, {x1 - dx, y0 + dy}, {x0 + dx, y1 - dy}, {x1 - dx, y1 - dy}})
            EXPECT_EQ(with.at(x, y), clear.at(x, y)) << "corner " << x << "," << y;
    }
}

}  // namespace
