// The race's view scales through the OpenGL device and in software: the same pose in the same
// band of the window puts the horizon on the same row and the road's edges in the same columns.
#include <gtest/gtest.h>

#include <cmath>

#include "circuit_shots.h"
#include "engine/widgets/widget_item.h"
#include "race/game_settings.h"
#include "race/cameras/tv_monitor.h"
#include "scene/viewer.h"
#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/routes/track.h"

namespace {

// Where the picture's sky ends and where the road lies across a row.
struct ScaleMarks {
    int horizon = -1;                   // first row from the band's top that is more than half land
    int roadLeft = -1, roadRight = -1;  // the road's extent along the band's lowest rows
};

bool road_pixel(uint32_t p)
{
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return std::abs(r - g) < 20 && std::abs(g - b) < 20 && r > 10 && r < 150;
}

bool land_pixel(uint32_t p)
{
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return (g > r + 8 && g > b + 8) || road_pixel(p);
}

ScaleMarks marks(const Shot& s, int top, int bottom)
{
    ScaleMarks m;
    for (int y = top; y < bottom && m.horizon < 0; ++y) {
        int land = 0;
        for (int x = 0; x < s.width; ++x)
            land += land_pixel(s.at(x, y));
        if (2 * land > s.width)
            m.horizon = y;
    }
    // The road's edges over rows a little below the horizon, found from either side of the
    // centre line.
    long left = 0, right = 0;
    int rows = 0;
    for (int y = m.horizon + 60; y < m.horizon + 70 && y < bottom; ++y) {
        int l = s.width / 2 - 30, r = s.width / 2 + 30;
        while (l > 0 && road_pixel(s.at(l - 1, y)))
            --l;
        while (r < s.width - 1 && road_pixel(s.at(r + 1, y)))
            ++r;
        left += l;
        right += r;
        ++rows;
    }
    if (rows) {
        m.roadLeft = int(left / rows);
        m.roadRight = int(right / rows);
    }
    return m;
}

class RaceViewScales : public CircuitShots {
protected:
    // The start line of the circuit, from 2.5 above the road, looking along it, in the band.
    Shot band_shot(bool device)
    {
        start(device);
        game_settings().hardware = device ? 1 : 0;
        scene->setRect(itRect{0, kTop, 640, kBottom});
        set_view_scale(scene);
        const worldgen::Route circuit(worldgen::circuit_plan(), worldgen::kDefaultSeed);
        const worldgen::Station& a = circuit.track().stations().front();
        const T_Vector eye(float(a.centre.x), float(a.centre.y), float(a.centre.z + 2.5));
        const T_Vector forward(float(a.forward.x), float(a.forward.y), 0.0f);
        const T_Matrix m(T_Vector(forward.y, -forward.x, 0), forward, T_Vector(0, 0, 1), eye);
        double* p = scene->pose;
        matrix_to_pose(m, p[0], p[1], p[2], p[3], p[4], p[5]);
        factors[0] = scene->viewer->factors[0];
        factors[1] = scene->viewer->factors[1];
        return shoot(2);
    }
    void TearDown() override
    {
        game_settings().hardware = 0;
        CircuitShots::TearDown();
    }
    static constexpr int kTop = 60, kBottom = 420;
    float factors[2] = {};
};

TEST_F(RaceViewScales, DeviceAndSoftwareAgreeOnHorizonAndWidth)
{
    const Shot software = band_shot(false);
    const float softwareFactors[2] = {factors[0], factors[1]};
    const Shot device = band_shot(true);
    // The viewer keeps the view's height at distance 1 first and its width second: the band's
    // 2 x 360 / 640 and 2.0 in both (the width once went into the height).
    for (const float* f : {softwareFactors, static_cast<const float*>(factors)}) {
        EXPECT_NEAR(f[0], 1.125f, 0.01f);
        EXPECT_FLOAT_EQ(f[1], 2.0f);
    }
    const ScaleMarks s = marks(software, kTop, kBottom), d = marks(device, kTop, kBottom);
    ASSERT_GT(s.horizon, kTop + 40);
    ASSERT_LT(s.horizon, kBottom - 60);
    ASSERT_GT(s.roadRight - s.roadLeft, 100);
    EXPECT_NEAR(d.horizon, s.horizon, 3);
    EXPECT_NEAR(d.roadLeft, s.roadLeft, 4);
    EXPECT_NEAR(d.roadRight, s.roadRight, 4);
}

}  // namespace
