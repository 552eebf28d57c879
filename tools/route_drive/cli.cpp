// route_drive's command line: the world folder and options, the track printed every 0.1 s, a summary.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "physics/car_v.h"
#include "platform/process.h"
#include "tools/route_drive/route_drive.h"

namespace route_drive {

namespace {

int usage() {
    std::fprintf(stderr, "usage: route_drive <world> [--seconds N] [--hifi 0..3] [--boxes N]\n");
    return 2;
}

// The gear word as a driver reads it: R, N, then the forward gears from 1.
std::string gear_name(int gear) { return gear == 0 ? "R" : gear == 1 ? "N" : std::to_string(gear - 1); }

void print(const Report& r) {
    std::printf("t=%7.1f pos=(%9.2f %9.2f %7.2f) v=%5.1f km/h gear=%s room=%s surface=%d %d %d %d hanging=%d %d %d %d\n",
                r.time, r.position.x, r.position.y, r.position.z, r.speed_kmh, gear_name(r.gear).c_str(),
                r.room.c_str(), r.surface[0], r.surface[1], r.surface[2], r.surface[3], r.hanging[0], r.hanging[1],
                r.hanging[2], r.hanging[3]);
}

// The truck stands braked while the boxes fall; each is reported where it rests. Answers the exit
// status: 1 when a box sank into what it lies on, did not come to rest or has not gone to sleep.
int drop_and_report(Drive& drive, int count, double seconds) {
    // Set before the first step because steer() reads it each step: throttle goes to zero and the
    // brake to full, so the truck stays put while the boxes settle.
    drive.braking = true;
    drive.drop_boxes(count);
    std::printf("dropped %d trash boxes 2 m above the start straight\n", drive.boxes());
    // One step is 20 ms, so 10 seconds are 500 steps. Rounding keeps a quotient that lands just
    // under a whole number from losing a step.
    const long steps = std::lround(seconds / 0.02);
    long n = 1;
    // The time given is only an upper limit, as the loop stops once every box sleeps. With zero
    // seconds no step runs, and the boxes, still awake, count as failures.
    for (; n <= steps; ++n) {
        drive.step();
        if (drive.boxes_asleep()) break;
    }
    std::printf("after %.2f s:\n", drive.time());
    int bad = 0;
    float sink = 0, v2 = 0, w2 = 0;
    for (int k = 0; k < drive.boxes(); ++k) {
        const BoxReport r = drive.box_report(k);
        // Up to 1 cm of sink is accepted. A NaN speed fails too, since every comparison with NaN
        // is false.
        const bool ok = finite(r.position) && r.sink <= 0.01f && r.resting && r.asleep && r.v2 <= 0.03f && r.w2 <= 0.03f;
        bad += ok ? 0 : 1;
        // The maximum passes over a NaN, so a broken box shows in its own line and in the count,
        // not in these totals.
        sink = std::max(sink, r.sink), v2 = std::max(v2, r.v2), w2 = std::max(w2, r.w2);
        std::printf("box %2d type %d at (%9.2f %9.2f %7.2f) sink %.4f v2 %.4f w2 %.4f %s %s%s\n", k, r.type, r.position.x,
                    r.position.y, r.position.z, r.sink, r.v2, r.w2, r.resting ? "resting" : "moving",
                    r.asleep ? "asleep" : "awake", ok ? "" : "  <- not at rest");
    }
    std::printf("boxes: %d of %d at rest and asleep, deepest sink %.4f m, largest v2 %.4f, w2 %.4f\n",
                drive.boxes() - bad, drive.boxes(), sink, v2, w2);
    return bad ? 1 : 0;
}

}  // namespace

// Bad arguments give status 2; a missing world folder, a state that is no longer finite or a
// failed box check give 1. An option that comes last without its value matches no branch and ends
// in usage().
int main(int argc, char** argv) {
    std::string world;
    double seconds = 200;
    int hifi = 3;
    int boxes = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            // Text after the number, as in "10s", is refused. The negated comparison turns away
            // NaN as well as negative values.
            if (*end || !(seconds >= 0)) return usage();
        } else if (arg == "--hifi" && i + 1 < argc) {
            const std::string v = argv[++i];
            if (v.size() != 1 || v[0] < '0' || v[0] > '3') return usage();
            hifi = v[0] - '0';
        } else if (arg == "--boxes" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            // Zero is refused because it stands for a drive without boxes. A number too large for
            // long is clamped by strtol and so fails the upper bound.
            if (*end || n < 1 || n > 200) return usage();
            boxes = int(n);
        } else if (world.empty() && arg.rfind("--", 0) != 0) {
            // Only the first plain word is the world; a second one falls through to usage().
            world = arg;
        } else {
            return usage();
        }
    }
    if (world.empty()) return usage();
    // Must come before the Drive is built, since its constructor loads the circuit by paths
    // relative to the current folder.
    if (::chdir(world.c_str()) != 0) {
        std::fprintf(stderr, "route_drive: no world folder %s\n", world.c_str());
        return 1;
    }
    // The game's stop messages go to the terminal.
    platform::set_message_box_handler([](const char*, const char* text) {
        std::fprintf(stderr, "%s\n", text ? text : "");
        return 0;
    });

    Drive drive(hifi);
    if (boxes) return drop_and_report(drive, boxes, seconds);
    const long steps = std::lround(seconds / 0.02);
    float low = 1e9f, high = -1e9f, shortest = 1e9f;
    int submerged = 0;
    for (long n = 1; n <= steps; ++n) {
        drive.step();
        const Report r = drive.report();
        if (!finite(r.position) || !std::isfinite(r.speed_kmh) || !finite(drive.car().velocity)) {
            print(r);
            std::printf("route_drive: the truck's state is no longer a number at t=%.2f\n", r.time);
            return 1;
        }
        low = std::min(low, r.position.z);
        high = std::max(high, r.position.z);
        // With no wheel on the ground report() gives a ride of 0, which would win the minimum, so
        // those steps are left out.
        if (r.touching > 0) shortest = std::min(shortest, r.ride);
        submerged += r.submerged ? 1 : 0;
        // Five steps of 20 ms make the 0.1 s between lines.
        if (n % 5 == 0) print(r);
    }
    const Report r = drive.report();
    // Progress is a net distance: metres driven backwards are taken off again, from the laps too.
    std::printf("summary: %.1f s, %.0f m along the centre line, %.2f laps, climbed %.1f m, shortest suspension %.3f m,"
                " %d steps in water\n",
                r.time, r.progress, r.progress / drive.lap_length(), high - low, shortest, submerged);
    std::printf("rooms:");
    for (const std::string& room : drive.rooms()) std::printf(" %s", room.c_str());
    std::printf("\n");
    return 0;
}

}  // namespace route_drive
