// Technical data: a complete file loads into the tables; every refusal stops with its message.
#include <cstring>

#include "physics_env.h"

using TechData = PhysicsEnv;

namespace {

// The tables of truck_fixture::tech_file(2) with the fixture's truck.ini.
void expect_two_model_tables() {
    EXPECT_EQ(tech_model_count, 2);
    EXPECT_EQ(car_settings.tech_number, 0);
    EXPECT_FLOAT_EQ(car_settings.friction_coeff, 1.4f);
    EXPECT_EQ(car_settings.kmph, 1);
    EXPECT_STREQ(car_settings.tch_path, ".\\trucks.tch");
    EXPECT_EQ(car_settings.maskYview1[2], 380);

    const _VehicleNodes& n = vehicle_nodes[1];
    EXPECT_STREQ(n.car_node, "truck2");
    EXPECT_STREQ(n.prefix, "Ttruck2");
    EXPECT_STREQ(n.wheel_nodes[3], "truck2_wheel_br");
    EXPECT_NEAR(n.TachScale, 3.1415926f * 24 / 180 / 50, 1e-7);
    EXPECT_NEAR(n.SpeedScale, 3.1415926f * 27 / 180 / 20, 1e-7);

    const Carv_Tech& t = carv_tech[0];
    EXPECT_FLOAT_EQ(t.mass, 8000);
    EXPECT_FLOAT_EQ(t.rwheel, 0.55f);
    EXPECT_FLOAT_EQ(t.gear_count, 6.0f);
    EXPECT_FLOAT_EQ(t.gear_coeff[0], -6.5f);
    EXPECT_FLOAT_EQ(t.gear_coeff[1], 0.0f);
    EXPECT_FLOAT_EQ(t.gear_coeff[6], 1.0f);
    for (int k = 7; k < kGearSlots; ++k) EXPECT_EQ(t.gear_coeff[k], 0.0f);
    EXPECT_EQ(t.rs_all_defined, 1);
    EXPECT_FLOAT_EQ(t.rs[3].x, 1.0f);
    EXPECT_FLOAT_EQ(t.hmax[2], 0.35f);
    EXPECT_EQ(t.driving_wheels[0], 0);
    EXPECT_EQ(t.driving_wheels[3], 1);
    EXPECT_NEAR(t.tangViewer, -5 * 0.01745329f, 1e-6);
    EXPECT_EQ(t.horse_power, 420);

    // Geometry of a model load.
    EXPECT_EQ(t.com_defined, 1);
    EXPECT_FLOAT_EQ(t.com_matrix.row[3].z, 0.9f);
    EXPECT_FLOAT_EQ(t.com_matrix_inv.row[3].z, -0.9f);
    EXPECT_EQ(t.corner_mark_w_count, 2);
    EXPECT_EQ(t.corner_mark_count, 4);
    EXPECT_EQ(t.collision_plane_count, 2);
    EXPECT_EQ(t.tv_camera_count, 2);
    EXPECT_FLOAT_EQ(t.SmokeDirection.z, 1.0f);  // normalised
    EXPECT_FLOAT_EQ(t.lamp_places[4].z, 0.7f);  // Fara_BLs
    EXPECT_FLOAT_EQ(t.lamp_places[2].z, 0.5f);  // Fara_BL

    ASSERT_EQ(trash_box_count, 1);
    EXPECT_STREQ(trash_box_ini[0].name, "trash_box0200");
    EXPECT_FLOAT_EQ(trash_box_ini[0].mass, 40);
    // Corner marks and the collision centre are kept relative to the centre of mass.
    EXPECT_FLOAT_EQ(trash_box_ini[0].collision_center.z, 0.0f);
    EXPECT_FLOAT_EQ(trash_box_ini[0].corner_marks[1].z, 0.5f);
    EXPECT_EQ(trash_box_ini[0].collision_plane_count, 1);
}

}  // namespace

TEST_F(TechData, CompleteFileLoadsIntoTheTables) {
    tch = truck_fixture::tech_file(2);
    load();
    expect_two_model_tables();
}

TEST_F(TechData, TextAlreadyReadLoadsAsTheFilesDo) {
    tch = truck_fixture::tech_file(2);
    load_text();  // no file is written: only the text can answer
    expect_two_model_tables();
}

