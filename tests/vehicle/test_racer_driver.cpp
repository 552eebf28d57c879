// The computer driver's decisions on the circuit's start straight: braked before the start, the
// full lock of a truck facing backwards, backing out when stuck against something, and the capped,
// smoothed steering toward the road.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "collision/contact_queries.h"
#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "tests/generated_world.h"
#include "tools/route_drive/route_drive.h"
#include "vehicle/racer.h"

namespace {

class RacerDriver : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder() = std::filesystem::temp_directory_path() / ("haulway-driver-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder());
        test_world::copy_default_world(folder());
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder()); }
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(folder());
        fresh();
    }
    // A new drive: the old one goes first (a drive's set-up and end are global).
    void fresh() {
        rival_.reset();
        drive_.reset();
        drive_ = std::make_unique<route_drive::Drive>(3, 2);
        racer_game() = RacerGame{};
        racer_game().humanCount = 0;
        rival_ = std::make_unique<AIVehicle>(&drive_->car(0), RacerRecord{}, 0);
        start_ = drive_->car(0).body_matrix;
    }
    void TearDown() override {
        rival_.reset();
        drive_.reset();
        racer_game() = RacerGame{};
        sim_time::set_fixed_step(20);
        std::filesystem::current_path(old_);
    }
    static std::filesystem::path& folder() {
        static std::filesystem::path path;
        return path;
    }
    _Car_V& car() { return drive_->car(0); }
    // Puts the truck back where it started, standing (a wall holds it).
    void pin() {
        car().body_matrix = start_;
        car().body_matrix_inv.set_inverse(start_);
        car().velocity = T_Vector();
        car().speed_forward = 0;
    }
    void step() {
        sim_time::tick();
        rival_->steer_step();
    }

    std::filesystem::path old_;
    std::unique_ptr<route_drive::Drive> drive_;
    std::unique_ptr<AIVehicle> rival_;
    T_Matrix start_;
};

}  // namespace

TEST_F(RacerDriver, BeforeTheStartItStandsBraked) {
    for (int i = 0; i < 50; ++i) step();
    EXPECT_EQ(car().input.brake_axis, 1.0f);
    EXPECT_EQ(car().input.throttle_axis, 0.0f);
    rival_->start();
    step();
    EXPECT_GT(car().input.throttle_axis, 0.0f);
}

TEST_F(RacerDriver, FacingBackwardsItTurnsOnFullLockUntilAligned) {
    T_Matrix back = start_;
    back.row[0] = -start_.row[0];
    back.row[1] = -start_.row[1];
    start_ = back;
    pin();
    rival_->start();
    step();
    EXPECT_EQ(rival_->driveMode, 3);
    EXPECT_EQ(std::fabs(car().input.steering), 1.0f);
    int steps = 0;
    while (rival_->driveMode == 3 && ++steps < 50 * 30) step();
    EXPECT_EQ(rival_->driveMode, 1) << "turned round within 30 s";
}

// Held standing with a contact bit: 0x04 or 0x08 reverse after 5 s, 0x10 only after 15 s; 3 s of
// reverse, then the first gear again.
TEST_F(RacerDriver, StuckAgainstSomethingItBacksOut) {
    struct Case {
        uint32_t flags;
        double after;
    } cases[] = {{0x04, 5.0}, {0x08, 5.0}, {0x10, 15.0}};
    for (const Case& c : cases) {
        fresh();
        rival_->start();
        rival_->contactFlags = c.flags;
        double held = 0;
        while (rival_->driveMode != 2 && held < 20.0) {
            pin();
            step();
            held += 0.02;
        }
        EXPECT_EQ(rival_->driveMode, 2) << c.flags;
        EXPECT_NEAR(held, c.after, 0.1) << c.flags;
        EXPECT_EQ(car().gear_request != 0 || car().gear == 0, true) << "reverse asked for";
        double backing = 0;
        float slowest = 0;
        while (rival_->driveMode == 2 && backing < 5.0) {
            step();
            backing += 0.02;
            EXPECT_LE(std::fabs(car().speed_forward), 5.5f);
            slowest = std::min(slowest, car().speed_forward);
        }
        EXPECT_NEAR(backing, 3.0, 0.1) << c.flags;
        EXPECT_LT(slowest, -2.0f) << "it went backwards";
    }
}

