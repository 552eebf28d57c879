// A truck that has come off its wheels: its physics model gives up, and the truck's box has to hold
// it on whatever it lands on (the grass beside the circuit), wherever it lies.
#include <cmath>

#include "truck_world.h"
#include "vehicle/racer_game.h"

using namespace truck_test;

namespace {

// The height of the ground below p, or NAN when the segment meets nothing.
float ground_below(vrNode* room, const T_Vector& p, uint32_t owner) {
    vrCollision record;
    const T_Vector up(0, 0, 1);
    if (!WalkTreeForContact2(room, p + up * 10.0f, p - up * 40.0f, record, owner)) return NAN;
    return record.contactPoint.z;
}

// How far the truck's deepest hull point lies below the ground under it (negative: above).
float deepest_sink(_Vehicle& truck) {
    float sink = -1e9f;
    for (int i = 0; i < truck.col_count[1]; ++i) {
        const T_Vector p = point_through(truck.matrix, truck.col_points[1][i]);
        const float g = ground_below(truck.item_space, p, truck.ownerTag);
        if (std::isfinite(g)) sink = std::fmax(sink, g - p.z);
    }
    return sink;
}

T_Matrix turned_about_forward(const T_Matrix& m, float angle) {
    T_Matrix r;
    T_Matrix::rotation_y(r, angle);
    return r * m;
}

}  // namespace

TEST_F(OnCircuit, AnOverturnedTruckComesToRestOnTheGrass) {
    struct Case {
        const char* lying;
        float roll;
        bool near_viewer;  // the box's finest detail (its hull's points) before it tips, else its sphere
    } const cases[] = {{"on its roof", 3.1415927f, true},
                       {"on its side, leaning onto its roof", 2.6f, true},
                       {"on its other side, leaning onto its roof", -2.6f, true},
                       {"on its roof, far from the viewer", 3.1415927f, false}};
    const T_Matrix camera = viewer_inv_camera;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lying);
        // Standing on the grass beside the start straight, then thrown over, 3 m up, on the side away
        // from the depot's levelled yard, and far enough over (2.6 rad) to lie on the side's edge of
        // the roof rather than where the model stands it up again.
        T_Matrix ground = circuit->pose_at(30, 25);
        vrNode* room = circuit->room_at(ground);
        const float g = ground_below(room, row(ground, 3), 0);
        ASSERT_TRUE(std::isfinite(g));
        ground.row[3].z = g;
        truck = circuit->truck(ground);
        manager.add(truck);
        truck->post(1);
        // The viewer's camera stands over it, or 200 m away.
        viewer_inv_camera = carm::inverse(carm::translation(row(ground, 3) + T_Vector(0, 0, c.near_viewer ? 4.0f : 200.0f)));
        for (int n = 0; n < 10; ++n) frame();
        ASSERT_EQ(truck->box_mode, c.near_viewer ? MOVE_BOX_AS_BOX : MOVE_BOX_AS_BALL);
        T_Matrix thrown = turned_about_forward(truck->matrix, c.roll);
        thrown.row[3].z += 3.0f;
        // The physics model parks a truck it finds overturned; from then on the box carries it.
        truck->carv->set_matrix(truck->item_space, thrown);
        truck->carv->parked = 1;
        truck->set_pose(truck->item_space, thrown);
        truck->set_velocity(T_Vector());
        truck->set_angular_velocity(T_Vector());
        float worst = -1e9f, leap = 0;
        T_Vector settled;
        for (int n = 0; n < 250; ++n) {
            if (n == 150) settled = row(truck->matrix, 3);
            const float before = truck->matrix.row[3].z;
            frame();
            const T_Vector at = row(truck->matrix, 3);
            ASSERT_TRUE(std::isfinite(at.x + at.y + at.z)) << n;
            worst = std::fmax(worst, deepest_sink(*truck));
            leap = std::fmax(leap, at.z - before);
        }
        // Never through the grass: its centre stays above it.
        EXPECT_GT(row(truck->matrix, 3).z, g + 0.3f);
        EXPECT_LT(row(truck->matrix, 3).z, g + 3.3f);  // on its roof the centre stands the roof's height up
        // Far from the viewer too, the hull rests on the grass: no point of it below, nothing
        // throws it up in a frame, and the last two seconds move it a few cm at most (lying on an
        // edge of its hull rather than a face, it may rock on the spot).
        EXPECT_TRUE(truck->carv->parked);
        EXPECT_LT(worst, 0.15f);
        EXPECT_LT(leap, 0.25f);
        EXPECT_LT(len(row(truck->matrix, 3) - settled), 0.3f);
        delete truck;
        truck = nullptr;
        manager.clear();
    }
    viewer_inv_camera = camera;
}

