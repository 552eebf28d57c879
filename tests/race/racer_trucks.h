// Computer racers as the race makes them (the truck object under the racer's driving) on the
// generated circuit with every world part in place, outside a race scene: the race's truck list
// holds them, so each sees the others as its traffic.
#pragma once

#include <memory>
#include <vector>

#include "physics/car_v.h"
#include "race/career/career.h"
#include "race/participants.h"
#include "race/racer_truck.h"
#include "tests/vehicle/circuit.h"

namespace racer_trucks {

// A racer on its grid slot (24 m apart, every other one 6 m to the right), listed in the race and
// released.
inline RacerTruck* racer_on_slot(truck_test::Circuit& circuit, int slot, int model) {
    const T_Matrix ground = circuit.pose_at(-24.0f * float(slot), (slot % 2) ? 6.0f : 0.0f);
    const T_Matrix body = vehicle_rows[model].body_matrix * ground;
    auto* car = new _Car_V(circuit.room_at(ground), body, model);
    car->set_mode(3);
    auto* racer = new RacerTruck(car, 1, nullptr);
    racer->set_racer_index(slot);
    race_vehicles().add(racer);
    racer->set_start_permission(1);
    return racer;
}

// A race of racers only; `detail` is their level-of-detail word (below 0 every racer is simulated).
// Outside a race there is no career game: a game left by a race run earlier in the process would give
// each racer its driver's lap count, and a racer crossing the finish room would finish there.
inline void start_racers(int32_t detail) {
    current_game().reset();
    racer_game() = RacerGame{};
    racer_game().humanCount = 0;
    racer_game().detailOverride = detail;
    race_vehicles().clear();
}

inline void stop_racers() {
    race_vehicles().clear();
    racer_game() = RacerGame{};
}

}  // namespace racer_trucks
