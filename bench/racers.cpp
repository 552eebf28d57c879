// One frame of eight computer racers on the generated circuit, mid-race: the driving decisions
// alone, and with the trucks' physics and collision.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "tools/route_drive/route_drive.h"
#include "tools/worldgen/worldgen.h"
#include "scene/roads/room_roads.h"
#include "vehicle/racer.h"

namespace {

namespace fs = std::filesystem;

struct Race {
    fs::path home = fs::current_path();
    fs::path folder = fs::temp_directory_path() / ("haulway_bench_racers_" + std::to_string(::getpid()));
    std::unique_ptr<route_drive::Drive> drive;
    std::vector<std::unique_ptr<AIVehicle>> rivals;
    Race() {
        fs::create_directories(folder);
        worldgen::generate_world(folder);
        fs::current_path(folder);
        drive = std::make_unique<route_drive::Drive>(3, 8);
        RacerGame& game = racer_game();
        game.humanCount = 0;
        game.detailOverride = -1;
        for (int k = 0; k < 8; ++k) {
            rivals.push_back(std::make_unique<AIVehicle>(&drive->car(k), RacerRecord{}, k));
            game.trucks.push_back(&drive->car(k));
            rivals.back()->start();
        }
        // Twenty seconds into the race: the field strung out along the road.
        for (int step = 0; step < 1000; ++step) frame();
    }
    ~Race() {
        rivals.clear();
        drive.reset();
        fs::current_path(home);
        fs::remove_all(folder);
    }
    void frame() {
        sim_time::tick();
        for (auto& r : rivals) r->run();
    }
};

Race& race() {
    static Race r;
    return r;
}

// The rivals' frames with physics and collision (the model's step runs inside).
void BM_RacersFrame(benchmark::State& state) {
    Race& r = race();
    for (auto _ : state) r.frame();
}
BENCHMARK(BM_RacersFrame);

// The driving decisions alone: the road search and look-ahead each rival makes, without the step.
void BM_RacersDecisions(benchmark::State& state) {
    Race& r = race();
    for (auto _ : state) {
        for (auto& rival : r.rivals) {
            RoadList* net = room_road_list(rival->model->space_node);
            double d, turn = 0, drop = 0, budget = 100;
            int32_t s;
            _Road* road = road_find_nearest(net, rival->model->body_matrix, d, s, nullptr, 0, nullptr);
            if (road) benchmark::DoNotOptimize(road_look_ahead(road, rival->model->body_matrix, s < 0 ? -1 - s : s, turn, drop, budget));
        }
    }
}
BENCHMARK(BM_RacersDecisions);

}  // namespace
