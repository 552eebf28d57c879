// Rivals on the generated circuit: released on the start like the race's start light does, each
// drives its laps by itself on the road network and finishes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "collision/bump_random.h"
#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "tests/generated_world.h"
#include "tools/route_drive/route_drive.h"
#include "vehicle/racer.h"
#include "vehicle/racer_rules.h"

namespace {

struct Driver {
    int32_t lastCheckpoint = 0, lapsToGo = 0;
    double finishTime = 100000.0;
    uint8_t flags = 0;
};

class RacerCircuit : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        folder_ = std::filesystem::temp_directory_path() / ("haulway-racers-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        test_world::copy_default_world(folder_);
        std::filesystem::current_path(folder_);
    }
    void TearDown() override {
        racer_game() = RacerGame{};
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path old_, folder_;
};


// One race of n rivals standing one behind the other on the start; returns their finish times
// (100000 for one that did not finish within the time).
struct RaceResult {
    std::vector<double> finish;
    std::vector<uint8_t> flags;
    double longestStand = 0;  // the longest a rival stood still after the start, seconds
    int glided = 0;           // rivals that glided at some time
};

RaceResult race(int n, int mode, int detail, double seconds) {
    // Each race from the road bumps' first draw, as a fresh program makes them: a simulated truck's
    // wheels draw them, and the second race would otherwise go on from where the first left off.
    set_bump_random_seed(1);
    route_drive::Drive drive(3, n);
    RacerGame& game = racer_game();
    game = RacerGame{};
    game.raceMode = mode;
    game.humanCount = 0;
    game.detailOverride = detail;
    std::vector<Driver> drivers(static_cast<size_t>(n), Driver{});
    std::vector<std::unique_ptr<AIVehicle>> rivals;
    for (int k = 0; k < n; ++k) {
        Driver& d = drivers[size_t(k)];
        d.lapsToGo = race_lap_count(mode);
        rivals.push_back(std::make_unique<AIVehicle>(&drive.car(k), RacerRecord{&d.lastCheckpoint, &d.lapsToGo,
                                                                                &d.finishTime, &d.flags, k},
                                                     k));
        game.trucks.push_back(&drive.car(k));
    }
    // The camera stands at the grid.
    game.camera = drive.car(0).body_matrix.row[3] + T_Vector(0, 0, 3);
    for (auto& r : rivals) r->start();
    RaceResult result;
    std::vector<double> still(size_t(n), 0.0);
    std::vector<bool> glided(size_t(n), false);
    for (int step = 0; step < int(seconds * 50); ++step) {
        sim_time::tick();
        bool all = true;
        for (int k = 0; k < n; ++k) {
            AIVehicle& r = *rivals[size_t(k)];
            const T_Vector before = drive.car(k).body_matrix.row[3];
            r.run();
            glided[size_t(k)] = glided[size_t(k)] || r.kinematic;
            const T_Vector moved = drive.car(k).body_matrix.row[3] - before;
            const bool finished = drivers[size_t(k)].flags & kRacerFinished;
            still[size_t(k)] = (!finished && dot(moved, moved) < 1e-6f) ? still[size_t(k)] + 0.02 : 0.0;
            result.longestStand = std::max(result.longestStand, still[size_t(k)]);
            all = all && finished;
        }
        if (all) break;
    }
    for (const Driver& d : drivers) {
        result.finish.push_back(d.finishTime);
        result.flags.push_back(d.flags);
    }
    for (bool g : glided) result.glided += g;
    return result;
}

}  // namespace

// Eight rivals, the camera at the grid deciding who is simulated: every one finishes its three laps,
// none stands for long, and a second race gives the same finish times to the bit.
TEST_F(RacerCircuit, EightRivalsFinishThreeLapsTheSameEveryTime) {
    const RaceResult first = race(8, 402, 0, 900);
    for (size_t k = 0; k < first.finish.size(); ++k) {
        EXPECT_TRUE(first.flags[k] & kRacerFinished) << "rival " << k;
        EXPECT_LT(first.finish[k], 900.0) << "rival " << k;
    }
    EXPECT_LT(first.longestStand, 30.0);
    EXPECT_GT(first.glided, 0);
    const RaceResult second = race(8, 402, 0, 900);
    EXPECT_EQ(first.finish, second.finish);
}

// Simulated all the way (the override the benchmark and tests use): eight rivals, three laps each.
TEST_F(RacerCircuit, SimulatedRivalsFinishTheirLaps) {
    const RaceResult r = race(8, 402, -1, 900);
    for (size_t k = 0; k < r.finish.size(); ++k) EXPECT_TRUE(r.flags[k] & kRacerFinished) << "rival " << k;
    EXPECT_EQ(r.glided, 0);
    EXPECT_LT(r.longestStand, 30.0);
}
