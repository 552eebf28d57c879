// One physics frame of one truck, and of eight, driving on flat ground with the fixed 20 ms step.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "physics/tech_data.h"
#include "tests/physics/flat_ground.h"
#include "tests/physics/truck_fixture.h"

namespace {

FlatGround ground;

// Loads the fixture truck once, from a scratch directory.
void load_tech_data() {
    static bool loaded = false;
    if (loaded) return;
    const auto home = std::filesystem::current_path();
    char pattern[] = "/tmp/haulway_bench_physics_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    std::filesystem::current_path(dir);
    truck_fixture::truck_ini().write("truck.ini");
    truck_fixture::tech_file().write("trucks.tch");
    LoadGameConfig();
    LoadTechGeometry("TECH%d");
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
    set_car_world(&ground);
    sim_time::set_fixed_step(20);
    loaded = true;
}

// Trucks side by side, rolling in a gentle left-hand curve once past the start hold.
std::vector<std::unique_ptr<_Car_V>> make_trucks(int n) {
    load_tech_data();
    std::vector<std::unique_ptr<_Car_V>> trucks;
    for (int i = 0; i < n; ++i) {
        T_Matrix start;
        start.row[3] = T_Vector(i * 6.0f, 0, 0);
        auto car = std::make_unique<_Car_V>(nullptr, start, 0);
        car->set_mode(3);
        car->input.throttle_key = 1;
        trucks.push_back(std::move(car));
    }
    for (int f = 0; f < 200; ++f) {
        sim_time::tick();
        for (auto& car : trucks) car->run();
    }
    for (auto& car : trucks) car->input.steering = 0.1f;
    return trucks;
}

void run_frames(benchmark::State& state, int n) {
    auto trucks = make_trucks(n);
    int frames = 0;
    for (auto _ : state) {
        sim_time::tick();
        for (auto& car : trucks) car->run();
        // Keep the trucks in a realistic speed range: brake for a while every few seconds.
        const bool braking = (++frames / 150) % 2 == 1;
        for (auto& car : trucks) {
            car->input.throttle_key = braking ? 0 : 1;
            car->input.brake_key = braking ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(trucks.front()->body_matrix);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_PhysicsStepOneTruck(benchmark::State& state) { run_frames(state, 1); }
void BM_PhysicsStepEightTrucks(benchmark::State& state) { run_frames(state, 8); }

}  // namespace

BENCHMARK(BM_PhysicsStepOneTruck);
BENCHMARK(BM_PhysicsStepEightTrucks);
