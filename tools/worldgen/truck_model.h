// The racing truck: its figures for the technical data and its scene model with the node names
// that the technical data and the truck object look up.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "tools/worldgen/geometry.h"
#include "tools/worldgen/scene_file.h"

namespace worldgen {

// Model frame: x to the right, y forward, z up; the origin on the ground midway between the axles.
struct TruckFigures {
    double mass = 9000;                 // kg, tractor and empty box body
    double max_torque = 2400;           // N m
    double brake_force = 90000;         // N, all wheels together
    double wheel_radius = 0.52;         // m
    double front_wheel_thickness = 0.36, rear_wheel_thickness = 0.36;
    double final_drive = 3.0;
    double reverse_ratio = -9.0;
    std::vector<double> gear_ratios{7.0, 4.3, 2.7, 1.7, 1.15};  // the model has five forward gears
    double rpm_at_max_power = 1900;
    double body_mass = 1500, body_height = 2.4, body_square = 12.0, cargo_pick_load = 8000;
    Vec3 cargo_bottom_centre{0, -1.3, 1.0};
    Vec3 eye{-0.55, 2.9, 2.55};
    double view_pitch_degrees = -5.0;
    Vec3 inertia{57000, 13700, 52500};  // about x (pitch), y (roll), z (yaw)
    std::array<Vec3, 4> wheel_centre{Vec3{-1.0, 2.4, 0.52}, Vec3{1.0, 2.4, 0.52}, Vec3{-1.0, -2.0, 0.52},
                                     Vec3{1.0, -2.0, 0.52}};
    std::array<Vec3, 4> suspension_point{};  // half a tyre outward from each wheel centre
    double h_min = 0.1, h_max = 0.35;
    double spring = 300000, damping = 15000;
    double rubber_collision = 0.3, slide_collision = 0.5;
    Vec3 centre_of_mass{0, 0.35, 1.25};
    Vec3 collision_centre{0, -0.3, 1.8};
    double collision_radius = 4.6;
    std::vector<Vec3> corner_marks;
    std::vector<Vec3> tv_cameras{Vec3{0, -14, 5}, Vec3{-8, 6, 3}, Vec3{8, 6, 3}};
    Vec3 tv_camera_corner{1.3, 3.7, 3.4};
    Vec3 smoke_position{-1.15, 1.3, 3.7};
    Vec3 smoke_direction{0, 0, 1};
    Vec3 flame_place{0, 3.2, 1.2};
    // Fara_FL, Fara_FR, Fara_BL, Fara_BR, Fara_BLs, Fara_BRs.
    std::array<Vec3, 6> lamps{Vec3{-0.95, 3.72, 0.62}, Vec3{0.95, 3.72, 0.62}, Vec3{-1.05, -4.12, 0.85},
                              Vec3{1.05, -4.12, 0.85}, Vec3{-1.05, -4.12, 1.05}, Vec3{1.05, -4.12, 1.05}};
    int horse_power = 1100;
    int price = 120000;
};

struct TruckNodeNames {
    std::string car_node = "truck1";
    std::string prefix = "Truck1";
    std::array<std::string, 4> wheel_space{"truck1_ws_fl", "truck1_ws_fr", "truck1_ws_bl", "truck1_ws_br"};
    std::string cockpit_space = "truck1_cockpit";
    // Front left, front right, back left, back right.
    std::array<std::string, 4> lamp_space{"truck1_lamp_fl", "truck1_lamp_fr", "truck1_lamp_bl", "truck1_lamp_br"};
    std::string hit_node = "truck1_hit";
    std::array<std::string, 4> wheel_node{"truck1_wheel_fl", "truck1_wheel_fr", "truck1_wheel_bl", "truck1_wheel_br"};
    std::array<std::string, 4> marker_lamp{"truck1_gab_fl", "truck1_gab_fr", "truck1_gab_bl", "truck1_gab_br"};
};

struct TruckModel {
    TruckFigures figures;
    TruckNodeNames names;
};

TruckModel make_truck_model();
// Top-level blocks of the truck's scene model: the root group (body, wheels, hit node, marker
// lamps), the wheel, cockpit and lamp spaces.
std::vector<Block> truck_model_blocks(const TruckModel& truck);

}  // namespace worldgen
