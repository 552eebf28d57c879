// The nine truck makes, from a light four-speed tractor to a heavy five-speed one, and the figures
// and node names each make's model is built with.
#include <cctype>
#include <cmath>

#include "tools/worldgen/formats/palette.h"
#include "tools/worldgen/trucks/truck_model.h"

namespace worldgen {

const std::vector<TruckMake>& truck_makes() {
    static const std::vector<TruckMake> kMakes = {
        {"zarech", "ZR300", 6000, 3000, 180, 4, 30000, pal::kKerbRed},
        {"valkyr", "VK150", 6600, 3500, 215, 4, 37000, pal::kTruckBlue + 11},
        {"haul", "HS20H", 7200, 4000, 250, 4, 45000, pal::kYellow + 13},
        {"nordika", "ND15Q", 7800, 4500, 285, 5, 54000, pal::kGreen + 20},
        {"brax", "BX100", 8400, 5000, 320, 5, 63000, pal::kOrange},
        {"torino", "TR90J", 9000, 5500, 350, 5, 73000, pal::kGrey + 29},
        {"king", "KW200", 9700, 6000, 385, 5, 84000, pal::kBrick + 12},
        {"volgar", "VG20H", 10300, 6500, 420, 5, 96000, pal::kMetal + 5},
        {"mistral", "MS77H", 11000, 7000, 450, 5, 110000, pal::kTruckBlue + 5},
    };
    return kMakes;
}

namespace {

// The eight corners of a box, as collision marks.
std::vector<Vec3> corners(double half_width, double back, double front, double low, double high) {
    std::vector<Vec3> out;
    for (double x : {-half_width, half_width})
        for (double y : {back, front})
            for (double z : {low, high}) out.push_back({x, y, z});
    return out;
}

}  // namespace

TruckModel make_truck_model(const TruckMake& make) {
    TruckModel t;
    t.make = make;
    TruckFigures& f = t.figures;
    // 0 for the lightest make, 1 for the heaviest: the bigger truck is longer, taller and wider.
    const double s = (make.mass - 6000.0) / 5000.0;
    f.mass = make.mass;
    f.capacity = make.capacity;
    f.horse_power = make.horse_power;
    f.price = make.price;
    f.paint = make.paint;
    f.rpm_at_max_power = 1800 + 20 * std::round(5 * s);
    // The engine's peak power is its rated power (1 hp = 745.7 W). The physics' torque curve has its
    // peak torque at the speed the data names and holds most of it above that speed, so the engine's
    // power keeps growing to kEnginePowerPeak times that torque's power at that speed (reached at
    // 1.877 times the speed): the peak torque is the rated power over that product.
    const double w = 2.0 * kPi * f.rpm_at_max_power / 60.0;
    f.max_torque = std::round(make.horse_power * kWattsPerHorsePower / (kEnginePowerPeak * w));
    f.brake_force = std::round(make.mass * 10.0 / 1000.0) * 1000.0;
    f.gear_ratios = make.gears == 4 ? std::vector<double>{6.2, 3.5, 2.0, 1.2} : std::vector<double>{7.0, 4.3, 2.7, 1.7, 1.15};
    f.wheel_radius = 0.48 + 0.06 * s;
    // The top speed comes from the gearing: there is no air drag, and the rolling drag asks for much
    // less than the rated power at a truck's speeds, so the truck tops out where the engine, revved
    // far past its power peak in the top gear, gives up its torque. The final drive puts that point
    // (kTopSpeedRevs times the speed of maximum torque) at 120 km/h for the lightest make and at
    // 145 km/h for the heaviest, whose power is the larger for its weight.
    const double top_speed = (120.0 + 25.0 * s) / 3.6;
    f.final_drive = std::round(100.0 * kTopSpeedRevs * w * f.wheel_radius / (f.gear_ratios.back() * top_speed)) / 100.0;
    f.front_wheel_thickness = 0.32 + 0.04 * s;
    f.rear_wheel_thickness = 0.36 + 0.06 * s;
    f.half_width = 1.2 + 0.07 * s;
    f.front = 3.4 + 0.4 * s;
    f.back = -(3.6 + 1.2 * s);
    f.cab_back = f.front - 1.9 - 0.2 * s;
    f.cab_top = 3.2 + 0.35 * s;
    f.box_top = 3.5 + 0.5 * s;
    const double axle_front = f.front - 1.25, axle_back = f.back + 1.8 + 0.2 * s;
    const double track = f.half_width - 0.22;
    f.wheel_centre = {Vec3{-track, axle_front, f.wheel_radius}, Vec3{track, axle_front, f.wheel_radius},
                      Vec3{-track, axle_back, f.wheel_radius}, Vec3{track, axle_back, f.wheel_radius}};
    for (int w = 0; w < 4; ++w) {
        const double half = 0.5 * (w < 2 ? f.front_wheel_thickness : f.rear_wheel_thickness);
        const double outward = (w % 2 == 0) ? -1.0 : 1.0;
        f.suspension_point[static_cast<size_t>(w)] = f.wheel_centre[static_cast<size_t>(w)] + Vec3{outward * half, 0, 0};
    }
    // A box of uniform density for the inertia, the axes as the physics model takes them.
    const double length = f.front - f.back, width = 2 * f.half_width, height = f.box_top - 0.4;
    f.inertia = {std::round(make.mass * (length * length + height * height) / 12.0),
                 std::round(make.mass * (width * width + height * height) / 12.0),
                 std::round(make.mass * (length * length + width * width) / 12.0)};
    f.spring = std::round(make.mass * 33.0);
    f.damping = std::round(make.mass * 1.7);
    f.body_mass = std::round(1200 + 600 * s);
    f.body_height = f.box_top - 1.2;
    f.body_square = std::round((f.cab_back - 0.15 - f.back) * width * 10.0) / 10.0;
    f.cargo_pick_load = make.capacity * 1.6;
    f.cargo_bottom_centre = {0, 0.5 * (f.cab_back - 0.15 + f.back), -0.2};  // see the centre of mass below
    f.eye = {-0.55, f.front - 0.8, f.cab_top - 0.85};
    // The centre of mass sits low. The tyres' side force on dry asphalt reaches 1.26 times the load
    // when the truck slides sideways (1.5 x 0.6 x 1.4), and a sideways slide is what the steering
    // keys at speed end in: the truck stays on all four wheels only while half its track over the
    // height of that centre above the tyres' contact exceeds that, with room for the roll's swing
    // and a kerb. The physics hangs each wheel's contact half the suspension's travel and a wheel's
    // radius below its suspension point, 0.2 m under the model's ground, so the centre is placed
    // well below the axles: the bare truck's stands 0.37 m above the contact (half its track over
    // that is 3.1), and the cargo is reckoned from a floor under the body, so that a full load
    // raises it to 0.46 m (2.5): with the centre at the axles and the floor at the body's 1 m, the
    // loaded truck's centre stood 1.1 m above the contact (1.03), and a slide laid it on its side.
    // The box's coarse sphere keeps its place at the axles, so that what it meets lies ahead of,
    // beside or above the body as it does on the hull.
    const double com_bare = 0.25, com_loaded = 0.35, sphere_bare = 0.5, sphere_loaded = 0.6;
    f.bare.centre_of_mass = {0, 0.3 * axle_front, com_bare};
    f.bare.collision_centre = {0, 0.5 * (f.front + f.back), sphere_bare};
    f.bare.collision_radius = std::hypot(0.5 * (f.front - f.back), f.half_width, f.cab_top - sphere_bare);
    f.bare.corner_marks = corners(f.half_width, f.back, f.front, 0.35, f.cab_top);
    f.loaded.centre_of_mass = {0, 0.2 * axle_front, com_loaded};
    f.loaded.collision_centre = {0, 0.5 * (f.front + f.back), sphere_loaded};
    f.loaded.collision_radius = std::hypot(0.5 * (f.front - f.back), f.half_width, f.box_top - sphere_loaded);
    f.loaded.corner_marks = corners(f.half_width, f.back, f.front, 0.35, f.box_top);
    // The TV cameras' points, placed here in the model frame (the technical data has them from the
    // centre of mass). The second is where the chase camera and the TV shots look, 1.5 above the
    // centre of mass whatever the make. The fourth is the onboard mount, which looks back along the
    // truck: ahead of the cab and above it, clear of the body, the cab and the load low in its picture.
    f.tv_cameras = {Vec3{0, f.back - 10, 5}, Vec3{0, 0, 1.5}, Vec3{8, f.front + 2, 3},
                    Vec3{0, f.front + 2.0, f.box_top + 1.2}};
    f.tv_camera_corner = {f.half_width + 0.05, f.front, f.cab_top};
    f.smoke_position = {-f.half_width + 0.1, f.cab_back - 0.3, f.cab_top + 0.3};
    f.flame_place = {0, f.front - 0.5, 1.2};
    const double lamp_z = f.wheel_radius + 0.1;
    f.lamps = {Vec3{-f.half_width + 0.3, f.front + 0.02, lamp_z}, Vec3{f.half_width - 0.3, f.front + 0.02, lamp_z},
               Vec3{-f.half_width + 0.2, f.back - 0.02, 0.85}, Vec3{f.half_width - 0.2, f.back - 0.02, 0.85},
               Vec3{-f.half_width + 0.2, f.back - 0.02, 1.05}, Vec3{f.half_width - 0.2, f.back - 0.02, 1.05}};

    TruckNodeNames& n = t.names;
    const std::string c = make.car_node;
    n.car_node = c;
    // The technical data names no prefix: the car node with a capital first letter stands in.
    n.prefix = c;
    n.prefix[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(n.prefix[0])));
    static const char* const corner[4] = {"fl", "fr", "bl", "br"};
    for (size_t w = 0; w < 4; ++w) {
        n.wheel_space[w] = c + "_ws_" + corner[w];
        n.lamp_space[w] = c + "_lamp_" + corner[w];
        n.wheel_node[w] = c + "_wheel_" + corner[w];
        n.marker_lamp[w] = c + "_gab_" + corner[w];
    }
    n.cockpit_space = c + "_cockpit";
    n.hit_node = c + "_hit";
    n.panel_mask = "msk\\panel_" + c + ".msk";
    return t;
}

std::vector<TruckModel> truck_models() {
    std::vector<TruckModel> out;
    for (const TruckMake& make : truck_makes()) out.push_back(make_truck_model(make));
    return out;
}

}  // namespace worldgen
