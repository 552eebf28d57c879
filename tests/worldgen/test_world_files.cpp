// The generator as a whole: same seed same bytes, and the configuration files it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "net/net_tables.h"
#include "race/net/object_table.h"
#include "tests/sanitized_build.h"
#include "tools/worldgen/config_files.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/routes/trash_boxes.h"
#include "tools/worldgen/trucks/truck_model.h"
#include "world_fixture.h"

using namespace worldgen_test;

TEST(WorldFiles, SameSeedGivesTheSameBytesAndAnotherSeedAnotherRoute) {
    // Two more whole worlds take minutes under the sanitizers, and that stage's shared world is
    // already written by its own generator program, the same code under the same checks.
    if (kSanitizedBuild) GTEST_SKIP() << "the sanitizer stage generates its world with this code already";
    const auto again = fresh_folder("again");
    const auto other = fresh_folder("other");
    const worldgen::GeneratedWorld a = worldgen::generate_world(again);
    // Of another seed's world only what is compared: the settings and the circuit, written first.
    struct CircuitWritten {};
    try {
        worldgen::generate_world(other, worldgen::kDefaultSeed + 1, [] { throw CircuitWritten{}; });
    } catch (const CircuitWritten&) {
    }
    ASSERT_FALSE(a.files.empty());
    for (const std::string& name : a.files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_file(world() / name), read_file(again / name));
    }
    EXPECT_NE(read_file(world() / worldgen::files::kCircuitScene), read_file(other / worldgen::files::kCircuitScene));
    EXPECT_EQ(read_file(world() / worldgen::files::kIni), read_file(other / worldgen::files::kIni));
    // The accelerated renderer's description is the other renderers' one (which the readers load).
    EXPECT_EQ(read_file(world() / worldgen::files::kCircuitResourcesAccel),
              read_file(world() / worldgen::files::kCircuitResources16));
    // Nothing but the files it names, and no temporary leftovers.
    size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(again))
        if (entry.is_regular_file()) ++count;
    EXPECT_EQ(count, a.files.size());
    std::filesystem::remove_all(again);
    std::filesystem::remove_all(other);
}

