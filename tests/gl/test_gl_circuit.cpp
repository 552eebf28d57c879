// The circuit drawn through the OpenGL device against the software rasterizer: the same views
// agree in what they cover and in the colour of each part of the picture, within tolerances that
// a swapped 16-bit layout, lost textures, turned culling or a missing depth test exceed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "circuit_shots.h"
#include "display/image.h"
#include "scene/module.h"
#include "scene/scene_services.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/routes/track.h"
#include "tools/worldgen/routes/places.h"

namespace {

struct Agreement {
    double covered = 0.0;    // share of pixels whose colours lie within 48 of each other in every channel
    double meanCell = 0.0;   // the mean over a 16 x 12 grid of the cells' mean-colour differences
    double worstCell = 0.0;  // the largest of them
};

Agreement compare(const Shot& a, const Shot& b)
{
    Agreement r;
    if (a.width != b.width || a.height != b.height || a.rgb.empty())
        return r;
    auto channel = [](uint32_t p, int k) { return int((p >> (16 - 8 * k)) & 0xFF); };
    long close = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        bool near = true;
        for (int k = 0; k < 3; ++k)
            near = near && std::abs(channel(a.rgb[i], k) - channel(b.rgb[i], k)) <= 48;
        close += near;
    }
    r.covered = double(close) / double(a.rgb.size());
    const int cols = 16, rows = 12, cw = a.width / cols, ch = a.height / rows;
    double total = 0.0;
    for (int cy = 0; cy < rows; ++cy)
        for (int cx = 0; cx < cols; ++cx) {
            double sa[3] = {}, sb[3] = {};
            for (int y = cy * ch; y < (cy + 1) * ch; ++y)
                for (int x = cx * cw; x < (cx + 1) * cw; ++x)
                    for (int k = 0; k < 3; ++k) {
                        sa[k] += channel(a.at(x, y), k);
                        sb[k] += channel(b.at(x, y), k);
                    }
            double diff = 0.0;
            for (int k = 0; k < 3; ++k)
                diff = std::max(diff, std::fabs(sa[k] - sb[k]) / double(cw * ch));
            total += diff;
            r.worstCell = std::max(r.worstCell, diff);
        }
    r.meanCell = total / double(cols * rows);
    return r;
}

// Three views along the circuit: the start line, an eighth of a lap on, and a view across the
// field just before the start, where the ground in front hides what stands behind it. (Just past the
// start the depot's yard, which lies on level land to its edges, shows through that corner.)
struct View {
    int station;      // of 32 along the track
    int quarterTurns; // to the left of the road's heading
};
constexpr View kViews[] = {{0, 0}, {4, 0}, {31, 3}};

class CircuitAgainstSoftware : public CircuitShots {
protected:
    void look(const View& v)
    {
        const worldgen::Route circuit(worldgen::circuit_plan(), worldgen::kDefaultSeed);
        const auto& st = circuit.track().stations();
        const worldgen::Station& a = st[st.size() * size_t(v.station) / 32];
        const double turn = v.quarterTurns * 1.5707963;
        const double fx = a.forward.x * std::cos(turn) - a.forward.y * std::sin(turn);
        const double fy = a.forward.x * std::sin(turn) + a.forward.y * std::cos(turn);
        const T_Vector eye(float(a.centre.x), float(a.centre.y), float(a.centre.z + 2.5));
        const T_Vector forward(float(fx), float(fy), 0.0f);
        const T_Matrix m(T_Vector(forward.y, -forward.x, 0), forward, T_Vector(0, 0, 1), eye);
        double* p = scene->pose;
        matrix_to_pose(m, p[0], p[1], p[2], p[3], p[4], p[5]);
    }
    // The three views drawn by the game as it stands after start() (and the change made to it).
    std::vector<Shot> views(int decodeAs = 0)
    {
        std::vector<Shot> shots;
        for (const View& v : kViews) {
            look(v);
            shots.push_back(shoot(2, decodeAs));
        }
        return shots;
    }
    static bool agrees(const Agreement& g) { return g.covered >= 0.85 && g.meanCell <= 20.0 && g.worstCell <= 80.0; }
    // Share of the occluder view's lower right corner that shows the grass in front (green first)
    // rather than the concrete behind it.
    static double grass_in_front(const Shot& s)
    {
        int green = 0, all = 0;
        for (int y = int(s.height * 0.78); y < int(s.height * 0.9); ++y)
            for (int x = int(s.width * 0.86); x < s.width; ++x) {
                const uint32_t p = s.at(x, y);
                const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
                green += g > r + 8 && g > b + 8;
                ++all;
            }
        return double(green) / all;
    }
};

TEST_F(CircuitAgainstSoftware, SameViewsAgreeAndEachFaultShowsAsADisagreement)
{
    start(false);
    const std::vector<Shot> software = views();
    ASSERT_GT(grass_in_front(software[2]), 0.9);

    start(true);
    const std::vector<Shot> device = views();
    for (size_t i = 0; i < software.size(); ++i) {
        const Agreement g = compare(software[i], device[i]);
        EXPECT_TRUE(agrees(g)) << "view " << i << ": covered " << g.covered << ", cells " << g.meanCell << " mean, "
                               << g.worstCell << " worst";
    }
    EXPECT_GT(grass_in_front(device[2]), 0.9);

    // Faults the comparison is there to catch, once each.
    struct Fault {
        const char* what;
        std::vector<std::string> settings;
        std::function<void()> make;
        int decodeAs;
    };
    const Fault faults[] = {
        {"the frame read in the other 16-bit layout", {}, nullptr, kFormat555},
        {"textures lost",
         {},
         [this] {
             // Let go and not to be made again: the faces draw with no texture.
             for (auto& texture : scene->module->textures)
                 if (texture) {
                     release_texture(*texture);
                     texture->flags &= ~uint32_t(kImageLoaded);
                 }
         },
         0},
        {"culling turned round", {}, [] { windingReversed = 1; }, 0},
        {"no depth test", {"zbuf=off"}, nullptr, 0},
    };
    for (const Fault& f : faults) {
        start(true, f.settings);
        if (f.make)
            f.make();
        const std::vector<Shot> broken = views(f.decodeAs);
        int disagreeing = 0;
        for (size_t i = 0; i < software.size(); ++i)
            disagreeing += !agrees(compare(software[i], broken[i]));
        const bool occluderLost = grass_in_front(broken[2]) < 0.9;
        EXPECT_TRUE(disagreeing > 0 || occluderLost) << f.what;
    }
}

}  // namespace
