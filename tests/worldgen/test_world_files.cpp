// The generator as a whole: same seed same bytes, and the configuration files it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "tools/worldgen/config_files.h"
#include "world_fixture.h"

using namespace worldgen_test;

TEST(WorldFiles, SameSeedGivesTheSameBytesAndAnotherSeedAnotherRoute) {
    const auto again = fresh_folder("again");
    const auto other = fresh_folder("other");
    const worldgen::GeneratedWorld a = worldgen::generate_world(again);
    worldgen::generate_world(other, worldgen::kDefaultSeed + 1);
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
// while it writes leaves only whole files behind (each the same as a finished run's).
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

    for (const char* wait : {"0.2", "0.6"}) {
        const std::string command = program + " " + folder.string() + " >/dev/null & sleep " + wait +
                                    "; kill -TERM $! 2>/dev/null; wait";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        if (!std::filesystem::exists(folder)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            const std::string name = std::filesystem::relative(entry.path(), folder).string();
            SCOPED_TRACE(name);
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << "an unfinished file stayed";
            EXPECT_EQ(read_file(entry.path()), read_file(world() / name));
        }
        std::filesystem::remove_all(folder);
    }
}

TEST(WorldFiles, TruckIniStartsTheGameWithoutQuestions) {
    const Ini ini = parse_ini(read_text(world() / worldgen::files::kIni));
    for (const char* section : {"ENV", "RENDER", "INSTALL", "JOYSTICK", "CAR"}) EXPECT_TRUE(ini.count(section)) << section;
    // The values that would stop the program or change the display must be the working ones.
    EXPECT_EQ(ini.at("INSTALL").at("home"), ".");
    EXPECT_EQ(ini.at("INSTALL").at("base"), ".");
    EXPECT_EQ(ini.at("INSTALL").at("setup"), "on");
    EXPECT_EQ(ini.at("ENV").at("xres"), "320");
    EXPECT_EQ(ini.at("ENV").at("yres"), "200");
    EXPECT_EQ(ini.at("ENV").at("cres"), "1");
    EXPECT_EQ(ini.at("CAR").at("tech_number"), "1");
    const std::string tch = ini.at("CAR").at("tch_file");
    EXPECT_LE(tch.size(), 15u);
    EXPECT_TRUE(std::filesystem::exists(world() / tch));
    EXPECT_EQ(ini.at("ENV").at("table"), worldgen::files::kNetTable);
}

TEST(WorldFiles, TechnicalDataHasEveryKeyOfTheFirstModel) {
    const Ini tch = parse_ini(read_text(world() / worldgen::kTechFileName));
    EXPECT_EQ(tch.at("WHAT").at("what"), "this_is_the_file_of_the_dynamics_behavior");
    const auto& nodes = tch.at("NODES1");
    for (const char* key : {"car_node", "prefix", "wheel_space0", "wheel_space1", "wheel_space2", "wheel_space3",
                            "cockpit_space", "ffaral", "ffarar", "bfaral", "bfarar", "hit_node", "wheel_node_fl",
                            "wheel_node_fr", "wheel_node_bl", "wheel_node_br", "gab_node_fl", "gab_node_br"}) {
        ASSERT_TRUE(nodes.count(key)) << key;
        EXPECT_LE(nodes.at(key).size(), 28u) << key;
    }
    EXPECT_FALSE(tch.count("NODES2"));  // one model: the model count stops at the first absent section
    const auto& tech = tch.at("TECH1");
    for (const char* key : {"mass", "maxrotmomentum", "breakpower", "rwheel", "I", "rs0", "rs1", "rs2", "rs3", "hmin",
                            "hmax", "ks", "cs", "rear_axle_coeff", "reverse_trans_coeff", "tach_with_max_power",
                            "driving_wheels", "CenterMassInB3D", "body_mass", "horse_power", "price"})
        EXPECT_TRUE(tech.count(key)) << key;
    // Five forward gears (all the truck model holds) and no sixth; ratios fall gear by gear.
    double previous = 1e9;
    for (int g = 1; g <= 5; ++g) {
        const double ratio = std::stod(tech.at("gear_trans_coeff" + std::to_string(g)));
        EXPECT_GT(ratio, 0.0);
        EXPECT_LT(ratio, previous);
        previous = ratio;
    }
    EXPECT_FALSE(tech.count("gear_trans_coeff6"));
    EXPECT_LT(std::stod(tech.at("reverse_trans_coeff")), 0.0);
    EXPECT_TRUE(tch.at("TECH1L").count("CenterMassInB3D"));
    // Plain decimal numbers, as the INI number readers expect them.
    EXPECT_EQ(tech.at("breakpower"), "90000");
}

TEST(WorldFiles, NetTableHoldsOnlyLinesTheReaderTakesWhole) {
    std::istringstream in(read_text(world() / worldgen::files::kNetTable));
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        EXPECT_LE(line.size(), 59u) << "the reader cuts longer lines";
        std::istringstream words(line);
        std::string id, kind;
        words >> id >> kind;
        EXPECT_TRUE(kind != "SPACE" && kind != "SWITCH") << "no synchronised node yet: " << line;
    }
    EXPECT_GE(lines, 1);
}
