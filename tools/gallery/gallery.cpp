// The gallery's photographer: each place loaded into the game's scene application, its viewer led
// along the road (through the doors, so that it stands in the right room and the world parts
// load as they would in a race) and a screenshot taken at twelve points.
#include "tools/gallery/gallery.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "engine/sys_appl.h"
#include "platform/backend.h"
#include "display/surface.h"
#include "engine/window.h"
#include "scene/scene_appl.h"
#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/formats/geometry.h"
#include "tools/worldgen/routes/track.h"
#include "tools/worldgen/worldgen.h"

namespace fs = std::filesystem;

namespace gallery {

namespace {

constexpr int kShots = 12;
constexpr double kEyeHeight = 3.0;     // above the road: a cab's view, a little higher
constexpr double kStepMetres = 8.0;    // the viewer's longest move in one frame between shots
constexpr int kLoaderWaitFrames = 400; // frames (of 10 ms each) to wait for world parts

// The world's truck.ini with the gallery's display: 640x480, 8 bits, software.
fs::path write_settings(const fs::path& world, const fs::path& out) {
    std::ifstream in(world / "truck.ini");
    std::stringstream text;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("xres=", 0) == 0) line = "xres=640";
        if (line.rfind("yres=", 0) == 0) line = "yres=480";
        if (line.rfind("cres=", 0) == 0) line = "cres=1";
        if (line.rfind("d3d=", 0) == 0) line = "d3d=off";
        text << line << "\n";
    }
    const fs::path settings = out / "gallery.ini";
    std::ofstream(settings) << text.str();
    return settings;
}

// Heading of the viewer's pose that looks along a horizontal direction: the pose turns the
// view's forward axis (+y) about z.
double heading_of(const worldgen::Vec3& forward) { return std::atan2(-forward.x, forward.y); }

// Places the viewer's pose on a station of the road, at eye height, looking along it.
void stand_at(vrSceneAppl& scene, const worldgen::Station& s) {
    scene.pose[0] = s.centre.x;
    scene.pose[1] = s.centre.y;
    scene.pose[2] = s.centre.z + kEyeHeight;
    scene.pose[3] = heading_of(s.forward);
    scene.pose[4] = 0;  // level, as the cab looks
    scene.pose[5] = 0;
}

// Steps frames until the world-part loader has nothing to do (or a time limit passes).
void settle(vrSysAppl& application, vrSceneAppl& scene) {
    for (int i = 0; i < kLoaderWaitFrames; ++i) {
        application.step();
        const LoaderThread* loader = scene.loaderThread.get();
        if (i >= 3 && (!loader || (!loader->busy() && loader->waiting() == 0 && !loader->loaded()))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    application.step();
}

// The share of the page's pixels still in the colour the page is cleared to (8 bits).
double uncovered_share(vrSceneAppl& scene, int clear) {
    const ibSurface* s = scene.surface ? scene.surface->surface() : nullptr;
    if (!s || !s->page() || s->bytesPerPixel != 1 || s->width <= 0 || s->height <= 0) return 1.0;
    const int pitch = s->pitch ? s->pitch : s->width;
    size_t cleared = 0;
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x) cleared += s->page()[size_t(y) * size_t(pitch) + size_t(x)] == clear;
    return double(cleared) / (double(s->width) * double(s->height));
}

// The index of the station nearest to a point.
size_t nearest_station(const std::vector<worldgen::Station>& st, double x, double y) {
    size_t best = 0;
    double best_d = 1e300;
    for (size_t i = 0; i < st.size(); ++i) {
        const double dx = st[i].centre.x - x, dy = st[i].centre.y - y, d = dx * dx + dy * dy;
        if (d < best_d) best_d = d, best = i;
    }
    return best;
}

void photograph_place(const worldgen::Place& place, const fs::path& settings, const fs::path& out,
                      std::vector<Shot>& shots) {
    const worldgen::Route route(place.plan(), worldgen::kDefaultSeed);
    const std::vector<worldgen::Station>& st = route.track().stations();
    const bool closed = route.track().closed();
    // The application reads its settings by a name relative to the world's folder.
    vrSysAppl application(fs::relative(settings).string().c_str());
    install_scene_font_services();
    static const char* const argv[] = {"gallery"};
    if (!application.InitInstance(1, argv)) {
        std::cerr << "gallery: no window for " << place.scene << "\n";
        return;
    }
    auto* scene = new vrSceneAppl();
    const std::string folder = route.plan().folder + "\\";
    scene->load_scene(folder.c_str(), (std::string(place.scene) + ".b3d").c_str(), 0);
    scene->create_viewer();
    application.set_application(scene);
    scene->collisionFlag = 0;  // the viewer passes through whatever stands on the road
    settle(application, *scene);

    // The first shot from the start pose; the others every twelfth of the road from its station.
    const size_t first = nearest_station(st, scene->pose[0], scene->pose[1]);
    const double start_s = st[first].s;
    const double length = closed ? st.back().s + worldgen::length(st.front().centre - st.back().centre) - start_s
                                 : st.back().s - start_s;
    size_t at = first;
    double walked = 0;  // metres along the road from the first station
    for (int k = 0; k < kShots; ++k) {
        const double along = length * k / kShots;
        if (k > 0) {
            // Walk the viewer there station by station, never more than a few metres a frame.
            worldgen::Vec3 last = st[at].centre;
            while (walked < along) {
                const size_t next = closed ? (at + 1) % st.size() : std::min(at + 1, st.size() - 1);
                if (next == at) break;
                walked += worldgen::length(st[next].centre - st[at].centre);
                at = next;
                if (worldgen::length(st[at].centre - last) >= kStepMetres) {
                    stand_at(*scene, st[at]);
                    application.step();
                    last = st[at].centre;
                }
            }
            stand_at(*scene, st[at]);
            settle(application, *scene);
        }
        char name[64];
        std::snprintf(name, sizeof name, "%s_%02d.tga", place.scene, k);
        FILE* file = std::fopen((out / name).string().c_str(), "wb");
        const bool written = file && scene->write_screenshot(file);
        if (file) std::fclose(file);
        if (!written) std::cerr << "gallery: could not write " << name << "\n";
        shots.push_back({name, along, uncovered_share(*scene, application.clearColour)});
    }
    application.delete_shells();
}

}  // namespace

std::vector<Shot> photograph(const fs::path& world, const fs::path& out) {
    platform::set_backend(platform::Backend::headless);
    fs::create_directories(out);
    const fs::path out_dir = fs::absolute(out), home = fs::current_path();
    const fs::path settings = write_settings(world, out_dir);
    fs::current_path(world);
    std::vector<Shot> shots;
    std::vector<const worldgen::Place*> every_place;
    for (const worldgen::Place& place : worldgen::places()) every_place.push_back(&place);
    every_place.push_back(&worldgen::town_place());
    for (const worldgen::Place* place : every_place) photograph_place(*place, settings, out_dir, shots);
    fs::current_path(home);
    fs::remove(settings);
    return shots;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: gallery <world> <dir>\n"
                     "  photographs every place of a world the generator wrote (default seed) into <dir>\n";
        return 2;
    }
    const fs::path world = argv[1];
    if (!fs::exists(world / "truck.ini")) {
        std::cerr << "gallery: " << world << " holds no generated world (no truck.ini)\n";
        return 1;
    }
    const std::vector<Shot> shots = photograph(world, argv[2]);
    for (const Shot& s : shots) std::printf("%s  %6.0f m  uncovered %.1f%%\n", s.file.c_str(), s.along, 100.0 * s.uncovered);
    return shots.empty() ? 1 : 0;
}

}  // namespace gallery