TEST_F(TechData, AbsentKeysKeepTheirDefaultsAndListsEndAtGaps) {
    tch.erase("NODES1", "prefix");
    tch.erase("TECH1", "Corner_Mark_3");
    tch.set("TECH1", "slide_collision_coeff", "1.5");
    tch.set("TECH1", "rubber_collision_coeff", "-1");
    tch.erase("TECH1", "mass");
    tch.erase("TECH1", "hmin");
    tch.set("TECH1", "I", "# 300");
    ini.set("CAR", "kmph", "On");
    ini.erase("CAR", "default_ASS_steering");
    load();
    const Carv_Tech& t = carv_tech[0];
    EXPECT_STREQ(vehicle_nodes[0].prefix, "Truck1");  // the car node with a capital first letter
    EXPECT_EQ(t.corner_mark_count, 2);                 // 1 and 2; the gap at 3 ends the list
    EXPECT_FLOAT_EQ(t.slide_collision_coeff, 0.5f);
    EXPECT_FLOAT_EQ(t.rubber_collision_coeff, 0.2f);
    EXPECT_FLOAT_EQ(t.mass, 1000.0f);
    EXPECT_FLOAT_EQ(t.hmin[3], 0.1f);
    EXPECT_FLOAT_EQ(t.I.x, 500.0f);  // "#" keeps the element's default
    EXPECT_FLOAT_EQ(t.I.y, 300.0f);
    EXPECT_FLOAT_EQ(t.I.z, 500.0f);
    EXPECT_EQ(car_settings.kmph, 0);  // only exactly "on" is on
    EXPECT_EQ(car_settings.default_ASS_steering, 0);
}

TEST_F(TechData, ElevenModelsReadOnlyTen) {
    tch = truck_fixture::tech_file(11);
    load();
    EXPECT_EQ(tech_model_count, 10);
}

TEST_F(TechData, TrashBoxTableEndsAtASectionWithoutMass) {
    truck_fixture::add_trash_box(tch, 2);
    truck_fixture::add_trash_box(tch, 4);
    tch.erase("TECH0202", "mass");
    load();
    EXPECT_EQ(trash_box_count, 1);
}

// A trash box's restitution outside (0, 1] would leave it dead (0) or gaining energy at each hit:
// such a value becomes 0.2, an absent key 0.5.
TEST_F(TechData, TrashBoxRestitutionOutsideItsRangeBecomesPointTwo) {
    const struct {
        const char* written;  // nullptr: the key left out
        float restitution;
    } cases[] = {{"0", 0.2f}, {"-0.3", 0.2f}, {"1.5", 0.2f}, {"1", 1.0f}, {"0.01", 0.01f}, {nullptr, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written ? c.written : "absent");
        tch = truck_fixture::tech_file(1);
        if (c.written) tch.set("TECH0201", "rubber_collision_coeff", c.written);
        else tch.erase("TECH0201", "rubber_collision_coeff");
        load_text();
        ASSERT_EQ(trash_box_count, 1);
        EXPECT_FLOAT_EQ(trash_box_ini[0].rubber_coeff, c.restitution);
    }
}

// Each case spoils one thing in the fixture and names the message the load must stop with.
struct Refusal {
    const char* name;
    void (*spoil)(truck_fixture::IniDoc& ini, truck_fixture::IniDoc& tch);
    const char* message;
};