// The program itself: a seed that is no number is refused with a message, and a run stopped
// while it writes leaves only whole files behind (each the same as a finished run's), and no
// recording game running on.
TEST(WorldFiles, TheProgramRefusesABadSeedAndAStoppedRunLeavesOnlyWholeFiles) {
    const std::string program = std::string(HAULWAY_BINARY_DIR) + "/worldgen";
    const auto folder = fresh_folder("program");
    for (const char* seed : {"twelve", "-5", "12x", "", "99999999999999999999999"}) {
        SCOPED_TRACE(seed);
        const std::string command = program + " " + folder.string() + " --seed '" + seed + "' 2>" +
                                    folder.string() + ".err";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(read_text(folder.string() + ".err").find("is not a number"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(folder));
    }
    std::filesystem::remove(folder.string() + ".err");

    // Stopped early, and while the game beside it records the demonstration (the recording's
    // unfinished file appears): the game stops with it and its recording goes.
    // (Not in the sanitizer stage, where the world up to the circuit takes a minute: the code is
    // the same.)
    const std::string recording = (folder / "demo.tr.part").string();
    std::vector<std::string> waits{"sleep 0.2", "sleep 0.6"};
    if (!kSanitizedBuild)
        waits.push_back("while [ ! -e " + recording + " ] && kill -0 $! 2>/dev/null; do sleep 0.05; done");
    for (const std::string& wait : waits) {
        // The files of a run stopped at the recording are those of the earlier stops and the
        // circuit's: each is looked for among the world's, not read again.
        const bool read_whole = &wait - waits.data() < 2;
        const std::string command = program + " " + folder.string() + " >/dev/null & " + wait +
                                    "; kill -TERM $! 2>/dev/null; wait";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_FALSE(std::filesystem::exists(recording)) << "the recording game ran on";
        if (!std::filesystem::exists(folder)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            const std::string name = std::filesystem::relative(entry.path(), folder).string();
            SCOPED_TRACE(name);
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << "an unfinished file stayed";
            if (read_whole)
                EXPECT_EQ(read_file(entry.path()), read_file(world() / name));
            else
                EXPECT_EQ(entry.file_size(), std::filesystem::file_size(world() / name));
        }
        std::filesystem::remove_all(folder);
    }
}

TEST(WorldFiles, TruckIniStartsTheGameWithoutQuestions) {
    const Ini ini = parse_ini(read_text(world() / worldgen::files::kIni));
    for (const char* section : {"ENV", "RENDER", "EFFECTS", "INSTALL", "JOYSTICK", "CAR"}) EXPECT_TRUE(ini.count(section)) << section;
    // A first start is recognised by the missing driver profile and fills these in; the menus'
    // other settings are there at their defaults.
    for (const char* key : {"eff", "video", "control"}) EXPECT_FALSE(ini.at("EFFECTS").count(key)) << key;
    EXPECT_EQ(ini.at("EFFECTS").at("sfxvol"), "50");
    EXPECT_EQ(ini.at("EFFECTS").at("aicar"), "4");
    EXPECT_EQ(ini.at("EFFECTS").at("reduced"), "off");
    // The movie task finds the movies in the folders it is told.
    EXPECT_TRUE(std::filesystem::exists(world() / ini.at("INSTALL").at("movie") / "intro.avi"));
    for (const char* movie : {"circuit.avi", "truckage.avi", "trial.avi"})
        EXPECT_TRUE(std::filesystem::exists(world() / ini.at("INSTALL").at("SOURCE") / movie)) << movie;
    // The values that would stop the program or change the display must be the working ones.
    EXPECT_EQ(ini.at("INSTALL").at("home"), ".");
    EXPECT_EQ(ini.at("INSTALL").at("base"), ".");
    EXPECT_EQ(ini.at("INSTALL").at("setup"), "on");
    // The mode a first start chooses, not the engine's 320 x 200 default.
    EXPECT_EQ(ini.at("ENV").at("xres"), "640");
    EXPECT_EQ(ini.at("ENV").at("yres"), "480");
    EXPECT_EQ(ini.at("ENV").at("cres"), "1");
    EXPECT_EQ(ini.at("CAR").at("tech_number"), "1");
    const std::string tch = ini.at("CAR").at("tch_file");
    EXPECT_LE(tch.size(), 15u);
    EXPECT_TRUE(std::filesystem::exists(world() / tch));
    EXPECT_EQ(ini.at("ENV").at("table"), worldgen::files::kNetTable);
}

// Every make's three sections hold every key of the technical data, within the readers' limits,
// from a light four-speed truck to a heavy five-speed one; then the loose cargo's sections.
TEST(WorldFiles, TechnicalDataHasEveryKeyOfEveryMake) {
    const Ini tch = parse_ini(read_text(world() / worldgen::kTechFileName));
    EXPECT_EQ(tch.at("WHAT").at("what"), "this_is_the_file_of_the_dynamics_behavior");
    const auto& makes = worldgen::truck_makes();
    ASSERT_EQ(makes.size(), 9u);
    double lightest = 1e9, heaviest = 0;
    for (size_t i = 0; i < makes.size(); ++i) {
        const std::string row = std::to_string(i + 1);
        SCOPED_TRACE(makes[i].car_node);
        const auto& nodes = tch.at("NODES" + row);
        EXPECT_EQ(nodes.at("car_node"), makes[i].car_node);
        EXPECT_FALSE(nodes.count("prefix")) << "the default prefix names the cab, shadow and lamp nodes";
        for (const char* key : {"car_node", "wheel_space0", "wheel_space1", "wheel_space2", "wheel_space3",
                                "cockpit_space", "ffaral", "ffarar", "bfaral", "bfarar", "hit_node", "collision_key",
                                "wheel_node_fl", "wheel_node_fr", "wheel_node_bl", "wheel_node_br", "gab_node_fl",
                                "gab_node_fr", "gab_node_bl", "gab_node_br", "panel_mask"}) {
            ASSERT_TRUE(nodes.count(key)) << key;
            EXPECT_LE(nodes.at(key).size(), 28u) << key;
        }
        for (const char* key : {"TachScale", "SpeedScale", "CabRWindow", "CabLWindow", "CabFrontWindow",
                                "Drivers_neck_Angles"})
            EXPECT_TRUE(nodes.count(key)) << key;
        const auto& tech = tch.at("TECH" + row);
        for (const char* key : {"mass", "maxrotmomentum", "breakpower", "rwheel", "front_wheel_thickness",
                                "rear_wheel_thickness", "OV", "tangViewer", "I", "rs0", "rs1", "rs2", "rs3", "hmin",
                                "hmax", "ks", "cs", "rubber_collision_coeff", "slide_collision_coeff",
                                "rear_axle_coeff", "reverse_trans_coeff", "tach_with_max_power", "driving_wheels",
                                "cargo_and_body_pick_load", "center_of_cargo_bottom", "body_mass", "body_height",
                                "body_square", "horse_power", "price", "glowwing"})
            EXPECT_TRUE(tech.count(key)) << key;
        for (const std::string& section : {"TECH" + row, "TECH" + row + "L"})
            for (const char* key : {"CenterMassInB3D", "CollisionCenter", "CollisionRadius", "Corner_Mark_W1",
                                    "Corner_Mark_1", "Corner_Mark_8", "CollisionPlane0", "CollisionPlane5",
                                    "tvCameraPosition1", "tvCameraRightConer", "SmokePosition", "SmokeDirection",
                                    "flame_place", "Fara_FL", "Fara_FR", "Fara_BL", "Fara_BR", "Fara_BLs", "Fara_BRs"})
                EXPECT_TRUE(tch.at(section).count(key)) << section << " " << key;
        // The mass's second value: the shop's capacity is the difference, in tonnes.
        std::istringstream mass(tech.at("mass"));
        double full = 0, empty = 0;
        mass >> full >> empty;
        EXPECT_DOUBLE_EQ((full - empty) / 1000.0, makes[i].capacity / 1000.0);
        EXPECT_GT(empty, 0.0);
        lightest = std::min(lightest, full);
        heaviest = std::max(heaviest, full);
        // Forward gears, no more than the truck model holds; ratios fall gear by gear.
        double previous = 1e9;
        for (int g = 1; g <= makes[i].gears; ++g) {
            const double ratio = std::stod(tech.at("gear_trans_coeff" + std::to_string(g)));
            EXPECT_GT(ratio, 0.0);
            EXPECT_LT(ratio, previous);
            previous = ratio;
        }
        EXPECT_FALSE(tech.count("gear_trans_coeff" + std::to_string(makes[i].gears + 1)));
        EXPECT_LE(makes[i].gears, 5);
        EXPECT_LT(std::stod(tech.at("reverse_trans_coeff")), 0.0);
        // Coefficients the reader would replace.
        for (const char* key : {"rubber_collision_coeff", "slide_collision_coeff"}) {
            EXPECT_GT(std::stod(tech.at(key)), 0.0);
            EXPECT_LE(std::stod(tech.at(key)), 1.0);
        }
    }
    EXPECT_FALSE(tch.count("NODES10"));
    EXPECT_EQ(lightest, 6000.0);
    EXPECT_EQ(heaviest, 11000.0);
    EXPECT_EQ(makes.front().horse_power, 180);
    EXPECT_EQ(makes.front().gears, 4);
    EXPECT_EQ(makes.back().horse_power, 450);
    EXPECT_EQ(makes.back().gears, 5);
    // The loose cargo: one section a kind from TECH0201 on, each with a mass, and no more.
    for (size_t k = 0; k < worldgen::trash_kinds().size(); ++k) {
        const std::string section = worldgen::trash_section(static_cast<int>(k));
        ASSERT_TRUE(tch.count(section)) << section;
        EXPECT_GT(std::stod(tch.at(section).at("mass")), 0.0);
        const double bounce = std::stod(tch.at(section).at("rubber_collision_coeff"));
        EXPECT_GT(bounce, 0.0);
        EXPECT_LE(bounce, 1.0);
    }
    EXPECT_EQ(worldgen::trash_section(0), "TECH0201");
    EXPECT_FALSE(tch.count(worldgen::trash_section(static_cast<int>(worldgen::trash_kinds().size()))));
    // No line longer than the readers take.
    std::istringstream lines(read_text(world() / worldgen::kTechFileName));
    std::string line;
    while (std::getline(lines, line)) EXPECT_LT(line.size(), 96u) << line;
}

// Every line of the object table is one the game's reader takes (or the leading comment), within
// its 59 characters, with identifiers below the messages' 900: the hinged objects' spaces, each
// sent and taken under one identifier of its own (any station may knock one over), and the course
// flags' switches, sent by the station they happen on.
TEST(WorldFiles, NetTableHoldsOnlyLinesTheReaderTakesWhole) {
    std::istringstream in(read_text(world() / worldgen::files::kNetTable));
    std::string line;
    std::set<std::pair<int32_t, bool>> ids;
    std::map<int32_t, std::string> taken;
    int spaces = 0, switches = 0;
    while (std::getline(in, line)) {
        EXPECT_LE(line.size(), 59u) << "the reader cuts longer lines";
        ObjectTableLine r;
        const char* why = nullptr;
        if (!parse_object_table_line(line.c_str(), r, &why)) {
            EXPECT_EQ(why, nullptr) << line;
            EXPECT_EQ(line[0], '#') << line;
            continue;
        }
        EXPECT_TRUE(ids.insert({r.id, r.send}).second) << line;
        EXPECT_GE(r.id, 1) << line;
        EXPECT_LE(r.id, 899) << line;
        if (!r.send) {
            EXPECT_EQ(r.kind, net_space) << line;
            taken[r.id] = r.node;
            continue;
        }
        (r.kind == net_space ? spaces : switches) += 1;
        if (r.kind == net_space) {
            EXPECT_EQ(r.node, worldgen::hinge_space_name(r.id)) << line;
        }
    }
    EXPECT_EQ(spaces, worldgen::kMostHinged);
    ASSERT_EQ(taken.size(), size_t(worldgen::kMostHinged));
    for (const auto& [id, node] : taken) EXPECT_EQ(node, worldgen::hinge_space_name(id)) << "the space it sends";
    EXPECT_EQ(switches, 2 * worldgen::kMostFlags);
}
