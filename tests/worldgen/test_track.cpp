// The routes' shape: banking leans into the bends, the land beside the road stays below it,
// and the road runs on without kinks or steep grades.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/routes/terrain.h"
#include "tools/worldgen/routes/track.h"
#include "tools/worldgen/worldgen.h"

namespace wg = worldgen;

namespace {
const wg::RoutePlan& circuit_plan() {
    // Built on the first call and shared by the tests after that. The wg:: matters, since a bare
    // circuit_plan() here would call this function itself.
    static const wg::RoutePlan plan = wg::circuit_plan();
    return plan;
}
}  // namespace

TEST(Track, OutsideOfEveryBendIsRaised) {
    const wg::Track track(circuit_plan().track);
    int left = 0, right = 0;
    for (const wg::Station& st : track.stations()) {
        const double rise = st.at(wg::road::kHalfWidth).z - st.at(-wg::road::kHalfWidth).z;
        // Curvature is one over the radius, so 0.004 means bends tighter than a radius of 250.
        // Gentler stretches skip the direction check but still meet the limit on tilt below.
        if (st.curvature > 0.004) {  // bending left: the right edge is the outside
            EXPECT_GT(rise, 0.02) << st.s;
            ++left;
        } else if (st.curvature < -0.004) {
            EXPECT_LT(rise, -0.02) << st.s;
            ++right;
        }
        EXPECT_LT(std::fabs(rise), 2 * wg::road::kHalfWidth * std::tan(5.0 * wg::kPi / 180));
    }
    // Without bends both ways the loop could pass having checked only one direction, or neither.
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
}

TEST(Track, StationsAreEvenlySpaced) {
    const wg::Track track(circuit_plan().track);
    const auto& st = track.stations();
    for (size_t i = 0; i < st.size(); ++i) {
        const wg::Station& a = st[i];
        // At the last station i + 1 would run past the end, so step picks the neighbour.
        const wg::Station& b = st[track.step(i, 1)];
        wg::Vec3 d = b.centre - a.centre;
        const double grade = d.z / std::hypot(d.x, d.y);
        // The grade needs the height difference, so it is taken before this clears it; spacing is
        // then measured level.
        d.z = 0;
        EXPECT_NEAR(wg::length(d), track.length() / static_cast<double>(st.size()), 0.5) << i;
        EXPECT_LT(std::fabs(grade), 0.08) << i;
    }
}

TEST(Terrain, GroundBesideTheRoadStaysBelowTheCarriageway) {
    const wg::Track track(circuit_plan().track);
    const wg::Terrain terrain(track, circuit_plan().terrain, wg::kDefaultSeed + 100);
    for (const wg::Station& st : track.stations())
        for (double side : {-1.0, 1.0}) {
            // Each side is held to its own kerb edge, because banking puts the two at different
            // heights.
            const wg::Vec3 edge = st.at(side * (wg::road::kHalfWidth + wg::road::kKerbWidth));
            const wg::Vec3 p = st.centre + st.right * (side * wg::road::kCorridor);
            EXPECT_LT(terrain.height(p.x, p.y), edge.z - 0.2) << st.s;
        }
}