const Refusal refusals[] = {
    {"no tch_file", [](auto& ini, auto&) { ini.erase("CAR", "tch_file"); },
     "There is NO appointed tch_file in INI_FILE"},
    {"tch file missing", [](auto& ini, auto&) { ini.set("CAR", "tch_file", "absent.tch"); },
     "tch_file \"absent.tch\" not found"},
    {"not the tech file", [](auto&, auto& tch) { tch.set("WHAT", "what", "something else"); },
     "The file \".\\trucks.tch\" is not the tech file"},
    {"no first car node", [](auto&, auto& tch) { tch.erase("NODES1", "car_node"); },
     "There is NO any car_node in TCH_FILE"},
    {"tech_number zero",
     [](auto& ini, auto& tch) {
         tch = truck_fixture::tech_file(3);
         ini.set("CAR", "tech_number", "0");
     },
     "Tech_number(=0) in .ini file in section [CAR] must be in range 1..3"},
    {"tech_number past the models", [](auto& ini, auto&) { ini.set("CAR", "tech_number", "2"); },
     "Tech_number(=2) in .ini file in section [CAR] must be in range 1..1"},
    // The value is named as written, and judged whole: none wraps round to a model.
    {"tech_number past 32 bits", [](auto& ini, auto&) { ini.set("CAR", "tech_number", "99999999999"); },
     "Tech_number(=99999999999) in .ini file in section [CAR] must be in range 1..1"},
    {"tech_number past 16 bits", [](auto& ini, auto&) { ini.set("CAR", "tech_number", "65537"); },
     "Tech_number(=65537) in .ini file in section [CAR] must be in range 1..1"},
    {"tech_number no number", [](auto& ini, auto&) { ini.set("CAR", "tech_number", "abc"); },
     "Tech_number(=abc) in .ini file in section [CAR] must be in range 1..1"},
    // A number with more after it is no model's, though its leading digits name one.
    {"tech_number negative", [](auto& ini, auto&) { ini.set("CAR", "tech_number", "-1"); },
     "Tech_number(=-1) in .ini file in section [CAR] must be in range 1..1"},
    {"tech_number with trailing junk", [](auto& ini, auto&) { ini.set("CAR", "tech_number", "1abc"); },
     "Tech_number(=1abc) in .ini file in section [CAR] must be in range 1..1"},
    {"tech_number written as a float", [](auto& ini, auto&) { ini.set("CAR", "tech_number", "1e308"); },
     "Tech_number(=1e308) in .ini file in section [CAR] must be in range 1..1"},
    {"tech_number hexadecimal", [](auto& ini, auto&) { ini.set("CAR", "tech_number", "0x1"); },
     "Tech_number(=0x1) in .ini file in section [CAR] must be in range 1..1"},
    {"two rs keys",
     [](auto&, auto& tch) {
         tch.erase("TECH1", "rs1");
         tch.erase("TECH1", "rs3");
     },
     ".\\trucks.tch-[TECH1]:\n Number of rs is less than 4.(2)"},
    {"six forward gears", [](auto&, auto& tch) { tch.set("TECH1", "gear_trans_coeff6", "0.8"); },
     ".\\trucks.tch-[TECH1]:\n Number of gears is more than 5.(6)"},
    {"all thirteen gears",
     [](auto&, auto& tch) {
         for (int g = 6; g <= 13; ++g) tch.set("TECH1", "gear_trans_coeff" + std::to_string(g), "0.9");
     },
     ".\\trucks.tch-[TECH1]:\n Number of gears is more than 5.(13)"},
    {"no mass", [](auto&, auto& tch) { tch.set("TECH1", "mass", "0"); },
     ".\\trucks.tch-[TECH1]:\n mass must be positive."},
    {"negative wheel", [](auto&, auto& tch) { tch.set("TECH1", "rwheel", "-0.5"); },
     ".\\trucks.tch-[TECH1]:\n rwheel must be positive."},
    {"engine without a power peak", [](auto&, auto& tch) { tch.set("TECH1", "tach_with_max_power", "0"); },
     ".\\trucks.tch-[TECH1]:\n tach_with_max_power must be positive."},
    {"flat inertia", [](auto&, auto& tch) { tch.set("TECH1", "I", "100 0 100"); },
     ".\\trucks.tch-[TECH1]:\n I must be positive."},
    {"mass past a float", [](auto&, auto& tch) { tch.set("TECH1", "mass", "1e400"); },
     ".\\trucks.tch-[TECH1]:\n mass must be a finite number."},
    {"endless wheel", [](auto&, auto& tch) { tch.set("TECH1", "rwheel", "inf"); },
     ".\\trucks.tch-[TECH1]:\n rwheel must be a finite number."},
    {"no number in a vector", [](auto&, auto& tch) { tch.set("TECH1", "rs2", "0.6 nan -0.2"); },
     ".\\trucks.tch-[TECH1]:\n rs2 must be a finite number."},
    {"stiffness past a float", [](auto&, auto& tch) { tch.set("TECH1", "ks", "12500 1e39"); },
     ".\\trucks.tch-[TECH1]:\n ks must be a finite number."},
    {"endless friction", [](auto& ini, auto&) { ini.set("CAR", "friction_coeff", "-inf"); },
     ".\\truck.ini-[CAR]:\n friction_coeff must be a finite number."},
    {"front and rear mounts at one place",
     [](auto&, auto& tch) {
         tch.set("TECH1", "rs2", "-1.0 2.0 -0.3");
         tch.set("TECH1", "rs3", "1.0 2.0 -0.3");
     },
     ".\\trucks.tch-[TECH1]:\n wheelbase must be positive."},
    {"trash box without mass", [](auto&, auto& tch) { tch.set("TECH0201", "mass", "0"); },
     ".\\trucks.tch-[TECH0201]:\n mass must be positive."},
    {"trash box with a flat moment", [](auto&, auto& tch) { tch.set("TECH0201", "I", "10 0 10"); },
     ".\\trucks.tch-[TECH0201]:\n I must be positive."},
    {"trash box of no size", [](auto&, auto& tch) { tch.set("TECH0201", "CollisionRadius", "-1"); },
     ".\\trucks.tch-[TECH0201]:\n CollisionRadius must be positive."},
    {"suspension without travel", [](auto&, auto& tch) { tch.set("TECH1", "hmin", "0.1 0.1 0.35 0.1"); },
     ".\\trucks.tch-[TECH1]:\n hmax must be larger than hmin."},
    {"bad number in a list", [](auto&, auto& tch) { tch.set("TECH1", "hmax", "0.35 0.35x"); }, "Non float word"},
};

