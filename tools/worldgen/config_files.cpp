// The text configuration the game reads: truck.ini, the technical data (.tch) and net.cfg.
#include "tools/worldgen/config_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/routes/trash_boxes.h"
#include "tools/worldgen/trucks/truck_model.h"
#include "tools/worldgen/trucks/truck_parts.h"

namespace worldgen {

namespace {

std::string vec(const Vec3& v) {
    char text[96];
    std::snprintf(text, sizeof text, "%.3f %.3f %.3f", v.x, v.y, v.z);
    return text;
}

std::string num(double v) {
    char text[48];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// The same value for the four wheels.
std::string each_wheel(double v) {
    const std::string one = num(v);
    return one + " " + one + " " + one + " " + one;
}

class IniText {
public:
    void section(const char* name) {
        if (!text_.empty()) text_ += "\n";
        text_ += "[";
        text_ += name;
        text_ += "]\n";
    }
    void key(const char* name, const std::string& value) {
        text_ += name;
        text_ += "=";
        text_ += value;
        text_ += "\n";
    }
    void comment(const char* line) {
        text_ += "; ";
        text_ += line;
        text_ += "\n";
    }
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

}  // namespace

std::string truck_ini_text() {
    IniText ini;
    ini.comment("Haulway configuration, written by the world generator.");
    ini.section("ENV");
    // The menus' mode, which a first start chooses: a window of a sensible size on today's screens.
    ini.key("xres", "640");
    ini.key("yres", "480");
    ini.key("cres", "1");
    ini.key("xstretch", "1");
    ini.key("ystretch", "1");
    ini.key("ddraw", "off");
    ini.key("d3d", "off");
    ini.key("protectinput", "off");
    ini.key("bordin", "off");
    ini.key("alttab", "off");
    ini.key("mouse", "on");
    ini.key("joystick", "off");
    ini.key("sound", "on");
    ini.key("langv", "rus");
    ini.key("debugtime", "0");
    ini.key("numdev", "1");
    ini.key("stereo", "off");
    ini.key("net", "off");
    ini.key("table", "net.cfg");

    ini.section("RENDER");
    ini.key("statistic", "off");
    ini.key("clear", "0");
    ini.key("zbuf", "off");
    ini.key("antialiasing", "off");
    ini.key("ponly", "off");
    ini.key("intensity", "off");
    ini.key("fog", "off");
    ini.key("skyshift", "0");
    ini.key("ambient", "0.3");
    ini.key("detail", "100");
    ini.key("dcoeff", "1.0");
    ini.key("farplane", "100000.0");
    ini.key("nearplane", "1.0");
    ini.key("tanglimith", "314.15926");
    ini.key("xpyramid", "0.8");
    ini.key("ypyramid", "0.6");

    // The menus' settings at their defaults. The effect mask, the video word and the control
    // device stay out: their absence is what the first start fills in.
    ini.section("EFFECTS");
    for (const char* volume : {"sfxvol", "midivol", "engvol", "skivol", "sens", "power"}) ini.key(volume, "50");
    ini.key("autgb", "on");
    ini.key("hardacc", "off");
    ini.key("vmode", "off");
    ini.key("aicar", "4");
    ini.key("dollars", "30000");
    ini.key("fire", "off");
    ini.key("reduced", "off");
    ini.key("lastra", "off");
    ini.key("pf", "2");

    ini.section("INSTALL");
    ini.key("home", ".");
    ini.key("base", ".");
    ini.key("setup", "on");
    ini.key("mode", "minimal");
    ini.key("movie", ".");
    ini.key("SOURCE", ".");

    ini.section("JOYSTICK");
    ini.comment("The joystick is calibrated from the ranges the device reports; no keys are needed.");

    ini.section("CAR");
    ini.key("f5f6f7", "off");
    ini.key("tech_number", "1");
    ini.key("friction_coeff", "1.4");
    ini.key("collision_coeff", "0.5");
    ini.key("road_wall_collision", "off");
    ini.key("bolvan_show", "off");
    ini.key("maskXview0", "0 0 0 0 0");
    // The view begins behind the cab's roof at every window size and however far the panel sways,
    // so that no band of the windscreen is left undrawn (the cab is scaled from its 640 x 480 layout).
    ini.key("maskYview0", "-50 -50 -50 -50 -50");
    ini.key("maskYview1", "440 440 440 440 440");
    ini.key("maskYtile", "540 540 540 540 540");  // the cab panel picture's height
    ini.key("RoadWidthReducement", "1.0");
    ini.key("tch_file", kTechFileName);
    // The steering keys turn the wheels only as far as the tyres hold at the truck's speed: with
    // the plain limit a key held a second at a route's top speed before its first bend slid the
    // truck sideways on the asphalt until the tyres caught and laid it on its side.
    ini.key("default_ASS_steering", "on");
    ini.key("kmph", "on");
    // The driver's seat: no offset from the cab's own eye point.
    ini.key("Driver_Seat", "0 0 0");
    return ini.take();
}

namespace {

// A model's names: section "NODES%d". No prefix key: the car node with a capital first letter
// stands in, and the cab, shadow and lamp nodes are named from it.
void nodes_section(IniText& tch, const TruckModel& truck, int row) {
    const TruckNodeNames& n = truck.names;
    tch.section(("NODES" + std::to_string(row)).c_str());
    tch.key("car_node", n.car_node);
    for (int w = 0; w < 4; ++w) tch.key(("wheel_space" + std::to_string(w)).c_str(), n.wheel_space[w]);
    tch.key("cockpit_space", n.cockpit_space);
    tch.key("ffaral", n.lamp_space[0]);
    tch.key("ffarar", n.lamp_space[1]);
    tch.key("bfaral", n.lamp_space[2]);
    tch.key("bfarar", n.lamp_space[3]);
    tch.key("hit_node", n.hit_node);
    tch.key("collision_key", "CollisionKey");
    static const char* const wheel_keys[4] = {"wheel_node_fl", "wheel_node_fr", "wheel_node_bl", "wheel_node_br"};
    static const char* const gab_keys[4] = {"gab_node_fl", "gab_node_fr", "gab_node_bl", "gab_node_br"};
    for (int w = 0; w < 4; ++w) tch.key(wheel_keys[w], n.wheel_node[w]);
    for (int w = 0; w < 4; ++w) tch.key(gab_keys[w], n.marker_lamp[w]);
    tch.key("panel_mask", n.panel_mask);
    // Needles: 24 degrees a 50 rpm on the tachometer, one degree a km/h on the speedometer.
    tch.key("TachScale", "50 24");
    tch.key("SpeedScale", "1 1");
    const TruckFigures& f = truck.figures;
    tch.key("CabRWindow", num(f.half_width) + " 1 " + num(f.cab_top - f.eye.z + 1.0));
    tch.key("CabLWindow", num(f.half_width) + " 1 " + num(f.cab_top - f.eye.z + 1.0));
    const std::array<double, 4> glass = cab_front_window();
    tch.key("CabFrontWindow", num(glass[0]) + " " + num(glass[1]) + " " + num(glass[2]) + " " + num(glass[3]));
    tch.key("Drivers_neck_Angles", "70 20 10 0 -10 -20 -70");
}

// A model's mass, engine, gearbox, brakes, suspension, tyres and cargo body: section "TECH%d".
void tech_section(IniText& tch, const TruckModel& truck, int row) {
    const TruckFigures& f = truck.figures;
    tch.section(("TECH" + std::to_string(row)).c_str());
    // The second value is the mass less the cargo it carries: the shop's capacity is their difference.
    tch.key("mass", num(f.mass) + " " + num(f.mass - f.capacity));
    tch.key("maxrotmomentum", num(f.max_torque));
    tch.key("breakpower", num(f.brake_force));
    tch.key("rwheel", num(f.wheel_radius));
    tch.key("front_wheel_thickness", num(f.front_wheel_thickness));
    tch.key("rear_wheel_thickness", num(f.rear_wheel_thickness));
    tch.key("OV", vec(f.eye));
    tch.key("tangViewer", num(f.view_pitch_degrees));
    tch.key("I", vec(f.inertia));
    for (int w = 0; w < 4; ++w) tch.key(("rs" + std::to_string(w)).c_str(), vec(f.suspension_point[w]));
    tch.key("hmin", each_wheel(f.h_min));
    tch.key("hmax", each_wheel(f.h_max));
    tch.key("ks", each_wheel(f.spring));
    tch.key("cs", each_wheel(f.damping));
    tch.key("rubber_collision_coeff", num(f.rubber_collision));
    tch.key("slide_collision_coeff", num(f.slide_collision));
    tch.key("rear_axle_coeff", num(f.final_drive));
    tch.key("reverse_trans_coeff", num(f.reverse_ratio));
    for (size_t g = 0; g < f.gear_ratios.size(); ++g)
        tch.key(("gear_trans_coeff" + std::to_string(g + 1)).c_str(), num(f.gear_ratios[g]));
    tch.key("tach_with_max_power", num(f.rpm_at_max_power));
    tch.key("driving_wheels", "0 0 1 1");
    tch.key("cargo_and_body_pick_load", num(f.cargo_pick_load));
    tch.key("center_of_cargo_bottom", vec(f.cargo_bottom_centre));
    tch.key("body_mass", num(f.body_mass));
    tch.key("body_height", num(f.body_height));
    tch.key("body_square", num(f.body_square));
    tch.key("horse_power", std::to_string(f.horse_power));
    tch.key("price", std::to_string(f.price));
    tch.key("glowwing", "1");
}

// Where the model meets the world, in a geometry section: without the cargo body in "TECH%d"
// (trial and circuit), with it in "TECH%dL" (deliveries and the town).
void geometry_keys(IniText& tch, const TruckFigures& f, const TruckGeometry& g) {
    tch.key("CenterMassInB3D", vec(g.centre_of_mass));
    tch.key("CollisionCenter", vec(g.collision_centre));
    tch.key("CollisionRadius", num(g.collision_radius));
    // The tyres' outer sides at axle height: what of the wheels meets a wall first.
    for (size_t w = 0; w < 4; ++w) tch.key(("Corner_Mark_W" + std::to_string(w + 1)).c_str(), vec(f.suspension_point[w]));
    for (size_t i = 0; i < g.corner_marks.size(); ++i)
        tch.key(("Corner_Mark_" + std::to_string(i + 1)).c_str(), vec(g.corner_marks[i]));
    // The hull's six faces: outward normal and distance (its point is -distance times the normal).
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    for (const Vec3& p : g.corner_marks) {
        const double c[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], c[a]);
            hi[a] = std::max(hi[a], c[a]);
        }
    }
    for (int a = 0; a < 3; ++a)
        for (int side = 0; side < 2; ++side) {
            double n[3] = {0, 0, 0};
            n[a] = side == 0 ? 1.0 : -1.0;
            const double d = side == 0 ? -hi[a] : lo[a];
            tch.key(("CollisionPlane" + std::to_string(2 * a + side)).c_str(),
                    num(n[0]) + " " + num(n[1]) + " " + num(n[2]) + " " + num(d));
        }
    // The cameras ride the truck's frame, whose origin is the centre of mass; the look-at point
    // (the second) is an offset above the coarse sphere's centre, which stands above the centre of mass.
    const Vec3 sphere_lift{0, 0, g.collision_centre.z - g.centre_of_mass.z};
    for (size_t i = 0; i < f.tv_cameras.size(); ++i)
        tch.key(("tvCameraPosition" + std::to_string(i + 1)).c_str(),
                vec(i == 1 ? f.tv_cameras[i] + sphere_lift : f.tv_cameras[i] - g.centre_of_mass));
    tch.key("tvCameraRightConer", vec(f.tv_camera_corner - g.centre_of_mass));
    tch.key("SmokePosition", vec(f.smoke_position));
    tch.key("SmokeDirection", vec(f.smoke_direction));
    tch.key("flame_place", vec(f.flame_place));
    static const char* const lamp_keys[6] = {"Fara_FL", "Fara_FR", "Fara_BL", "Fara_BR", "Fara_BLs", "Fara_BRs"};
    for (int i = 0; i < 6; ++i) tch.key(lamp_keys[i], vec(f.lamps[static_cast<size_t>(i)]));
}

}  // namespace

std::string tech_file_text(const std::vector<TruckModel>& trucks) {
    IniText tch;
    tch.comment("Technical data of the trucks and of the loose cargo, written by the world generator.");
    tch.section("WHAT");
    tch.key("what", "this_is_the_file_of_the_dynamics_behavior");
    for (size_t i = 0; i < trucks.size(); ++i) nodes_section(tch, trucks[i], static_cast<int>(i + 1));
    for (size_t i = 0; i < trucks.size(); ++i) {
        const int row = static_cast<int>(i + 1);
        tech_section(tch, trucks[i], row);
        geometry_keys(tch, trucks[i].figures, trucks[i].figures.bare);
        tch.section(("TECH" + std::to_string(row) + "L").c_str());
        geometry_keys(tch, trucks[i].figures, trucks[i].figures.loaded);
    }
    for (size_t k = 0; k < trash_kinds().size(); ++k) {
        tch.section(trash_section(static_cast<int>(k)).c_str());
        for (const auto& [key, value] : trash_tech_keys(static_cast<int>(k))) tch.key(key.c_str(), value);
    }
    return tch.take();
}

std::string net_cfg_text() {
    // One table for every route and every station: a name a route lacks finds no node, and its
    // entry stays inert. A hinged object may be knocked over on any station, so each sends how it
    // stands and takes the others' (the game takes only a further lean of a space listed both
    // ways); the course flags are sent by the station they happen on. Identifiers 1-899 (900 on
    // are messages and networked objects).
    std::string text = "# identifier SPACE|SWITCH node-name [SEND]\n";
    for (int k = 1; k <= kMostHinged; ++k) {
        text += std::to_string(k) + " SPACE " + hinge_space_name(k) + " SEND\n";
        text += std::to_string(k) + " SPACE " + hinge_space_name(k) + "\n";
    }
    for (int k = 1; k <= kMostFlags; ++k) {
        text += std::to_string(100 + k) + " SWITCH " + course_flag_name(k) + " SEND\n";
        text += std::to_string(200 + k) + " SWITCH " + course_flag_base_name(k) + " SEND\n";
    }
    return text;
}

}  // namespace worldgen
