// The nine truck makes: their figures for the technical data and their scene models with the
// node names that the technical data, the truck object, the race and the cab look up.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "tools/worldgen/formats/geometry.h"
#include "tools/worldgen/formats/scene_file.h"

namespace worldgen {

// A make as the shop sells it.
struct TruckMake {
    const char* car_node;  // the model's root node; its prefix is the same with a capital
    const char* code;      // the catalogue's model code
    double mass;           // kg, the truck with its empty cargo body
    double capacity;       // kg of cargo
    int horse_power;
    int gears;             // forward gears
    int price;
    int paint;             // palette entry of its paint
};
const std::vector<TruckMake>& truck_makes();

// Where the truck meets the world, with or without its cargo body: the technical data's
// geometry section of each (TECH%d for races without cargo, TECH%dL for deliveries and the town).
struct TruckGeometry {
    Vec3 centre_of_mass;
    Vec3 collision_centre;
    double collision_radius = 4.6;
    std::vector<Vec3> corner_marks;
};

// Mechanical horsepower in watts: the shop's horse_power is the engine's rated power.
inline constexpr double kWattsPerHorsePower = 745.7;
// The physics' full-throttle torque curve, T(w) = Tmax exp(-(|w - W| / 1.5 W)^4) above its peak at
// W: its power T(w) w is greatest at 1.877 W, where it is kEnginePowerPeak Tmax W.
inline constexpr double kEnginePowerPeak = 1.67;
// The engine speed, as a multiple of W, at which a truck in its top gear tops out on the road.
inline constexpr double kTopSpeedRevs = 2.5;

// Model frame: x to the right, y forward, z up; the origin on the ground midway between the axles.
struct TruckFigures {
    double mass = 9000;                 // kg, tractor and empty box body
    double capacity = 5000;             // kg of cargo
    double max_torque = 680;            // N m, the torque curve's peak
    double brake_force = 90000;         // N, all wheels together
    double wheel_radius = 0.52;         // m
    double front_wheel_thickness = 0.36, rear_wheel_thickness = 0.36;
    double final_drive = 3.0;
    double reverse_ratio = -9.0;
    std::vector<double> gear_ratios{7.0, 4.3, 2.7, 1.7, 1.15};
    double rpm_at_max_power = 1900;
    double body_mass = 1500, body_height = 2.4, body_square = 12.0, cargo_pick_load = 8000;
    Vec3 cargo_bottom_centre{0, -1.3, 1.0};
    Vec3 eye{-0.55, 2.9, 2.55};
    double view_pitch_degrees = -5.0;
    Vec3 inertia{57000, 13700, 52500};  // about x (pitch), y (roll), z (yaw)
    std::array<Vec3, 4> wheel_centre{};
    std::array<Vec3, 4> suspension_point{};  // half a tyre outward from each wheel centre
    double h_min = 0.1, h_max = 0.35;
    double spring = 300000, damping = 15000;
    double rubber_collision = 0.3, slide_collision = 0.5;
    TruckGeometry bare, loaded;  // without and with the cargo body
    std::vector<Vec3> tv_cameras;
    Vec3 tv_camera_corner;
    Vec3 smoke_position, smoke_direction{0, 0, 1};
    Vec3 flame_place;
    // Fara_FL, Fara_FR, Fara_BL, Fara_BR, Fara_BLs, Fara_BRs.
    std::array<Vec3, 6> lamps{};
    int horse_power = 300;
    int price = 60000;
    // The body's outline: half width, front and back ends, cab top, box top.
    double half_width = 1.25, front = 3.7, back = -4.1, cab_back = 1.6, cab_top = 3.4, box_top = 3.8;
    int paint = 0;
};

struct TruckNodeNames {
    std::string car_node, prefix;
    std::array<std::string, 4> wheel_space, lamp_space, wheel_node, marker_lamp;  // fl, fr, bl, br
    std::string cockpit_space, hit_node, panel_mask;
};

struct TruckModel {
    TruckMake make;
    TruckFigures figures;
    TruckNodeNames names;
};

TruckModel make_truck_model(const TruckMake& make);
std::vector<TruckModel> truck_models();

// Top-level blocks of a truck's scene model: the root group (body, damage keys, wheels, hit node,
// marker lamps, glow and test keys, flame, shadow key, head lamps), the wheel, cockpit and lamp
// spaces with their keys and reflectors, and its cab with the cab's spaces.
std::vector<Block> truck_model_blocks(const TruckModel& truck);
// The dashboard the chase view shows, once in every scene: "Panel" with its gear, automatic,
// parking and odometer keys, and the panel, tachometer and speedometer spaces.
std::vector<Block> dashboard_blocks();

// The nine damage keys' short names and stages above intact (key 0 the whole front).
struct DamageKey {
    const char* name;
    int stages;
};
inline constexpr DamageKey kDamageKeys[9] = {{"1", 4}, {"FC", 3}, {"FR", 3}, {"FL", 3}, {"R", 1},
                                             {"L", 1}, {"BR", 3}, {"BL", 3}, {"BC", 1}};

}  // namespace worldgen