TEST_F(TechData, RefusedFilesStopWithTheirMessage) {
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        ResetTechTables();
        ini = truck_fixture::truck_ini();
        tch = truck_fixture::tech_file();
        r.spoil(ini, tch);
        write_files();
        std::string text = fatal_of([] { LoadGameConfig(); });
        EXPECT_NE(text.find(r.message), std::string::npos) << text;
        // The same text already read stops alike; it is the file that tch_file names, so that one is found.
        if (std::strcmp(r.name, "tch file missing") == 0) continue;
        ResetTechTables();
        text = fatal_of([&] { load_text(); });
        EXPECT_NE(text.find(r.message), std::string::npos) << "from text: " << text;
    }
}

TEST_F(TechData, MissingConfigurationFileIsFatal) {
    std::string text = fatal_of([] { LoadGameConfig(); });
    EXPECT_NE(text.find("\".\\truck.ini\" not found"), std::string::npos) << text;
}

TEST_F(TechData, GeometryWithoutRsOrCentreOfMassStopsAtModelLoadNotAtStartUp) {
    for (int i = 0; i < 4; ++i) tch.erase("TECH1", "rs" + std::to_string(i));
    tch.erase("TECH1", "CenterMassInB3D");
    write_files();
    LoadGameConfig();
    EXPECT_EQ(carv_tech[0].rs_all_defined, 0);
    EXPECT_FLOAT_EQ(carv_tech[0].rs[0].x, -0.6f);
    std::string text = fatal_of([] { LoadTechGeometry("TECH%dL"); });
    EXPECT_NE(text.find(".\\trucks.tch-[TECH1L]:\n Either rs1(2,3,4) or CenterMassInB3D must be defined."),
              std::string::npos)
        << text;
}

