// A realistic truck's technical data as INI text: truck.ini [CAR]/[ENV] and a .tch with every key the loader reads.
// Tests edit single keys before writing; the world generator can write its truck from the same key list.
#pragma once

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace truck_fixture {

// An ordered INI document: sections of key = value lines.
class IniDoc {
public:
    // Replaces the value in place when the key exists, so a test's edit keeps the key's position
    // and never leaves a duplicate. A new key goes to the end of its section, and an unknown
    // section is created first.
    void set(const std::string& section, const std::string& key, const std::string& value) {
        auto& keys = section_keys(section);
        for (auto& kv : keys)
            if (kv.first == key) {
                kv.second = value;
                return;
            }
        keys.emplace_back(key, value);
    }
    // Removes the key only; its section stays and text() still prints the header, even with no
    // keys left. A missing section or key changes nothing.
    void erase(const std::string& section, const std::string& key) {
        for (auto& s : sections_)
            if (s.first == section)
                for (auto it = s.second.begin(); it != s.second.end(); ++it)
                    if (it->first == key) {
                        // Erasing invalidates the iterator, so the function has to leave the loops
                        // here.
                        s.second.erase(it);
                        return;
                    }
    }
    // Drops the header together with its keys, unlike erase(), which can leave an empty section
    // behind.
    void erase_section(const std::string& section) {
        for (auto it = sections_.begin(); it != sections_.end(); ++it)
            if (it->first == section) {
                sections_.erase(it);
                return;
            }
    }
    // Prints sections and keys in insertion order with a blank line after each section, for
    // example "[CAR]", "kmph=on", "". Values go out verbatim, without quoting or escaping.
    std::string text() const {
        std::string out;
        for (const auto& s : sections_) {
            out += "[" + s.first + "]\n";
            for (const auto& kv : s.second) out += kv.first + "=" + kv.second + "\n";
            out += "\n";
        }
        return out;
    }
    void write(const std::string& path) const {
        // Binary mode keeps the "\n" line ends as they are on Windows too. An existing file is
        // replaced.
        std::ofstream f(path, std::ios::binary);
        f << text();
    }

private:
    // Finds the section or appends an empty one. The returned reference is good only until the
    // next section is added or erased, since either can move the vector's elements.
    std::vector<std::pair<std::string, std::string>>& section_keys(const std::string& section) {
        for (auto& s : sections_)
            if (s.first == section) return s.second;
        sections_.emplace_back(section, std::vector<std::pair<std::string, std::string>>{});
        return sections_.back().second;
    }
    // Vectors of pairs rather than a map, because the order of insertion is the order in the file.
    // Lookups are linear.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections_;
};

// truck.ini with the driving switches and the name of the technical-data file.
inline IniDoc truck_ini(const std::string& tch_file = "trucks.tch") {
    // Returned by value, so each test edits its own copy before writing it.
    IniDoc d;
    d.set("ENV", "joystick", "off");
    d.set("CAR", "f5f6f7", "off");
    d.set("CAR", "tech_number", "1");
    d.set("CAR", "friction_coeff", "1.4");
    d.set("CAR", "collision_coeff", "0.5");
    d.set("CAR", "road_wall_collision", "off");
    d.set("CAR", "bolvan_show", "off");
    d.set("CAR", "maskXview0", "0 0 0 0 0");
    d.set("CAR", "maskYview0", "10 10 10 10 10");
    d.set("CAR", "maskYview1", "380 380 380 380 380");
    d.set("CAR", "maskYtile", "430 430 430 430 430");
    d.set("CAR", "RoadWidthReducement", "1.0");
    d.set("CAR", "tch_file", tch_file);
    d.set("CAR", "default_ASS_steering", "off");
    d.set("CAR", "kmph", "on");
    return d;
}

// The node names of model n (1-based).
inline void add_nodes(IniDoc& d, int n, const std::string& car) {
    // With n = 1 and car "truck1" this fills NODES1 with car_node=truck1, prefix=Ttruck1 and
    // wheel_space0=truck1_wheel_space0.
    const std::string s = "NODES" + std::to_string(n);
    d.set(s, "car_node", car);
    d.set(s, "prefix", "T" + car);
    for (int i = 0; i < 4; ++i) d.set(s, "wheel_space" + std::to_string(i), car + "_wheel_space" + std::to_string(i));
    d.set(s, "cockpit_space", car + "_cockpit");
    d.set(s, "ffaral", car + "_lamp_fl");
    d.set(s, "ffarar", car + "_lamp_fr");
    d.set(s, "bfaral", car + "_lamp_bl");
    d.set(s, "bfarar", car + "_lamp_br");
    d.set(s, "hit_node", car + "_hit");
    d.set(s, "collision_key", car + "_coll");
    // The same suffix ends both key and value, so wheel_node_fl names truck1_wheel_fl and
    // gab_node_fl names truck1_gab_fl.
    const char* corner[4] = {"fl", "fr", "bl", "br"};
    for (int i = 0; i < 4; ++i) d.set(s, std::string("wheel_node_") + corner[i], car + "_wheel_" + corner[i]);
    for (int i = 0; i < 4; ++i) d.set(s, std::string("gab_node_") + corner[i], car + "_gab_" + corner[i]);
    d.set(s, "panel_mask", car + "_panel");
    d.set(s, "TachScale", "50 24");
    d.set(s, "SpeedScale", "20 27");
    d.set(s, "CabRWindow", "1.0 1.0 1.0");
    d.set(s, "CabLWindow", "1.0 1.0 1.0");
    d.set(s, "CabFrontWindow", "1.34 1.11 1.9 -0.61");
    d.set(s, "Drivers_neck_Angles", "70 20 10 0 -10 -20 -70");
}

// A racing tractor unit of about eight tonnes: a 2000 N m diesel peaking at 1900 rpm, five gears,
// rear drive, 0.55 m wheels on a 4 m wheelbase.
inline void add_tech(IniDoc& d, int n) {
    // Use the same n as in add_nodes(), so that TECHn and NODESn describe one model.
    const std::string s = "TECH" + std::to_string(n);
    d.set(s, "mass", "8000");
    d.set(s, "maxrotmomentum", "2000");
    d.set(s, "breakpower", "60000");
    d.set(s, "rwheel", "0.55");
    d.set(s, "front_wheel_thickness", "0.35");
    d.set(s, "rear_wheel_thickness", "0.45");
    d.set(s, "OV", "0 0.8 1.9");
    d.set(s, "tangViewer", "-5");
    d.set(s, "I", "38700 10200 36800");
    // Wheel order is front left, front right, back left, back right, with x to the right and y
    // forward. The y values 2.0 and -2.0 give the 4 m wheelbase.
    d.set(s, "rs0", "-1.0 2.0 -0.3");
    d.set(s, "rs1", "1.0 2.0 -0.3");
    d.set(s, "rs2", "-1.0 -2.0 -0.3");
    d.set(s, "rs3", "1.0 -2.0 -0.3");
    d.set(s, "hmin", "0.1 0.1 0.1 0.1");
    d.set(s, "hmax", "0.35 0.35 0.35 0.35");
    d.set(s, "ks", "300000 300000 300000 300000");
    d.set(s, "cs", "1 1 1 1");
    d.set(s, "rubber_collision_coeff", "0.4");
    d.set(s, "slide_collision_coeff", "0.6");
    d.set(s, "rear_axle_coeff", "4.0");
    d.set(s, "reverse_trans_coeff", "-6.5");
    // Keys count from 1 and the array from 0, so "7.0" lands in gear_trans_coeff1. Multiplied by
    // the axle's 4.0, first gear is 28:1 and fifth 4:1; at 1900 rpm the 0.55 m wheels then run at
    // about 14 and 98 km/h.
    const char* gears[5] = {"7.0", "4.2", "2.6", "1.6", "1.0"};
    for (int g = 0; g < 5; ++g) d.set(s, "gear_trans_coeff" + std::to_string(g + 1), gears[g]);
    d.set(s, "tach_with_max_power", "1900");
    // One flag per wheel in the order of rs0 to rs3: the ones mark the back pair.
    d.set(s, "driving_wheels", "0 0 1 1");
    d.set(s, "cargo_and_body_pick_load", "6000");
    d.set(s, "center_of_cargo_bottom", "0 -2.5 0.6");
    d.set(s, "body_mass", "1500");
    d.set(s, "body_height", "2.2");
    d.set(s, "body_square", "12");
    d.set(s, "horse_power", "420");
    d.set(s, "price", "85000");
    d.set(s, "glowwing", "1");
    // Geometry.
    d.set(s, "CenterMassInB3D", "0 0 0.9");
    d.set(s, "CollisionCenter", "0 0 0.8");
    // The sphere has to hold the corner marks: the farthest, at 1.25, -3.4, 0.0, is about 3.71
    // from the collision centre.
    d.set(s, "CollisionRadius", "3.8");
    d.set(s, "Corner_Mark_W1", "-1.2 3.0 0.2");
    d.set(s, "Corner_Mark_W2", "1.2 3.0 0.2");
    const char* marks[4] = {"-1.25 3.2 0.0", "1.25 3.2 0.0", "-1.25 -3.4 0.0", "1.25 -3.4 0.0"};
    for (int j = 0; j < 4; ++j) d.set(s, "Corner_Mark_" + std::to_string(j + 1), marks[j]);
    // Read as normal and offset, the two planes stand at y = 3.3 and y = -3.5, each 0.1 outside
    // the corner marks.
    d.set(s, "CollisionPlane0", "0 1 0 -3.3");
    d.set(s, "CollisionPlane1", "0 -1 0 -3.5");
    d.set(s, "tvCameraPosition1", "0 6 2.5");
    d.set(s, "tvCameraPosition2", "3 -2 2.0");
    d.set(s, "tvCameraRightConer", "1.5 3.3 2.8");
    d.set(s, "SmokePosition", "-1.3 1.0 2.6");
    d.set(s, "SmokeDirection", "0 0 2");
    d.set(s, "flame_place", "-1.3 1.0 2.8");
    d.set(s, "Fara_FL", "-0.9 3.3 0.6");
    d.set(s, "Fara_FR", "0.9 3.3 0.6");
    d.set(s, "Fara_BL", "-1.1 -3.5 0.5");
    d.set(s, "Fara_BR", "1.1 -3.5 0.5");
    d.set(s, "Fara_BLs", "-1.1 -3.5 0.7");
    d.set(s, "Fara_BRs", "1.1 -3.5 0.7");
}

// One movable trash box (sections TECH0201 and on).
inline void add_trash_box(IniDoc& d, int k) {
    char s[16];
    // Two padded digits: k = 1 gives TECH0201. The leading zero keeps these sections apart from
    // the trucks' TECH1, TECH2 and so on.
    std::snprintf(s, sizeof s, "TECH02%02d", k);
    d.set(s, "mass", "40");
    d.set(s, "CenterMassInB3D", "0 0 0.5");
    d.set(s, "CollisionCenter", "0 0 0.5");
    d.set(s, "CollisionRadius", "0.8");
    d.set(s, "I", "10 10 10");
    // Opposite corners of a box 0.8 by 0.8 by 1 standing on z = 0. Its half diagonal is about
    // 0.75, inside the radius of 0.8.
    d.set(s, "Corner_Mark_1", "-0.4 -0.4 0");
    d.set(s, "Corner_Mark_2", "0.4 0.4 1");
    d.set(s, "CollisionPlane0", "0 0 1 0");
    d.set(s, "rubber_collision_coeff", "0.3");
}

// The whole .tch: the check key, `models` trucks and one trash box.
inline IniDoc tech_file(int models = 1) {
    IniDoc d;
    d.set("WHAT", "what", "this_is_the_file_of_the_dynamics_behavior");
    // Models differ only in their node names; their technical data is identical. With models = 0
    // just the check key and the trash box remain.
    for (int n = 1; n <= models; ++n) {
        add_nodes(d, n, "truck" + std::to_string(n));
        add_tech(d, n);
    }
    add_trash_box(d, 1);
    return d;
}

}  // namespace truck_fixture