TEST_F(OnCircuit, ATruckFoundWithItsWheelsSunkInTheGroundIsLiftedOutNotThrown) {
    // As a truck that lay on its side stands again: its wheels in the ground, the model takes it
    // back and its bump stops lift it out in a step.
    truck = circuit->truck(circuit->start);
    manager.add(truck);
    truck->post(1);
    for (int n = 0; n < 20; ++n) frame();
    T_Matrix sunk = truck->matrix;
    sunk.row[3].z -= 0.6f;
    truck->carv->set_matrix(truck->item_space, sunk);
    truck->carv->set_velocity(T_Vector());
    truck->carv->set_angular_velocity(T_Vector());
    truck->set_pose(truck->item_space, sunk);
    truck->set_velocity(T_Vector());
    truck->set_angular_velocity(T_Vector());
    float fastest = 0;
    for (int n = 0; n < 50; ++n) {
        frame();
        fastest = std::fmax(fastest, len(truck->velocity));
    }
    EXPECT_GT(row(truck->matrix, 3).z, sunk.row[3].z + 0.4f) << "lifted out";
    // The lift is a placing, not a speed: the box does not take 0.6 m in 20 ms for 30 m/s.
    EXPECT_LT(fastest, 3.0f);
}

TEST_F(OnCircuit, ATruckTippingOverTurnsAsItSpinsAndHandsItsSpinOnWhole) {
    // The angle the truck's body turned through between two poses.
    auto turned = [](const T_Matrix& a, const T_Matrix& b) {
        float trace = 0;
        for (int r = 0; r < 3; ++r) trace += dot(a.row[r], b.row[r]);
        return std::acos(std::fmin(1.0f, std::fmax(-1.0f, 0.5f * (trace - 1))));
    };
    // Up to 70 km/h on the start straight, then the wheel hard over and a blow that rolls it (the
    // turn alone keeps it on its wheels): the truck rolls onto its side.
    truck = circuit->truck(circuit->start);
    manager.add(truck);
    truck->post(1);
    bool parked = false;
    float fastest = 0;  // the fastest spin the model has shown
    for (int n = 0; n < 900 && !parked; ++n) {
        const float kmh = truck->carv->speed_forward * 3.6f;
        truck->carv->input.throttle_axis = kmh < 70 ? 1.0f : 0.0f;
        truck->carv->input.steering = n >= 600 ? 1.0f : 0.0f;
        if (n == 600) truck->set_angular_velocity(truck->angular_velocity + T_Vector(0, 6.0f, 0));
        const T_Matrix before = truck->matrix;
        const float spin = len(truck->carv->angular_velocity);
        frame();
        const float angle = turned(before, truck->matrix);
        parked = truck->carv->parked != 0;
        SCOPED_TRACE(n);
        // The body turns as fast as the model spins: on two wheels, in the air, and in the frame the
        // model gives the truck up to its box.
        if (spin > 2.0f) {
          EXPECT_GT(angle, 0.5f * spin * 0.02f);
        }
        fastest = std::fmax(fastest, spin);
        EXPECT_LT(angle, 1.5f * fastest * 0.02f + 0.02f);
    }
    ASSERT_TRUE(parked) << "the truck stayed on its wheels";
    // The box takes the spin on as the model last had it, not more.
    EXPECT_LT(len(truck->angular_velocity), 1.2f * fastest);
}