// A finite number no truck or box can have (1e30 ended the race with the angle reduction's error,
// naming no file) is refused at load by its file, section and key, whatever kind of quantity the
// key holds: each key below is spoilt in one of its numbers, by a value just past its kind's bound
// and by huge values of either sign.
TEST_F(TechData, NumbersNoTruckCanHaveAreRefusedByKey) {
    const struct {
        const char* section;
        const char* key;
        const char* before;  // the numbers the spoilt one follows, as the fixture writes them
        const char* after;   // and those that follow it
        const char* past;    // just past the bound
        const char* range;
    } keys[] = {
        {"TECH1", "mass", "", "", "1.1e6", "-1e+06 and 1e+06"},
        {"TECH1", "body_mass", "", "", "-1.1e6", "-1e+06 and 1e+06"},
        {"TECH1", "cargo_and_body_pick_load", "", "", "1.1e6", "-1e+06 and 1e+06"},
        {"TECH1", "I", "38700 ", " 36800", "1.1e8", "-1e+08 and 1e+08"},
        {"TECH1", "maxrotmomentum", "", "", "1.1e6", "50 and 1e+06"},
        // An engine or an axle too weak to take the truck from the start: it stood, Up held.
        {"TECH1", "maxrotmomentum", "", "", "0", "50 and 1e+06"},
        {"TECH1", "maxrotmomentum", "", "", "49", "50 and 1e+06"},
        {"TECH1", "maxrotmomentum", "", "", "-500", "50 and 1e+06"},
        {"TECH1", "breakpower", "", "", "1.1e8", "-1e+08 and 1e+08"},
        {"TECH1", "ks", "300000 300000 300000 ", "", "1.1e9", "-1e+09 and 1e+09"},
        {"TECH1", "cs", "1 ", " 1 1", "1.1e8", "-1e+08 and 1e+08"},
        {"TECH1", "rear_axle_coeff", "", "", "101", "1 and 100"},
        {"TECH1", "rear_axle_coeff", "", "", "0", "1 and 100"},
        {"TECH1", "rear_axle_coeff", "", "", "0.99", "1 and 100"},
        {"TECH1", "rear_axle_coeff", "", "", "-4", "1 and 100"},
        {"TECH1", "reverse_trans_coeff", "", "", "-101", "-100 and 100"},
        {"TECH1", "gear_trans_coeff2", "", "", "101", "-100 and 100"},
        {"TECH1", "tach_with_max_power", "", "", "1.1e5", "-100000 and 100000"},
        {"TECH1", "rwheel", "", "", "101", "-100 and 100"},
        {"TECH1", "rear_wheel_thickness", "", "", "101", "-100 and 100"},
        {"TECH1", "rs2", "-1.0 2.0 ", "", "-101", "-100 and 100"},
        {"TECH1", "hmax", "0.35 ", " 0.35 0.35", "101", "-100 and 100"},
        {"TECH1", "OV", "0 ", " 1.9", "101", "-100 and 100"},
        {"TECH1", "center_of_cargo_bottom", "0 -2.5 ", "", "101", "-100 and 100"},
        {"TECH1", "body_height", "", "", "101", "-100 and 100"},
        {"TECH1", "body_square", "", "", "10001", "-10000 and 10000"},
        {"TECH1", "tangViewer", "", "", "-361", "-360 and 360"},
        // The geometry a model load reads.
        {"TECH1", "CenterMassInB3D", "0 0 ", "", "101", "-100 and 100"},
        {"TECH1", "CollisionRadius", "", "", "101", "-100 and 100"},
        {"TECH1", "Corner_Mark_3", "-1.25 ", " 0.0", "-101", "-100 and 100"},
        {"TECH1", "CollisionPlane1", "0 -1 0 ", "", "-101", "-100 and 100"},
        {"TECH1", "tvCameraPosition2", "", " -2 2.0", "101", "-100 and 100"},
        {"TECH1", "Fara_BRs", "1.1 -3.5 ", "", "101", "-100 and 100"},
        // The cab and its gauges.
        {"NODES1", "TachScale", "", " 24", "1.1e5", "-100000 and 100000"},
        {"NODES1", "CabFrontWindow", "1.34 1.11 1.9 ", "", "101", "-100 and 100"},
        {"NODES1", "Drivers_neck_Angles", "70 20 10 0 -10 -20 ", "", "-361", "-360 and 360"},
        // A trash box.
        {"TECH0201", "mass", "", "", "1.1e6", "-1e+06 and 1e+06"},
        {"TECH0201", "I", "10 10 ", "", "1.1e8", "-1e+08 and 1e+08"},
        {"TECH0201", "Corner_Mark_2", "0.4 ", " 1", "101", "-100 and 100"},
        {"TECH0201", "CollisionRadius", "", "", "101", "-100 and 100"},
    };
    for (const auto& k : keys)
        for (const char* value : {k.past, "1e30", "-1e30"}) {
            // A forward gear below -99 marks the gear absent (see the test below).
            if (std::strncmp(k.key, "gear_trans_coeff", 16) == 0 && value[0] == '-') continue;
            const std::string written = std::string(k.before) + value + k.after;
            SCOPED_TRACE(std::string(k.section) + " " + k.key + "=" + written);
            ResetTechTables();
            tch = truck_fixture::tech_file();
            tch.set(k.section, k.key, written);
            const std::string text = fatal_of([&] { load_text(); });
            const std::string message =
                std::string(".\\trucks.tch-[") + k.section + "]:\n " + k.key + " must be between " + k.range + ".";
            EXPECT_NE(text.find(message), std::string::npos) << text;
        }
    // A wheel too small for any truck spun past the same reduction.
    for (const char* value : {"0.19", "1e-3", "1e-30"}) {
        SCOPED_TRACE(value);
        ResetTechTables();
        tch = truck_fixture::tech_file();
        tch.set("TECH1", "rwheel", value);
        const std::string text = fatal_of([&] { load_text(); });
        EXPECT_NE(text.find(".\\trucks.tch-[TECH1]:\n rwheel must be between 0.2 and 100."), std::string::npos) << text;
    }
    // Whole numbers: the reader took "1e30" as 1 and "nan" as 0, and cut 99999999999 to 32 bits.
    // Each is refused as one just past the bound is, whichever entry of a list it is.
    const struct {
        const char* key;
        const char* before;
        const char* after;
        const char* past[2];  // just past either end
        const char* range;
    } wholes[] = {
        {"horse_power", "", "", {"0", "10001"}, "1 and 10000"},
        {"price", "", "", {"-1", "10000001"}, "0 and 10000000"},
        {"glowwing", "", "", {"-1", "2"}, "0 and 1"},
        {"driving_wheels", "0 0 1 ", "", {"-1", "2"}, "0 and 1"},
        {"driving_wheels", "", " 0 1 1", {"1.5", "0x2"}, "0 and 1"},
    };
    for (const auto& w : wholes)
        for (const char* value : {w.past[0], w.past[1], "1e30", "-1e30", "nan", "1e10", "99999999999"}) {
            const std::string written = std::string(w.before) + value + w.after;
            SCOPED_TRACE(std::string(w.key) + "=" + written);
            ResetTechTables();
            tch = truck_fixture::tech_file();
            tch.set("TECH1", w.key, written);
            const std::string text = fatal_of([&] { load_text(); });
            EXPECT_NE(text.find(std::string(".\\trucks.tch-[TECH1]:\n ") + w.key + " must be between " + w.range + "."),
                      std::string::npos)
                << text;
        }
    // No driven wheel: the engine turns nothing, and the truck stands at the start.
    for (const char* value : {"0 0 0 0", "0 0 0 0 1", "0 0 0 0 # none"}) {
        SCOPED_TRACE(std::string("driving_wheels=") + value);
        ResetTechTables();
        tch = truck_fixture::tech_file();
        tch.set("TECH1", "driving_wheels", value);
        const std::string text = fatal_of([&] { load_text(); });
        EXPECT_NE(text.find(".\\trucks.tch-[TECH1]:\n driving_wheels are all 0: the truck has no driven wheel."),
                  std::string::npos)
            << text;
    }
    // Points of the truck within their boxes, however far inside the length bound: 99 m blacked the
    // view, a centre of mass off to a side tipped the truck over at the start, and one 2 m back and
    // 1.5 m up stood it nose up, crawling.
    const char* const com = "CenterMassInB3D must be between -0.3 -1.25 -0.5 and 0.3 1.25 1.";
    const char* const eye = "OV must be between -2.5 -8 0 and 2.5 8 8.";
    const struct {
        const char* section;
        const char* key;
        const char* written;
        const char* message;
    } points[] = {
        {"TECH1", "CenterMassInB3D", "1.1 0 0.9", com},  {"TECH1", "CenterMassInB3D", "0 -2.1 0.9", com},
        {"TECH1", "CenterMassInB3D", "0 0 1.6", com},    {"TECH1", "CenterMassInB3D", "0 0 99", com},
        {"TECH1", "CenterMassInB3D", "0 0 -99", com},    {"TECH1", "CenterMassInB3D", "-1 -2 1.5", com},
        {"TECH1", "CenterMassInB3D", "0.31 0 0.9", com}, {"TECH1", "CenterMassInB3D", "-0.31 0 0.9", com},
        {"TECH1", "CenterMassInB3D", "0 -1.26 0.9", com}, {"TECH1", "CenterMassInB3D", "0 1.26 0.9", com},
        {"TECH1", "CenterMassInB3D", "0 0 1.01", com},   {"TECH1", "CenterMassInB3D", "0 0 -0.51", com},
        {"TECH1", "OV", "-2.6 0.8 1.9", eye},
        {"TECH1", "OV", "0 8.1 1.9", eye},               {"TECH1", "OV", "0 0.8 -0.1", eye},
        {"TECH1", "OV", "0 0.8 99", eye},                {"TECH1", "OV", "99 0.8 1.9", eye},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(std::string(p.section) + " " + p.key + "=" + p.written);
        ResetTechTables();
        tch = truck_fixture::tech_file();
        tch.set(p.section, p.key, p.written);
        const std::string text = fatal_of([&] { load_text(); });
        EXPECT_NE(text.find(std::string(".\\trucks.tch-[") + p.section + "]:\n " + p.message), std::string::npos)
            << text;
    }
}