// 8 m off the road at 20 m/s the target is the full correction halved and held to 0.4; a frame of
// 0.5 s blends it in as one of 0.3 s does.
TEST_F(RacerDriver, SteeringIsCappedAtSpeedAndSmoothedByTheFrame) {
    T_Matrix off = start_;
    off.row[3] += start_.row[0] * 8.0f;
    start_ = off;
    for (const auto& [ms, alpha] : {std::pair{20, std::pow(0.7, 0.2)}, std::pair{500, std::pow(0.7, 3.0)}}) {
        sim_time::set_fixed_step(uint16_t(ms));
        pin();
        car().velocity = start_.row[1] * 20.0f;
        car().speed_forward = 20.0f;
        car().input.steering = 0.0f;
        rival_->start();
        rival_->prevRoadOffset = 0;
        step();
        EXPECT_NEAR(std::fabs(car().input.steering), (1.0 - alpha) * 0.4, 0.02) << ms << " ms";
    }
}

// A truck parked on the road ahead: the rival steers round it and goes on without touching it.
TEST_F(RacerDriver, AParkedTruckIsPassedWithoutContact) {
    rival_.reset();
    rival_ = std::make_unique<AIVehicle>(&drive_->car(1), RacerRecord{}, 1);  // 15 m behind the first
    _Car_V& parked = drive_->car(0);
    parked.input.analog_pedals = 1;
    racer_game().trucks = {&parked, &drive_->car(1)};
    rival_->start();
    double closest = 1e9;
    const T_Vector at = parked.body_matrix.row[3];
    for (int i = 0; i < 50 * 40; ++i) {
        sim_time::tick();
        parked.input.throttle_axis = 0.0f;
        parked.input.brake_axis = 1.0f;
        parked.run();
        rival_->run();
        const T_Vector gap = drive_->car(1).body_matrix.row[3] - parked.body_matrix.row[3];
        closest = std::min(closest, std::sqrt(double(dot(gap, gap))));
        if (dot(gap, start_.row[1]) > 40.0f) break;
    }
    EXPECT_GT(dot(drive_->car(1).body_matrix.row[3] - at, start_.row[1]), 40.0f) << "it went past";
    EXPECT_GT(closest, 3.0) << "it kept clear";
    const T_Vector moved = parked.body_matrix.row[3] - at;
    EXPECT_LT(dot(moved, moved), 0.25f) << "the parked truck was not pushed";
}

// Gliding along the road while the camera is away, then handed back to physics when the camera comes
// within 50 m: the truck moves on without a jump and the driver takes over at once.
TEST_F(RacerDriver, HandedBackNearTheCameraWithoutAJump) {
    racer_game().trucks = {&car()};
    racer_game().camera = start_.row[3] + T_Vector(0, 0, 1000);
    rival_->start();
    double longest = 0;
    bool glided = false, handedBack = false;
    for (int i = 0; i < 50 * 30 && !handedBack; ++i) {
        if (i == 50 * 10) racer_game().camera = car().body_matrix.row[3] + car().body_matrix.row[1] * 30.0f;
        const T_Vector before = car().body_matrix.row[3];
        sim_time::tick();
        rival_->run();
        const T_Vector moved = car().body_matrix.row[3] - before;
        longest = std::max(longest, std::sqrt(double(dot(moved, moved))));
        glided = glided || rival_->kinematic;
        handedBack = glided && !rival_->kinematic;
    }
    EXPECT_TRUE(glided);
    EXPECT_TRUE(handedBack);
    EXPECT_LT(longest, 0.6) << "no frame moves it more than 30 m/s would";
    for (int i = 0; i < 50; ++i) {
        sim_time::tick();
        rival_->run();
    }
    EXPECT_GT(car().speed_forward, 5.0f) << "driving on";
}

// The player's truck comes up fast from behind on one side: the rival makes room by moving away from
// the player's line until the player is level, without swinging over to the player's side first.
TEST_F(RacerDriver, ThePlayerClosingFromBehindIsLetBy) {
    const T_Vector right = start_.row[0], ahead = start_.row[1];
    // How far across the road the rival is from the line the player passes on, when the player is
    // about 10 m behind, and the least of it on the way.
    struct Pass {
        double gap = 0, closest = 1e9;
    };
    auto drive = [&](bool withPlayer) {
        fresh();
        _Car_V& player = drive_->car(1);
        racer_game().trucks = {&car()};
        racer_game().viewerTruck = &player;
        rival_->start();
        // On the road's line (its grid slot lies 2.5 m to the left of it), already at speed.
        T_Matrix onLine = start_;
        onLine.row[3] += right * 2.5f;
        car().body_matrix = onLine;
        car().body_matrix_inv.set_inverse(onLine);
        car().set_velocity(ahead * 11.0f);
        for (int i = 0; i < 100; ++i) step();
        if (withPlayer) racer_game().trucks.push_back(&player);
        // The player 30 m behind and 4 m to the side, 8 m/s faster, placed each frame.
        T_Matrix pose = car().body_matrix;
        pose.row[3] += ahead * -30.0f - right * 4.0f;
        Pass pass;
        for (int i = 0; i < 200 && dot(pose.row[3] - car().body_matrix.row[3], ahead) < -2.0f; ++i) {
            const T_Vector v = ahead * (dot(car().velocity, ahead) + 8.0f);
            pose.row[3] += v * 0.02f;
            player.body_matrix = pose;
            player.body_matrix_inv.set_inverse(pose);
            player.velocity = v;
            step();
            const double gap = std::fabs(dot(car().body_matrix.row[3] - pose.row[3], right));
            if (i == 120) pass.gap = gap;
            pass.closest = std::min(pass.closest, gap);
        }
        return pass;
    };
    const Pass alone = drive(false), passed = drive(true);
    EXPECT_GT(passed.gap, alone.gap + 0.3) << "it made room";
    EXPECT_GT(passed.closest, alone.closest - 0.1) << "it never swung over to the player's side";
}

