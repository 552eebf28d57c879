// The vehicle debug log: files open lazily per slot while switched on; slot 10 is shared with the common log.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "physics/debug_log.h"
#include "physics_env.h"

using DebugLog = PhysicsEnv;

namespace {
std::string contents(const char* name) {
    std::ifstream f(name);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
}  // namespace

TEST_F(DebugLog, WritesOnlyWhileSwitchedOnInTheirFormats) {
    VehPrintNamedInt(3, "gear", 2);
    EXPECT_FALSE(std::filesystem::exists("vehprn03.log"));

    VehPrnEnable();
    VehPrintNamedInt(3, "gear", 2);
    VehPrintNamedVector(0, "v", T_Vector(1, 2, 3));
    VehPrintMatrix(0, "m", T_Matrix());
    VehPrintNamedFloat(0, "f", 0.5f);
    VehPrintInt(11, 7);  // outside the slots: nothing
    VehPrnDisable();
    EXPECT_EQ(contents("vehprn03.log"), "\ngear 2 ");
    EXPECT_EQ(contents("vehprn00.log"),
              "\nv= 1.000000e+00 2.000000e+00 3.000000e+00"
              "\nm=\n1.000000e+00 0.000000e+00 0.000000e+00\n0.000000e+00 1.000000e+00 0.000000e+00"
              "\n0.000000e+00 0.000000e+00 1.000000e+00\n0.000000e+00 0.000000e+00 0.000000e+00"
              "\nf 0.500000 ");
    EXPECT_FALSE(std::filesystem::exists("vehprn11.log"));

    // Switching on again empties each file at its next write.
    VehPrnEnable();
    VehPrintLine(3, "again");
    VehPrnDisable();
    EXPECT_EQ(contents("vehprn03.log"), "\nagain");
}

TEST_F(DebugLog, SlotTenIsTheCommonFileAndSurvivesDisable) {
    VehCommonLine("lost");  // the common switch is off
    VehPrnOpenCommon();
    VehPrnEnable();
    VehCommonNamedInt("a", 1);
    VehPrintNamedInt(10, "b", 2);
    VehPrnDisable();
    VehCommonText(" c");
    VehPrnCloseCommon();
    EXPECT_EQ(contents("vehprn.log"), "\na 1 \nb 2  c");
    EXPECT_FALSE(std::filesystem::exists("vehprn10.log"));

    // Without the common file, slot 10 opens its own log, and the common writers need their switch.
    VehPrnEnable();
    VehPrintNamedInt(10, "d", 4);
    VehCommonLine("e");
    VehPrnDisable();
    EXPECT_TRUE(std::filesystem::exists("vehprn10.log"));
    VehPrnCloseCommon();
    EXPECT_EQ(contents("vehprn10.log"), "\nd 4 ");
}