// A box without a forward gear that drives forward leaves the truck at the start, Up held: the
// first gear absent (a key below -99, or none), or every forward ratio below 1 (at 0 or below the
// truck stood or backed away; a lone gear of 1e-30 stood, one of 0.5 crawled at 5 km/h).
TEST_F(TechData, ATruckWithNoForwardGearIsRefusedNamingItsGears) {
    const struct {
        const char* gears[5];  // gear_trans_coeff1 to 5; nullptr leaves the key out
        const char* message;
    } cases[] = {
        {{"-1e30", "4.2", "2.6", "1.6", "1.0"}, "gear_trans_coeff1 is absent or below -99: the truck has no forward gear."},
        {{"-100", "-100", "-100", "-100", "-100"}, "gear_trans_coeff1 is absent or below -99: the truck has no forward gear."},
        {{nullptr, "4.2", "2.6", "1.6", "1.0"}, "gear_trans_coeff1 is absent or below -99: the truck has no forward gear."},
        {{"0", "-100", "-100", "-100", "-100"}, "gear_trans_coeff1 is below 1: the truck has no forward gear that drives it."},
        {{"1e-30", "-100", "4.2", "2.6", "1.6"}, "gear_trans_coeff1 is below 1: the truck has no forward gear that drives it."},
        {{"0.99", nullptr, "4.2", "2.6", "1.6"}, "gear_trans_coeff1 is below 1: the truck has no forward gear that drives it."},
        {{"-2", "0", "-1e30", "1.6", "1.0"},
         "gear_trans_coeff1 to gear_trans_coeff2 are all below 1: the truck has no forward gear that drives it."},
        {{"0.5", "1e-30", "0.99", "0.2", "-100"},
         "gear_trans_coeff1 to gear_trans_coeff4 are all below 1: the truck has no forward gear that drives it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ResetTechTables();
        tch = truck_fixture::tech_file();
        for (int g = 0; g < 5; ++g) {
            const std::string key = "gear_trans_coeff" + std::to_string(g + 1);
            if (c.gears[g]) tch.set("TECH1", key, c.gears[g]);
            else tch.erase("TECH1", key);
        }
        const std::string text = fatal_of([&] { load_text(); });
        EXPECT_NE(text.find(std::string(".\\trucks.tch-[TECH1]:\n ") + c.message), std::string::npos) << text;
    }
}

// The bounds stand far past any truck: a file with every kind at its bound still loads, and a gear
// key below -99 still marks its gear absent, whatever its size.
TEST_F(TechData, NumbersAtTheirKindsBoundsStillLoad) {
    tch.set("TECH1", "mass", "1e6 3000");
    tch.set("TECH1", "I", "1e8 1e8 1e8");
    tch.set("TECH1", "maxrotmomentum", "1e6");
    tch.set("TECH1", "breakpower", "-1e8");
    tch.set("TECH1", "ks", "1e9 1e9 1e9 1e9");
    tch.set("TECH1", "cs", "1e8 1e8 1e8 1e8");
    tch.set("TECH1", "rear_axle_coeff", "100");
    tch.set("TECH1", "reverse_trans_coeff", "-100");
    tch.set("TECH1", "gear_trans_coeff1", "100");
    tch.set("TECH1", "gear_trans_coeff5", "-1e30");
    tch.set("TECH1", "tach_with_max_power", "1e5");
    tch.set("TECH1", "rwheel", "0.2");
    tch.set("TECH1", "hmax", "100 100 100 100");
    tch.set("TECH1", "hmin", "-100 0.1 0.1 0.1");
    tch.set("TECH1", "body_square", "1e4");
    tch.set("TECH1", "tangViewer", "360");
    tch.set("TECH1", "tvCameraPosition1", "0 -100 100");
    tch.set("TECH1", "CollisionPlane0", "0 1 0 -100");
    tch.set("NODES1", "TachScale", "1e5 -1e5");
    tch.set("NODES1", "Drivers_neck_Angles", "360 20 10 0 -10 -20 -360");
    tch.set("TECH0201", "mass", "1e6");
    tch.set("TECH0201", "I", "1e8 1e8 1e8");
    tch.set("TECH0201", "CollisionRadius", "100");
    tch.set("TECH1", "horse_power", "10000");
    tch.set("TECH1", "price", "10000000");
    tch.set("TECH1", "glowwing", "0");
    tch.set("TECH1", "driving_wheels", "1 1 0");  // the fourth left out keeps its 1
    tch.set("TECH1", "CenterMassInB3D", "-0.3 1.25 -0.5");
    tch.set("TECH1", "OV", "2.5 -8 0");
    load_text();
    const Carv_Tech& t = carv_tech[0];
    EXPECT_FLOAT_EQ(t.mass, 1e6f);
    EXPECT_FLOAT_EQ(t.rwheel, 0.2f);
    EXPECT_FLOAT_EQ(t.gear_coeff[2], 100.0f);
    EXPECT_FLOAT_EQ(t.gear_count, 5.0f);  // gears 1 to 4; the fifth is absent
    EXPECT_FLOAT_EQ(t.tv_camera_positions[0].z, 100.0f);
    EXPECT_EQ(t.horse_power, 10000);
    EXPECT_EQ(t.price, 10000000);
    EXPECT_EQ(t.glowwing, 0);
    const int32_t wheels[4] = {1, 1, 0, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t.driving_wheels[i], wheels[i]) << i;
    EXPECT_FLOAT_EQ(t.com_matrix.row[3].y, 1.25f);
    EXPECT_FLOAT_EQ(t.OV.y, -8.0f);
    ASSERT_EQ(trash_box_count, 1);
    EXPECT_FLOAT_EQ(trash_box_ini[0].mass, 1e6f);

    // A first gear of 0 or below with a higher one above it still drives: the box shifts past it.
    // The whole numbers left out keep their defaults.
    ResetTechTables();
    tch = truck_fixture::tech_file();
    tch.set("TECH1", "gear_trans_coeff1", "-2");
    tch.set("TECH1", "gear_trans_coeff2", "0");
    for (const char* key : {"horse_power", "price", "glowwing", "driving_wheels"}) tch.erase("TECH1", key);
    load_text();
    const Carv_Tech& u = carv_tech[0];
    EXPECT_FLOAT_EQ(u.gear_count, 6.0f);
    EXPECT_FLOAT_EQ(u.gear_coeff[2], -2.0f);
    EXPECT_EQ(u.horse_power, 150);
    EXPECT_EQ(u.price, 10000);
    EXPECT_EQ(u.glowwing, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(u.driving_wheels[i], 1) << i;

    // The least that still takes the truck from the start: each floor, and the box's far corner.
    ResetTechTables();
    tch = truck_fixture::tech_file();
    tch.set("TECH1", "maxrotmomentum", "50");
    tch.set("TECH1", "rear_axle_coeff", "1");
    tch.set("TECH1", "gear_trans_coeff1", "0.5");  // weaker than the floor, with one that reaches it
    tch.set("TECH1", "gear_trans_coeff2", "1");
    tch.set("TECH1", "gear_trans_coeff3", "-100");
    tch.set("TECH1", "driving_wheels", "0 0 0 1");
    tch.set("TECH1", "CenterMassInB3D", "0.3 -1.25 1");
    load_text();
    const Carv_Tech& w = carv_tech[0];
    EXPECT_FLOAT_EQ(w.maxrotmomentum, 50.0f);
    EXPECT_FLOAT_EQ(w.rear_axle_coeff, 1.0f);
    EXPECT_FLOAT_EQ(w.gear_count, 3.0f);
    EXPECT_FLOAT_EQ(w.gear_coeff[3], 1.0f);
    EXPECT_EQ(w.driving_wheels[3], 1);
    EXPECT_FLOAT_EQ(w.com_matrix.row[3].z, 1.0f);
}
