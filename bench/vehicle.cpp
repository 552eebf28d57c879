// Eight trucks' frames (VEHICLE::RUN: physics model, box move with collision, damage) driving the
// generated circuit from its grid; the time is one frame of all eight.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/generated_world.h"
#include "tests/vehicle/circuit.h"

namespace fs = std::filesystem;

namespace {

void EightTrucksFrame(benchmark::State& state) {
    const GeneratedWorld world("vehicle");
    const fs::path old = fs::current_path();
    fs::current_path(world.folder());
    {
        truck_test::Circuit circuit;
        std::vector<std::unique_ptr<_Vehicle>> trucks;
        for (int k = 0; k < 8; ++k) {
            // The staggered grid: 24 m apart, every other one 6 m to the right.
            const T_Matrix ground = circuit.pose_at(-24.0f * float(k), (k % 2) ? 6.0f : 0.0f);
            trucks.emplace_back(circuit.truck(ground, k % tech_model_count, k == 0));
        }
        for (auto _ : state) {
            sim_time::tick();
            for (auto& t : trucks) {
                t->carv->input.throttle_axis = t->carv->speed_forward < 14.0f ? 1.0f : 0.0f;
                t->run();
            }
        }
        trucks.clear();
    }
    fs::current_path(old);
}
BENCHMARK(EightTrucksFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