TEST_F(OnCircuit, OffItsWheelsInTheCountryRaceTheTruckFallsGentlyNearTheGround) {
    // An overturned truck 1 m above the grass beside the start straight, let fall for one frame:
    // in the country race the gravity near the ground is scaled by its height, elsewhere it is not.
    struct Case {
        int32_t mode;
        bool scaled;
    } const cases[] = {{402, false}, {404, true}};
    const int32_t was = racer_game().raceMode;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        racer_game().raceMode = c.mode;
        T_Matrix ground = circuit->pose_at(30, -25);
        vrNode* room = circuit->room_at(ground);
        ground.row[3].z = ground_below(room, row(ground, 3), 0);
        delete truck;
        manager.clear();
        truck = circuit->truck(ground);
        manager.add(truck);
        truck->post(1);
        for (int n = 0; n < 10; ++n) frame();
        T_Matrix thrown = turned_about_forward(truck->matrix, 3.1415927f);
        thrown.row[3].z += 1.0f;
        truck->carv->set_matrix(truck->item_space, thrown);
        truck->carv->parked = 1;
        truck->set_pose(truck->item_space, thrown);
        truck->set_velocity(T_Vector());
        truck->set_angular_velocity(T_Vector());
        const float z = truck->matrix.row[3].z;
        frame();
        const float want = 0.02f * airborne_gravity(_MovingItem::gravity, z, c.mode).z;
        EXPECT_NEAR(truck->velocity.z, want, 0.05f * std::fabs(want));
        if (c.scaled) {
            EXPECT_GT(want, 0.02f * _MovingItem::gravity.z * 0.99f) << "gentler than free fall at z " << z;
        }
    }
    racer_game().raceMode = was;
}

TEST_F(OnCircuit, AnOverturnedTruckLandingNearlyFlatIsTippedOffItOnce) {
    // An overturned truck in the air over the grass, on its roof and rolled by `tilt` about its
    // forward axis; its last move met a level plane or nothing. The step that follows turns it.
    struct Case {
        const char* what;
        float tilt;
        bool touched;
        bool turned;
    } const cases[] = {{"touching down at 10 degrees", 0.17f, true, true},
                       {"touching down at 8 degrees the other way", -0.14f, true, true},
                       {"in the air", 0.17f, false, false},
                       {"touching down at 40 degrees", 0.7f, true, false},
                       {"touching down exactly flat", 0.0f, true, false}};
    T_Matrix ground = circuit->pose_at(30, -25);
    truck = circuit->truck(ground);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        T_Matrix m = turned_about_forward(ground, 3.1415927f + c.tilt);
        m.row[3].z += 3.0f;
        truck->carv->set_matrix(truck->item_space, m);
        truck->carv->parked = 1;
        truck->set_pose(truck->item_space, m);
        truck->set_velocity(T_Vector());
        truck->set_angular_velocity(T_Vector());
        truck->save_previous();
        truck->airborneTouch = 0;
        truck->had_contact = c.touched ? 1 : 0;
        truck->last_contact.contactNormal = T_Vector(0, 0, 1);
        truck->make_new_Pos();
        // The turn the step hands the box: about the forward axis, off lying flat (the nearer flat,
        // the faster; none from 30 degrees on).
        const T_Vector n(0, 0, 1), u = row(m, 2);
        T_Vector a = cross(n, u) * -1.0f;
        const float L = len(a);
        const T_Vector want = c.turned ? carm::turn(truck->inv_matrix, a * ((1 - 2 * L) / L)) : T_Vector();
        EXPECT_LT(len(truck->angular_velocity - want), 0.05f) << truck->angular_velocity.x << " " << truck->angular_velocity.y << " "
                                                              << truck->angular_velocity.z;
        if (c.turned) {
            EXPECT_GT(len(want), 0.2f);
            EXPECT_LT(-truck->newMatrix.row[2].z, -m.row[2].z) << "tipped further from lying flat";
            // Still touching in the next step: no further turn.
            truck->set_pose(truck->item_space, truck->newMatrix);
            const T_Vector w = truck->angular_velocity;
            truck->save_previous();
            truck->make_new_Pos();
            EXPECT_LT(len(truck->angular_velocity - w), 0.05f);
        }
    }
}