// Overturned on the road at speed: the model freezes where it lies (keeping the motion it froze
// with), the driver sees it lie still, and after a while it is put back upright on the road, facing
// along the route, and drives on.
TEST_F(RacerDriver, AnOverturnedTruckIsPutBackOnTheRoadAndDrivesOn) {
    racer_game().trucks = {&car()};
    rival_->start();
    // On its side 20 m down the straight, as a truck lands after a crest: still moving, frozen.
    T_Matrix side = start_;
    side.row[3] += start_.row[1] * 20.0f + start_.row[2] * 1.0f;
    side.row[0] = start_.row[2];
    side.row[2] = -start_.row[0];
    car().space_node = FindTreeCollision(car().space_node, start_.row[3], side.row[3]);
    car().body_matrix = side;
    car().body_matrix_inv.set_inverse(side);
    car().set_velocity(start_.row[1] * 7.95f);
    car().parked = 1;
    ASSERT_TRUE(car().is_overturned());
    double lain = 0;
    while (car().parked && lain < 12.0) {
        sim_time::tick();
        rival_->run();
        lain += 0.02;
        if (car().parked) {
            EXPECT_EQ(len(car().body_matrix.row[3] - side.row[3]), 0.0f) << "a frozen truck lies where it froze";
            EXPECT_FLOAT_EQ(car().speed_forward, 7.95f) << "with the motion it froze with";
        }
    }
    ASSERT_FALSE(car().parked) << "it still lies after " << lain << " s";
    EXPECT_NEAR(lain, kLyingSeconds, 0.1);
    EXPECT_GT(car().body_matrix.row[2].z, 0.95f) << "upright";
    EXPECT_GT(dot(car().body_matrix.row[1], start_.row[1]), 0.95f) << "facing along the route";
    const T_Vector from = car().body_matrix.row[3] - side.row[3];
    EXPECT_LT(std::fabs(dot(from, start_.row[1])), 2.0f) << "where it lay";
    EXPECT_LT(std::fabs(dot(from, start_.row[2])), 2.0f) << "on the ground, not above or under it";
    for (int i = 0; i < 50 * 5; ++i) {
        sim_time::tick();
        rival_->run();
    }
    EXPECT_GT(car().speed_forward, 5.0f) << "driving on";
    EXPECT_GT(car().body_matrix.row[2].z, 0.9f);
}

// Overturned and frozen while the camera is near, then glided along the road once the camera is far:
// the glide stands it upright, and handed back near the camera again it drives on.
TEST_F(RacerDriver, AnOverturnedTruckGlidedAwayDrivesOnWhenHandedBack) {
    racer_game().trucks = {&car()};
    racer_game().camera = start_.row[3];
    rival_->start();
    T_Matrix side = start_;
    side.row[0] = start_.row[2];
    side.row[2] = -start_.row[0];
    car().body_matrix = side;
    car().body_matrix_inv.set_inverse(side);
    car().parked = 1;
    racer_game().camera = start_.row[3] + T_Vector(0, 0, 1000);
    for (int i = 0; i < 50 * 3; ++i) {
        sim_time::tick();
        rival_->run();
    }
    ASSERT_TRUE(rival_->kinematic) << "glided while the camera was away";
    EXPECT_GT(car().body_matrix.row[2].z, 0.9f) << "stood upright by the glide";
    racer_game().camera = car().body_matrix.row[3] + car().body_matrix.row[1] * 30.0f;
    for (int i = 0; i < 50 * 4; ++i) {
        sim_time::tick();
        rival_->run();
    }
    EXPECT_FALSE(rival_->kinematic);
    EXPECT_FALSE(car().parked);
    EXPECT_GT(car().speed_forward, 5.0f) << "driving on";
}
