// One frame of eight computer racers on the generated circuit, mid-race, as the race makes them (the
// truck object under the racer's driving), every one simulated: the racers' frames (driving, physics
// model, the truck's move with collision, damage), and the driving decisions alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "bench/generated_world.h"
#include "scene/roads/room_roads.h"
#include "tests/race/racer_trucks.h"

namespace {

namespace fs = std::filesystem;

struct Race {
    fs::path home = fs::current_path();
    GeneratedWorld world{"racers"};
    std::unique_ptr<truck_test::Circuit> circuit;
    std::vector<std::unique_ptr<RacerTruck>> racers;
    Race() {
        fs::current_path(world.folder());
        circuit = std::make_unique<truck_test::Circuit>();
        racer_trucks::start_racers(-1);
        for (int k = 0; k < 8; ++k)
            racers.emplace_back(racer_trucks::racer_on_slot(*circuit, k, k % tech_model_count));
        // Twenty seconds into the race: the field strung out along the road.
        for (int step = 0; step < 1000; ++step) frame();
    }
    ~Race() {
        racer_trucks::stop_racers();
        racers.clear();
        circuit.reset();
        fs::current_path(home);
    }
    void frame() {
        sim_time::tick();
        for (auto& r : racers) r->run();
    }
};

Race& race() {
    static Race r;
    return r;
}

void BM_RacersFrame(benchmark::State& state) {
    Race& r = race();
    for (auto _ : state) r.frame();
}
BENCHMARK(BM_RacersFrame)->Unit(benchmark::kMicrosecond);

// The road search and look-ahead each racer makes, without the step.
void BM_RacersDecisions(benchmark::State& state) {
    Race& r = race();
    for (auto _ : state) {
        for (auto& racer : r.racers) {
            const _Car_V* model = racer->AIVehicle::model;
            RoadList* net = room_road_list(model->space_node);
            double d, turn = 0, drop = 0, budget = 100;
            int32_t s;
            _Road* road = road_find_nearest(net, model->body_matrix, d, s, nullptr, 0, nullptr);
            if (road)
                benchmark::DoNotOptimize(
                    road_look_ahead(road, model->body_matrix, s < 0 ? -1 - s : s, turn, drop, budget));
        }
    }
}
BENCHMARK(BM_RacersDecisions)->Unit(benchmark::kMicrosecond);

}  // namespace
