// The truck on the generated circuit: one wheel's ground query (the room's named trees, or the whole
// room), one truck's step with its contacts, eight trucks' steps, a box of twenty collision points
// settling on the road, and twenty trash boxes falling in a heap.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "bench/generated_world.h"
#include "collision/box_contact_queries.h"
#include "collision/box_view.h"
#include "collision/wheel_contact_step.h"
#include "collision/trash_box.h"
#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "tools/route_drive/route_drive.h"

namespace {

namespace fs = std::filesystem;

// The generated world the drives run in.
const fs::path& world() {
    static const GeneratedWorld generated("collision");
    return generated.folder();
}

// Trucks that have driven some way round the circuit from the start.
std::unique_ptr<route_drive::Drive> drive_on(int trucks, int hifi = 3) {
    fs::current_path(world());
    auto drive = std::make_unique<route_drive::Drive>(hifi, trucks);
    while (drive->time() < 20.0) drive->step();
    return drive;
}

void BM_WheelGroundQuery(benchmark::State& state) {
    auto drive = drive_on(1);
    _Car_V& car = drive->car();
    car.input.road_wall_collision = int16_t(state.range(0));
    const T_Vector probe =
        carm::point_through(car.body_matrix, car.wheel_points[0] - T_Vector(0, 0, car.hmin[0] + car.wheel_radius[0]));
    for (auto _ : state) {
        car.ground[0] = car.ground_prev[0];
        benchmark::DoNotOptimize(wheel_contact_step(car, 0, probe));
    }
    state.SetLabel(state.range(0) ? "named trees" : "the whole room");
}
BENCHMARK(BM_WheelGroundQuery)->Arg(1)->Arg(0);

// Steps of the trucks' models; the view's world parts are kept up between the timed steps.
void run_steps(benchmark::State& state, int trucks, int hifi = 3) {
    auto drive = drive_on(trucks, hifi);
    long n = 0;
    for (auto _ : state) {
        drive->drive();
        if (++n % 25 == 0) {
            state.PauseTiming();
            drive->view();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * trucks);
}

void BM_TruckStepOnTheRoute(benchmark::State& state) { run_steps(state, 1); }
BENCHMARK(BM_TruckStepOnTheRoute);

// The low-fidelity integrator with its leading-axle solver (target: 10 us a step).
void BM_LowFidelityTruckStepOnTheRoute(benchmark::State& state) { run_steps(state, 1, 1); }
BENCHMARK(BM_LowFidelityTruckStepOnTheRoute);

void BM_EightTrucksOnTheRoute(benchmark::State& state) { run_steps(state, 8); }
BENCHMARK(BM_EightTrucksOnTheRoute);

// A crate of twenty collision points (its corners and the middles of its edges) a hand's breadth
// above the road where the truck stands, falling 0.2 m in the step: every bottom point meets the road.
void BM_TwentyPointBoxQuery(benchmark::State& state) {
    auto drive = drive_on(1);
    const _Car_V& car = drive->car();
    BoxView box;
    box.space = car.space_node;
    box.box_mode = BOX_DETAIL_POINTS;
    box.radius = 1.6f;
    box.extent[0] = box.extent[1] = 0.25f;
    box.extent[2] = 1.2f;
    for (float x : {-1.0f, 0.0f, 1.0f})
        for (float y : {-1.0f, 0.0f, 1.0f})
            for (float z : {-0.5f, 0.5f})
                if (!(x == 0 && y == 0)) box.points.push_back(T_Vector(x, y, z));
    for (float x : {-1.0f, 1.0f})
        for (float y : {-1.0f, 1.0f}) box.points.push_back(T_Vector(x, y, 0));
    box.clear_point_memory();
    box.matrix.row[3] = car.ground[0].point + T_Vector(0, 0, 0.6f);
    T_Matrix::invert(box.inv_matrix, box.matrix);
    T_Matrix to = box.matrix;
    to.row[3].z -= 0.2f;
    int contact = 0;
    for (auto _ : state) {
        float fraction = 1, depth = 0;
        vrCollision record;
        contact = points_contact(box, to, fraction, depth, record, 0);
        benchmark::DoNotOptimize(fraction);
    }
    state.SetLabel(std::to_string(box.points.size()) + " points, result " + std::to_string(contact));
}
BENCHMARK(BM_TwentyPointBoxQuery);

}  // namespace

// Twenty trash boxes falling in a heap onto the start straight, colliding with the road and each
// other: one tick of all their tasks. Every three seconds (untimed) the heap is dropped again.
void BM_TwentyTrashBoxesOnTheRoute(benchmark::State& state) {
    fs::current_path(world());
    route_drive::Drive drive(3, 1);
    drive.braking = true;
    auto foot = [&](int k) {
        return drive.on_start_straight(20.0f + 1.6f * float(k % 4), 1.6f * float(k / 4 % 2)) +
               T_Vector(0.3f * float(k / 8), 0.2f * float(k / 8), 0.3f + 1.4f * float(k / 8));
    };
    for (int k = 0; k < 20; ++k) drive.drop_box(k % 3, foot(k));
    int steps = 0;
    for (auto _ : state) {
        if (++steps % 150 == 0) {
            state.PauseTiming();
            for (int k = 0; k < drive.boxes(); ++k) drive.redrop_box(k, foot(k));
            state.ResumeTiming();
        }
        sim_time::tick();
        drive.run_boxes();
    }
}
BENCHMARK(BM_TwentyTrashBoxesOnTheRoute);
