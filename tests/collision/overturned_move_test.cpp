// The overturned truck's move as a sphere: a free move, sliding along a wall with a growing push
// away from it, and put back after three contacts.
#include "car_fixture.h"
#include "collision/contact_queries.h"
#include "collision/overturned_move.h"

using namespace collision_test;
using carm::len;

namespace {

// Answers its first `contacts` sphere queries with a contact of this normal, then `last`; keeps the segments.
struct Wall : vrNode {
    Wall(int contacts_, T_Vector normal_, uint32_t last_ = 0)
        : vrNode("wall", 0), contacts(contacts_), normal(normal_), last(last_) {}
    uint32_t query(uint32_t mode, vrCollision& record) override {
        segments.push_back({record.start, record.end});
        radius = record.radius;
        EXPECT_EQ(mode, QUERY_SWEPT_SPHERE);
        if (int(segments.size()) <= contacts) {
            record.contactPoint = record.start;
            record.contactNormal = normal;
            return HIT_CONTACT;
        }
        if (last & HIT_ROOM) record.room = this;
        return last;
    }
    int contacts;
    T_Vector normal;
    uint32_t last;
    float radius = 0;
    std::vector<std::pair<T_Vector, T_Vector>> segments;
};

class OverturnedMove : public CarEnv {
protected:
    // A truck whose step went from S to S + d.
    std::unique_ptr<_Car_V> moved_by(vrNode* root, const T_Vector& d) {
        auto car = truck(nullptr);
        car->query_root = root;
        car->save_previous_state();
        car->body_matrix.row[3] += d;
        return car;
    }
};

}  // namespace

TEST_F(OverturnedMove, NoMoveAndNoContactKeepsThePlace) {
    Wall wall(0, T_Vector());
    auto car = moved_by(&wall, T_Vector());
    const T_Vector S = car->body_matrix.row[3];
    EXPECT_EQ(move_overturned(*car), 1);
    EXPECT_EQ(len(car->body_matrix.row[3] - S), 0.0f);
    ASSERT_EQ(wall.segments.size(), 1u);
    EXPECT_EQ(len(wall.segments[0].second - wall.segments[0].first), 0.0f);
    EXPECT_EQ(wall.radius, car->body_radius);
    EXPECT_EQ(len(car->body_matrix_inv.row[3] + S), 0.0f);
}

TEST_F(OverturnedMove, SlidesAlongTheWallWithAGrowingPushAway) {
    const T_Vector n(-1, 0, 0);
    for (int contacts : {1, 2}) {
        SCOPED_TRACE(contacts);
        Wall wall(contacts, n, HIT_ROOM);
        auto car = moved_by(&wall, T_Vector(1, 1, 0));
        const T_Vector P = car->body_matrix.row[3];
        const T_Vector S = car->body_matrix_copy.row[3];
        EXPECT_EQ(move_overturned(*car), 1);
        ASSERT_EQ(int(wall.segments.size()), contacts + 1);
        // Attempt 0 asks the whole move from P; attempt 1 only the part along the wall.
        EXPECT_LT(len(wall.segments[0].second - (P + T_Vector(1, 1, 0))), 1e-6f);
        EXPECT_LT(len(wall.segments[1].second - (P + T_Vector(0, 1, 0))), 1e-6f);
        T_Vector d(0, 1, 0);
        if (contacts == 2) d = T_Vector(-0.25f, 1, 0);  // attempt 2 adds 0.25 |d| along the normal
        for (const auto& seg : wall.segments) EXPECT_EQ(len(seg.first - P), 0.0f);
        EXPECT_LT(len(car->body_matrix.row[3] - (P + d)), 1e-6f);
        EXPECT_LT(len(car->body_matrix_copy.row[3] - (S + d - T_Vector(1, 1, 0))), 1e-6f);
        EXPECT_EQ(car->space_node, &wall);
    }
}

TEST_F(OverturnedMove, ThreeContactsPutItBack) {
    Wall wall(3, T_Vector(0, 0, 1));
    auto car = moved_by(&wall, T_Vector(0, 0, -2));
    vrNode* room = car->space_node;
    const T_Vector S = car->body_matrix_copy.row[3];
    EXPECT_EQ(move_overturned(*car), 0);
    EXPECT_EQ(wall.segments.size(), 3u);
    EXPECT_EQ(len(car->body_matrix.row[3] - S), 0.0f);
    EXPECT_EQ(car->space_node, room);
    EXPECT_LT(len(car->body_matrix_inv.row[3] + S), 1e-5f);
}
